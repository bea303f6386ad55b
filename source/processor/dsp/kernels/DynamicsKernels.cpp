// The dynamics' block passes, each written once as a template over the vector type and built
// twice: for the baseline vector, and (x86) for eight floats in functions compiled for AVX2, which
// go on with the baseline vector where fewer than eight samples are left.
#include "processor/dsp/kernels/DynamicsKernels.h"

#include "processor/dsp/DynamicsBlockScratch.h"
#include "processor/dsp/OnePoleHighPass.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace quenfold::trell::processor::kernels
{
namespace
{
// The type a comparison of two V gives: bool where V is float, the vector's mask type otherwise,
// so the all-false start of a mask can be written as V (0.0f) < V (0.0f).
template <typename V>
using MaskOf = decltype (V (0.0f) < V (0.0f));

// The mask of the slots of the vector at i whose sample index is at or past from; the typed null
// pointer passes only the vector type V to fromIndex.
template <typename V>
MaskOf<V> slotsFrom (int i, int from) noexcept
{
    return fromIndex (i, from, static_cast<const V*> (nullptr));
}

// A mask for a switch that holds from a sample on: all or none of a vector's slots where it can.
template <typename V, typename Use>
auto fromSample (int i, int from, Use&& use) noexcept
{
    // Three cases for a vector of V::size slots at i: wholly at or past from gives use (true);
    // straddling from gives a per-slot mask (size 4, i = 8, from = 10: slots 2 and 3 set); wholly
    // before gives use (false). With auto as the return type, use must return the same type for
    // bool and for the mask.
    if (i >= from)
        return use (true);
    if (i + static_cast<int> (V::size) > from)
        return use (slotsFrom<V> (i, from));
    return use (false);
}

// The slot count of a value type: 1 for a lone float, so the scalar steps of forEach count one
// sample.
template <typename V>
constexpr std::size_t sizeOf() noexcept
{
    if constexpr (std::is_same_v<V, float>)
        return 1;
    else
        return V::size;
}

// Reads one float or a whole unaligned vector at p + i, so a generic step can load with the same
// call for either type.
template <typename V>
V loadAt (const float* p, int i) noexcept
{
    if constexpr (std::is_same_v<V, float>)
        return p[i];
    else
        return V::load_unaligned (p + i);
}

// The float form is a plain overload rather than a template specialisation, so the scalar steps of
// forEach pick it over the vector form below.
inline void storeAt (float x, float* p, int i) noexcept
{
    p[i] = x;
}

template <typename V>
void storeAt (const V& x, float* p, int i) noexcept
{
    x.store_unaligned (p + i);
}

// step (value, i) over the values up to n: whole baseline vectors, then one float at a time.
template <typename Step>
void forEach (const float* values, int n, Step&& step) noexcept
{
    // The step must accept both a Batch and a float, since the tail calls it with single values;
    // with n = 10 and a width of 4, two vectors cover samples 0 to 7 and two scalar calls cover 8
    // and 9.
    constexpr auto width = static_cast<int> (Batch::size);
    int i = 0;
    for (; i + width <= n; i += width)
        step (Batch::load_unaligned (values + i), i);
    for (; i < n; ++i)
        step (values[i], i);
}

//==============================================================================
template <typename V>
void keyStep (const V& key, int i, const V& oneMinusC, DynamicsBlockScratch& s, const FollowerFill* fills,
              int numFills) noexcept
{
    // keyMagnitude gives 0 for a key that is not finite. Each follower fill takes the unlimited
    // magnitude and its own rest times it; the detector's terms below take the limited one.
    const auto m = keyMagnitude (key);
    for (int f = 0; f < numFills; ++f)
    {
        m.store_unaligned (fills[f].magnitudes + i);
        (V (fills[f].rest) * m).store_unaligned (fills[f].shares + i);
    }
    // The magnitude of the limited key, whose square is the limited key's.
    const auto k = limitedKey (m);
    // The power share goes to s.key, and the limited linear magnitude is stored in s.instantDb,
    // which holds a magnitude rather than a level at this point.
    powerShare (k, oneMinusC).store_unaligned (s.key + i);
    k.store_unaligned (s.instantDb + i);
}

// Whole vectors of keys inside n from the sample from on; where they end.
template <typename V>
int keyTermsFrom (int from, const float* keys, int n, float oneMinusC, DynamicsBlockScratch& s,
                  const FollowerFill* fills, int numFills) noexcept
{
    // Stops at the first vector that would cross n, not padded, so only real keys are loaded here;
    // the returned index is where keyTermsTail or a narrower vector carries on.
    int i = from;
    for (; i + static_cast<int> (V::size) <= n; i += static_cast<int> (V::size))
        keyStep (V::load_unaligned (keys + i), i, V (oneMinusC), s, fills, numFills);
    return i;
}

// The rest up to padded, the keys past n silent.
void keyTermsTail (int from, const float* keys, int n, int padded, float oneMinusC, DynamicsBlockScratch& s,
                   const FollowerFill* fills, int numFills) noexcept
{
    // Each step writes a whole Batch at i, so the scratch arrays must reach the end of the last
    // vector that starts below padded.
    constexpr auto width = static_cast<int> (Batch::size);
    for (int i = from; i < padded; i += width)
    {
        alignas (16) float tail[width] {};
        // Copies only the keys below n into the zeroed buffer: with n = 10, i = 8 and width 4, two
        // keys are copied and slots 2 and 3 stay 0. For i at or past n the count is clamped to 0,
        // so the whole vector is silent.
        std::copy_n (keys + i, std::max (0, std::min (width, n - i)), tail);
        keyStep (Batch::load_unaligned (tail), i, Batch (oneMinusC), s, fills, numFills);
    }
}

//==============================================================================
// The level the curve sees, the crest (stored where it counts) and the static and shaped gains.
template <typename V>
V curveStep (const CurvePass& p, DynamicsBlockScratch& s, int i, V& crest) noexcept
{
    // The RMS level is loaded only when the crest or the blend needs it; otherwise the level is
    // the instantaneous one and crest keeps the 0 the caller passed in.
    const auto instant = V::load_unaligned (s.instantDb + i);
    auto level = instant;
    if (p.crestCounts || ! p.blend.instantOnly)
    {
        const auto rms = V::load_unaligned (s.rmsDb + i);
        // s.crest holds the held peak on entry. curveFrom then overwrites it with the crest, so
        // this read must come before that store.
        crest = crestDb (V::load_unaligned (s.crest + i), rms);
        // Both levels are finite here (limited keys, a sanitised power).
        level = detectorLevelDb (instant, rms, p.blend);
    }
    // Finite, as the offset is.
    const auto limited = limitTo (level + V (p.offsetDb), -1000.0f, 1000.0f);
    limited.store_unaligned (s.level + i);

    // A gliding threshold is read per sample from s.threshold, and the next store reuses that slot
    // for the static gain, so the threshold at i is gone once this step has run.
    const auto threshold = p.thresholdGliding ? V::load_unaligned (s.threshold + i) : V (p.thresholdDb);
    const auto staticGain = consoleGainDb (limited, threshold, p.curve);
    staticGain.store_unaligned (s.threshold + i);
    // Returns the shaped gain without storing it, so curveFrom and steadyTargetsFrom can each
    // decide where it goes.
    return shapedGainDb (staticGain, p.curve);
}

template <typename V>
int curveFrom (int from, const CurvePass& p, DynamicsBlockScratch& s, int padded) noexcept
{
    // Runs to padded rather than n, so the samples between n and padded get gains too, worked out
    // from the silent keys of the tail.
    int i = from;
    for (; i + static_cast<int> (V::size) <= padded; i += static_cast<int> (V::size))
    {
        V crest (0.0f);
        const auto g = curveStep<V> (p, s, i, crest);
        // Under the same condition under which curveStep worked out the crest; otherwise s.crest
        // keeps its held peaks untouched.
        if (p.crestCounts || ! p.blend.instantOnly)
            crest.store_unaligned (s.crest + i);
        g.store_unaligned (s.gainDb + i);
    }
    return i;
}

//==============================================================================
// The crest correction of the shaped gains at i, with the amount before or after settling.
template <typename V, typename Settled>
V corrected (const TargetPass& p, const V& g, const V& crest, const Settled& settled) noexcept
{
    // Three cases: with no correction the target is 0 dB; with correction but no crest, only the
    // negative part of the shaped gain is kept; otherwise the crest correction runs, taking the
    // amount after settling in settled slots and the amount before elsewhere.
    if (! p.correct)
        return V (0.0f);
    if (! p.crestCounts)
        return negativeOrZero (g);
    return crestCorrectedDb (g, crest, select (settled, V (p.amountAfter), V (p.amountBefore)));
}

template <typename V>
V correctedAt (const TargetPass& p, DynamicsBlockScratch& s, int i) noexcept
{
    const auto g = V::load_unaligned (s.gainDb + i);
    // Where the crest plays no part, g stands in for it and settled is true; corrected reads
    // neither the crest nor settled in these cases.
    if (! p.correct || ! p.crestCounts)
        return corrected (p, g, g, true);
    const auto crest = V::load_unaligned (s.crest + i);
    // Slots at or past p.settledFrom take the amount after settling; a vector straddling that
    // sample mixes both amounts by slot.
    return fromSample<V> (i, p.settledFrom, [&] (const auto& settled) { return corrected (p, g, crest, settled); });
}

template <typename V>
void storeTarget (const TargetPass& p, DynamicsBlockScratch& s, int i, const V& scale, const V& floorDb) noexcept
{
    // Reads s.gainDb at i before the store below overwrites the same slots with the target, so
    // each vector is read before it is written.
    const auto g = correctedAt<V> (p, s, i);
    fromSample<V> (i, p.engagedFrom,
                   [&] (const auto& engaged) { return envelopeTargetDb (g, scale, floorDb, engaged); })
        .store_unaligned (s.gainDb + i);
}

// The targets with the make-up settled: one release scale and floor for the block.
template <typename V>
int targetsFrom (int from, const TargetPass& p, DynamicsBlockScratch& s, int padded) noexcept
{
    constexpr auto width = static_cast<int> (V::size);
    int i = from;
    for (; i + width <= padded; i += width)
        storeTarget (p, s, i, V (p.scale), V (p.floorDb));
    return i;
}

// The targets with the make-up moving: each sample's release scale and floor.
template <typename V>
int movingMakeupTargetsFrom (int from, const TargetPass& p, DynamicsBlockScratch& s, int padded) noexcept
{
    constexpr auto width = static_cast<int> (V::size);
    int i = from;
    for (; i + width <= padded; i += width)
    {
        // Each sample's make-up before the step sets its release scale: x is that make-up as a
        // share of its target, clamped to 0..1. With steps 1 and 2, a fraction of 0.5 and x =
        // 0.25, the scale is 0.5 + 0.5 * (0.25 - 0.5) = 0.375.
        const auto makeup = V::load_unaligned (s.makeupBefore + i);
        auto scale = V (1.0f);
        if (p.makeupScaled)
        {
            const auto x = clamp01 (makeup / V (p.makeupTargetDb));
            // A make-up that is not finite leaves the reduction unscaled, whatever x came out as.
            scale = select (isFinite (makeup),
                            betweenSteps (releaseStepScale (x, p.releaseStep), releaseStepScale (x, p.releaseStepNext),
                                          V (p.releaseStepFraction)),
                            V (1.0f));
        }
        storeTarget (p, s, i, scale, programmeFloorDb (makeup, p.floorWeight));
    }
    return i;
}

//==============================================================================
template <typename V>
void attackStep (const AttackPass& p, DynamicsBlockScratch& s, int i, const V& target) noexcept
{
    // Worked: a target of -20 dB gives a share of 8/23, about 0.348, and a divisor of about 7.73;
    // a target of -35 dB or deeper gives a share of 1 and a divisor of 13; a target of -12 dB or
    // above gives a share of 0.
    const auto a = heavyAttackShare (target);
    const auto heavy = V (p.heavyMinusAttack) * a;
    // s.heavyShare holds the heavy coefficient's excess over the attack coefficient scaled by the
    // share, not the share itself.
    heavy.store_unaligned (s.heavyShare + i);
    const auto divisor = easeDivisor (a);
    divisor.store_unaligned (s.easeDivisor + i);
    // Only a target with a heavy share eases: with none, the attack takes one coefficient wherever
    // the state lies, and every state may take the selected steps.
    select (heavy == V (0.0f), V (-kLargestFinite), divisor).store_unaligned (s.easeLimit + i);
    // The attack coefficient with no ease (1 - ((0 - 0) x blend + 0) is exactly 1), limited.
    limitTo (V (p.attack) + heavy, 0.0f, kLargestBelowOne).store_unaligned (s.shallowAttack + i);
}

template <typename V>
int attackTermsFrom (int from, const AttackPass& p, DynamicsBlockScratch& s, int padded) noexcept
{
    constexpr auto width = static_cast<int> (V::size);
    int i = from;
    for (; i + width <= padded; i += width)
        attackStep (p, s, i, V::load_unaligned (s.gainDb + i));
    return i;
}

//==============================================================================
template <typename V>
int steadyTargetsFrom (int from, const CurvePass& c, const TargetPass& t, const AttackPass& a, DynamicsBlockScratch& s,
                       int n, int padded, bool& compressing) noexcept
{
    constexpr auto width = static_cast<int> (V::size);
    // Starts as an all-false mask of V's mask type.
    auto compresses = V (0.0f) < V (0.0f);
    int i = from;
    for (; i + width <= padded; i += width)
    {
        V crest (0.0f);
        // The fused path for a block in which every sample is settled and engaged, with one scale
        // and floor: curve, target and attack terms in a single loop. The crest stays local,
        // because this path never stores it to s.crest.
        const auto g = curveStep<V> (c, s, i, crest);
        // Only the samples of the block count.
        auto here = isCompressing (g);
        // This catches every vector that reaches past n, including any that lies wholly past it,
        // where slotsFrom clears every slot; the padding's gains can then never set the flag.
        if (i + width > n)
            here = both (here, ! slotsFrom<V> (i, n));
        compresses = compresses | here;
        const auto target = envelopeTargetDb (corrected (t, g, crest, true), V (t.scale), V (t.floorDb), true);
        target.store_unaligned (s.gainDb + i);
        attackStep (a, s, i, target);
    }
    // ORs into the caller's flag, so the AVX2 pass and its baseline remainder add up one answer
    // for the block.
    compressing = compressing || any (compresses);
    return i;
}

//==============================================================================
// Working backwards, so each sample still finds the state before it.
template <typename V>
void outputFactorPass (float low, float high, float stateBefore, DynamicsBlockScratch& s, int to, int from) noexcept
{
    constexpr auto width = static_cast<int> (V::size);
    // Working from the highest vector down means envelopeDb[i - 1], the first slot's previous
    // state, is still unscaled when it is read, because it lies in the next, lower vector. from
    // and to must be a whole number of vectors apart: any remainder at from's end is left as it
    // was.
    for (int i = to - width; i >= from; i -= width)
    {
        alignas (32) float previousStates[V::size];
        for (int j = 0; j < width; ++j)
            previousStates[j] = i + j == 0 ? stateBefore : s.envelopeDb[i + j - 1];
        // Worked: a previous state of -10 dB with a divisor of 7 puts the position at 1 and the
        // factor at high; a previous state at or above -3 dB puts the position at 0 and the factor
        // at low.
        const auto ease =
            eased (easePosition (V::load_unaligned (previousStates), V::load_unaligned (s.easeDivisor + i)));
        (outputFactor (V (low), V (high), ease) * V::load_unaligned (s.envelopeDb + i))
            .store_unaligned (s.envelopeDb + i);
    }
}

template <typename V>
int scaleFrom (int from, float factor, float* io, int padded) noexcept
{
    constexpr auto width = static_cast<int> (V::size);
    int i = from;
    for (; i + width <= padded; i += width)
        (V (factor) * V::load_unaligned (io + i)).store_unaligned (io + i);
    return i;
}

template <typename V>
int totalsFrom (int from, const float* makeupDbs, float makeupDb, bool dipFree, DynamicsBlockScratch& s,
                int padded) noexcept
{
    constexpr auto width = static_cast<int> (V::size);
    int i = from;
    for (; i + width <= padded; i += width)
    {
        // With dipFree, the envelope is clipped to at most 0 dB (0 where it is not finite) and
        // written back, so s.envelopeDb then holds the clipped gain as well.
        auto g = V::load_unaligned (s.envelopeDb + i);
        if (dipFree)
        {
            g = withDipDb (g, V (0.0f));
            g.store_unaligned (s.envelopeDb + i);
        }
        // A per-sample make-up array when one is given, else the block's one value; the total is a
        // sum in dB.
        const auto makeup = makeupDbs != nullptr ? V::load_unaligned (makeupDbs + i) : V (makeupDb);
        (makeup + g).store_unaligned (s.total + i);
    }
    return i;
}

template <typename V>
V gained (const GainPass& p, const V& x, int i) noexcept
{
    // The same choice for the linear make-up gain. Where the equaliser is on the key, the result
    // is also multiplied by kKeyEqualiserMatch.
    const auto makeup = p.makeupGains != nullptr ? V::load_unaligned (p.makeupGains + i) : V (p.makeupGain);
    const auto y = compressedSample (x, V::load_unaligned (p.gains + i), makeup);
    return p.matched ? y * V (kKeyEqualiserMatch) : y;
}

template <typename V>
int applyGainsFrom (int from, float* io, const GainPass& p, int n) noexcept
{
    constexpr auto width = static_cast<int> (V::size);
    int i = from;
    // Stops before the first vector that would cross n, since io holds only n samples.
    for (; i + width <= n; i += width)
        gained (p, V::load_unaligned (io + i), i).store_unaligned (io + i);
    return i;
}

// The samples past the whole vectors, through a vector (the gains' arrays run to a whole vector).
void applyGainsTail (int from, float* io, const GainPass& p, int n) noexcept
{
    if (from >= n)
        return;
    // Entered only with fewer than a Batch of samples left, as the vector loops leave it; only
    // those n - from samples are copied in and back, and the zeroed slots are never written to io.
    alignas (16) float tail[Batch::size] {};
    std::copy_n (io + from, n - from, tail);
    gained (p, Batch::load_unaligned (tail), from).store_unaligned (tail);
    std::copy_n (tail, n - from, io + from);
}

template <typename V>
int firstBelowFrom (const float* x, float level, int from, int n) noexcept
{
    constexpr auto width = static_cast<int> (V::size);
    int i = from;
    // Skips whole vectors that have no sample below level and returns the start of the first
    // vector that has one; a narrower vector or firstBelowTail then finds the exact sample. A NaN
    // never counts as below. If no sample is below level, the result is n.
    while (i + width <= n && ! any (V::load_unaligned (x + i) < V (level)))
        i += width;
    return i;
}

int firstBelowTail (const float* x, float level, int from, int n) noexcept
{
    int i = from;
    while (i < n && ! (x[i] < level))
        ++i;
    return i;
}

//==============================================================================
// The gate's passes: the baseline vector (and one float for the rest) in both tables, but for the
// lowest key peak.
void keyMagnitudes (const float* keys, float* magnitudes, float* shares, float rest, int n) noexcept
{
    // A generic lambda, because forEach calls it with a Batch for whole vectors and with a float
    // for the rest.
    const auto step = [&] (const auto& key, int i)
    {
        using V = std::decay_t<decltype (key)>;
        const auto m = keyMagnitude (key);
        storeAt (m, magnitudes, i);
        storeAt (V (rest) * m, shares, i);
    };
    forEach (keys, n, step);
}

// The lowest and (with Highest) the highest key peak, and whether every key is finite: whole
// vectors of V, then one value at a time.
template <typename V, bool Highest>
PeakSpan spanOf (const float* keys, const float* peaks, int n) noexcept
{
    constexpr auto width = static_cast<int> (V::size);
    // Start values: low is +infinity, high is 0, and finite is an all-true mask (infinity equals
    // itself). With n = 0 the span is therefore +infinity, 0 and true.
    auto lowest = V (std::numeric_limits<float>::infinity());
    auto highest = V (0.0f);
    auto finite = lowest == lowest;
    int i = 0;
    for (; i + width <= n; i += width)
    {
        const auto p = V::load_unaligned (peaks + i);
        lowest = minOf (p, lowest);
        if constexpr (Highest)
            highest = maxOf (p, highest);
        finite = finite & isFinite (V::load_unaligned (keys + i));
    }
    // Reduces across the vector's slots through plain arrays; when n is below a vector's width,
    // those slots still hold the start values, which leave the scalar results unchanged.
    float lows[V::size];
    float highs[V::size];
    lowest.store_unaligned (lows);
    highest.store_unaligned (highs);
    PeakSpan span { *std::min_element (lows, lows + width), Highest ? *std::max_element (highs, highs + width) : 0.0f,
                    all (finite) };
    for (; i < n; ++i)
    {
        span.low = std::min (span.low, peaks[i]);
        if constexpr (Highest)
            span.high = std::max (span.high, peaks[i]);
        span.allFinite = span.allFinite && std::isfinite (keys[i]);
    }
    return span;
}

PeakSpan peakSpan (const float* keys, const float* peaks, int n) noexcept
{
    return spanOf<Batch, true> (keys, peaks, n);
}

PeakSpan lowestPeak (const float* keys, const float* peaks, int n) noexcept
{
    return spanOf<Batch, false> (keys, peaks, n);
}

void gateLevels (const float* keys, const float* peakDbs, const float* magnitudeDbs, float* levels, float constantDb,
                 float specialWeight, int n) noexcept
{
    // Decided once for the block. With no special weight, gateLevelDb never reads the magnitude
    // level, so the peak level is passed in its place and magnitudeDbs is never read.
    const auto special = ! exactlyEqual (specialWeight, 0.0f);
    const auto step = [&] (const auto& key, int i)
    {
        using V = std::decay_t<decltype (key)>;
        const auto peakDb = loadAt<V> (peakDbs, i);
        const auto level =
            gateLevelDb (peakDb, special ? loadAt<V> (magnitudeDbs, i) : peakDb, constantDb, specialWeight);
        // A key that is not finite, or a level that is not, gives the -300 dB floor level.
        storeAt (gateLevelOrFloor (level, isFinite (key)), levels, i);
    };
    forEach (keys, n, step);
}

int standInLevels (const float* keys, const float* peaks, float* levels, const StandInBounds& bounds, int n) noexcept
{
    auto exactCount = 0;
    const auto step = [&] (const auto& key, int i)
    {
        using V = std::decay_t<decltype (key)>;
        const auto level = standInLevelDb (loadAt<V> (peaks, i), key, bounds);
        // Counts every slot of a vector holding at least one NaN, not just the NaN slots: one NaN
        // in a Batch of 4 adds 4. A count of 0 still means no level needs working out exactly.
        if (any (isNan (level)))
            exactCount += static_cast<int> (sizeOf<V>());
        storeAt (level, levels, i);
    };
    forEach (keys, n, step);
    return exactCount;
}

int expanderGains (float* levelsToGains, const float* thresholds, const float* ranges, bool watchOpen, int n) noexcept
{
    // Works in place: levelsToGains holds levels on entry and expander gains on return. The result
    // is the first sample whose level reaches its threshold, or -1 when watchOpen is false or no
    // level does.
    auto firstOpen = -1;
    const auto step = [&] (const auto& level, int i)
    {
        using V = std::decay_t<decltype (level)>;
        const auto threshold = loadAt<V> (thresholds, i);
        // The exact sample is searched for only inside a vector that has one, and before the store
        // below turns that vector's levels into gains.
        if (watchOpen && firstOpen < 0 && any (level >= threshold))
            for (int j = 0; j < static_cast<int> (sizeOf<V>()) && firstOpen < 0; ++j)
                if (levelsToGains[i + j] >= thresholds[i + j])
                    firstOpen = i + j;
        storeAt (expanderGainDb (level, threshold, loadAt<V> (ranges, i)), levelsToGains, i);
    };
    forEach (levelsToGains, n, step);
    return firstOpen;
}

void gateGains (float* samples, const float* gains, float gain, int n) noexcept
{
    const auto step = [&] (const auto& x, int i)
    {
        using V = std::decay_t<decltype (x)>;
        // Per-sample gains when an array is given, else the one gain for the block; a sample that
        // is not finite gives 0.
        storeAt (gatedSample (x, gains != nullptr ? loadAt<V> (gains, i) : V (gain)), samples, i);
    };
    forEach (samples, n, step);
}

//==============================================================================
// The baseline table: the processor's baseline vector throughout.
namespace baseline
{
void keyTerms (const float* keys, int n, int padded, float oneMinusC, DynamicsBlockScratch& s,
               const FollowerFill* fills, int numFills) noexcept
{
    const auto i = keyTermsFrom<Batch> (0, keys, n, oneMinusC, s, fills, numFills);
    keyTermsTail (i, keys, n, padded, oneMinusC, s, fills, numFills);
}

void curve (const CurvePass& pass, DynamicsBlockScratch& s, int padded) noexcept
{
    curveFrom<Batch> (0, pass, s, padded);
}

void targets (const TargetPass& pass, DynamicsBlockScratch& s, int padded) noexcept
{
    if (pass.makeupMoving)
        movingMakeupTargetsFrom<Batch> (0, pass, s, padded);
    else
        targetsFrom<Batch> (0, pass, s, padded);
}

void attackTerms (const AttackPass& pass, DynamicsBlockScratch& s, int from, int padded) noexcept
{
    // Starts at the vector boundary at or below from (from = 6 with a width of 4 starts at 4), so
    // samples 4 and 5 are worked out again from their stored targets.
    attackTermsFrom<Batch> (from / static_cast<int> (Batch::size) * static_cast<int> (Batch::size), pass, s, padded);
}

bool steadyTargets (const CurvePass& curve, const TargetPass& targets, const AttackPass& attack,
                    DynamicsBlockScratch& s, int n, int padded) noexcept
{
    auto compressing = false;
    steadyTargetsFrom<Batch> (0, curve, targets, attack, s, n, padded, compressing);
    return compressing;
}

void outputFactor (float low, float high, float stateBefore, DynamicsBlockScratch& s, int padded) noexcept
{
    // Where low equals high the factor does not depend on the state, so a plain scaling does;
    // where both are 1 the envelope is left as it is.
    if (! exactlyEqual (low, high))
        outputFactorPass<Batch> (low, high, stateBefore, s, padded, 0);
    else if (! exactlyEqual (low, 1.0f))
        scaleFrom<Batch> (0, low, s.envelopeDb, padded);
}

void totals (const float* makeupDbs, float makeupDb, bool dipFree, DynamicsBlockScratch& s, int padded) noexcept
{
    totalsFrom<Batch> (0, makeupDbs, makeupDb, dipFree, s, padded);
}

void applyGains (float* io, const GainPass& pass, int n) noexcept
{
    // Vectors up to n, then any remainder through the tail.
    applyGainsTail (applyGainsFrom<Batch> (0, io, pass, n), io, pass, n);
}

int firstBelow (const float* x, float level, int from, int n) noexcept
{
    return firstBelowTail (x, level, firstBelowFrom<Batch> (x, level, from, n), n);
}
} // namespace baseline

// Designated initialisers must follow the order in which DynamicsKernels declares its members.
constexpr DynamicsKernels kBaseline { .keyTerms = baseline::keyTerms,
                                      .curve = baseline::curve,
                                      .targets = baseline::targets,
                                      .attackTerms = baseline::attackTerms,
                                      .steadyTargets = baseline::steadyTargets,
                                      .outputFactor = baseline::outputFactor,
                                      .totals = baseline::totals,
                                      .applyGains = baseline::applyGains,
                                      .firstBelow = baseline::firstBelow,
                                      .keyMagnitudes = keyMagnitudes,
                                      .peakSpan = peakSpan,
                                      .lowestPeak = lowestPeak,
                                      .gateLevels = gateLevels,
                                      .standInLevels = standInLevels,
                                      .expanderGains = expanderGains,
                                      .gateGains = gateGains };

#if QUENFOLD_KERNELS_HAVE_AVX2
// The AVX2 table: eight floats at a time, the rest through the baseline vector.
namespace wide
{
QUENFOLD_AVX2_PASS void keyTerms (const float* keys, int n, int padded, float oneMinusC, DynamicsBlockScratch& s,
                                  const FollowerFill* fills, int numFills) noexcept
{
    // Eight floats while they fit within n, then at most one baseline vector, then the padded
    // tail.
    auto i = keyTermsFrom<Wide8> (0, keys, n, oneMinusC, s, fills, numFills);
    i = keyTermsFrom<Batch> (i, keys, n, oneMinusC, s, fills, numFills);
    keyTermsTail (i, keys, n, padded, oneMinusC, s, fills, numFills);
}

QUENFOLD_AVX2_PASS void curve (const CurvePass& pass, DynamicsBlockScratch& s, int padded) noexcept
{
    curveFrom<Batch> (curveFrom<Wide8> (0, pass, s, padded), pass, s, padded);
}

QUENFOLD_AVX2_PASS void targets (const TargetPass& pass, DynamicsBlockScratch& s, int padded) noexcept
{
    if (pass.makeupMoving)
        movingMakeupTargetsFrom<Batch> (movingMakeupTargetsFrom<Wide8> (0, pass, s, padded), pass, s, padded);
    else
        targetsFrom<Batch> (targetsFrom<Wide8> (0, pass, s, padded), pass, s, padded);
}

QUENFOLD_AVX2_PASS void attackTerms (const AttackPass& pass, DynamicsBlockScratch& s, int from, int padded) noexcept
{
    const auto start = from / static_cast<int> (Batch::size) * static_cast<int> (Batch::size);
    // Rounds from down to a Batch boundary as the baseline does, and runs eight floats from there.
    attackTermsFrom<Batch> (attackTermsFrom<Wide8> (start, pass, s, padded), pass, s, padded);
}

QUENFOLD_AVX2_PASS bool steadyTargets (const CurvePass& curve, const TargetPass& targets, const AttackPass& attack,
                                       DynamicsBlockScratch& s, int n, int padded) noexcept
{
    auto compressing = false;
    // Both halves OR into the one flag.
    const auto i = steadyTargetsFrom<Wide8> (0, curve, targets, attack, s, n, padded, compressing);
    steadyTargetsFrom<Batch> (i, curve, targets, attack, s, n, padded, compressing);
    return compressing;
}

QUENFOLD_AVX2_PASS void outputFactor (float low, float high, float stateBefore, DynamicsBlockScratch& s,
                                      int padded) noexcept
{
    if (! exactlyEqual (low, high))
    {
        // The baseline vector's share at the end first: the pass works backwards.
        const auto wholeWide = padded / static_cast<int> (Wide8::size) * static_cast<int> (Wide8::size);
        outputFactorPass<Batch> (low, high, stateBefore, s, padded, wholeWide);
        outputFactorPass<Wide8> (low, high, stateBefore, s, wholeWide, 0);
    }
    else if (! exactlyEqual (low, 1.0f))
    {
        scaleFrom<Batch> (scaleFrom<Wide8> (0, low, s.envelopeDb, padded), low, s.envelopeDb, padded);
    }
}

QUENFOLD_AVX2_PASS void totals (const float* makeupDbs, float makeupDb, bool dipFree, DynamicsBlockScratch& s,
                                int padded) noexcept
{
    const auto i = totalsFrom<Wide8> (0, makeupDbs, makeupDb, dipFree, s, padded);
    totalsFrom<Batch> (i, makeupDbs, makeupDb, dipFree, s, padded);
}

QUENFOLD_AVX2_PASS void applyGains (float* io, const GainPass& pass, int n) noexcept
{
    auto i = applyGainsFrom<Wide8> (0, io, pass, n);
    i = applyGainsFrom<Batch> (i, io, pass, n);
    applyGainsTail (i, io, pass, n);
}

QUENFOLD_AVX2_PASS int firstBelow (const float* x, float level, int from, int n) noexcept
{
    return firstBelowTail (x, level, firstBelowFrom<Batch> (x, level, firstBelowFrom<Wide8> (x, level, from, n), n), n);
}

QUENFOLD_AVX2_PASS PeakSpan lowestPeak (const float* keys, const float* peaks, int n) noexcept
{
    return spanOf<Wide8, false> (keys, peaks, n);
}
} // namespace wide

// The gate's entries are the baseline functions, apart from lowestPeak.
constexpr DynamicsKernels kWide { .keyTerms = wide::keyTerms,
                                  .curve = wide::curve,
                                  .targets = wide::targets,
                                  .attackTerms = wide::attackTerms,
                                  .steadyTargets = wide::steadyTargets,
                                  .outputFactor = wide::outputFactor,
                                  .totals = wide::totals,
                                  .applyGains = wide::applyGains,
                                  .firstBelow = wide::firstBelow,
                                  .keyMagnitudes = keyMagnitudes,
                                  .peakSpan = peakSpan,
                                  .lowestPeak = wide::lowestPeak,
                                  .gateLevels = gateLevels,
                                  .standInLevels = standInLevels,
                                  .expanderGains = expanderGains,
                                  .gateGains = gateGains };
#endif
} // namespace

// The static members that active<DynamicsKernels>() returns; the AVX2 one exists only where this
// build has AVX2 forms, which is the only case in which active() refers to it.
const DynamicsKernels Forms<DynamicsKernels>::baseline = kBaseline;
#if QUENFOLD_KERNELS_HAVE_AVX2
const DynamicsKernels Forms<DynamicsKernels>::avx2 = kWide;
#endif
} // namespace quenfold::trell::processor::kernels
