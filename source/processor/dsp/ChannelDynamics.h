#pragma once

#include "processor/SettingsSnapshot.h"
#include "processor/dsp/Compressor.h"
#include "processor/dsp/DynamicsBlockScratch.h"
#include "processor/dsp/GateExpander.h"
#include "processor/dsp/SwitchCrossfade.h"

namespace quenfold::trell::processor
{
/** A lane's dynamics: the compressor, then the gate or expander, each behind its own 64-sample
    in/out crossfade. Both keep running (and metering) while switched out.

    The lane maps its settings with mapDynamicsSettings whenever they change, and runs each piece
    through processBlock (processBlockPair for the two lanes of a pair) with its main signal and
    detection key. processDynamics is the same one sample at a time: the reference the block forms
    match, which the lane runs where a block falls back to single samples (around an output
    protection event). While the protection is active it is not called, which leaves the dynamics
    frozen. After a block the lane reads the two gain reductions for its meter record. */
class ChannelDynamics
{
public:
    ChannelDynamics();

    /** Rate as validated by the strip (8 kHz to 768 kHz). Ends with resetDynamics. */
    void prepareDynamics (double sampleRate) noexcept;
    void resetDynamics() noexcept;
    void mapDynamicsSettings (const parameters::SettingsSnapshot& settings) noexcept;

    void processDynamics (float& mainSample, float key) noexcept
    {
        const auto dry = mainSample;
        const auto compressed = compressor.process (dry, key);
        const auto afterCompressor = dynamicsFade.process (dry, compressed);
        mainSample = gateFade.process (afterCompressor, gate.process (afterCompressor, key));
    }

    /** processDynamics over a block of at most DynamicsBlockScratch::kMaxSamples samples. */
    void processBlock (float* mainSamples, const float* keys, int count, DynamicsBlockScratch& scratch) noexcept;
    /** processBlock for two lanes' dynamics at once, each with its own samples, keys and scratch. */
    static void processBlockPair (ChannelDynamics& a, ChannelDynamics& b, float* mainA, float* mainB,
                                  const float* keysA, const float* keysB, int count, DynamicsBlockScratch& scratchA,
                                  DynamicsBlockScratch& scratchB) noexcept;

    /** Gain reductions in dB (0 and up) after the last processed sample. */
    float getCompressorReductionDb() const noexcept { return compressor.getReductionDb(); }
    float getGateReductionDb() const noexcept { return gate.getReductionDb(); }

    /** Copies what processing changes (not the settings, which only a mapping changes) into
        another, to take it back later with that one's saveState. */
    void saveState (ChannelDynamics& into) const noexcept;

    /** The settings of the last mapping. */
    const parameters::SettingsSnapshot& getSettings() const noexcept { return settings; }
    const Compressor& getCompressor() const noexcept { return compressor; }
    const GateExpander& getGate() const noexcept { return gate; }

private:
    bool compressorHeard() const noexcept;
    /** The compressor's in/out crossfade (when its output was computed) and the gate. */
    void finishBlock (bool compressed, float* mainSamples, const float* keys, int n,
                      DynamicsBlockScratch& scratch) noexcept;

    parameters::SettingsSnapshot settings;
    Compressor compressor;
    GateExpander gate;
    // true selects the dry side.
    SwitchCrossfade dynamicsFade { true };
    SwitchCrossfade gateFade { true };
};
} // namespace quenfold::trell::processor
