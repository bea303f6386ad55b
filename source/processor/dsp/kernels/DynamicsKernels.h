#pragma once

#include "processor/dsp/kernels/Dispatch.h"
#include "processor/dsp/kernels/DynamicsFormulas.h"

#include <bit>
#include <cstdint>

namespace quenfold::trell::processor
{
struct DynamicsBlockScratch;
}

namespace quenfold::trell::processor::kernels
{
/** A key follower's arrays that the compressor's key pass fills: the magnitudes, and their shares
    (1 - coefficient) |k| in the follower's release. */
struct FollowerFill
{
    float* magnitudes;
    float* shares;
    float rest;
};

/** The compressor's static curve over a block: the detector's blend, the curve's offset and the
    threshold (one for the block, or each sample's in the scratch's threshold array). */
struct CurvePass
{
    CurveConstants curve;
    DetectorBlend blend;
    // Whether the crest of each sample is needed.
    bool crestCounts = false;
    bool thresholdGliding = false;
    float offsetDb = 18.3f;
    float thresholdDb = 0.0f;
};

/** The crest correction, release scaling and programme floor over a block, with where in it the
    compressor settles and engages. */
struct TargetPass
{
    bool crestCounts = false;
    // Threshold and ratio finite: the correction runs (else every target is 0).
    bool correct = true;
    float amountBefore = 0.0f;
    float amountAfter = 0.0f;
    int settledFrom = 0;
    int engagedFrom = 0;
    // With the make-up settled: one release scale and floor for the block.
    float scale = 1.0f;
    float floorDb = 0.0f;
    // With the make-up moving: each sample's, from the make-up before it (scratch makeupBefore).
    bool makeupMoving = false;
    bool makeupScaled = false;
    float makeupTargetDb = 0.0f;
    int releaseStep = 0;
    int releaseStepNext = 1;
    float releaseStepFraction = 0.0f;
    float floorWeight = 0.0f;
};

/** The envelope's attack coefficients. */
struct AttackPass
{
    float attack = 0.0f;
    float heavyMinusAttack = 0.0f;
};

/** The gains on the samples: the compressor's gains, the automatic make-up (one for the block,
    or each sample's) and the level match. */
struct GainPass
{
    const float* gains = nullptr;
    const float* makeupGains = nullptr;
    float makeupGain = 1.0f;
    bool matched = false;
};

/** The lowest and highest of a block's key peaks, and whether all its keys are finite. */
struct PeakSpan
{
    float low;
    float high;
    bool allFinite;
};

/** The dynamics' block passes, one table for each way of running them (chosen in one place). Each
    pass runs over whole vectors up to padded (the scratch's arrays hold that many samples), unless
    it says otherwise. */
struct DynamicsKernels
{
    // Compressor.
    /** The keys up to n limited (in s.instantDb, before their conversion to dB), their shares of
        the power (s.key) and the followers' magnitudes and shares; past n, silent keys. */
    void (*keyTerms) (const float* keys, int n, int padded, float oneMinusC, DynamicsBlockScratch& s,
                      const FollowerFill* fills, int numFills) noexcept;
    /** Levels (s.level), crests (s.crest, from the held peaks), static gains (s.threshold, from
        the thresholds) and shaped gains (s.gainDb). */
    void (*curve) (const CurvePass& pass, DynamicsBlockScratch& s, int padded) noexcept;
    /** The targets (s.gainDb, from the shaped gains). */
    void (*targets) (const TargetPass& pass, DynamicsBlockScratch& s, int padded) noexcept;
    /** The attack terms of the targets from the vector holding sample from on. */
    void (*attackTerms) (const AttackPass& pass, DynamicsBlockScratch& s, int from, int padded) noexcept;
    /** curve, targets and attackTerms in one pass, for a compressor engaged and settled with its
        make-up settled; whether a sample up to n compresses. */
    bool (*steadyTargets) (const CurvePass& curve, const TargetPass& targets, const AttackPass& attack,
                           DynamicsBlockScratch& s, int n, int padded) noexcept;
    /** The envelope's output (s.envelopeDb, in place), its factor eased with each previous state
        (stateBefore before the first). */
    void (*outputFactor) (float low, float high, float stateBefore, DynamicsBlockScratch& s, int padded) noexcept;
    /** The totals (s.total) of the gains and the make-up (makeupDbs each sample's, else makeupDb);
        dipFree: the gains, with no dip, first limited as the dip's are, in place. */
    void (*totals) (const float* makeupDbs, float makeupDb, bool dipFree, DynamicsBlockScratch& s, int padded) noexcept;
    /** The gains on n samples in place. */
    void (*applyGains) (float* io, const GainPass& pass, int n) noexcept;
    /** The first index from from on (before n) whose value lies below level, else n. */
    int (*firstBelow) (const float* x, float level, int from, int n) noexcept;

    // Gate.
    /** The keys' magnitudes and their shares rest x |k| in the key peak's release. */
    void (*keyMagnitudes) (const float* keys, float* magnitudes, float* shares, float rest, int n) noexcept;
    /** The lowest and highest key peak, and whether every key is finite. */
    PeakSpan (*peakSpan) (const float* keys, const float* peaks, int n) noexcept;
    /** peakSpan's lowest peak and finiteness (its highest peak left out). */
    PeakSpan (*lowestPeak) (const float* keys, const float* peaks, int n) noexcept;
    /** The gate levels from the keys, their peaks' levels and (with a special weight) their own. */
    void (*gateLevels) (const float* keys, const float* peakDbs, const float* magnitudeDbs, float* levels,
                        float constantDb, float specialWeight, int n) noexcept;
    /** Each key peak's stand-in level (NaN where it must be worked out exactly); how many are
        marked so, counted by whole vectors. */
    int (*standInLevels) (const float* keys, const float* peaks, float* levels, const StandInBounds& bounds,
                          int n) noexcept;
    /** The expander's gains for levels in place, its thresholds and ranges alongside; the first
        index whose level opens it (watchOpen), else -1. */
    int (*expanderGains) (float* levelsToGains, const float* thresholds, const float* ranges, bool watchOpen,
                          int n) noexcept;
    /** Samples times their gains (gain for all where gains is nullptr) in place. */
    void (*gateGains) (float* samples, const float* gains, float gain, int n) noexcept;
};

/** The end of the run of values from i on (before n) with the given bits. */
inline int runEnd (const float* x, int i, int n, uint32_t bits) noexcept
{
    constexpr auto width = static_cast<int> (Batch::size);
    const IntsOf<Batch> b (static_cast<int32_t> (bits));
    for (; i + width <= n; i += width)
        if (! xsimd::all (bitsOf (Batch::load_unaligned (x + i)) == b))
            break;
    while (i < n && std::bit_cast<uint32_t> (x[i]) == bits)
        ++i;
    return i;
}

/** A block's length rounded up to whole baseline vectors: the length the passes run over. */
inline int paddedLength (int n) noexcept
{
    constexpr auto width = static_cast<int> (Batch::size);
    return (n + width - 1) / width * width;
}

template <>
struct Forms<DynamicsKernels>
{
    static const DynamicsKernels baseline;
    static const DynamicsKernels avx2;
};

/** The table in force (chosen once, by the kernels' dispatch). */
inline const DynamicsKernels& dynamicsKernels() noexcept
{
    return active<DynamicsKernels>();
}
} // namespace quenfold::trell::processor::kernels
