#pragma once

#include "processor/ChannelStrip.h"
#include "processor/SettingsSnapshot.h"

#include <cmath>
#include <cstdint>

namespace quenfold::trell::processor
{
// One channel strip as the processor runs it: takes a settings snapshot per block, maps it onto the
// strip only when it changed, runs the strip over the block (alone, or as one side of a linked
// stereo pair sharing the detection key) and keeps the block's meter record.
//
// A block runs in pieces of the scratch's size, each stage over the whole piece (the block path);
// the strip's own per-sample stages are the reference it matches, and run instead where the output
// protection is, or would become, active (runOutputStage decides).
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

    // See ChannelStrip::shareEqDesigns.
    void shareEqDesigns (EqDesignMemo* designs) noexcept { strip.shareEqDesigns (designs); }

    // Replaces the incoming settings only when they differ, and then advances the settings serial.
    void offerSettings (const parameters::SettingsSnapshot& offered) noexcept;

    // Maps changed settings and clears the block's levels. process and processSideBySide run it
    // themselves; for the linked pair its caller runs it on both lanes first (the processor does).
    // Either way both lanes are begun before any of the block's samples runs, and running it twice
    // changes nothing.
    void beginBlock() noexcept;

    // One lane on one channel, in place; sidechain may be null (no external key then).
    void process (float* samples, const float* sidechain, int count) noexcept;

    // Both lanes as a linked stereo pair sharing one detection key: the louder of the two keys.
    // beginBlock must have run on both lanes.
    static void processLinkedPair (ChannelStripLane& laneA, ChannelStripLane& laneB, float* left, float* right,
                                   const float* sidechainLeft, const float* sidechainRight, int count) noexcept;

    // Both lanes, each on its own channel with its own key (either may be null), as process runs each.
    static void processSideBySide (ChannelStripLane& laneA, ChannelStripLane& laneB, float* first, float* second,
                                   const float* firstSidechain, const float* secondSidechain, int count) noexcept;

    // The per-sample reference, stage by stage: what the block paths above must match.
    // processPerSample is process's (and, on each lane, processSideBySide's); the linked pair has
    // its own.
    void processPerSample (float* samples, const float* sidechain, int count) noexcept;
    static void processLinkedPairPerSample (ChannelStripLane& laneA, ChannelStripLane& laneB, float* left, float* right,
                                            const float* sidechainLeft, const float* sidechainRight,
                                            int count) noexcept;

    // The record after the last block; its levels are worked out from the block's peaks here.
    MeterRecord getMeterRecord() const noexcept
    {
        return { levelDb (metered.inputPeak), levelDb (metered.outputPeak),
                 static_cast<double> (metered.compressorGainReductionDb),
                 static_cast<double> (metered.gateGainReductionDb) };
    }
    // What the record is made from: the block's largest finite input and output magnitudes and the
    // gain reductions after it.
    struct MeteredValues
    {
        float inputPeak = 0.0f;
        float outputPeak = 0.0f;
        float compressorGainReductionDb = 0.0f;
        float gateGainReductionDb = 0.0f;
    };
    const MeteredValues& getMeteredValues() const noexcept { return metered; }
    // A meter level in dB from a linear peak; -300 for silence.
    static double levelDb (float peak) noexcept
    {
        if (peak > 0.0f)
            return static_cast<double> (static_cast<float> (20.0 * std::log10 (std::fmax (peak, 1e-20f))));
        return -300.0;
    }
    const parameters::SettingsSnapshot& getIncomingSettings() const noexcept { return incomingSettings; }
    std::uint64_t getSettingsSerial() const noexcept { return settingsSerial; }
    float getSampleRate() const noexcept { return sampleRate; }
    const ChannelStrip& getStrip() const noexcept { return strip; }

private:
    void notePeaks (float input, float output) noexcept
    {
        inputPeak = std::fmax (inputPeak, std::isfinite (input) ? std::abs (input) : 0.0f);
        outputPeak = std::fmax (outputPeak, std::isfinite (output) ? std::abs (output) : 0.0f);
    }

    void refreshMeterRecord() noexcept;
    void resetMeters() noexcept;

    static constexpr int kPiece = DynamicsBlockScratch::kMaxSamples;

    // The block path's scratch, kept here so that the audio thread allocates nothing.
    struct BlockScratch
    {
        alignas (16) float input[kPiece]; // sanitised input
        alignas (16) float main[kPiece];
        alignas (16) float key[kPiece];
        alignas (16) float output[kPiece];
    };

    static void runBlocks (ChannelStripLane* const* lanes, float* const* samples, const float* const* sidechains,
                           int numLanes, bool linked, int count) noexcept;
    // The louder of the two keys as the key of both (a listening lane keeps its own).
    static void shareLinkedKey (ChannelStripLane& a, ChannelStripLane& b, int count) noexcept;
    // Both lanes' dynamics, equalisers after them and output gains, in one run.
    static void runPairDynamics (ChannelStripLane& a, ChannelStripLane& b, int count) noexcept;
    void runFrontEnd (const float* samples, int count, EqFilterSection::BlockPart* parts, int& numParts) noexcept;
    // Whether the detection key is the main signal after its sections (no key routing, listen or pre-EQ dynamics).
    bool keyFollowsMain() const noexcept;
    void finishFrontEnd (const float* sidechain, int count) noexcept;
    /** Whether the block's dynamics run: the protection is idle and the lane does not listen to its key. */
    bool reachesDynamics() const noexcept;
    /** The output stage's start while the protection is idle: the state saved for a re-run, and the
        output buffer filled with the main signal (the key while listening). */
    void beginOutputStage (int count) noexcept;
    /** The main section after the dynamics (on the output buffer), where the routing puts it there:
        sanitised here when idle, otherwise added to the parts of a block run. */
    void addEqAfterDynamics (int count, EqFilterSection::BlockPart* parts, int& numParts) noexcept;
    /** With dynamicsDone, beginOutputStage, the dynamics, the equaliser after them and the output
        gains have already run on this block. */
    void runOutputStage (float* samples, int count, bool dynamicsDone) noexcept;
    /** beginOutputStage, then (unless listening) the dynamics, the equaliser after them and the
        output gains over the output buffer. */
    void runDynamicsAndGains (int count) noexcept;
    /** The bypass and the output sanitiser into samples; returns whether the protection would leave
        its idle state in this block (samples are then to be worked out again). */
    bool runBypassUnlessTripped (float* samples, int count) noexcept;
    /** The output stage sample by sample from the front end's buffers. */
    void runOutputStagePerSample (float* samples, int count) noexcept;

    parameters::SettingsSnapshot incomingSettings;
    std::uint64_t settingsSerial = 0;
    float sampleRate = 48000.0f;
    ChannelStrip strip;
    MeteredValues metered;
    float inputPeak = 0.0f;
    float outputPeak = 0.0f;
    std::uint64_t appliedSerial = ~std::uint64_t {};

    BlockScratch scratch;
    // Where the piece's main signal and detection key lie after the front end: in the scratch's
    // own buffers, or (where nothing changes them) the sanitised input they would copy.
    const float* mainSignal = scratch.main;
    const float* keySignal = scratch.key;
    EqFilterSection::BlockWorkspace sectionWorkspace;
    DynamicsBlockScratch dynamicsScratch;
    // The output stage as it stood before a block, for running that block again sample by sample.
    ChannelStrip::OutputStageState savedOutputStage;
};
} // namespace quenfold::trell::processor
