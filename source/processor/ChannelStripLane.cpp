#include "processor/ChannelStripLane.h"

#include <cmath>

namespace quenfold::trell::processor
{
namespace
{
double levelDb (float peak) noexcept
{
    if (peak > 0.0f)
        return static_cast<double> (static_cast<float> (20.0 * std::log10 (std::fmax (peak, 1e-20f))));
    return -300.0;
}

float keyMagnitude (float k) noexcept
{
    return std::isnan (k) ? 0.0f : std::abs (k);
}
} // namespace

void ChannelStripLane::prepare (double rate) noexcept
{
    strip.prepare (rate);
    sampleRate = strip.getSampleRate();
    resetMeters();
}

void ChannelStripLane::reset() noexcept
{
    incomingSettings = {};
    settingsSerial = 0;
    strip.reset();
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
    {
        strip.applySettings (incomingSettings);
        appliedSerial = settingsSerial;
    }
    inputPeak = 0.0f;
    outputPeak = 0.0f;
    meters.inputLevelDb = -300.0;
    meters.outputLevelDb = -300.0;
}

void ChannelStripLane::process (float* samples, const float* sidechain, int count) noexcept
{
    beginBlock();
    if (samples != nullptr)
    {
        const auto present = sidechain != nullptr;
        for (int i = 0; i < count; ++i)
        {
            const auto x = samples[i];
            const auto y = strip.processSample (x, present ? sidechain[i] : 0.0f, present);
            samples[i] = y;
            notePeaks (x, y);
        }
    }
    refreshMeterRecord();
}

void ChannelStripLane::processLinkedPair (ChannelStripLane& laneA, ChannelStripLane& laneB, float* left, float* right,
                                          const float* sidechainLeft, const float* sidechainRight, int count) noexcept
{
    if (left != nullptr && right != nullptr)
    {
        const auto present = sidechainLeft != nullptr && sidechainRight != nullptr;
        auto& a = laneA.strip;
        auto& b = laneB.strip;
        for (int i = 0; i < count; ++i)
        {
            const auto xl = left[i];
            const auto xr = right[i];
            const auto fa = a.processFrontEnd (xl, present ? sidechainLeft[i] : 0.0f, present);
            const auto fb = b.processFrontEnd (xr, present ? sidechainRight[i] : 0.0f, present);

            // One key for both sides, so their gain reduction tracks; a listening lane keeps its own.
            const auto shared = std::fmax (keyMagnitude (fa.key), keyMagnitude (fb.key));
            const auto yl = a.processOutputStage (fa, a.isListening() ? fa.key : shared);
            const auto yr = b.processOutputStage (fb, b.isListening() ? fb.key : shared);

            left[i] = yl;
            right[i] = yr;
            laneA.notePeaks (xl, yl);
            laneB.notePeaks (xr, yr);
        }
    }
    laneA.refreshMeterRecord();
    laneB.refreshMeterRecord();
}

void ChannelStripLane::refreshMeterRecord() noexcept
{
    meters.inputLevelDb = levelDb (inputPeak);
    meters.outputLevelDb = levelDb (outputPeak);
    meters.compressorGainReductionDb = static_cast<double> (strip.getCompressorReductionDb());
    meters.gateGainReductionDb = static_cast<double> (strip.getGateReductionDb());
}

void ChannelStripLane::resetMeters() noexcept
{
    meters = {};
    inputPeak = 0.0f;
    outputPeak = 0.0f;
}
} // namespace quenfold::trell::processor
