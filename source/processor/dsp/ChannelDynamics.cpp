/*
 * Runs one channel's compressor and then its gate over a block, each behind a switch crossfade
 * whose target is true when that section is switched out. A switched-out section still runs on its
 * key and meters, with no audio to write. While a switch fades, the samples from before that
 * section are kept in scratch.dry and mixed with its output. mapDynamicsSettings and resetDynamics
 * both handle the compressor before the gate, because the gate takes the compressor's dip depth.
 */
#include "processor/dsp/ChannelDynamics.h"

#include "processor/dsp/kernels/StateCopy.h"

#include <algorithm>
#include <cmath>

namespace quenfold::trell::processor
{
namespace
{
// While fading, each sample mixes first and second. Settled and switched out, first (the dry
// samples) replaces second. Settled and switched in, the processed samples stand.
void applyFade (SwitchCrossfade& fade, const float* first, float* second, int count) noexcept
{
    if (fade.isFading())
    {
        for (int i = 0; i < count; ++i)
            second[i] = fade.process (first[i], second[i]);
    }
    else if (fade.getCurrent())
    {
        std::copy_n (first, count, second);
    }
}
} // namespace

ChannelDynamics::ChannelDynamics()
{
    // Maps the member's initial settings and snaps both fades, so a new instance starts settled
    // rather than fading.
    mapDynamicsSettings (settings);
    resetDynamics();
}

void ChannelDynamics::prepareDynamics (double sampleRate) noexcept
{
    // A rate that is not finite, or lies outside 8 kHz to 768 kHz, falls back to 48 kHz.
    const auto rate = std::isfinite (sampleRate) && sampleRate >= 8000.0 && sampleRate <= 768000.0
                          ? static_cast<float> (sampleRate)
                          : 48000.0f;
    compressor.prepare (rate);
    gate.prepare (rate);
    resetDynamics();
}

void ChannelDynamics::resetDynamics() noexcept
{
    compressor.reset (settings);
    gate.reset (settings, compressor.getDipDepthDb());
    dynamicsFade.snapTo (! settings.dynamics_in);
    gateFade.snapTo (! settings.gate_in);
}

void ChannelDynamics::mapDynamicsSettings (const parameters::SettingsSnapshot& newSettings) noexcept
{
    settings = newSettings;
    compressor.mapSettings (settings);
    gate.mapSettings (settings, compressor.getDipDepthDb());
    // setTarget rather than snapTo, so a switch change here fades while resetDynamics jumps.
    dynamicsFade.setTarget (! settings.dynamics_in);
    gateFade.setTarget (! settings.gate_in);
}

bool ChannelDynamics::compressorHeard() const noexcept
{
    return dynamicsFade.isFading() || ! dynamicsFade.getCurrent();
}

void ChannelDynamics::processBlock (float* mainSamples, const float* keys, int count,
                                    DynamicsBlockScratch& scratch) noexcept
{
    // Samples past kMaxSamples are left unprocessed, since the scratch buffers hold no more; a
    // negative count processes nothing.
    const auto n = std::clamp (count, 0, DynamicsBlockScratch::kMaxSamples);
    // Switched out (and not fading), the dry signal passes and the compressor only runs on and meters.
    const auto heard = compressorHeard();
    // The dry samples are needed while the fade runs (settled, a heard compressor is heard alone).
    if (dynamicsFade.isFading())
        std::copy_n (mainSamples, n, scratch.dry);
    // Given nullptr, the compressor has no audio to write and only follows the keys.
    compressor.processBlock (heard ? mainSamples : nullptr, keys, n, scratch);
    finishBlock (heard, mainSamples, keys, n, scratch);
}

void ChannelDynamics::processBlockPair (ChannelDynamics& a, ChannelDynamics& b, float* mainA, float* mainB,
                                        const float* keysA, const float* keysB, int count,
                                        DynamicsBlockScratch& scratchA, DynamicsBlockScratch& scratchB) noexcept
{
    const auto n = std::clamp (count, 0, DynamicsBlockScratch::kMaxSamples);
    const auto heardA = a.compressorHeard();
    const auto heardB = b.compressorHeard();
    if (a.dynamicsFade.isFading())
        std::copy_n (mainA, n, scratchA.dry);
    if (b.dynamicsFade.isFading())
        std::copy_n (mainB, n, scratchB.dry);
    // The gates' key followers run in the compressors' detector loop, so that their chains overlap,
    // and take their magnitudes from the compressors' pass over the keys.
    PeakFollower followers[] { a.gate.beginFollowing (scratchA), b.gate.beginFollowing (scratchB) };
    Compressor::processBlockPair (a.compressor, b.compressor, heardA ? mainA : nullptr, heardB ? mainB : nullptr, keysA,
                                  keysB, n, scratchA, scratchB, followers, 2);
    // Finished only after the paired compressor pass, which fed the followers.
    a.gate.finishFollowing (followers[0], keysA, n);
    b.gate.finishFollowing (followers[1], keysB, n);
    a.finishBlock (heardA, mainA, keysA, n, scratchA);
    b.finishBlock (heardB, mainB, keysB, n, scratchB);
}

void ChannelDynamics::finishBlock (bool compressed, float* mainSamples, const float* keys, int n,
                                   DynamicsBlockScratch& scratch) noexcept
{
    // The dynamics fade reads scratch.dry here, before the gate reuses that buffer below for its
    // own dry copy.
    if (compressed)
        applyFade (dynamicsFade, scratch.dry, mainSamples, n);
    // Switched out (and not fading), the gate only runs on and meters.
    if (! gateFade.isFading() && gateFade.getCurrent())
    {
        gate.processBlock (nullptr, keys, n, scratch);
        return;
    }
    const auto fading = gateFade.isFading();
    if (fading)
        std::copy_n (mainSamples, n, scratch.dry);
    gate.processBlock (mainSamples, keys, n, scratch);
    if (fading)
        applyFade (gateFade, scratch.dry, mainSamples, n);
}

void ChannelDynamics::saveState (ChannelDynamics& into) const noexcept
{
    // The compressor and gate go through kernels::copyState; the fades are copied by plain
    // assignment.
    kernels::copyState (into.compressor, compressor);
    kernels::copyState (into.gate, gate);
    into.dynamicsFade = dynamicsFade;
    into.gateFade = gateFade;
}
} // namespace quenfold::trell::processor
