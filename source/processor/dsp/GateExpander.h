#pragma once

#include "processor/SettingsSnapshot.h"
#include "processor/dsp/DynamicsCurves.h"
#include "processor/dsp/GainRamp.h"
#include "processor/dsp/kernels/DynamicsSettings.h"

#include <cstdint>
#include <limits>

namespace quenfold::trell::processor
{
struct DynamicsBlockScratch;
struct GateStillMemo;
struct PeakFollower;

/** Static curve of the gate (with hysteresis) and of the 1:2 downward expander. */
class GateComputer
{
public:
    static constexpr int32_t kExpander = 0;
    static constexpr int32_t kGate = 1;
    static constexpr float kRangeScale = 0.9839f;
    static constexpr float kOpenOffsetDb = 6.35f;
    static constexpr float kMaxHysteresisDb = 4.76f;
    static constexpr float kClosingSlope = 20.0f;
    static constexpr float kClosingMarginDb = 0.1f;

    GateComputer();

    void prepare (float rate) noexcept;
    /** Clamps the settings; threshold and range glide over 10 ms when they change. */
    void setParameters (float thresholdDb, float rangeDb, int32_t mode, float hysteresis) noexcept;
    void reset() noexcept;

    /** Gain in dB (at most 0) for a gate level in dB. */
    float process (float levelDb) noexcept;
    /** process over a block, levels in and gains out in place. A level may be a stand-in that
        decides every branch as the sample's own level does; lastLevelDb is the last sample's own.
        Returns the first sample on which the gate is open when watchOpen is set, else -1. */
    int processBlock (float* levelsToGains, int count, bool watchOpen, float lastLevelDb) noexcept;
    bool isGliding() const noexcept { return thresholdRamp.isGliding() || rangeRamp.isGliding(); }
    /** Whether a level at or above lowestLevelDb opens the computer on each of the next count
        samples, wherever its threshold glides to. */
    bool opensThroughout (float lowestLevelDb, int count) const noexcept;
    /** processBlock for count levels that opensThroughout found to open it: every gain is 0 dB. */
    void passOpen (int count, float lastLevel) noexcept;

    bool isOpen() const noexcept { return open; }
    bool isClosing() const noexcept { return closing; }
    /** The last sample's own level, after a block that ran on a stand-in. */
    void setLastLevel (float levelDb) noexcept { lastLevelDb = levelDb; }
    float getThreshold() const noexcept { return threshold; }
    float getScaledRange() const noexcept { return scaledRange; }
    float getHysteresisDb() const noexcept { return hysteresisDb; }
    int32_t getMode() const noexcept { return gateMode; }

private:
    /** processBlock for the expander while its threshold or range glides. */
    int expanderBlock (float* levelsToGains, int count, bool watchOpen) noexcept;

    float threshold = -60.0f;
    float range = 0.0f;
    int32_t gateMode = kExpander;
    float hysteresisDb = kMaxHysteresisDb;
    float scaledRange = 0.0f;
    float currentThreshold = -60.0f;
    float currentRange = 0.0f;
    bool open = false;
    bool closing = false;
    float lastLevelDb = -300.0f;
    float outputDb = 0.0f;
    GainRamp thresholdRamp { -60.0f };
    GainRamp rangeRamp;
};

/** Attack, hold and release of the gate gain. */
class GateEnvelope
{
public:
    enum State : int32_t
    {
        steady = 0,
        opening = 1,
        holding = 2,
        closing = 3
    };

    void prepare (float rate) noexcept;
    void setParameters (bool fast, float attackMilliseconds, float releaseSeconds, float holdTimeSeconds) noexcept;
    void reset() noexcept;

    /** Follows a target gain in dB and returns the gain state in dB. */
    float process (float targetDb) noexcept;
    /** process over a block, in place, each state limited to 0 dB. */
    void processBlock (float* targetsToStates, int count) noexcept;

    float getGainDb() const noexcept { return gainDb; }
    uint64_t getHoldSamples() const noexcept { return holdSamples; }
    float getAttackCoefficient() const noexcept { return attackCoefficient; }
    float getReleaseCoefficient() const noexcept { return releaseCoefficient; }
    float getReleaseSeconds() const noexcept { return release * releaseFactor; }
    State getState() const noexcept { return state; }

private:
    void recomputeCoefficients() noexcept;

    float gainDb = 0.0f;
    float sampleRate = 48000.0f;
    bool fastAttack = false;
    float attackMs = 0.5f;
    float fastAttackMs = 0.07f;
    float release = 0.2f;
    float releaseFactor = 1.416f;
    float holdSeconds = 0.0f;
    float attackInUseMs = 0.5f;
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    // The coefficients as the one-pole step uses them.
    float attackStep = 0.0f;
    float releaseStep = 0.0f;
    // What the coefficients were last worked out from.
    dynamics::InputsMemo<2> attackInputs;
    dynamics::InputsMemo<3> releaseInputs;
    uint64_t holdSamples = 0;
    uint64_t holdCounter = 0;
    float target = 0.0f;
    float lastOutputDb = 0.0f;
    State state = steady;
    bool prepared = false;
};

/** The lane's gate or expander after the compressor, keyed from the same detection key. */
class GateExpander
{
public:
    GateExpander();

    /** Rate as validated by the strip (8 kHz to 768 kHz); a reset must follow. */
    void prepare (float rate) noexcept;
    /** Clears the state and derives everything again from the settings in force.
        compressorDipDepthDb: the compressor's first-transient dip depth for its own settings. */
    void reset (const parameters::SettingsSnapshot& settings, float compressorDipDepthDb) noexcept;
    void mapSettings (const parameters::SettingsSnapshot& settings, float compressorDipDepthDb) noexcept;

    /** One sample: returns the gated sample (the in/out crossfade is the caller's). */
    float process (float sample, float key) noexcept;
    /** process over a block: samples in place, their keys alongside. With no samples (nullptr)
        only the state and the meter move on, for a gate whose output nobody hears. */
    void processBlock (float* samples, const float* keys, int count, DynamicsBlockScratch& scratch) noexcept;
    /** The key peak follower, for another stage to fill from the keys and step over the block
        alongside its own recurrences; finishFollowing, then this gate's processBlock must follow,
        with the same keys, count and scratch. */
    PeakFollower beginFollowing (DynamicsBlockScratch& scratch) const noexcept;
    void finishFollowing (const PeakFollower& follower, const float* keys, int count) noexcept;

    float getReductionDb() const noexcept { return 0.0f - gateGainDb; }
    float getGainDb() const noexcept { return gateGainDb; }
    float getSpecialWeight() const noexcept { return specialWeight; }
    float getSpecialOffsetDb() const noexcept { return specialOffsetDb; }
    float getLevelOffsetDb() const noexcept { return levelOffsetDb; }
    float getGainScale() const noexcept { return gainScale; }
    bool hasOpenedOnce() const noexcept { return openedOnce; }
    const GateComputer& getComputer() const noexcept { return computer; }
    const GateEnvelope& getEnvelope() const noexcept { return envelope; }

    /** The output peak (dB) that a steady sine of the given input peak settles to when it starts
        with the gate closed (the rising branch of the gate's hysteresis): the static curve the
        editor draws. It runs the gate's own key follower and computer over periods of the sine and
        finds where the envelope's attack and release (with its hold) balance. */
    float steadySineOutputDb (float inputPeakDb) const noexcept;

private:
    void updateEnvelopeParameters() noexcept;
    float exactLevel (float peak) const noexcept;
    void updateBounds() noexcept;
    void followKey (const float* keys, float* magnitudes, float* peaks, int count) noexcept;
    /** The one stand-in level of a block whose peaks all lie past the opening bound, or all under
        the floor bound (a key that is not finite counts as under it), else NaN. */
    float uniformLevel (const float* keys, const float* peaks, int count) const noexcept;
    /** Whether every key is finite and every level lies so far above the opening level, all along
        the threshold's glide, that the computer passes the whole block open. */
    bool opensThroughout (const float* keys, const float* peaks, int count) const noexcept;
    void fillExactLevels (const float* peaks, float* levels, int count, int exactCount, float* spare) noexcept;
    bool runStill (float level, int count, float lastLevel, GateStillMemo& memo) noexcept;

    // processBlock's steps.
    struct BlockLevels
    {
        // The gate levels (the scratch's), then the targets and the envelope's states in place.
        float* levels = nullptr;
        // The one stand-in level of the block, else NaN.
        float uniform = std::numeric_limits<float>::quiet_NaN();
        // The last sample's own level.
        float lastLevel = -300.0f;
        int exactCount = 0;
        bool standIns = false;
        bool passesOpen = false;
    };
    /** 1.-2. The gate levels: stand-ins, the last level alone for a block that passes open, or
        each sample's own. */
    BlockLevels blockLevels (const float* keys, int count, DynamicsBlockScratch& scratch) noexcept;
    /** Whether the block runs still under one level (and has done so). */
    bool blockStill (const BlockLevels& levels, int count, DynamicsBlockScratch& scratch) noexcept;
    /** 3.-4. The targets in place of the levels; the first sample on which the gate first opens, or
        -1. envelopeHolds: the envelope has held still over the block (and nothing else is to be done
        but the gain). */
    int blockTargets (const BlockLevels& levels, int count, bool& envelopeHolds) noexcept;
    /** 5.-6. The envelope over the targets in place. */
    void blockEnvelope (float* targets, int count, int firstOpen) noexcept;
    /** 7. The gains on the samples (nullptr: nobody hears them) and the gain in force. */
    void blockGains (float* samples, const float* states, int count, DynamicsBlockScratch& scratch) noexcept;
    /** Whether the envelope, one step towards the target on a copy, stays where it is (and not in a
        hold, whose counter would count down): then it stays so for every sample of the block, which
        it takes on. */
    bool envelopeStill (float target, int count) noexcept;

    // Key peaks above or below which the gate level is known to be on one side of each of the
    // computer's thresholds, for the settled threshold and range they were worked out for.
    struct PeakBounds
    {
        int32_t mode = -1;
        float threshold = 0.0f;
        float range = 0.0f;
        float constantDb = 0.0f;
        float hysteresisDb = 0.0f;
        kernels::StandInBounds levels;
    } bounds;
    // Keys whose peaks another stage has followed for the next processBlock.
    const float* followedKeys = nullptr;
    int followedCount = 0;

    float sampleRate = 48000.0f;
    float keyPeakCoefficient = 0.0f;
    float keyPeak = 0.0f;
    float keyPeakDb = -400.0f;
    GateComputer computer;
    float levelOffsetDb = 0.0f;
    float gainScale = 1.0f;
    float specialDecayCoefficient = 0.0f;
    float specialOffsetDb = 0.0f;
    bool specialCase = false;
    uint64_t samplesSinceSettings = 0;
    bool openedOnce = false;
    GateEnvelope envelope;
    float gateGainDb = 0.0f;
    float gain = 1.0f;

    // Settings constants of the per-sample path and of the envelope parameters.
    float specialWeight = 0.0f;
    float levelConstantDb = 23.486f;
    float targetScale = 1.2145543f;
    // What the envelope parameters are worked out from again when the gate first opens.
    struct EnvelopeInputs
    {
        float threshold = 10.0f;
        float release = 0.2f;
        float hold = 0.0f;
        bool filteredKey = false;
        bool fastAttack = false;
    } envelopeInputs;
};

/** A gate's computer and envelope as a block that held them still under one level left them, with
    what else decided it: a gate found so (under that level) stays still again. Kept with the
    scratch, it holds for any gate whose state it matches. */
struct GateStillMemo
{
    GateComputer computer;
    GateEnvelope envelope;
    uint32_t levelBits = 0;
    uint32_t targetScaleBits = 0;
    bool openedOnce = false;
    bool known = false;
};
} // namespace quenfold::trell::processor
