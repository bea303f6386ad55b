#pragma once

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
    // The divisor where the target has a heavy share, else 0.
    alignas (16) float easeLimit[kSize];
    alignas (16) float shallowAttack[kSize];
    alignas (16) float makeupBefore[kSize];
    alignas (16) float makeupGain[kSize];
    alignas (16) float envelopeDb[kSize];
    alignas (16) float total[kSize];
    alignas (16) float gain[kSize];
    alignas (16) float dry[kSize];
    unsigned char compressing[kSize];
};
} // namespace quenfold::trell::processor
