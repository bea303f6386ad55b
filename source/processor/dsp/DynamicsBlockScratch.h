#pragma once

#include "processor/dsp/GateExpander.h"
#include "processor/dsp/kernels/DynamicsFormulas.h"

#include <cstddef>

namespace quenfold::trell::processor
{
/** Working arrays of the dynamics' block path, owned by the caller (nothing is allocated). */
struct DynamicsBlockScratch
{
    static constexpr int kMaxSamples = 256;
    static constexpr auto kSize = static_cast<std::size_t> (kMaxSamples);

    alignas (16) float key[kSize];
    alignas (16) float instantDb[kSize];
    alignas (16) float rmsDb[kSize];
    alignas (16) float level[kSize];
    alignas (16) float crest[kSize];
    alignas (16) float threshold[kSize];
    alignas (16) float gainDb[kSize];
    // The compressor envelope's per-target terms.
    alignas (16) float heavyShare[kSize];
    alignas (16) float easeDivisor[kSize];
    // The divisor where the target has a heavy share, else the lowest float.
    alignas (16) float easeLimit[kSize];
    alignas (16) float shallowAttack[kSize];
    alignas (16) float makeupBefore[kSize];
    alignas (16) float makeupGain[kSize];
    alignas (16) float envelopeDb[kSize];
    alignas (16) float total[kSize];
    alignas (16) float gain[kSize];
    alignas (16) float dry[kSize];
    // The gate's key magnitudes, and its key peaks (their shares in the peak's release on the way in).
    alignas (16) float keyMagnitudes[kSize];
    alignas (16) float keyPeaks[kSize];
    unsigned char compressing[kSize];
    // The last still gate's state (any gate that matches it may take it).
    GateStillMemo still;
};

/** A key peak follower's recurrence over a block (instant attack, one-pole release), set up by its
    owner for another stage to fill from the keys as it reads them and to step alongside its own
    recurrences, so that their chains overlap. */
struct PeakFollower
{
    float coefficient = 0.0f;
    float peak = 0.0f;
    // |k| (0 for a key that is not finite).
    float* magnitudes = nullptr;
    // The shares (1 - coefficient) |k| on the way in, the peaks on the way out.
    float* peaks = nullptr;

    void step (int i) noexcept
    {
        peak = kernels::followedPeak (magnitudes[i], peaks[i], coefficient, peak);
        peaks[i] = peak;
    }
};
} // namespace quenfold::trell::processor
