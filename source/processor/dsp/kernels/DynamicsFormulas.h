#pragma once

// The compressor's and the gate's per-sample formulas, each written once: for every value type of
// Values.h where the block passes need it (the per-sample path calls them with one float, the
// passes with vectors), else for one float, which both paths call. Each keeps the order of its
// operations, so every type gives the same bits.
#include "processor/dsp/OnePoleHighPass.h"
#include "processor/dsp/kernels/DynamicsSettings.h"
#include "processor/dsp/kernels/Values.h"

#include <cstdint>

namespace quenfold::trell::processor::kernels
{
/** The detector's blend of the RMS and the instantaneous level for its peak share. */
struct DetectorBlend
{
    bool instantOnly = false;
    float rmsWeight = 0.35f;
    float instantWeight = 0.65f;

    static DetectorBlend forShare (float peakShare) noexcept
    {
        // A share within a hair of the standard one takes the standard weights exactly.
        const auto standard = std::abs (peakShare - 0.65f) <= 1.0e-6f;
        return { peakShare >= 0.999999f, standard ? 0.35f : 1.0f - peakShare, standard ? 0.65f : peakShare };
    }
};

// 1. The detector's level: the instantaneous level alone, or its blend with the RMS level, each
// floored at -120 dB.
template <typename V>
V detectorLevelDb (const V& instantDb, const V& rmsDb, const DetectorBlend& blend) noexcept
{
    if (blend.instantOnly)
        return instantDb;
    return V (blend.rmsWeight) * maxOf (rmsDb, V (-120.0f)) + V (blend.instantWeight) * maxOf (instantDb, V (-120.0f));
}

// A smoothing coefficient as a one-pole step takes it: limited to 0 up to just below 1, so that the
// step always moves towards its target, and 0 where it is not finite.
inline float limitCoefficient (float c) noexcept
{
    return std::isfinite (c) ? std::clamp (c, 0.0f, kLargestBelowOne) : 0.0f;
}

// 1. The key the detector hears: its magnitude (keyMagnitude) limited, so that its square stays
// finite.
template <typename V>
V limitedKey (const V& magnitude) noexcept
{
    return minOf (magnitude, V (1.0e19f));
}

// 1. The detector's power after a key's share of it (powerShare): a power below 1e-30 is cleared.
// A limited key's share is at most 1e38 (1 - coefficient), so under a coefficient below 1 the
// power never passes 1e38 and a little: it stays finite.
inline float detectorPower (float share, float coefficient, float power) noexcept
{
    const auto p = share + coefficient * power;
    return p >= 1.0e-30f ? p : 0.0f;
}

// 4. The console's hard-knee gain (dB, at most 0) for the level the curve sees over the threshold.
template <typename V>
V consoleGainDb (const V& levelDb, const V& thresholdDb, const CurveConstants& c) noexcept
{
    if (c.unity)
        return V (0.0f);
    return select (levelDb <= thresholdDb, V (0.0f), maxOf ((levelDb - thresholdDb) * V (c.slope), V (-1000.0f)));
}

// 5.-7. The console gain with the ratio step's slope, the boost of deep reduction and the shaping.
template <typename V>
V shapedGainDb (const V& consoleGain, const CurveConstants& c) noexcept
{
    const V zero (0.0f);
    auto g = select (consoleGain < zero, consoleGain * V (c.slopeOverConsole), zero);
    const auto reducing = g < zero;
    if (c.boost)
        g = select (reducing, (V (1.0f) + minOf (V (-0.03f) * g, V (1.0f))) * g, g);
    return select (reducing, g * V (c.shape), g);
}

// 8. A shaped gain below this compresses: settling, engagement and the dip go by it.
inline constexpr float kCompressingBelowDb = -0.01f;

template <typename V>
auto isCompressing (const V& shapedGainDb) noexcept
{
    return shapedGainDb < V (kCompressingBelowDb);
}

// 2. The crest (dB): how far the held peak stands over the RMS level.
template <typename V>
V crestDb (const V& heldPeakDb, const V& rmsDb) noexcept
{
    return maxOf (heldPeakDb - rmsDb, V (0.0f));
}

// 9. How much of a crest correction amount (dB) a crest gives back: all of it at 3 dB, none half a
// dB either side.
inline float crestAmountDb (bool peak, float peakWeight, float rmsCrestAmount, bool settled) noexcept
{
    return peak ? peakWeight * (settled ? 2.85f : 1.5f) : rmsCrestAmount;
}

// 9. The shaped gain with the crest correction (never above 0 dB).
template <typename V>
V crestCorrectedDb (const V& shapedGain, const V& crest, const V& amount) noexcept
{
    const V zero (0.0f);
    const auto o = clamp01 (V (1.0f) - V (2.0f) * absOf (crest - V (3.0f)));
    return select (shapedGain < zero, minOf (shapedGain + amount * o, zero), zero);
}

// 11. How much of the reduction a release step lets through while the automatic make-up rises,
// for the make-up's share x (0..1) of its target.
template <typename V>
V releaseStepScale (const V& x, int step) noexcept
{
    switch (step)
    {
        case 0:
            return V (1.0f);
        case 1:
            return sqrtOf (x);
        case 2:
            return x;
        case 3:
            return select (x >= V (0.999f), V (1.0f), clamp01 (V (1.05f) * x - V (0.145f)));
        default:
            return clamp01 ((x - V (0.24f)) / V (0.65f));
    }
}

// 12. The programme floor (dB) for the automatic make-up in force: the last release step's knot,
// -0.465 times the make-up, weighted by how far the release stands towards that step.
template <typename V>
V programmeFloorDb (const V& makeupDb, float weight) noexcept
{
    return select (both (isFinite (makeupDb), makeupDb > V (0.0f)), V (weight) * (V (-0.465f) * makeupDb), V (0.0f));
}

// 11.-12. What the envelope follows: the corrected gain scaled by the release, held under the
// floor once engaged, and 0 unless negative.
template <typename V, typename Mask>
V envelopeTargetDb (const V& corrected, const V& scale, const V& floorDb, const Mask& engaged) noexcept
{
    const auto scaled = corrected * scale;
    return negativeOrZero (select (engaged, minOf (scaled, floorDb), scaled));
}

// 13. The envelope's attack: a target deeper than -12 dB attacks more heavily (the share of the
// heavy coefficient, 0..1) ...
template <typename V>
V heavyAttackShare (const V& targetDb) noexcept
{
    return clamp01 ((V (-12.0f) - targetDb) / V (23.0f));
}

// ... eased off as the gain already sits low: the divisor of the ease for that share ...
template <typename V>
V easeDivisor (const V& heavyShare) noexcept
{
    return V (7.0f) + V (6.0f) * heavyShare * heavyShare;
}

// ... the ease's position for the state before the step ...
template <typename V>
V easePosition (const V& previousDb, const V& divisor) noexcept
{
    return clamp01 ((V (-3.0f) - previousDb) / divisor);
}

// ... the eased position (smoothstep) ...
template <typename V>
V eased (const V& position) noexcept
{
    return (V (3.0f) - V (2.0f) * position) * position * position;
}

// ... and the attack coefficient: heavy is (heavy coefficient - attack coefficient) x the share.
template <typename V>
V easedAttack (const V& attack, const V& heavy, const V& ease, const V& position, const V& blend) noexcept
{
    return attack + heavy * (V (1.0f) - ((ease - position) * blend + position));
}

// 13. The envelope's one-pole step from its state towards the target, rest being 1 - coefficient
// (both limited).
inline float envelopeStep (float target, float state, float coefficient, float rest) noexcept
{
    return rest * target + coefficient * state;
}

inline float envelopeStep (float target, float state, float coefficient) noexcept
{
    return envelopeStep (target, state, coefficient, 1.0f - coefficient);
}

// 13. The quick release: a reduction at or below belowDb that outlasts holdSamples of silent
// targets lets go quickly (quick set) until a target reduces again. Targets are negative or 0.
inline void holdQuickRelease (float targetDb, float stateDb, float belowDb, uint32_t holdSamples, uint64_t& counter,
                              bool& quick) noexcept
{
    if (targetDb < 0.0f)
    {
        counter = 0;
        quick = false;
        return;
    }
    if (counter < holdSamples)
        ++counter;
    if (counter >= holdSamples && stateDb <= belowDb)
        quick = true;
}

// 13. The envelope's output factor for the eased position.
template <typename V>
V outputFactor (const V& low, const V& high, const V& ease) noexcept
{
    return low + (high - low) * ease;
}

// 1. A key's magnitude: |k|, 0 for a key that is not finite.
template <typename V>
V keyMagnitude (const V& key) noexcept
{
    return select (isFinite (key), absOf (key), V (0.0f));
}

// 14. Whether a key is there for the first-transient dip to start on.
inline bool keyPresent (float key) noexcept
{
    return keyMagnitude (key) > 1.0e-6f;
}

// 1. A (limited) key's share of the detector's power, oneMinusC being 1 - the RMS coefficient.
template <typename V>
V powerShare (const V& key, const V& oneMinusC) noexcept
{
    return key * key * oneMinusC;
}

// 2. The crest tracker's held peak (dB): it decays by a fixed step and jumps up to a new peak.
template <typename V>
V heldPeakDb (const V& heldDb, const V& decayDb, const V& instantDb) noexcept
{
    return maxOf (heldDb - decayDb, instantDb);
}

// 11. Between the release steps' scalings, the fraction of the way from one to the next.
template <typename V>
V betweenSteps (const V& low, const V& high, const V& fraction) noexcept
{
    return low + fraction * (high - low);
}

// 15. The envelope's gain with the dip added, never above 0 dB (0 dB where it is not finite).
template <typename V>
V withDipDb (const V& outputDb, const V& dipDb) noexcept
{
    const auto g = minOf (outputDb + dipDb, V (0.0f));
    return select (isFinite (g), g, V (0.0f));
}

// 15.-16. A main sample times the compressor's gain and then the automatic make-up's (0 where the
// sample or the result is not finite).
template <typename V>
V compressedSample (const V& sample, const V& gain, const V& makeupGain) noexcept
{
    const auto y = makeupGain * select (isFinite (sample), gain * sample, V (0.0f));
    return select (isFinite (y), y, V (0.0f));
}

//==============================================================================
// The gate.

// 1. The key peak follower: instant attack, a one-pole release (share is (1 - coefficient) |k|).
template <typename V>
V followedPeak (const V& magnitude, const V& share, const V& coefficient, const V& peak) noexcept
{
    return select (magnitude < peak, share + coefficient * peak, magnitude);
}

// 2. The gate level (dB) for the key peak's level and, with the special weight, the key's own.
template <typename V>
V gateLevelDb (const V& peakDb, const V& magnitudeDb, float constantDb, float specialWeight) noexcept
{
    auto level = peakDb + V (constantDb);
    if (! exactlyEqual (specialWeight, 0.0f))
        level = level + (magnitudeDb - peakDb) * V (0.05f) * V (specialWeight);
    return level;
}

// 2. A gate level that is not finite, or whose key is not, gives the floor level.
template <typename V, typename Mask>
V gateLevelOrFloor (const V& levelDb, const Mask& keyFinite) noexcept
{
    return select (both (keyFinite, isFinite (levelDb)), levelDb, V (-300.0f));
}

// 2. The same for one key, its level given by levelOf () and worked out only for a finite key: the
// per-sample path then branches once on the key, which the processor predicts, instead of waiting
// on a select.
template <typename LevelOf>
float gateLevelOrFloor (bool keyFinite, const LevelOf& levelOf) noexcept
{
    return keyFinite ? gateLevelOrFloor (levelOf(), true) : gateLevelOrFloor (0.0f, false);
}

// 3. The expander's 1:2 downward expansion below its threshold, down to its range.
template <typename V>
V expanderGainDb (const V& levelDb, const V& thresholdDb, const V& rangeDb) noexcept
{
    return select (levelDb >= thresholdDb, V (0.0f), maxOf (-rangeDb, levelDb - thresholdDb));
}

// 3. The stand-in level for a key peak (NaN where the level must be worked out exactly): a level on
// the same side of each of the computer's thresholds as the peak's own.
template <typename V>
V standInLevelDb (const V& peak, const V& key, const StandInBounds& b) noexcept
{
    auto level = select (peak <= V (b.floorBelow), V (-300.0f), V (std::numeric_limits<float>::quiet_NaN()));
    level = select (both (peak >= V (b.marginAbove), peak <= V (b.closeBelow)), V (b.marginLevel), level);
    level = select (both (peak >= V (b.closeAbove), peak <= V (b.openBelow)), V (b.closeLevel), level);
    level = select (peak >= V (b.openAbove), V (b.openLevel), level);
    return select (isFinite (key), level, V (-300.0f));
}

// 7. A sample times the gate's gain (0 for a sample that is not finite).
template <typename V>
V gatedSample (const V& sample, const V& gain) noexcept
{
    return select (isFinite (sample), gain * sample, V (0.0f));
}

//==============================================================================
// 17. With the equaliser on the key, the compressed signal is matched 0.75 dB lower.
inline constexpr float kKeyEqualiserMatch = 0.9172759f;
} // namespace quenfold::trell::processor::kernels
