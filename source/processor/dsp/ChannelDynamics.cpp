#include "processor/dsp/ChannelDynamics.h"

#include <algorithm>
#include <cmath>

namespace quenfold::trell::processor
{
namespace
{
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
    mapDynamicsSettings (settings);
    resetDynamics();
}

void ChannelDynamics::prepareDynamics (double sampleRate) noexcept
{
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
    dynamicsFade.setTarget (! settings.dynamics_in);
    gateFade.setTarget (! settings.gate_in);
}

void ChannelDynamics::processBlock (float* mainSamples, const float* keys, int count,
                                    DynamicsBlockScratch& scratch) noexcept
{
    const auto n = std::clamp (count, 0, DynamicsBlockScratch::kMaxSamples);
    if (dynamicsFade.isFading() || ! dynamicsFade.getCurrent())
    {
        std::copy_n (mainSamples, n, scratch.dry);
        compressor.processBlock (mainSamples, keys, n, scratch);
        applyFade (dynamicsFade, scratch.dry, mainSamples, n);
    }
    else
    {
        // Switched out: the dry signal passes, the compressor only runs on and meters.
        compressor.processBlock (nullptr, keys, n, scratch);
    }
    std::copy_n (mainSamples, n, scratch.dry);
    gate.processBlock (mainSamples, keys, n, scratch);
    applyFade (gateFade, scratch.dry, mainSamples, n);
}
} // namespace quenfold::trell::processor
