#include "processor/ChannelStripLane.h"

#include <cmath>

namespace quenfold::trell::processor
{
namespace
{
float sanitise (float x) noexcept
{
    return std::isnormal (x) ? x : 0.0f;
}

double levelDb (float peak) noexcept
{
    if (peak > 0.0f)
        return static_cast<double> (static_cast<float> (20.0 * std::log10 (std::fmax (peak, 1e-20f))));
    return -300.0;
}

float magnitude (float x) noexcept
{
    return std::isfinite (x) ? std::abs (x) : 0.0f;
}
} // namespace

void ChannelStripLane::prepare (double rate) noexcept
{
    sampleRate = (std::isfinite (rate) && rate >= 8000.0 && rate <= 384000.0) ? static_cast<float> (rate) : 48000.0f;
    resetMeters();
}

void ChannelStripLane::reset() noexcept
{
    incomingSettings = {};
    settingsSerial = 0;
    resetMeters();
    appliedSerial = ~std::uint64_t {};
}

void ChannelStripLane::offerSettings (const parameters::SettingsSnapshot& offered) noexcept
{
    if (offered == incomingSettings)
        return;
    incomingSettings = offered;
    settingsSerial = settingsSerial == ~std::uint64_t {} ? 1 : settingsSerial + 1;
}

void ChannelStripLane::beginBlock() noexcept
{
    if (settingsSerial != appliedSerial)
        appliedSerial = settingsSerial;
    inputPeak = 0.0f;
    outputPeak = 0.0f;
    meters.inputLevelDb = -300.0;
    meters.outputLevelDb = -300.0;
}

float ChannelStripLane::processSample (float x) noexcept
{
    inputPeak = std::fmax (inputPeak, magnitude (x));
    const auto y = sanitise (x);
    outputPeak = std::fmax (outputPeak, magnitude (y));
    return y;
}

void ChannelStripLane::process (float* samples, const float*, int count) noexcept
{
    beginBlock();
    if (samples != nullptr)
        for (int i = 0; i < count; ++i)
            samples[i] = processSample (samples[i]);
    refreshMeterRecord();
}

void ChannelStripLane::processLinkedPair (ChannelStripLane& laneA, ChannelStripLane& laneB, float* left, float* right,
                                          const float*, const float*, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        if (left != nullptr)
            left[i] = laneA.processSample (left[i]);
        if (right != nullptr)
            right[i] = laneB.processSample (right[i]);
    }
    laneA.refreshMeterRecord();
    laneB.refreshMeterRecord();
}

void ChannelStripLane::refreshMeterRecord() noexcept
{
    meters.inputLevelDb = levelDb (inputPeak);
    meters.outputLevelDb = levelDb (outputPeak);
}

void ChannelStripLane::resetMeters() noexcept
{
    meters = {};
    inputPeak = 0.0f;
    outputPeak = 0.0f;
}
} // namespace quenfold::trell::processor
