// The compressor's block path: the same steps as Compressor::process, with every step that does
// not depend on the previous sample run over the whole block in vectors, and the recurrences
// (detector power, crest hold, envelope) in tight loops of their own. Each vector step does the
// per-sample path's arithmetic in the same order, so both paths give the same values.
#include "processor/dsp/BlockMath.h"
#include "processor/dsp/Compressor.h"
#include "processor/dsp/DynamicsBlockScratch.h"
#include "processor/dsp/DynamicsCurves.h"
#include "processor/dsp/OnePoleHighPass.h"
#include "processor/dsp/WideVectors.h"

#include <xsimd/xsimd.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <type_traits>

namespace quenfold::trell::processor
{
namespace
{
using Vec = xsimd::batch<float>;
using Mask = xsimd::batch_bool<float>;
constexpr int kWidth = static_cast<int> (Vec::size);
static_assert (DynamicsBlockScratch::kMaxSamples % kWidth == 0);

constexpr float kLargestFinite = std::numeric_limits<float>::max();

Vec load (const float* p) noexcept
{
    return Vec::load_unaligned (p);
}

void store (Vec v, float* p) noexcept
{
    v.store_unaligned (p);
}

#if XSIMD_WITH_SSE2
// A float as the first lane of a vector whose other lanes are left undefined: GCC would clear them
// through a general register.
__m128 inFirstLane (float x) noexcept
{
    #if defined(__GNUC__)
    __m128 v;
    asm("" : "=x"(v) : "0"(x));
    return v;
    #else
    return _mm_set_ss (x);
    #endif
}
#endif

// a < b ? yes : no, selected with no branch to miss.
float selectLess (float a, float b, float yes, float no) noexcept
{
#if XSIMD_WITH_SSE2
    const auto mask = _mm_cmplt_ss (inFirstLane (a), inFirstLane (b));
    return _mm_cvtss_f32 (_mm_or_ps (_mm_and_ps (mask, inFirstLane (yes)), _mm_andnot_ps (mask, inFirstLane (no))));
#else
    return a < b ? yes : no;
#endif
}

// Lane for lane std::min (a, b) and std::max (a, b): the vector min and max return their second
// operand on ties and NaNs, as the scalar forms return their first.
Vec stdMin (Vec a, Vec b) noexcept
{
    return xsimd::min (b, a);
}

Vec stdMax (Vec a, Vec b) noexcept
{
    return xsimd::max (b, a);
}

// dynamics::clamp01 for a value that is not NaN.
Vec clamp01 (Vec x) noexcept
{
    return xsimd::max (xsimd::min (x, Vec (1.0f)), Vec (0.0f));
}

// std::clamp (x, low, high) for a value that is not NaN.
Vec clampTo (Vec x, float low, float high) noexcept
{
    return xsimd::max (xsimd::min (x, Vec (high)), Vec (low));
}

Mask isFinite (Vec x) noexcept
{
    return xsimd::abs (x) <= Vec (kLargestFinite);
}

// dynamics::clamp01 lane for lane, NaN included.
Vec clamp01Of (Vec x) noexcept
{
    return xsimd::select (x > Vec (0.0f), xsimd::select (x < Vec (1.0f), x, Vec (1.0f)), Vec (0.0f));
}

// dynamics::releaseScaling of a step for the make-up's share x (0..1) of its target, lane for lane.
Vec releaseScalings (Vec x, int step) noexcept
{
    switch (step)
    {
        case 0:
            return Vec (1.0f);
        case 1:
            return xsimd::sqrt (x);
        case 2:
            return x;
        case 3:
            return xsimd::select (x >= Vec (0.999f), Vec (1.0f), clamp01Of (Vec (1.05f) * x - Vec (0.145f)));
        default:
            return clamp01Of ((x - Vec (0.24f)) / Vec (0.65f));
    }
}

// Which lanes of the vector at index i lie at or past the index from.
Mask fromIndex (int i, int from) noexcept
{
    alignas (16) static constexpr float offsets[] { 0.0f, 1.0f, 2.0f,  3.0f,  4.0f,  5.0f,  6.0f,  7.0f,
                                                    8.0f, 9.0f, 10.0f, 11.0f, 12.0f, 13.0f, 14.0f, 15.0f };
    static_assert (kWidth <= 16);
    return Vec (static_cast<float> (i)) + load (offsets) >= Vec (static_cast<float> (from));
}

#if XSIMD_WITH_SSE2 && defined(__GNUC__)
    #define QUENFOLD_WIDE_STEPS 1

// Steps of the block path eight lanes at a time, where blockmath::wideVectors says the processor
// runs them: each lane goes through the four-lane steps' operations one for one (no fused
// multiply-adds), so every value is the same. Each gives the first sample it left to the four-lane
// steps.
namespace wide
{
using vec8::select;
using vec8::set;
using vec8::V;

QUENFOLD_AVX2 inline V isFinite (V x) noexcept
{
    return _mm256_cmp_ps (_mm256_andnot_ps (set (-0.0f), x), set (kLargestFinite), _CMP_LE_OQ);
}

// The dip-free gains in decibels (each state no higher than 0 dB, and finite), and with the
// make-up added.
QUENFOLD_AVX2 int withDipAndTotal (float* envelopeDb, float* total, float makeup, int padded) noexcept
{
    int i = 0;
    for (; i + 8 <= padded; i += 8)
    {
        const auto withDip = _mm256_min_ps (set (0.0f), _mm256_add_ps (_mm256_loadu_ps (envelopeDb + i), set (0.0f)));
        const auto g = select (isFinite (withDip), withDip, set (0.0f));
        _mm256_storeu_ps (envelopeDb + i, g);
        _mm256_storeu_ps (total + i, _mm256_add_ps (set (makeup), g));
    }
    return i;
}

// The gains on the samples, the make-up (one for all, or each sample's) and the level match.
QUENFOLD_AVX2 int applyGains (float* io, const float* gains, const float* makeupGains, float makeupGain, bool matched,
                              float match, int n) noexcept
{
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const auto x = _mm256_loadu_ps (io + i);
        auto y = select (isFinite (x), _mm256_mul_ps (_mm256_loadu_ps (gains + i), x), set (0.0f));
        y = _mm256_mul_ps (makeupGains == nullptr ? set (makeupGain) : _mm256_loadu_ps (makeupGains + i), y);
        y = select (isFinite (y), y, set (0.0f));
        _mm256_storeu_ps (io + i, matched ? _mm256_mul_ps (y, set (match)) : y);
    }
    return i;
}
QUENFOLD_AVX2 inline V clampTo (V x, float low, float high) noexcept
{
    return _mm256_max_ps (_mm256_min_ps (x, set (high)), set (low));
}

QUENFOLD_AVX2 inline V clamp01 (V x) noexcept
{
    return clampTo (x, 0.0f, 1.0f);
}

// Lanes of the vector at i at or past the index from.
QUENFOLD_AVX2 inline V fromIndex (int i, int from) noexcept
{
    return _mm256_cmp_ps (_mm256_add_ps (set (static_cast<float> (i)), _mm256_setr_ps (0, 1, 2, 3, 4, 5, 6, 7)),
                          set (static_cast<float> (from)), _CMP_GE_OQ);
}

// The keys limited, their share of the power and their magnitudes (whole vectors inside n), and
// the given followers' magnitudes and shares.
template <std::size_t Fills>
QUENFOLD_AVX2 int keys (const float* keys, float* shares, float* magnitudes, float oneMinusC, int n,
                        PeakFollower* const* fills) noexcept
{
    // Held in locals: a store through a float pointer might change a follower's coefficient.
    constexpr auto size = std::max<std::size_t> (Fills, 1);
    float* fillMagnitudes[size] {};
    float* fillShares[size] {};
    float fillRests[size] {};
    for (std::size_t f = 0; f < Fills; ++f)
    {
        fillMagnitudes[f] = fills[f]->magnitudes;
        fillShares[f] = fills[f]->peaks;
        fillRests[f] = 1.0f - fills[f]->coefficient;
    }
    int i = 0;
    for (; i + 8 <= n; i += 8)
    {
        const auto key = _mm256_loadu_ps (keys + i);
        // |k|, 0 for a key that is not finite: the followers' magnitude.
        const auto m = _mm256_and_ps (isFinite (key), _mm256_andnot_ps (set (-0.0f), key));
        for (std::size_t f = 0; f < Fills; ++f)
        {
            _mm256_storeu_ps (fillMagnitudes[f] + i, m);
            _mm256_storeu_ps (fillShares[f] + i, _mm256_mul_ps (set (fillRests[f]), m));
        }
        // The magnitude of the limited key, whose square is the limited key's.
        const auto k = _mm256_min_ps (m, set (1.0e19f));
        _mm256_storeu_ps (shares + i, _mm256_mul_ps (_mm256_mul_ps (k, k), set (oneMinusC)));
        _mm256_storeu_ps (magnitudes + i, k);
    }
    return i;
}

// The static curve's terms of blockTargets, with its constants and switches.
struct Curve
{
    bool crestCounts, instantOnly, thresholdGliding, unity, boost;
    float rmsWeight, instantWeight, offset, slope, slopeOverConsole, shape, thresholdDb;

    QUENFOLD_AVX2 int run (float* instantDb, float* rmsDb, float* crest, float* level, float* thresholds, float* gainDb,
                           int padded) const noexcept
    {
        const auto zero = set (0.0f);
        int i = 0;
        for (; i + 8 <= padded; i += 8)
        {
            const auto instant = _mm256_loadu_ps (instantDb + i);
            auto l = instant;
            if (crestCounts || ! instantOnly)
            {
                const auto rms = _mm256_loadu_ps (rmsDb + i);
                _mm256_storeu_ps (crest + i, _mm256_max_ps (zero, _mm256_sub_ps (_mm256_loadu_ps (crest + i), rms)));
                if (! instantOnly)
                    l = _mm256_add_ps (_mm256_mul_ps (set (rmsWeight), _mm256_max_ps (set (-120.0f), rms)),
                                       _mm256_mul_ps (set (instantWeight), _mm256_max_ps (set (-120.0f), instant)));
            }
            const auto limited = clampTo (_mm256_add_ps (l, set (offset)), -1000.0f, 1000.0f);
            _mm256_storeu_ps (level + i, limited);

            const auto thr = thresholdGliding ? _mm256_loadu_ps (thresholds + i) : set (thresholdDb);
            auto staticGain = zero;
            if (! unity)
                staticGain =
                    select (_mm256_cmp_ps (limited, thr, _CMP_LE_OQ), zero,
                            _mm256_max_ps (set (-1000.0f), _mm256_mul_ps (_mm256_sub_ps (limited, thr), set (slope))));
            _mm256_storeu_ps (thresholds + i, staticGain);

            auto g = select (_mm256_cmp_ps (staticGain, zero, _CMP_LT_OQ),
                             _mm256_mul_ps (staticGain, set (slopeOverConsole)), zero);
            const auto reducing = _mm256_cmp_ps (g, zero, _CMP_LT_OQ);
            if (boost)
                g = select (
                    reducing,
                    _mm256_mul_ps (
                        _mm256_add_ps (set (1.0f), _mm256_min_ps (set (1.0f), _mm256_mul_ps (set (-0.03f), g))), g),
                    g);
            _mm256_storeu_ps (gainDb + i, select (reducing, _mm256_mul_ps (g, set (shape)), g));
        }
        return i;
    }
};

// The target U of blockTargets with the make-up settled (one release scale and floor for all).
struct Floor
{
    bool crestCounts, correct;
    float amountBefore, amountAfter, scale, floorDb;
    int settledFrom, engagedFrom;

    QUENFOLD_AVX2 int run (float* gainDb, const float* crest, int padded) const noexcept
    {
        const auto zero = set (0.0f);
        int i = 0;
        for (; i + 8 <= padded; i += 8)
        {
            const auto g = _mm256_loadu_ps (gainDb + i);
            V corrected;
            if (! crestCounts)
            {
                corrected = correct ? _mm256_min_ps (g, zero) : zero;
            }
            else
            {
                const auto crestDb = _mm256_loadu_ps (crest + i);
                const auto o = clamp01 (_mm256_sub_ps (
                    set (1.0f),
                    _mm256_mul_ps (set (2.0f), _mm256_andnot_ps (set (-0.0f), _mm256_sub_ps (crestDb, set (3.0f))))));
                auto amount = set (amountBefore);
                if (i >= settledFrom)
                    amount = set (amountAfter);
                else if (i + 8 > settledFrom)
                    amount = select (fromIndex (i, settledFrom), set (amountAfter), set (amountBefore));
                corrected = correct ? select (_mm256_cmp_ps (g, zero, _CMP_LT_OQ),
                                              _mm256_min_ps (zero, _mm256_add_ps (g, _mm256_mul_ps (amount, o))), zero)
                                    : zero;
            }
            auto u = _mm256_mul_ps (corrected, set (scale));
            const auto floored = _mm256_min_ps (set (floorDb), u);
            if (i >= engagedFrom)
                u = floored;
            else if (i + 8 > engagedFrom)
                u = select (fromIndex (i, engagedFrom), floored, u);
            _mm256_storeu_ps (gainDb + i, _mm256_min_ps (u, zero));
        }
        return i;
    }
};

// The envelope's attack terms of prepareAttack from the vector at i on.
QUENFOLD_AVX2 int attackTerms (int i, const float* gainDb, float* heavyShare, float* easeDivisor, float* easeLimit,
                               float* shallowAttack, float attack, float heavyMinusAttack, int padded) noexcept
{
    const auto zero = set (0.0f);
    for (; i + 8 <= padded; i += 8)
    {
        const auto depth = _mm256_sub_ps (set (-12.0f), _mm256_loadu_ps (gainDb + i));
        const auto a = clamp01 (_mm256_div_ps (depth, set (23.0f)));
        const auto heavy = _mm256_mul_ps (set (heavyMinusAttack), a);
        _mm256_storeu_ps (heavyShare + i, heavy);
        const auto divisor = _mm256_add_ps (set (7.0f), _mm256_mul_ps (_mm256_mul_ps (set (6.0f), a), a));
        _mm256_storeu_ps (easeDivisor + i, divisor);
        _mm256_storeu_ps (easeLimit + i,
                          select (_mm256_cmp_ps (heavy, zero, _CMP_EQ_OQ), set (-kLargestFinite), divisor));
        _mm256_storeu_ps (shallowAttack + i, clampTo (_mm256_add_ps (set (attack), heavy), 0.0f, kLargestBelowOne));
    }
    return i;
}
// blockTargets' vector steps in one pass for a compressor engaged and settled, its make-up settled
// and no dip to run: the static curve, the crest correction, release scale and floor, and the
// envelope's attack terms, each as its own pass gives them. Whether a sample up to n compresses.
QUENFOLD_AVX2 bool steadyTargets (const Curve& curve, const Floor& floor, float attack, float heavyMinusAttack,
                                  DynamicsBlockScratch& s, int n, int padded) noexcept
{
    const auto zero = set (0.0f);
    auto compressing = zero;
    for (int i = 0; i + 8 <= padded; i += 8)
    {
        const auto instant = _mm256_loadu_ps (s.instantDb + i);
        auto l = instant;
        auto crestDb = zero;
        if (curve.crestCounts || ! curve.instantOnly)
        {
            const auto rms = _mm256_loadu_ps (s.rmsDb + i);
            crestDb = _mm256_max_ps (zero, _mm256_sub_ps (_mm256_loadu_ps (s.crest + i), rms));
            if (! curve.instantOnly)
                l = _mm256_add_ps (_mm256_mul_ps (set (curve.rmsWeight), _mm256_max_ps (set (-120.0f), rms)),
                                   _mm256_mul_ps (set (curve.instantWeight), _mm256_max_ps (set (-120.0f), instant)));
        }
        const auto limited = clampTo (_mm256_add_ps (l, set (curve.offset)), -1000.0f, 1000.0f);
        _mm256_storeu_ps (s.level + i, limited);
        const auto thr = curve.thresholdGliding ? _mm256_loadu_ps (s.threshold + i) : set (curve.thresholdDb);
        auto staticGain = zero;
        if (! curve.unity)
            staticGain = select (
                _mm256_cmp_ps (limited, thr, _CMP_LE_OQ), zero,
                _mm256_max_ps (set (-1000.0f), _mm256_mul_ps (_mm256_sub_ps (limited, thr), set (curve.slope))));
        _mm256_storeu_ps (s.threshold + i, staticGain);
        auto g = select (_mm256_cmp_ps (staticGain, zero, _CMP_LT_OQ),
                         _mm256_mul_ps (staticGain, set (curve.slopeOverConsole)), zero);
        const auto reducing = _mm256_cmp_ps (g, zero, _CMP_LT_OQ);
        if (curve.boost)
            g = select (reducing,
                        _mm256_mul_ps (
                            _mm256_add_ps (set (1.0f), _mm256_min_ps (set (1.0f), _mm256_mul_ps (set (-0.03f), g))), g),
                        g);
        g = select (reducing, _mm256_mul_ps (g, set (curve.shape)), g);
        // Only the samples of the block count.
        auto compresses = _mm256_cmp_ps (g, set (-0.01f), _CMP_LT_OQ);
        if (i + 8 > n)
            compresses = _mm256_andnot_ps (fromIndex (i, n), compresses);
        compressing = _mm256_or_ps (compressing, compresses);

        V corrected;
        if (! floor.crestCounts)
        {
            corrected = floor.correct ? _mm256_min_ps (g, zero) : zero;
        }
        else
        {
            const auto o = clamp01 (_mm256_sub_ps (
                set (1.0f),
                _mm256_mul_ps (set (2.0f), _mm256_andnot_ps (set (-0.0f), _mm256_sub_ps (crestDb, set (3.0f))))));
            corrected =
                floor.correct
                    ? select (_mm256_cmp_ps (g, zero, _CMP_LT_OQ),
                              _mm256_min_ps (zero, _mm256_add_ps (g, _mm256_mul_ps (set (floor.amountAfter), o))), zero)
                    : zero;
        }
        const auto u =
            _mm256_min_ps (_mm256_min_ps (set (floor.floorDb), _mm256_mul_ps (corrected, set (floor.scale))), zero);
        _mm256_storeu_ps (s.gainDb + i, u);

        const auto depth = _mm256_sub_ps (set (-12.0f), u);
        const auto a = clamp01 (_mm256_div_ps (depth, set (23.0f)));
        const auto heavy = _mm256_mul_ps (set (heavyMinusAttack), a);
        _mm256_storeu_ps (s.heavyShare + i, heavy);
        const auto divisor = _mm256_add_ps (set (7.0f), _mm256_mul_ps (_mm256_mul_ps (set (6.0f), a), a));
        _mm256_storeu_ps (s.easeDivisor + i, divisor);
        _mm256_storeu_ps (s.easeLimit + i,
                          select (_mm256_cmp_ps (heavy, zero, _CMP_EQ_OQ), set (-kLargestFinite), divisor));
        _mm256_storeu_ps (s.shallowAttack + i, clampTo (_mm256_add_ps (set (attack), heavy), 0.0f, kLargestBelowOne));
    }
    return _mm256_movemask_ps (compressing) != 0;
}
} // namespace wide
#endif

float limitCoefficient (float c) noexcept
{
    return std::isfinite (c) ? std::clamp (c, 0.0f, kLargestBelowOne) : 0.0f;
}

// The detector's two recurrences of one compressor: the power of the RMS window and the crest's
// held peak (the levels are always finite here, so the crest's finiteness test always passes).
struct DetectorRecurrence
{
    float coefficient, decay, power, held;
    const float* powerTerms;
    const float* instantDb;
    float* powers;
    float* heldDb;

    // Stores: whether each sample's power and held peak are kept, not only the last ones.
    template <bool Stores>
    void step (int i) noexcept
    {
        power = powerTerms[i] + coefficient * power;
        // Never past 1e38 and a little (each term's share of a limited key's square, at most
        // 1e38 (1 - coefficient), under a coefficient below 1): only too small a power is cleared.
        if (! (power >= 1.0e-30f))
            power = 0.0f;
        if (Stores)
            powers[i] = power;
        held = std::max (held - decay, instantDb[i]);
        if (Stores)
            heldDb[i] = held;
    }
};

// The detectors' recurrences of all compressors, and the given followers, in one loop so that
// their chains overlap. The followers are stepped as local copies, so that their peaks stay in
// registers: through the pointer, every store of the loop might change them.
template <bool Stores, std::size_t Lanes>
void stepDetectors (DetectorRecurrence (&detectors)[Lanes], PeakFollower* followers, int numFollowers, int n) noexcept
{
    if (numFollowers == 2)
    {
        auto first = followers[0];
        auto second = followers[1];
        for (int i = 0; i < n; ++i)
        {
            for (auto& d : detectors)
                d.template step<Stores> (i);
            first.step (i);
            second.step (i);
        }
        followers[0] = first;
        followers[1] = second;
    }
    else if (numFollowers == 1)
    {
        auto first = followers[0];
        for (int i = 0; i < n; ++i)
        {
            for (auto& d : detectors)
                d.template step<Stores> (i);
            first.step (i);
        }
        followers[0] = first;
    }
    else
    {
        for (int i = 0; i < n; ++i)
            for (auto& d : detectors)
                d.template step<Stores> (i);
    }
}

// Whether every target from on to (not including) to is silent.
bool allSilent (const float* targets, int from, int to) noexcept
{
    auto silent = true;
    for (int i = from; i < to && silent; ++i)
        silent = exactlyEqual (targets[i], 0.0f);
    return silent;
}

// The envelope of one compressor, reduced to what depends on its state. Its branches (taken as
// the signal goes) cost less than working out both sides of each, also for a pair of lanes side by
// side in one vector; a pair's two envelopes overlap better stepped in one loop.
struct EnvelopeRecurrence
{
    float attack = 0.0f;
    float attackLimited = 0.0f;
    // The release coefficient without and with quick release (indexed by quick), limited.
    float releases[2] {};
    // 1 minus each limited coefficient, the share of the target.
    float attackRest = 1.0f;
    float releaseRests[2] { 1.0f, 1.0f };
    float blend = 0.0f;
    float quickBelow = 0.0f;
    float state = 0.0f;
    uint32_t hold = 1;
    uint64_t holdCounter = 0;
    bool quick = false;
    // Whether the steps below the ease are selected rather than branched to (see step).
    bool selecting = false;
    const float* targets = nullptr;
    const float* heavyShares = nullptr;
    const float* easeDivisors = nullptr;
    const float* shallowAttacks = nullptr;
    const float* easeLimits = nullptr;
    float* states = nullptr;

    void begin (int, DynamicsBlockScratch& s, bool heard) noexcept
    {
        selecting = heard;
        targets = s.gainDb;
        heavyShares = s.heavyShare;
        easeDivisors = s.easeDivisor;
        shallowAttacks = s.shallowAttack;
        easeLimits = s.easeLimit;
        states = s.envelopeDb;
    }

    void load (int, const Compressor::Envelope& e) noexcept
    {
        attack = e.attackCoefficient;
        attackLimited = limitCoefficient (attack);
        releases[0] = limitCoefficient (e.releaseCoefficient);
        releases[1] = limitCoefficient (e.quickReleaseCoefficient);
        attackRest = 1.0f - attackLimited;
        releaseRests[0] = 1.0f - releases[0];
        releaseRests[1] = 1.0f - releases[1];
        blend = e.attackBlend;
        quickBelow = e.quickReleaseThresholdDb;
        hold = e.oneMsSamples;
        holdCounter = e.holdCounter;
        quick = e.quickRelease;
        state = e.gainDb;
    }

    void save (int, Compressor::Envelope& e) const noexcept
    {
        e.holdCounter = holdCounter;
        e.quickRelease = quick;
        e.gainDb = e.lastGainDb = state;
    }

    void run (int from, int to) noexcept
    {
        if (! runStill (from, to))
            steps (from, to);
    }

    void steps (int from, int to) noexcept
    {
        if (selecting)
            for (int i = from; i < to; ++i)
                step<true> (i);
        else
            for (int i = from; i < to; ++i)
                step<false> (i);
    }

    // A released state under silent targets stays where it is; only the hold counts on. Whether
    // that was so (and the samples from on to to are done).
    bool runStill (int from, int to) noexcept
    {
        if (! (exactlyEqual (state, 0.0f) && quickBelow < 0.0f && allSilent (targets, from, to)))
            return false;
        std::fill (states + from, states + to, 0.0f);
        state = 0.0f;
        if (holdCounter < hold)
            holdCounter = std::min<uint64_t> (holdCounter + static_cast<uint64_t> (to - from), hold);
        return true;
    }

    // Selecting: the value of selecting, known to the loop so that it need not test it.
    template <bool Selecting>
    void step (int i) noexcept
    {
        const auto target = targets[i];
        auto g = state;
        // A deep reduction that outlasts 1 ms of silence in the target lets go quickly. (A target
        // is negative or +0: the vector min that ends blockTargets gives +0 for 0 and NaN.)
        if (target < 0.0f)
        {
            holdCounter = 0;
            quick = false;
        }
        else
        {
            if (holdCounter < hold)
                ++holdCounter;
            if (holdCounter >= hold && g <= quickBelow)
                quick = true;
        }

        const auto sag = -3.0f - g;
        // (At or above a divisor the sag is above 0; with no heavy share the limit is the lowest float.)
        if (Selecting && sag >= easeLimits[i])
        {
            // Below the ease (or with no heavy share) each way has one coefficient. Which way the target goes changes from
            // sample to sample for a compressor that is heard: both steps are worked out and one
            // selected, with no branch to miss. Switched out, it meters settings whose branches go
            // as predicted more often.
            const auto c = releases[quick ? 1 : 0];
            const auto rest = releaseRests[quick ? 1 : 0];
            const auto attacked = attackRest * target + attackLimited * g;
            const auto released = rest * target + c * g;
            g = selectLess (target, g, attacked, released);
        }
        else if (target < g)
        {
            // Only between the ends of the ease does the coefficient need the state: at or above
            // -3 dB the heavy share counts in full, a divisor's width below that not at all.
            auto c = attackLimited;
            const auto heavy = heavyShares[i];
            if (! exactlyEqual (heavy, 0.0f))
            {
                const auto divisor = easeDivisors[i];
                if (! (sag > 0.0f))
                {
                    c = shallowAttacks[i];
                }
                else if (! (sag >= divisor))
                {
                    const auto v = dynamics::clamp01 (sag / divisor);
                    const auto ease = (3.0f - 2.0f * v) * v * v;
                    c = limitCoefficient (attack + heavy * (1.0f - ((ease - v) * blend + v)));
                }
            }
            g = (1.0f - c) * target + c * g;
        }
        else if (! exactlyEqual (g, 0.0f))
        {
            g = releaseRests[quick ? 1 : 0] * target + releases[quick ? 1 : 0] * g;
        }
        else
        {
            // A silent target and a released state: the state stays at (positive) zero.
            g = 0.0f;
        }
        state = g;
        states[i] = g;
    }
};

// Two envelopes stepped in one loop, so that each one's chain (and the branches it waits on) runs
// while the other's waits.
struct EnvelopeRecurrencePair
{
    EnvelopeRecurrence lanes[2];

    void begin (int lane, DynamicsBlockScratch& s, bool heard) noexcept { lanes[lane].begin (0, s, heard); }
    void load (int lane, const Compressor::Envelope& e) noexcept { lanes[lane].load (0, e); }
    void save (int lane, Compressor::Envelope& e) const noexcept { lanes[lane].save (0, e); }

    void run (int from, int to) noexcept
    {
        const auto stillA = lanes[0].runStill (from, to);
        const auto stillB = lanes[1].runStill (from, to);
        if (stillA || stillB)
        {
            if (! stillA)
                lanes[0].steps (from, to);
            if (! stillB)
                lanes[1].steps (from, to);
            return;
        }
        // Local copies, so that the states stay in registers.
        auto a = lanes[0];
        auto b = lanes[1];
        if (a.selecting)
        {
            if (b.selecting)
                stepBoth<true, true> (a, b, from, to);
            else
                stepBoth<true, false> (a, b, from, to);
        }
        else
        {
            if (b.selecting)
                stepBoth<false, true> (a, b, from, to);
            else
                stepBoth<false, false> (a, b, from, to);
        }
        lanes[0] = a;
        lanes[1] = b;
    }

    template <bool SelectingA, bool SelectingB>
    static void stepBoth (EnvelopeRecurrence& a, EnvelopeRecurrence& b, int from, int to) noexcept
    {
        for (int i = from; i < to; ++i)
        {
            a.step<SelectingA> (i);
            b.step<SelectingB> (i);
        }
    }
};

} // namespace

struct Compressor::BlockRun
{
    int n = 0;
    int padded = 0;
    int settleAt = -1;
    bool dipRuns = false;
    bool makeupSettled = false;
    float makeupGain = 1.0f;
    float stateBefore = 0.0f;
};

bool Compressor::crestCorrects() const noexcept
{
    return derived.thresholdAndRatioFinite
           && ! exactlyEqual (derived.peak ? derived.peakWeight : derived.rmsCrestAmount, 0.0f);
}

bool Compressor::levelsCount() const noexcept
{
    return detector.peakShare < 0.999999f || crestCorrects();
}

void Compressor::blockKeys (const float* keys, BlockRun& run, DynamicsBlockScratch& s, PeakFollower* const* fills,
                            int numFills) noexcept
{
    const auto n = run.n;
    const auto padded = run.padded;
    // 1.-3. Detector, crest and the level the curve sees. The keys first: limited, their share
    // of the power, and their instantaneous level (and the followers' magnitudes, read once with them).
    {
        const Vec oneMinusC (1.0f - detector.rmsCoefficient);
        int from = 0;
#if QUENFOLD_WIDE_STEPS
        if (blockmath::wideVectors())
        {
            const auto c = 1.0f - detector.rmsCoefficient;
            if (numFills == 0)
                from = wide::keys<0> (keys, s.key, s.instantDb, c, n, fills);
            else if (numFills == 1)
                from = wide::keys<1> (keys, s.key, s.instantDb, c, n, fills);
            else
                from = wide::keys<2> (keys, s.key, s.instantDb, c, n, fills);
        }
#endif
        for (int i = from; i < padded; i += kWidth)
        {
            auto key = Vec (0.0f);
            if (i + kWidth <= n)
            {
                key = load (keys + i);
            }
            else
            {
                alignas (16) float tail[kWidth] {};
                std::copy_n (keys + i, n - i, tail);
                key = load (tail);
            }
            const auto m = xsimd::select (isFinite (key), xsimd::abs (key), Vec (0.0f));
            for (int f = 0; f < numFills; ++f)
            {
                store (m, fills[f]->magnitudes + i);
                store (Vec (1.0f - fills[f]->coefficient) * m, fills[f]->peaks + i);
            }
            const auto k = stdMin (m, Vec (1.0e19f));
            store (k * k * oneMinusC, s.key + i);
            store (k, s.instantDb + i);
        }
        blockmath::decibels (s.instantDb, s.instantDb, padded);
    }
}

void Compressor::blockTargets (BlockRun& run, DynamicsBlockScratch& s) noexcept
{
    const auto n = run.n;
    const auto padded = run.padded;

    const auto instantOnly = detector.peakShare >= 0.999999f;
    const auto crestCounts = crestCorrects();
    if (! levelsCount())
        s.rmsDb[n - 1] = blockmath::powerDecibels (s.rmsDb[n - 1]);
    else
        blockmath::powerDecibels (s.rmsDb, s.rmsDb, padded);

    // 4.-7. Static curve, hard knee, console slope and shaping.
    const auto thresholdGliding = thresholdRamp.isGliding();
    auto thresholdNow = 0.0f;
    if (thresholdGliding)
    {
        thresholdRamp.nextBlock (s.threshold, n);
        std::fill (s.threshold + n, s.threshold + padded, s.threshold[n - 1]);
    }
    else
    {
        thresholdNow = thresholdRamp.next();
    }

#if QUENFOLD_WIDE_STEPS
    const auto wideCurve = [&]
    {
        const auto share = detector.peakShare;
        const auto standardShare = std::abs (share - 0.65f) <= 1.0e-6f;
        return wide::Curve { crestCounts,
                             instantOnly,
                             thresholdGliding,
                             derived.consoleIsUnity,
                             derived.boostDeepReduction,
                             standardShare ? 0.35f : 1.0f - share,
                             standardShare ? 0.65f : share,
                             derived.detectorOffsetDb,
                             derived.slopeFactor,
                             derived.slopeOverConsole,
                             derived.shapeFactor * derived.rateFactor,
                             thresholdNow };
    };

    // Engaged and settled, with the make-up settled on its target and no dip to run, nothing the
    // steps below find out about the block changes how they go on: they run in one pass.
    if (blockmath::wideVectors() && engagedOnce && settled && padded % 8 == 0 && ! (dip.armed || dip.active)
        && autoMakeup.counter >= autoMakeup.delaySamples && exactlyEqual (autoMakeup.currentDb, autoMakeup.targetDb))
    {
        const auto P = autoMakeup.currentDb;
        s.makeupBefore[0] = P;
        const auto makeupGain = autoMakeup.process (1.0f);
        autoMakeup.counter += static_cast<uint64_t> (n - 1);
        const auto curve = wideCurve();
        const wide::Floor floor { crestCounts,
                                  derived.thresholdAndRatioFinite,
                                  derived.peak ? derived.peakWeight * 1.5f : derived.rmsCrestAmount,
                                  derived.peak ? derived.peakWeight * 2.85f : derived.rmsCrestAmount,
                                  releaseScale (derived, P, autoMakeup.targetDb),
                                  std::isfinite (P) && P > 0.0f ? derived.floorWeight * (-0.465f * P) : 0.0f,
                                  0,
                                  0 };
        if (wide::steadyTargets (curve, floor, envelope.attackCoefficient,
                                 envelope.heavyAttackCoefficient - envelope.attackCoefficient, s, n, padded))
            idleCounter = 0;
        detector.instantDb = s.instantDb[n - 1];
        detector.rmsDb = s.rmsDb[n - 1];
        levelDb = s.level[n - 1];
        detector.levelDb = LevelDetector::blendDb (detector.instantDb, detector.rmsDb, detector.peakShare);
        staticGainDb = s.threshold[n - 1];
        run.settleAt = -1;
        run.dipRuns = false;
        run.makeupSettled = true;
        run.makeupGain = makeupGain;
        run.stateBefore = envelope.gainDb;
        return;
    }
#endif

    {
        const auto share = detector.peakShare;
        const auto standardShare = std::abs (share - 0.65f) <= 1.0e-6f;
        const Vec rmsWeight (standardShare ? 0.35f : 1.0f - share);
        const Vec instantWeight (standardShare ? 0.65f : share);
        const Vec offset (derived.detectorOffsetDb);
        const Vec slope (derived.slopeFactor);
        const Vec slopeOverConsole (derived.slopeOverConsole);
        const Vec shape (derived.shapeFactor * derived.rateFactor);
        const auto unity = derived.consoleIsUnity;
        const auto boost = derived.boostDeepReduction;
        const Vec zero (0.0f);

        int from = 0;
#if QUENFOLD_WIDE_STEPS
        if (blockmath::wideVectors())
        {
            from = wideCurve().run (s.instantDb, s.rmsDb, s.crest, s.level, s.threshold, s.gainDb, padded);
        }
#endif
        for (int i = from; i < padded; i += kWidth)
        {
            const auto instant = load (s.instantDb + i);
            auto level = instant;
            if (crestCounts || ! instantOnly)
            {
                const auto rms = load (s.rmsDb + i);
                store (stdMax (load (s.crest + i) - rms, zero), s.crest + i);
                // Both levels are finite here (limited keys, a sanitised power).
                if (! instantOnly)
                    level = rmsWeight * stdMax (rms, Vec (-120.0f)) + instantWeight * stdMax (instant, Vec (-120.0f));
            }
            // Finite, as the offset is.
            const auto limited = clampTo (level + offset, -1000.0f, 1000.0f);
            store (limited, s.level + i);

            const auto thr = thresholdGliding ? load (s.threshold + i) : Vec (thresholdNow);
            auto staticGain = zero;
            if (! unity)
                staticGain = xsimd::select (limited <= thr, zero, stdMax ((limited - thr) * slope, Vec (-1000.0f)));
            store (staticGain, s.threshold + i);

            auto g = xsimd::select (staticGain < zero, staticGain * slopeOverConsole, zero);
            const auto reducing = g < zero;
            if (boost)
                g = xsimd::select (reducing, (Vec (1.0f) + stdMin (Vec (-0.03f) * g, Vec (1.0f))) * g, g);
            store (xsimd::select (reducing, g * shape, g), s.gainDb + i);
        }
    }
    detector.instantDb = s.instantDb[n - 1];
    detector.rmsDb = s.rmsDb[n - 1];
    levelDb = s.level[n - 1];
    {
        // The detector's blended level is the one before the offset; only its last value is kept.
        const auto share = detector.peakShare;
        detector.levelDb = LevelDetector::blendDb (detector.instantDb, detector.rmsDb, share);
    }
    staticGainDb = s.threshold[n - 1];

    // 8. and 10. Settling and engagement: where in the block they happen.
    auto settleAt = -1;
    auto engagedFrom = engagedOnce ? 0 : n;
    if (engagedOnce && settled)
    {
        auto compressing = false;
        int i = 0;
        for (; i + kWidth <= n; i += kWidth)
            compressing = compressing || xsimd::any (load (s.gainDb + i) < Vec (-0.01f));
        for (; i < n; ++i)
            compressing = compressing || s.gainDb[i] < -0.01f;
        if (compressing)
            idleCounter = 0;
    }
    else
    {
        auto engaged = engagedOnce;
        auto idle = idleCounter;
        int i = 0;
        if (! engaged)
        {
            // Nothing counts until the first compressing sample.
            while (i + kWidth <= n && ! xsimd::any (load (s.gainDb + i) < Vec (-0.01f)))
                i += kWidth;
            while (i < n && ! (s.gainDb[i] < -0.01f))
                ++i;
            if (i < n)
            {
                engaged = true;
                engagedFrom = i++;
                idle = 0;
            }
        }
        if (engaged && ! settled)
        {
            // The idle count is the distance to the last compressing sample, which the count
            // carried in places before the block. It settles a hold past that sample, unless
            // another compresses before: the last one up to there is looked for from there back.
            auto last = i - 1 - static_cast<int> (std::min<uint32_t> (idle, oneMsSamples));
            const auto hold = static_cast<int> (oneMsSamples);
            while (i < n)
            {
                const auto settleHere = last + hold;
                auto j = std::min (settleHere, n - 1);
                while (j >= i && ! (s.gainDb[j] < -0.01f))
                    --j;
                if (j >= i)
                {
                    last = j;
                    i = std::min (settleHere, n - 1) + 1;
                }
                else if (settleHere < n)
                {
                    settleAt = settleHere;
                    i = settleHere + 1;
                    break;
                }
                else
                {
                    i = n;
                }
            }
            idle = static_cast<uint32_t> (i - 1 - last);
        }
        // From here on only a compressing sample moves the idle count (back to 0).
        auto compressing = false;
        for (; i < n; ++i)
            compressing = compressing || s.gainDb[i] < -0.01f;
        idleCounter = compressing ? 0 : idle;
        engagedOnce = engaged;
    }
    const auto settledFrom = settled ? 0 : (settleAt >= 0 ? settleAt : n);

    // The dip needs to know where the compressor was compressing before the crest correction.
    const auto dipRuns = dip.armed || dip.active;
    if (dipRuns)
        for (int i = 0; i < n; ++i)
            s.compressing[i] = s.gainDb[i] < -0.01f ? 1 : 0;

    // The automatic make-up's course through the block (it runs last in each sample).
    const auto makeupSettled =
        autoMakeup.counter >= autoMakeup.delaySamples && exactlyEqual (autoMakeup.currentDb, autoMakeup.targetDb);
    auto makeupGain = 1.0f;
    if (makeupSettled)
    {
        // Settled on its target: every sample of the block leaves it where it is.
        s.makeupBefore[0] = autoMakeup.currentDb;
        makeupGain = autoMakeup.process (1.0f);
        autoMakeup.counter += static_cast<uint64_t> (n - 1);
    }
    else
    {
        autoMakeup.processBlock (s.makeupBefore, s.makeupGain, n);
        std::fill (s.makeupBefore + n, s.makeupBefore + padded, s.makeupBefore[n - 1]);
        std::fill (s.makeupGain + n, s.makeupGain + padded, s.makeupGain[n - 1]);
    }

    // 9. and 11.-12. Crest correction, release scaling and the programme floor: the target U.
    {
        const Vec zero (0.0f);
        const auto correct = derived.thresholdAndRatioFinite;
        const Vec amountBefore (derived.peak ? derived.peakWeight * 1.5f : derived.rmsCrestAmount);
        const Vec amountAfter (derived.peak ? derived.peakWeight * 2.85f : derived.rmsCrestAmount);
        const auto target = autoMakeup.targetDb;
        const auto floorFor = [this] (float P)
        { return std::isfinite (P) && P > 0.0f ? derived.floorWeight * (-0.465f * P) : 0.0f; };

        const auto corrected = [&] (int i)
        {
            const auto g = load (s.gainDb + i);
            if (! crestCounts)
                return correct ? xsimd::min (g, zero) : zero;
            const auto crestDb = load (s.crest + i);
            // The crest is finite here, as both levels are.
            const auto o = clamp01 (Vec (1.0f) - Vec (2.0f) * xsimd::abs (crestDb - Vec (3.0f)));
            auto amount = amountBefore;
            if (i >= settledFrom)
                amount = amountAfter;
            else if (i + kWidth > settledFrom)
                amount = xsimd::select (fromIndex (i, settledFrom), amountAfter, amountBefore);
            if (! correct)
                return zero;
            return xsimd::select (g < zero, stdMin (g + amount * o, zero), zero);
        };
        const auto floored = [&] (int i, Vec scaled, Vec floorDb)
        {
            auto g = scaled;
            if (i >= engagedFrom)
                g = stdMin (g, floorDb);
            else if (i + kWidth > engagedFrom)
                g = xsimd::select (fromIndex (i, engagedFrom), stdMin (g, floorDb), g);
            // The gain is finite here; the vector min keeps it where it is negative, else gives +0.
            store (xsimd::min (g, zero), s.gainDb + i);
        };

        if (makeupSettled)
        {
            const auto P = s.makeupBefore[0];
            const auto scaleNow = releaseScale (derived, P, target);
            const auto floorNow = floorFor (P);
            const Vec scale (scaleNow);
            const Vec floorDb (floorNow);
            int from = 0;
#if QUENFOLD_WIDE_STEPS
            if (blockmath::wideVectors())
            {
                const wide::Floor floorSteps { crestCounts,
                                               correct,
                                               derived.peak ? derived.peakWeight * 1.5f : derived.rmsCrestAmount,
                                               derived.peak ? derived.peakWeight * 2.85f : derived.rmsCrestAmount,
                                               scaleNow,
                                               floorNow,
                                               settledFrom,
                                               engagedFrom };
                from = floorSteps.run (s.gainDb, s.crest, padded);
            }
#endif
            for (int i = from; i < padded; i += kWidth)
                floored (i, corrected (i) * scale, floorDb);
        }
        else
        {
            // releaseScale and floorFor lane for lane.
            const auto scaled = std::isfinite (target) && target > 0.0f;
            const Vec fraction (derived.releaseStepFraction);
            const Vec floorWeight (derived.floorWeight);
            for (int i = 0; i < padded; i += kWidth)
            {
                const auto P = load (s.makeupBefore + i);
                const auto finite = isFinite (P);
                auto scale = Vec (1.0f);
                if (scaled)
                {
                    const auto x = clamp01Of (P / Vec (target));
                    const auto low = releaseScalings (x, derived.releaseStep);
                    const auto high = releaseScalings (x, derived.releaseStepNext);
                    scale = xsimd::select (finite, low + fraction * (high - low), Vec (1.0f));
                }
                const auto floorDb =
                    xsimd::select (finite & (P > Vec (0.0f)), floorWeight * (Vec (-0.465f) * P), Vec (0.0f));
                floored (i, corrected (i) * scale, floorDb);
            }
        }
    }

    prepareAttack (0, run, s);
    run.settleAt = settleAt;
    run.dipRuns = dipRuns;
    run.makeupSettled = makeupSettled;
    run.makeupGain = makeupGain;
    run.stateBefore = envelope.gainDb;
}

// 13. The envelope's terms that do not depend on its state, from the sample from on: the heavy-attack
// share of each target, the divisor of the ease and the attack coefficient with no ease.
void Compressor::prepareAttack (int from, const BlockRun& run, DynamicsBlockScratch& s) const noexcept
{
    const auto padded = run.padded;
    const Vec zero (0.0f);
    const Vec attack (envelope.attackCoefficient);
    const Vec heavyMinusAttack (envelope.heavyAttackCoefficient - envelope.attackCoefficient);
    auto start = from / kWidth * kWidth;
#if QUENFOLD_WIDE_STEPS
    if (blockmath::wideVectors())
        start = wide::attackTerms (start, s.gainDb, s.heavyShare, s.easeDivisor, s.easeLimit, s.shallowAttack,
                                   envelope.attackCoefficient,
                                   envelope.heavyAttackCoefficient - envelope.attackCoefficient, padded);
#endif
    for (int i = start; i < padded; i += kWidth)
    {
        const auto depth = Vec (-12.0f) - load (s.gainDb + i);
        const auto a = clamp01 (depth / Vec (23.0f));
        const auto heavy = heavyMinusAttack * a;
        store (heavy, s.heavyShare + i);
        const auto divisor = Vec (7.0f) + Vec (6.0f) * a * a;
        store (divisor, s.easeDivisor + i);
        // Only a target with a heavy share eases: with none, the attack takes one coefficient
        // wherever the state lies, and every state may take the selected steps.
        store (xsimd::select (heavy == zero, Vec (-kLargestFinite), divisor), s.easeLimit + i);
        // The attack coefficient with no ease (1 - ((0 - 0) x blend + 0) is exactly 1), limited.
        store (clampTo (attack + heavy, 0.0f, kLargestBelowOne), s.shallowAttack + i);
    }
}

void Compressor::blockGain (float* samples, float* twinSamples, const float* keys, const BlockRun& run,
                            DynamicsBlockScratch& s) noexcept
{
    const auto n = run.n;
    const auto padded = run.padded;
    const auto stateBefore = run.stateBefore;
    const auto dipRuns = run.dipRuns;
    const auto makeupSettled = run.makeupSettled;
    const auto makeupGain = run.makeupGain;
    if (samples == nullptr && twinSamples == nullptr && ! dipRuns && ! makeupRamp.isGliding())
    {
        // Nobody hears the gains: only the last sample's, which the state keeps, are worked out,
        // with the same steps as below.
        const auto low = envelope.outputFactorLow;
        const auto high = envelope.outputFactorHigh;
        auto out = s.envelopeDb[n - 1];
        if (exactlyEqual (low, high))
        {
            if (! exactlyEqual (low, 1.0f))
                out = low * out;
        }
        else
        {
            const auto previous = n > 1 ? s.envelopeDb[n - 2] : stateBefore;
            const auto v = std::clamp ((-3.0f - previous) / s.easeDivisor[n - 1], 0.0f, 1.0f);
            const auto ease = (3.0f - 2.0f * v) * v * v;
            out = (low + (high - low) * ease) * out;
        }
        envelope.outputDb = out;
        const auto withDip = std::min (out + 0.0f, 0.0f);
        gainWithDipDb = std::isfinite (withDip) ? withDip : 0.0f;
        // The total gain in force stays as it was (the make-up does not glide): whoever hears the
        // compressor next works the total out afresh, and its gain where it moved.
        return;
    }
    std::fill (s.envelopeDb + n, s.envelopeDb + padded, envelope.gainDb);

    // The output factor eases with the previous state; with equal factors it is one constant.
    {
        const auto low = envelope.outputFactorLow;
        const auto high = envelope.outputFactorHigh;
        if (exactlyEqual (low, high))
        {
            if (! exactlyEqual (low, 1.0f))
                for (int i = 0; i < padded; i += kWidth)
                    store (Vec (low) * load (s.envelopeDb + i), s.envelopeDb + i);
        }
        else
        {
            // Working backwards, so each sample still finds the state before it.
            const Vec zero (0.0f);
            const Vec lowVec (low);
            const Vec range (high - low);
            for (int i = padded - kWidth; i >= 0; i -= kWidth)
            {
                alignas (16) float previousStates[kWidth];
                for (int j = 0; j < kWidth; ++j)
                    previousStates[j] = i + j == 0 ? stateBefore : s.envelopeDb[i + j - 1];
                const auto sag = Vec (-3.0f) - load (previousStates);
                const auto v = clamp01 (sag / load (s.easeDivisor + i));
                const auto ease = (Vec (3.0f) - Vec (2.0f) * v) * v * v;
                store ((lowVec + range * ease) * load (s.envelopeDb + i), s.envelopeDb + i);
            }
        }
        envelope.outputDb = s.envelopeDb[n - 1];
    }

    // 14.-15. Dip and the gain.
    if (dipRuns)
    {
        for (int i = 0; i < n; ++i)
        {
            const auto key = keys[i];
            const auto d = dip.process (std::isfinite (key) && std::abs (key) > 1.0e-6f, s.compressing[i] != 0);
            const auto withDip = std::min (s.envelopeDb[i] + d, 0.0f);
            s.envelopeDb[i] = std::isfinite (withDip) ? withDip : 0.0f;
        }
        std::fill (s.envelopeDb + n, s.envelopeDb + padded, 0.0f);
    }
    else if (makeupRamp.isGliding())
    {
        for (int i = 0; i < padded; i += kWidth)
        {
            const auto withDip = stdMin (load (s.envelopeDb + i) + Vec (0.0f), Vec (0.0f));
            store (xsimd::select (isFinite (withDip), withDip, Vec (0.0f)), s.envelopeDb + i);
        }
    }
    if (makeupRamp.isGliding())
    {
        gainWithDipDb = s.envelopeDb[n - 1];
        makeupRamp.nextBlock (s.total, n);
        std::fill (s.total + n, s.total + padded, 0.0f);
        for (int i = 0; i < padded; i += kWidth)
            store (load (s.total + i) + load (s.envelopeDb + i), s.total + i);
    }
    else
    {
        // Without a dip (already applied otherwise), the dip-free gains and the totals in one run.
        const auto makeupNow = makeupRamp.next();
        const Vec makeup (makeupNow);
        int from = 0;
#if QUENFOLD_WIDE_STEPS
        if (blockmath::wideVectors() && ! dipRuns)
            from = wide::withDipAndTotal (s.envelopeDb, s.total, makeupNow, padded);
#endif
        for (int i = from; i < padded; i += kWidth)
        {
            auto g = load (s.envelopeDb + i);
            if (! dipRuns)
            {
                const auto withDip = stdMin (g + Vec (0.0f), Vec (0.0f));
                g = xsimd::select (isFinite (withDip), withDip, Vec (0.0f));
                store (g, s.envelopeDb + i);
            }
            store (makeup + g, s.total + i);
        }
        gainWithDipDb = s.envelopeDb[n - 1];
    }
    // Unheard, the total gain in force stays as it was (see above).
    if (samples == nullptr && twinSamples == nullptr)
        return;
    // The gains include the last sample's (the same function, lane for lane).
    blockmath::gainsFromDecibels (s.total, s.gain, padded);
    if (! exactlyEqual (s.total[n - 1], totalGainDb))
    {
        totalGainDb = s.total[n - 1];
        totalGain = s.gain[n - 1];
    }

    // 16.-17. The gain, the automatic make-up and the key-equaliser level match.
    const auto match = derived.eqToSidechain ? 0.9172759f : 1.0f;
    const auto apply = [&] (Vec x, int i)
    {
        auto y = xsimd::select (isFinite (x), load (s.gain + i) * x, Vec (0.0f));
        y = (makeupSettled ? Vec (makeupGain) : load (s.makeupGain + i)) * y;
        y = xsimd::select (isFinite (y), y, Vec (0.0f));
        return derived.eqToSidechain ? y * Vec (match) : y;
    };
    for (auto* io : { samples, twinSamples })
    {
        if (io == nullptr)
            continue;
        int i = 0;
#if QUENFOLD_WIDE_STEPS
        if (blockmath::wideVectors())
            i = wide::applyGains (io, s.gain, makeupSettled ? nullptr : s.makeupGain, makeupGain, derived.eqToSidechain,
                                  match, n);
#endif
        for (; i + kWidth <= n; i += kWidth)
            store (apply (load (io + i), i), io + i);
        if (i < n)
        {
            alignas (16) float tail[kWidth] {};
            std::copy_n (io + i, n - i, tail);
            store (apply (load (tail), i), tail);
            std::copy_n (tail, n - i, io + i);
        }
    }
}

template <int Lanes>
void Compressor::processBlocks (Compressor* const* compressors, float* const* samples, float* twinSamples,
                                const float* const* keys, int count, DynamicsBlockScratch* const* scratches,
                                PeakFollower* followers, int numFollowers) noexcept
{
    const auto n = std::clamp (count, 0, DynamicsBlockScratch::kMaxSamples);
    if (n == 0)
        return;

    BlockRun runs[static_cast<std::size_t> (Lanes)];
    for (int l = 0; l < Lanes; ++l)
    {
        // Vector steps run over whole vectors; the samples past n are silent keys and repeated
        // states, so they stay defined, and nothing reads them back.
        runs[l].n = n;
        runs[l].padded = (n + kWidth - 1) / kWidth * kWidth;
        // Each lane fills its own follower; one lane (for lanes whose keys are the same) fills all.
        PeakFollower* fills[2] {};
        auto numFills = 0;
        for (int f = 0; f < numFollowers; ++f)
            if (Lanes == 1 || f == l)
                fills[numFills++] = followers + f;
        compressors[l]->blockKeys (keys[l], runs[l], *scratches[l], fills, numFills);
    }

    {
        DetectorRecurrence detectors[static_cast<std::size_t> (Lanes)];
        for (int l = 0; l < Lanes; ++l)
        {
            auto& c = *compressors[l];
            auto& s = *scratches[l];
            detectors[l] = { c.detector.rmsCoefficient,
                             c.crest.decayDbPerSample,
                             c.detector.power,
                             c.crest.heldPeakDb,
                             s.key,
                             s.instantDb,
                             s.rmsDb,
                             s.crest };
        }
        // Where no compressor needs the RMS level and the crest of every sample (the instantaneous
        // level alone in the detector, no crest correction), only the last power is kept.
        auto stores = false;
        for (int l = 0; l < Lanes; ++l)
            stores = stores || compressors[l]->levelsCount();
        if (stores)
            stepDetectors<true> (detectors, followers, numFollowers, n);
        else
            stepDetectors<false> (detectors, followers, numFollowers, n);
        for (int l = 0; l < Lanes; ++l)
        {
            auto& c = *compressors[l];
            auto& s = *scratches[l];
            c.detector.power = detectors[l].power;
            c.crest.heldPeakDb = detectors[l].held;
            s.rmsDb[n - 1] = detectors[l].power;
            std::fill (s.rmsDb + n, s.rmsDb + runs[l].padded, detectors[l].power);
            std::fill (s.crest + n, s.crest + runs[l].padded, detectors[l].held);
        }
    }

    for (int l = 0; l < Lanes; ++l)
        compressors[l]->blockTargets (runs[l], *scratches[l]);

    {
        static_assert (Lanes == 1 || Lanes == 2);
        std::conditional_t<Lanes == 1, EnvelopeRecurrence, EnvelopeRecurrencePair> envelopes;
        for (int l = 0; l < Lanes; ++l)
        {
            envelopes.begin (l, *scratches[l], samples[l] != nullptr || (l == 0 && twinSamples != nullptr));
            envelopes.load (l, compressors[l]->envelope);
        }
        for (int from = 0; from < n;)
        {
            // A compressor that settles here does so before this sample, with new time constants
            // (peak detection) from it on.
            auto to = n;
            for (int l = 0; l < Lanes; ++l)
            {
                auto& c = *compressors[l];
                const auto at = runs[l].settleAt;
                if (at == from)
                {
                    c.settled = true;
                    if (c.derived.peak)
                    {
                        envelopes.save (l, c.envelope);
                        c.envelope.drive = c.derived.settledDrive;
                        c.envelope.recomputeTimeConstants();
                        c.prepareAttack (from, runs[l], *scratches[l]);
                        envelopes.load (l, c.envelope);
                    }
                }
                else if (at > from)
                {
                    to = std::min (to, at);
                }
            }
            envelopes.run (from, to);
            from = to;
        }
        for (int l = 0; l < Lanes; ++l)
            envelopes.save (l, compressors[l]->envelope);
    }

    for (int l = 0; l < Lanes; ++l)
        compressors[l]->blockGain (samples[l], l == 0 ? twinSamples : nullptr, keys[l], runs[l], *scratches[l]);
}

void Compressor::processBlock (float* samples, const float* keys, int count, DynamicsBlockScratch& scratch) noexcept
{
    Compressor* compressors[] { this };
    float* io[] { samples };
    const float* keyPointers[] { keys };
    DynamicsBlockScratch* scratches[] { &scratch };
    processBlocks<1> (compressors, io, nullptr, keyPointers, count, scratches, nullptr, 0);
}

void Compressor::processBlockPair (Compressor& a, Compressor& b, float* samplesA, float* samplesB, const float* keysA,
                                   const float* keysB, int count, DynamicsBlockScratch& scratchA,
                                   DynamicsBlockScratch& scratchB, PeakFollower* followers, int numFollowers) noexcept
{
    // Equal compressors fed the same keys (a linked pair) compute the same gains: one of them runs
    // for both, and the other takes on its state, bytes and all, so that the next block finds them
    // equal with one comparison of their bytes rather than of every field.
    static_assert (std::is_trivially_copyable_v<Compressor>);
    const auto n = std::clamp (count, 0, DynamicsBlockScratch::kMaxSamples);
    if (n > 0 && std::memcmp (keysA, keysB, static_cast<std::size_t> (n) * sizeof (float)) == 0
        && (std::memcmp (&a, &b, sizeof (Compressor)) == 0 || a == b))
    {
        Compressor* compressors[] { &a };
        float* io[] { samplesA };
        const float* keyPointers[] { keysA };
        DynamicsBlockScratch* scratches[] { &scratchA };
        processBlocks<1> (compressors, io, samplesB, keyPointers, count, scratches, followers, numFollowers);
        std::memcpy (&b, &a, sizeof (Compressor));
        return;
    }

    Compressor* compressors[] { &a, &b };
    float* io[] { samplesA, samplesB };
    const float* keyPointers[] { keysA, keysB };
    DynamicsBlockScratch* scratches[] { &scratchA, &scratchB };
    processBlocks<2> (compressors, io, nullptr, keyPointers, count, scratches, followers, numFollowers);
}
} // namespace quenfold::trell::processor
