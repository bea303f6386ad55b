#pragma once

#include "processor/SettingsSnapshot.h"

#include <cstdint>

namespace quenfold::trell::processor
{
// One channel strip. Pass-through until the lane's signal path lands: it sanitises the audio and
// keeps the settings hand-over and the meter record the processor relies on.
class ChannelStripLane
{
public:
    struct MeterRecord
    {
        double inputLevelDb = -300.0;
        double outputLevelDb = -300.0;
        double compressorGainReductionDb = 0.0;
        double gateGainReductionDb = 0.0;
    };

    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    // Replaces the incoming settings only when they differ, and then advances the settings serial.
    void offerSettings (const parameters::SettingsSnapshot& offered) noexcept;

    // Maps changed settings and clears the block's levels; process runs it itself, the linked pair
    // needs it run on both lanes first.
    void beginBlock() noexcept;

    // One lane on one channel, in place; sidechain may be null.
    void process (float* samples, const float* sidechain, int count) noexcept;

    // Both lanes as a linked stereo pair sharing one detection key.
    static void processLinkedPair (ChannelStripLane& laneA, ChannelStripLane& laneB, float* left, float* right,
                                   const float* sidechainLeft, const float* sidechainRight, int count) noexcept;

    const MeterRecord& getMeterRecord() const noexcept { return meters; }
    const parameters::SettingsSnapshot& getIncomingSettings() const noexcept { return incomingSettings; }
    std::uint64_t getSettingsSerial() const noexcept { return settingsSerial; }
    float getSampleRate() const noexcept { return sampleRate; }

private:
    float processSample (float x) noexcept;
    void refreshMeterRecord() noexcept;
    void resetMeters() noexcept;

    parameters::SettingsSnapshot incomingSettings;
    std::uint64_t settingsSerial = 0;
    float sampleRate = 48000.0f;
    MeterRecord meters;
    float inputPeak = 0.0f;
    float outputPeak = 0.0f;
    std::uint64_t appliedSerial = ~std::uint64_t {};
};
} // namespace quenfold::trell::processor
