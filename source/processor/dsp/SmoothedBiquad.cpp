#include "SmoothedBiquad.h"

#include <xsimd/xsimd.hpp>

// Gain glides design four steps at a time where the processor has 256-bit vectors, chosen as it runs.
// Not on Windows: there GCC does not align the stack for 256-bit spills, and clang-cl needs a runtime
// library for the processor check; those builds design two steps at a time (the same designs).
#if XSIMD_WITH_SSE2 && (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__) && ! defined(_WIN32)
    #define VELMORA_FOUR_GAIN_STEPS 1
    #include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <numbers>
#include <type_traits>

namespace quenfold::trell::processor
{
namespace
{
bool isPositiveAndFinite (double v) noexcept
{
    return std::isfinite (v) && v > 0.0;
}

BiquadCoefficients normalise (double b0, double b1, double b2, double a0, double a1, double a2) noexcept
{
    const auto scale = 1.0 / a0;
    const BiquadCoefficients c { static_cast<float> (b0 * scale), static_cast<float> (b1 * scale),
                                 static_cast<float> (b2 * scale), static_cast<float> (a1 * scale),
                                 static_cast<float> (a2 * scale) };
    const auto finite = std::isfinite (c.b0) && std::isfinite (c.b1) && std::isfinite (c.b2) && std::isfinite (c.a1)
                        && std::isfinite (c.a2);
    return finite ? c : BiquadCoefficients::identity();
}
} // namespace

BiquadShape computeShape (double sampleRate, const BiquadParameters& parameters) noexcept
{
    BiquadShape shape;
    shape.type = parameters.type;
    if (parameters.type > static_cast<std::uint8_t> (BiquadType::highShelf) || ! isPositiveAndFinite (sampleRate)
        || ! isPositiveAndFinite (parameters.frequencyHz) || ! isPositiveAndFinite (parameters.q))
        return shape;

    const auto w = 2.0 * std::numbers::pi * static_cast<double> (parameters.frequencyHz) / sampleRate;
    shape.cosW = std::cos (w);
    shape.alpha = std::sin (w) / (2.0 * static_cast<double> (parameters.q));
    shape.valid = true;
    return shape;
}

BiquadCoefficients computeCoefficients (const BiquadShape& shape, float gainDb) noexcept
{
    if (! shape.valid || ! std::isfinite (gainDb))
        return BiquadCoefficients::identity();

    const auto cosW = shape.cosW;
    const auto alpha = shape.alpha;

    switch (static_cast<BiquadType> (shape.type))
    {
        case BiquadType::lowPass:
            return normalise ((1.0 - cosW) / 2.0, 1.0 - cosW, (1.0 - cosW) / 2.0, 1.0 + alpha, -2.0 * cosW,
                              1.0 - alpha);
        case BiquadType::highPass:
            return normalise ((1.0 + cosW) / 2.0, -(1.0 + cosW), (1.0 + cosW) / 2.0, 1.0 + alpha, -2.0 * cosW,
                              1.0 - alpha);
        case BiquadType::bandPass:
            return normalise (alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * cosW, 1.0 - alpha);
        case BiquadType::notch:
            return normalise (1.0, -2.0 * cosW, 1.0, 1.0 + alpha, -2.0 * cosW, 1.0 - alpha);
        case BiquadType::allPass:
            return normalise (1.0 - alpha, -2.0 * cosW, 1.0 + alpha, 1.0 + alpha, -2.0 * cosW, 1.0 - alpha);
        case BiquadType::peaking:
        case BiquadType::lowShelf:
        case BiquadType::highShelf:
            break;
        default:
            return BiquadCoefficients::identity();
    }

    // 10^(gainDb / 40); this runs every sample of a gain glide.
    const auto a = std::exp (static_cast<double> (gainDb) * (std::numbers::ln10 / 40.0));

    if (shape.type == static_cast<std::uint8_t> (BiquadType::peaking))
        return normalise (1.0 + alpha * a, -2.0 * cosW, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * cosW, 1.0 - alpha / a);

    const auto shelf = 2.0 * std::sqrt (a) * alpha;
    const auto ap1 = a + 1.0;
    const auto am1 = a - 1.0;

    if (shape.type == static_cast<std::uint8_t> (BiquadType::lowShelf))
        return normalise (a * (ap1 - am1 * cosW + shelf), 2.0 * a * (am1 - ap1 * cosW), a * (ap1 - am1 * cosW - shelf),
                          ap1 + am1 * cosW + shelf, -2.0 * (am1 + ap1 * cosW), ap1 + am1 * cosW - shelf);

    return normalise (a * (ap1 + am1 * cosW + shelf), -2.0 * a * (am1 + ap1 * cosW), a * (ap1 + am1 * cosW - shelf),
                      ap1 - am1 * cosW + shelf, 2.0 * (am1 - ap1 * cosW), ap1 - am1 * cosW - shelf);
}

BiquadCoefficients computeCoefficients (double sampleRate, const BiquadParameters& parameters) noexcept
{
    return computeCoefficients (computeShape (sampleRate, parameters), parameters.gainDb);
}

void SmoothedBiquad::prepare (double newSampleRate) noexcept
{
    sampleRate = static_cast<float> (newSampleRate);
    const auto samples = isPositiveAndFinite (newSampleRate) ? std::ceil (newSampleRate / 100.0) : 1.0;
    glideLength = static_cast<std::int32_t> (std::clamp (samples, 1.0, 1.0e8));

    gainGlideShape = computeShape (sampleRate, parameters);
    const auto coefficients =
        disabled ? BiquadCoefficients::identity() : computeCoefficients (gainGlideShape, parameters.gainDb);
    current = start = target = coefficients;
    z1 = 0.0f;
    z2 = 0.0f;
    glideGainDb = glideGainStartDb = glideGainTargetDb = parameters.gainDb;
    coefficientPosition = glideLength;
    gainPosition = glideLength;
    prepared = true;
}

void SmoothedBiquad::setParameters (const BiquadParameters& newParameters, StageDesignCache* cache) noexcept
{
    // The shape a stage holds is always the one its parameters give at its rate, so a cache made by
    // any stage for the same parameters and rate holds exactly what this one would compute.
    if (cache != nullptr && ! (cache->parameters == newParameters && exactlyEqual (cache->sampleRate, sampleRate)))
    {
        // Field by field: what the flags clear is not read.
        cache->parameters = newParameters;
        cache->sampleRate = sampleRate;
        cache->shapeKnown = false;
        cache->coefficientsKnown = false;
    }

    const auto sameShape = ! disabled && newParameters.type == parameters.type
                           && exactlyEqual (newParameters.frequencyHz, parameters.frequencyHz)
                           && exactlyEqual (newParameters.q, parameters.q);

    if (sameShape)
    {
        if (exactlyEqual (newParameters.gainDb, parameters.gainDb))
            return;

        if (prepared && ! isCoefficientGlideActive())
        {
            parameters = newParameters;
            glideGainStartDb = glideGainDb;
            glideGainTargetDb = newParameters.gainDb;
            gainPosition = 0;
            return;
        }
    }

    parameters = newParameters;
    glideGainDb = glideGainStartDb = glideGainTargetDb = newParameters.gainDb;
    gainPosition = glideLength;
    disabled = false;
    if (! sameShape)
    {
        if (cache == nullptr)
            gainGlideShape = computeShape (sampleRate, parameters);
        else if (cache->shapeKnown)
            gainGlideShape = cache->shape;
        else
        {
            gainGlideShape = cache->shape = computeShape (sampleRate, parameters);
            cache->shapeKnown = true;
        }
    }

    BiquadCoefficients next;
    if (cache == nullptr)
        next = computeCoefficients (gainGlideShape, parameters.gainDb);
    else if (cache->coefficientsKnown)
        next = cache->coefficients;
    else
    {
        next = cache->coefficients = computeCoefficients (gainGlideShape, parameters.gainDb);
        cache->coefficientsKnown = true;
    }
    if (next == target)
    {
        // An interrupted gain glide can leave `current` short of an unchanged target: glide on to it.
        if (prepared && ! isCoefficientGlideActive() && ! (current == target))
        {
            start = current;
            coefficientPosition = 0;
        }
        return;
    }

    target = next;
    if (prepared)
    {
        start = current;
        coefficientPosition = 0;
    }
    else
    {
        current = start = target;
    }
}

void SmoothedBiquad::disable() noexcept
{
    finishGainGlide();
    disabled = true;
    if (target == BiquadCoefficients::identity())
        return;

    target = BiquadCoefficients::identity();
    if (prepared)
    {
        start = current;
        coefficientPosition = 0;
    }
    else
    {
        current = start = target;
        z1 = 0.0f;
        z2 = 0.0f;
    }
}

void SmoothedBiquad::snap() noexcept
{
    // A pending gain glide ends on the coefficients of the stored parameters.
    if (gainPosition < glideLength)
        target = computeCoefficients (gainGlideShape, parameters.gainDb);

    finishGainGlide();
    current = start = target;
    coefficientPosition = glideLength;
    z1 = 0.0f;
    z2 = 0.0f;
}

void SmoothedBiquad::takeHeldUpdate (HeldStageUpdate& held) noexcept
{
    if (held.set)
        setParameters (held.parameters);
    if (held.disable)
        disable();
    held = {};
}

void SmoothedBiquad::advanceCoefficientGlide() noexcept
{
    ++coefficientPosition;
    if (coefficientPosition >= glideLength)
    {
        current = target;
        if (disabled)
        {
            z1 = 0.0f;
            z2 = 0.0f;
        }
        return;
    }

    const auto t = static_cast<float> (coefficientPosition) / static_cast<float> (glideLength);
    current.b0 = start.b0 + (target.b0 - start.b0) * t;
    current.b1 = start.b1 + (target.b1 - start.b1) * t;
    current.b2 = start.b2 + (target.b2 - start.b2) * t;
    current.a1 = start.a1 + (target.a1 - start.a1) * t;
    current.a2 = start.a2 + (target.a2 - start.a2) * t;
}

void SmoothedBiquad::advanceGainGlide() noexcept
{
    ++gainPosition;
    if (gainPosition >= glideLength)
    {
        glideGainDb = glideGainTargetDb;
        target = computeCoefficients (gainGlideShape, parameters.gainDb);
        current = target;
        return;
    }

    glideGainDb =
        glideGainStartDb
        + (glideGainTargetDb - glideGainStartDb) * static_cast<float> (gainPosition) / static_cast<float> (glideLength);
    current = computeCoefficients (gainGlideShape, glideGainDb);
}

#if XSIMD_WITH_SSE2
namespace
{
// A gain glide's steps in one call: each step's gain as a single step computes it, and the line
// of gains and its powers 10^(gain / 40) they lie on.
struct GainStepRun
{
    const float* gains; // padded to a multiple of four steps
    int steps;
    double startDb;
    double slopeDb;
    int first; // the position of the first step
    double ratio; // 10^(slopeDb / 40)
    double power; // 10^(gain / 40) on the line at the first step
    const BiquadShape* shape;
};

constexpr auto kDecibelsToPower = std::numbers::ln10 / 40.0;

// Where a step's coefficients go in rows written out per sample.
struct Strides
{
    std::size_t sample, coefficient;
};

struct RowStrides
{
    static constexpr std::size_t sample = 20, coefficient = 4;
};

// The designs of computeCoefficients, worked out together. Their values differ from a single step's by
// far less than kRoundingMargin (a few 1e-12 at most), so they round to the single step's floats unless a
// value lies that close to a point halfway between two floats.
constexpr auto kRoundingMargin = 1.0e-11;

// One step's design before scaling, from its power and its other power (1 / power for a bell, the square
// root for a shelf), in any vector of doubles, with the same operations in every width.
template <typename V>
struct Unscaled
{
    V b0, b1, b2, a0, a1, a2;
};

template <BiquadType kType, typename V>
[[gnu::always_inline]] inline void designFromPowers (const V& ak, const V& other, const V& cosW, const V& alpha,
                                                     const V& one, const V& two, Unscaled<V>& d) noexcept
{
    if constexpr (kType == BiquadType::peaking)
    {
        d.b0 = one + alpha * ak;
        d.b1 = -two * cosW;
        d.b2 = one - alpha * ak;
        d.a0 = one + alpha * other;
        d.a1 = d.b1;
        d.a2 = one - alpha * other;
    }
    else
    {
        const auto shelf = two * other * alpha;
        const auto ap1 = ak + one;
        const auto am1 = ak - one;
        if constexpr (kType == BiquadType::lowShelf)
        {
            d.b0 = ak * (ap1 - am1 * cosW + shelf);
            d.b1 = two * ak * (am1 - ap1 * cosW);
            d.b2 = ak * (ap1 - am1 * cosW - shelf);
            d.a0 = ap1 + am1 * cosW + shelf;
            d.a1 = -two * (am1 + ap1 * cosW);
            d.a2 = ap1 + am1 * cosW - shelf;
        }
        else
        {
            d.b0 = ak * (ap1 + am1 * cosW + shelf);
            d.b1 = -two * ak * (am1 + ap1 * cosW);
            d.b2 = ak * (ap1 + am1 * cosW - shelf);
            d.a0 = ap1 - am1 * cosW + shelf;
            d.a1 = two * (am1 - ap1 * cosW);
            d.a2 = ap1 - am1 * cosW - shelf;
        }
    }
}

// The steps of a group that the margin leaves undecided are designed as a single step designs them; a
// group that ends the run also gives its last step's design.
template <int kSteps>
inline void settleUndecided (const GainStepRun& run, int k, int valid, int redesign, __m128 (&r)[5],
                             BiquadCoefficients& last) noexcept
{
    alignas (16) float lanes[5][4];
    for (std::size_t c = 0; c < 5; ++c)
        _mm_store_ps (lanes[c], r[c]);
    for (std::size_t j = 0; j < kSteps; ++j)
        if ((redesign & (1 << j)) != 0)
        {
            const auto d = computeCoefficients (*run.shape, run.gains[static_cast<std::size_t> (k) + j]);
            lanes[0][j] = d.b0;
            lanes[1][j] = d.b1;
            lanes[2][j] = d.b2;
            lanes[3][j] = d.a1;
            lanes[4][j] = d.a2;
        }
    for (std::size_t c = 0; c < 5; ++c)
        r[c] = _mm_load_ps (lanes[c]);
    if (k + kSteps >= run.steps)
    {
        const auto lane = static_cast<std::size_t> (valid - 1);
        last = { lanes[0][lane], lanes[1][lane], lanes[2][lane], lanes[3][lane], lanes[4][lane] };
    }
}

// The steps two at a time (one step in each lane of a vector of doubles); `store` takes each group of
// steps' b0, b1, b2, a1 and a2 in the lanes of five vectors, and `last` the last step's design.
template <BiquadType kType, typename Store>
void designTwoAtATime (const GainStepRun& run, Store& store, BiquadCoefficients& last) noexcept
{
    // 10^(gain / 40) along the glide without an exp per step: the line's powers advance by a constant
    // ratio (two steps at a time, one step apart), and each step's own rounded gain corrects its power
    // to first order (the difference is below 1e-6 dB, so the correction's error stays near 1e-15).
    // A bell also uses 1 / a, a shelf the square root.
    constexpr auto c = kDecibelsToPower;
    constexpr auto peaking = kType == BiquadType::peaking;
    using Pair = xsimd::make_sized_batch_t<double, 2>;
    const Pair one (1.0);
    const Pair two (2.0);
    Pair powers = _mm_set_pd (run.power * run.ratio, run.power);
    const Pair powerStep (run.ratio * run.ratio);
    auto others = peaking ? one / powers : xsimd::sqrt (powers);
    const auto otherStep = peaking ? one / powerStep : Pair (run.ratio);
    const Pair otherCorrection (peaking ? -1.0 : 0.5);
    Pair lineDb = _mm_set_pd (run.startDb + run.slopeDb * static_cast<double> (run.first + 1),
                              run.startDb + run.slopeDb * static_cast<double> (run.first));
    const Pair lineStep (2.0 * run.slopeDb);

    const Pair cosW (run.shape->cosW);
    const Pair alpha (run.shape->alpha);
    const auto steps = run.steps;
    for (int k = 0; k < steps; k += 2)
    {
        const Pair gain = _mm_cvtps_pd (_mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (run.gains + k))));
        const auto correction = c * (gain - lineDb);
        const auto ak = powers * (one + correction);
        const auto other = others * (one + otherCorrection * correction);
        powers *= powerStep;
        others *= otherStep;
        lineDb += lineStep;

        Unscaled<Pair> u;
        designFromPowers<kType> (ak, other, cosW, alpha, one, two, u);
        const auto& [b0, b1, b2, a0, a1, a2] = u;
        const auto scale = one / a0;
        // Each value rounded from just below and just above it: the two differ where it lies within
        // kRoundingMargin of a point halfway between two floats, or is not finite (their difference
        // is then not 0). Such a step is designed as a single step designs it, as a coefficient one
        // unit in the last place apart rings on in a high-q stage near the Nyquist frequency.
        const Pair margin (kRoundingMargin);
        auto undecided = _mm_setzero_ps();
        const auto rounded = [&margin, &undecided] (Pair value) noexcept
        {
            const auto below = _mm_cvtpd_ps (value - margin);
            undecided = _mm_or_ps (undecided, _mm_sub_ps (below, _mm_cvtpd_ps (value + margin)));
            return below;
        };
        auto r0 = rounded (b0 * scale);
        auto r1 = rounded (b1 * scale);
        auto r2 = rounded (b2 * scale);
        auto r3 = kType == BiquadType::peaking ? r1 : rounded (a1 * scale);
        auto r4 = rounded (a2 * scale);
        const auto valid = std::min (2, steps - k);
        const auto redesign = _mm_movemask_ps (_mm_cmpneq_ps (undecided, _mm_setzero_ps())) & ((1 << valid) - 1);
        __m128 r[] { r0, r1, r2, r3, r4 };
        if (redesign != 0 || k + 2 >= steps)
            settleUndecided<2> (run, k, valid, redesign, r, last);
        store (k, valid, r[0], r[1], r[2], r[3], r[4]);
    }
}

    #ifdef VELMORA_FOUR_GAIN_STEPS
// __m256d without its aliasing attribute, which a template argument would drop.
using Doubles4 = double __attribute__ ((vector_size (32)));

// A value rounded from just below and just above it, as designTwoAtATime rounds it, four at a time.
__attribute__ ((target ("avx"))) inline __m128 roundedFour (__m256d value, __m256d margin, __m128& undecided) noexcept
{
    const auto below = _mm256_cvtpd_ps (value - margin);
    undecided = _mm_or_ps (undecided, _mm_sub_ps (below, _mm256_cvtpd_ps (value + margin)));
    return below;
}

// The same steps four at a time, with the processor's 256-bit vectors where it has them. The arithmetic
// of each lane is that of designTwoAtATime but for the powers' steps (four steps apart), and the
// rounding test is the same, so the stored designs are the same.
template <BiquadType kType, typename Store>
__attribute__ ((target ("avx"))) void designFourAtATime (const GainStepRun& run, Store& store,
                                                         BiquadCoefficients& last) noexcept
{
    constexpr auto c = kDecibelsToPower;
    constexpr auto peaking = kType == BiquadType::peaking;
    const auto one = _mm256_set1_pd (1.0);
    const auto two = _mm256_set1_pd (2.0);
    const auto ratio2 = run.ratio * run.ratio;
    __m256d powers =
        _mm256_set_pd (run.power * ratio2 * run.ratio, run.power * ratio2, run.power * run.ratio, run.power);
    const auto powerStep = _mm256_set1_pd (ratio2 * ratio2);
    auto others = peaking ? one / powers : _mm256_sqrt_pd (powers);
    const auto otherStep = peaking ? one / powerStep : _mm256_set1_pd (ratio2);
    const auto otherCorrection = _mm256_set1_pd (peaking ? -1.0 : 0.5);
    const auto onLine = [&run] (int j) noexcept
    { return run.startDb + run.slopeDb * static_cast<double> (run.first + j); };
    __m256d lineDb = _mm256_set_pd (onLine (3), onLine (2), onLine (1), onLine (0));
    const auto lineStep = _mm256_set1_pd (4.0 * run.slopeDb);

    const auto cosW = _mm256_set1_pd (run.shape->cosW);
    const auto alpha = _mm256_set1_pd (run.shape->alpha);
    const auto margin = _mm256_set1_pd (kRoundingMargin);
    const auto steps = run.steps;
    for (int k = 0; k < steps; k += 4)
    {
        const auto gain = _mm256_cvtps_pd (_mm_load_ps (run.gains + k));
        const auto correction = c * (gain - lineDb);
        const auto ak = powers * (one + correction);
        const auto other = others * (one + otherCorrection * correction);
        powers *= powerStep;
        others *= otherStep;
        lineDb += lineStep;

        Unscaled<Doubles4> u;
        designFromPowers<kType, Doubles4> (ak, other, cosW, alpha, one, two, u);
        const auto& [b0, b1, b2, a0, a1, a2] = u;
        const auto scale = one / a0;
        auto undecided = _mm_setzero_ps();
        auto r0 = roundedFour (b0 * scale, margin, undecided);
        auto r1 = roundedFour (b1 * scale, margin, undecided);
        auto r2 = roundedFour (b2 * scale, margin, undecided);
        auto r3 = kType == BiquadType::peaking ? r1 : roundedFour (a1 * scale, margin, undecided);
        auto r4 = roundedFour (a2 * scale, margin, undecided);
        const auto valid = std::min (4, steps - k);
        const auto redesign = _mm_movemask_ps (_mm_cmpneq_ps (undecided, _mm_setzero_ps())) & ((1 << valid) - 1);
        __m128 r[] { r0, r1, r2, r3, r4 };
        if (redesign != 0 || k + 4 >= steps)
            settleUndecided<4> (run, k, valid, redesign, r, last);
        store (k, valid, r[0], r[1], r[2], r[3], r[4]);
    }
}

bool processorHasAvx() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") != 0;
}

std::atomic<bool> fourGainSteps { processorHasAvx() };
    #endif
} // namespace

template <typename Store>
int SmoothedBiquad::designGainSteps (int count, Store store) noexcept
{
    const auto type = static_cast<BiquadType> (gainGlideShape.type);
    const auto withGain = type == BiquadType::peaking || type == BiquadType::lowShelf || type == BiquadType::highShelf;
    const auto steps = std::min ({ count, kGainGlideChunk, glideLength - 1 - gainPosition });
    if (! gainGlideShape.valid || ! withGain || steps <= 0)
        return 0;

    // Each step's gain as a single step computes it (the same float operations), four at a time.
    const auto first = gainPosition + 1;
    alignas (16) float gains[kGainGlideChunk];
    static_assert (kGainGlideChunk % 4 == 0);
    {
        const auto from = _mm_set1_ps (glideGainStartDb);
        const auto span = _mm_set1_ps (glideGainTargetDb - glideGainStartDb);
        const auto length = _mm_set1_ps (static_cast<float> (glideLength));
        for (int k = 0; k < steps; k += 4)
        {
            const auto positions =
                _mm_cvtepi32_ps (_mm_add_epi32 (_mm_set1_epi32 (first + k), _mm_set_epi32 (3, 2, 1, 0)));
            _mm_store_ps (gains + k, _mm_add_ps (from, _mm_div_ps (_mm_mul_ps (span, positions), length)));
        }
    }

    const auto startDb = static_cast<double> (glideGainStartDb);
    const auto slopeDb = (static_cast<double> (glideGainTargetDb) - startDb) / static_cast<double> (glideLength);
    const GainStepRun run { gains,
                            steps,
                            startDb,
                            slopeDb,
                            first,
                            std::exp (kDecibelsToPower * slopeDb),
                            std::exp (kDecibelsToPower * (startDb + slopeDb * static_cast<double> (first))),
                            &gainGlideShape };
    // The steps for one type at a time, so that its loop holds nothing of the others.
    const auto design = [&] (auto kind) noexcept
    {
        constexpr auto kType = decltype (kind)::value;
    #ifdef VELMORA_FOUR_GAIN_STEPS
        if (fourGainSteps.load (std::memory_order_relaxed))
        {
            designFourAtATime<kType> (run, store, current);
            return;
        }
    #endif
        designTwoAtATime<kType> (run, store, current);
    };
    if (type == BiquadType::peaking)
        design (std::integral_constant<BiquadType, BiquadType::peaking> {});
    else if (type == BiquadType::lowShelf)
        design (std::integral_constant<BiquadType, BiquadType::lowShelf> {});
    else
        design (std::integral_constant<BiquadType, BiquadType::highShelf> {});

    gainPosition += steps;
    glideGainDb = gains[steps - 1];
    return steps;
}
#endif

bool SmoothedBiquad::designsFourGainSteps() noexcept
{
#ifdef VELMORA_FOUR_GAIN_STEPS
    return fourGainSteps.load (std::memory_order_relaxed);
#else
    return false;
#endif
}

bool SmoothedBiquad::setDesignsFourGainSteps (bool on) noexcept
{
#ifdef VELMORA_FOUR_GAIN_STEPS
    fourGainSteps.store (on && processorHasAvx(), std::memory_order_relaxed);
#else
    (void) on;
#endif
    return designsFourGainSteps();
}

int SmoothedBiquad::advanceGainGlide (int count, BiquadCoefficients* designs) noexcept
{
#if XSIMD_WITH_SSE2
    // Each step's b0 to a1 side by side, then a2.
    return designGainSteps (count,
                            [designs] (int k, int valid, __m128 r0, __m128 r1, __m128 r2, __m128 r3, __m128 r4) noexcept
                            {
                                _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
                                const __m128 steps[4] { r0, r1, r2, r3 };
                                alignas (16) float lastCoefficients[4];
                                _mm_store_ps (lastCoefficients, r4);
                                for (int j = 0; j < valid; ++j)
                                {
                                    auto& d = designs[k + j];
                                    _mm_storeu_ps (&d.b0, steps[j]);
                                    d.a2 = lastCoefficients[j];
                                }
                            });
#else
    const auto type = static_cast<BiquadType> (gainGlideShape.type);
    const auto withGain = type == BiquadType::peaking || type == BiquadType::lowShelf || type == BiquadType::highShelf;
    const auto steps = std::min ({ count, kGainGlideChunk, glideLength - 1 - gainPosition });
    if (! gainGlideShape.valid || ! withGain || steps <= 0)
        return 0;
    for (int k = 0; k < steps; ++k)
    {
        advanceGainGlide();
        designs[k] = current;
    }
    return steps;
#endif
}

int SmoothedBiquad::writeGlides (int count, float* rows, std::size_t sampleStride, std::size_t coefficientStride,
                                 bool twice) noexcept
{
    const auto write = [rows, sampleStride, coefficientStride, twice] (int i, const BiquadCoefficients& c) noexcept
    {
        auto* row = rows + static_cast<std::size_t> (i) * sampleStride;
        const float values[5] { c.b0, c.b1, c.b2, c.a1, c.a2 };
        for (std::size_t k = 0; k < 5; ++k)
        {
            row[k * coefficientStride] = values[k];
            if (twice)
                row[k * coefficientStride + 1] = values[k];
        }
    };
#if XSIMD_WITH_SSE2
    if (coefficientPosition >= glideLength && gainPosition < glideLength)
    {
        // A gain glide alone: its designs go straight into the rows, a group of steps at a time.
        const auto stepInto = [this, count, rows] (auto both, auto strides) noexcept
        {
            const auto stepStride = strides.sample;
            const auto valueStride = strides.coefficient;
            auto i = 0;
            while (i < count)
            {
                auto* at = rows + static_cast<std::size_t> (i) * stepStride;
                const auto store =
                    [=] (int k, int valid, __m128 r0, __m128 r1, __m128 r2, __m128 r3, __m128 r4) noexcept
                {
                    auto* row = at + static_cast<std::size_t> (k) * stepStride;
                    const __m128 values[5] { r0, r1, r2, r3, r4 };
                    for (std::size_t c = 0; c < 5; ++c)
                    {
                        auto* to = row + c * valueStride;
                        const auto v = values[c];
                        if constexpr (decltype (both)::value)
                        {
                            // Each step's value in both lanes of the pair.
                            const auto low = _mm_unpacklo_ps (v, v);
                            const auto high = _mm_unpackhi_ps (v, v);
                            _mm_storel_pi (reinterpret_cast<__m64*> (to), low);
                            if (valid > 1)
                                _mm_storeh_pi (reinterpret_cast<__m64*> (to + stepStride), low);
                            if (valid > 2)
                                _mm_storel_pi (reinterpret_cast<__m64*> (to + 2 * stepStride), high);
                            if (valid > 3)
                                _mm_storeh_pi (reinterpret_cast<__m64*> (to + 3 * stepStride), high);
                        }
                        else
                        {
                            _mm_store_ss (to, v);
                            if (valid > 1)
                                _mm_store_ss (to + stepStride, _mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1)));
                            if (valid > 2)
                                _mm_store_ss (to + 2 * stepStride, _mm_movehl_ps (v, v));
                            if (valid > 3)
                                _mm_store_ss (to + 3 * stepStride, _mm_shuffle_ps (v, v, _MM_SHUFFLE (3, 3, 3, 3)));
                        }
                    }
                };
                const auto taken = designGainSteps (count - i, store);
                if (taken == 0)
                    break;
                i += taken;
            }
            return i;
        };
        // The block path's rows (five coefficients of four lanes) with their strides known here.
        const auto stepWith = [&] (auto strides) noexcept
        { return twice ? stepInto (std::true_type {}, strides) : stepInto (std::false_type {}, strides); };
        auto i = sampleStride == RowStrides::sample && coefficientStride == RowStrides::coefficient
                     ? stepWith (RowStrides {})
                     : stepWith (Strides { sampleStride, coefficientStride });
        for (; i < count; ++i)
        {
            advanceGlides();
            write (i, current);
        }
        return -1;
    }
#endif
    return advanceGlides (count, write);
}

int SmoothedBiquad::skipCoefficientGlide (int count) noexcept
{
    if (count <= 0 || ! isCoefficientGlideAlone())
        return -1;

    if (count >= glideLength - coefficientPosition)
    {
        const auto ended = glideLength - coefficientPosition - 1;
        coefficientPosition = glideLength - 1;
        advanceCoefficientGlide();
        return ended;
    }

    coefficientPosition += count - 1;
    advanceCoefficientGlide();
    return -1;
}

bool SmoothedBiquad::glidesAs (const SmoothedBiquad& other) const noexcept
{
    return parameters == other.parameters && current == other.current && start == other.start && target == other.target
           && exactlyEqual (sampleRate, other.sampleRate) && exactlyEqual (glideGainDb, other.glideGainDb)
           && exactlyEqual (glideGainStartDb, other.glideGainStartDb)
           && exactlyEqual (glideGainTargetDb, other.glideGainTargetDb) && glideLength == other.glideLength
           && coefficientPosition == other.coefficientPosition && gainPosition == other.gainPosition
           && disabled == other.disabled && prepared == other.prepared;
}

void SmoothedBiquad::finishGainGlide() noexcept
{
    glideGainDb = glideGainStartDb = glideGainTargetDb;
    gainPosition = glideLength;
}

float SmoothedBiquad::getMagnitudeForFrequency (double hz) const noexcept
{
    const auto w = static_cast<double> (static_cast<float> (hz) * 6.2831855f / sampleRate);
    const auto c1 = std::cos (w);
    const auto s1 = std::sin (w);
    const auto c2 = std::cos (2.0 * w);
    const auto s2 = std::sin (2.0 * w);
    const auto numeratorRe = current.b0 + current.b1 * c1 + current.b2 * c2;
    const auto numeratorIm = current.b1 * s1 + current.b2 * s2;
    const auto denominatorRe = 1.0 + current.a1 * c1 + current.a2 * c2;
    const auto denominatorIm = current.a1 * s1 + current.a2 * s2;
    return static_cast<float> (std::sqrt ((numeratorRe * numeratorRe + numeratorIm * numeratorIm)
                                          / (denominatorRe * denominatorRe + denominatorIm * denominatorIm)));
}
} // namespace quenfold::trell::processor
