#include "processor/dsp/ChannelDynamics.h"

#include <cmath>

namespace quenfold::trell::processor
{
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
} // namespace quenfold::trell::processor
