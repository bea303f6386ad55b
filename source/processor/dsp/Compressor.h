#pragma once

#include "processor/SettingsSnapshot.h"
#include "processor/dsp/DynamicsCurves.h"
#include "processor/dsp/GainRamp.h"
#include "processor/dsp/kernels/DynamicsSettings.h"

#include <cstdint>
#include <cstring>

// The states' defaulted comparisons are exact on purpose. Clang's float-equality warning looks into
// defaulted comparisons (GCC's does not).
#if defined(__clang__)
    #pragma clang diagnostic push
    #pragma clang diagnostic ignored "-Wfloat-equal"
#endif

namespace quenfold::trell::processor
{
struct DynamicsBlockScratch;
struct PeakFollower;

namespace kernels
{
struct CurvePass;
struct TargetPass;
struct AttackPass;
} // namespace kernels

/** The lane's console compressor: a blended instantaneous/RMS detector, crest tracking, the
    console ratio steps, a level-dependent attack, quick release after deep reduction, a one-shot
    first-transient dip, manual and automatic make-up. Everything a settings mapping fixes is
    worked out in mapSettings; process does scalar arithmetic only. */
class Compressor
{
public:
    Compressor();

    /** Rate as validated by the strip (8 kHz to 768 kHz); a reset must follow. */
    void prepare (float rate) noexcept;
    /** Clears the state and derives everything again from the settings in force. */
    void reset (const parameters::SettingsSnapshot& settings) noexcept;
    void mapSettings (const parameters::SettingsSnapshot& settings) noexcept;

    /** One sample: returns the compressed main sample (the in/out crossfade is the caller's).
        A NaN or infinite key is treated as silence. */
    float process (float mainSample, float key) noexcept;
    /** process over a block: samples in place, their keys alongside. With no samples (nullptr)
        only the state and the meter move on, for a compressor whose output nobody hears. */
    void processBlock (float* samples, const float* keys, int count, DynamicsBlockScratch& scratch) noexcept;
    /** processBlock for two compressors at once (a lane pair), each with its own samples (or
        nullptr), keys and scratch; their detectors' recurrences run in one loop so that they
        overlap, and so do their envelopes'. The given peak followers (at most two: the first
        following the first lane's keys, the second the second lane's) are filled from the keys as
        the compressors read them, and stepped over the block in the detectors' loop. */
    static void processBlockPair (Compressor& a, Compressor& b, float* samplesA, float* samplesB, const float* keysA,
                                  const float* keysB, int count, DynamicsBlockScratch& scratchA,
                                  DynamicsBlockScratch& scratchB, PeakFollower* followers = nullptr,
                                  int numFollowers = 0) noexcept;

    /** Gain reduction in dB (0..), the value the lane meters. */
    float getReductionDb() const noexcept;
    /** The first-transient dip depth the current settings give (dB, at most 0). */
    float getDipDepthDb() const noexcept { return dip.depthDb; }
    float getEffectiveRatio() const noexcept { return effectiveRatio; }
    float getConsoleRatio() const noexcept { return consoleRatio; }
    float getAutoMakeupDb() const noexcept { return autoMakeup.currentDb; }
    bool isSettled() const noexcept { return settled; }
    float getAttackMs() const noexcept { return envelope.attackMs; }

    /** The output peak (dB) that a steady sine of the given input peak settles to under the
        settings in force, once the automatic make-up has reached its target and the first-transient
        dip has died away: the static curve the editor draws. It runs the same static-gain
        functions as the per-sample path, over one period of the sine, and finds where the
        envelope's attack and release pulls balance. */
    float steadySineOutputDb (float inputPeakDb) const noexcept;

    struct LevelDetector
    {
        float sampleRate = 48000.0f;
        float windowMs = 10.0f;
        float rmsCoefficient = 0.0f;
        float power = 0.0f;
        bool peakMode = false;
        float peakShare = 0.65f;
        float instantDb = -400.0f;
        float rmsDb = -400.0f;
        float levelDb = -400.0f;

        void prepare (float rate) noexcept;
        void clear() noexcept;
        /** One sample of the key, as its limited magnitude (kernels::limitedKey). */
        void process (float keyMagnitude) noexcept;
        /** The detector level for an instantaneous and an RMS level (dB). */
        static float blendDb (float instantDb, float rmsDb, float peakShare) noexcept;

        bool operator== (const LevelDetector&) const noexcept = default;
    };

    struct CrestTracker
    {
        float sampleRate = 48000.0f;
        float decayDbPerSample = 0.0025f;
        float heldPeakDb = -300.0f;

        float process (float instantDb, float rmsDb) noexcept;

        bool operator== (const CrestTracker&) const noexcept = default;
    };

    struct Envelope
    {
        float gainDb = 0.0f;
        float release = 0.1f;
        float sampleRate = 48000.0f;
        bool fastAttack = false;
        float attackMs = 0.0f;
        float releaseSeconds = 0.0f;
        float attackCoefficient = 0.0f;
        float releaseCoefficient = 0.0f;
        float outputDb = 0.0f;
        float attackShape = 1.0f;
        float heavyAttackCoefficient = 0.0f;
        float quickReleaseCoefficient = 0.0f;
        uint32_t oneMsSamples = 48;
        uint64_t holdCounter = 0;
        bool quickRelease = false;
        float quickReleaseThresholdDb = -15.0f;
        float attackBlend = -0.75f;
        float modeAttackFactor = 1.0f;
        float heavyAttackFactor = 4.5f;
        float outputFactorLow = 1.0f;
        float outputFactorHigh = 1.0f;
        float drive = 1.0f;
        float fastAttackFactor = 1.0f;
        bool lowSensitive = true;
        bool lowMidSensitive = false;
        float lowMidWeight = 0.0f;
        bool lowWeightEnabled = false;
        float lowWeight = 0.0f;
        float lastGainDb = 0.0f;
        // Taper position of release, fixed by the mapping.
        float releasePosition = 0.0f;
        // What the coefficients were last worked out from.
        dynamics::InputsMemo<3> attackInputs;
        dynamics::InputsMemo<2> releaseInputs;

        void recomputeTimeConstants() noexcept;
        void clear() noexcept;
        /** Follows the target U (dB, at most 0) and returns the output gain in dB. */
        float process (float targetDb) noexcept;

        /** The attack coefficient for a target with the state at previousDb, and the eased
            position the output factor blends with. */
        struct Shape
        {
            float attackCoefficient;
            float ease;
        };
        Shape shapeFor (float targetDb, float previousDb) const noexcept;

        bool operator== (const Envelope&) const noexcept = default;
    };

    struct FirstTransientDip
    {
        float sampleRate = 48000.0f;
        float timeFast = 0.1f;
        float timeSlow = 0.1f;
        float coefficient = 0.0f;
        float coefficientCompressing = 0.0f;
        float coefficientIdle = 0.0f;
        float depthDb = 0.0f;
        float valueDb = 0.0f;
        bool armed = false;
        bool active = false;
        bool spent = false;
        dynamics::InputsMemo<2> fastInputs;
        dynamics::InputsMemo<2> slowInputs;

        void recomputeCoefficients() noexcept;
        float process (bool keyPresent, bool compressing) noexcept;

        bool operator== (const FirstTransientDip&) const noexcept = default;
    };

    struct AutoMakeupStage
    {
        float sampleRate = 48000.0f;
        float targetDb = 0.0f;
        float currentDb = 0.0f;
        float release = 0.1f;
        float startFraction = 1.0f;
        float delaySeconds = 0.0f;
        float rampSeconds = 0.0f;
        uint64_t counter = 0;
        // Derived when the target is set.
        uint64_t delaySamples = 0;
        float stepDb = 0.0f;
        float gainDb = 0.0f;
        float gain = 1.0f;
        // Set by the first sample after a clear: from then on a new target glides in.
        bool running = false;

        void clear() noexcept;
        /** Until the first sample after a clear, a new target starts the make-up afresh (a fraction
            of it, after the release's delay, then rising). Later, it glides from the make-up in
            force to the new target over the release's ramp time (at least 10 ms), so moving a
            control never makes the gain jump. */
        void setTarget (float targetDecibels, float releaseSeconds) noexcept;
        /** One sample's step: the make-up's gain after it. */
        float step() noexcept;
        /** step over a block: each sample's make-up (dB) before its step, and its gain after. */
        void processBlock (float* before, float* gains, int count) noexcept;

        bool operator== (const AutoMakeupStage&) const noexcept = default;

    private:
        /** One sample's step of the make-up towards its target. */
        void advance() noexcept;
    };

private:
    void deriveRoutingMode (const parameters::SettingsSnapshot& settings) noexcept;
    struct Derived;
    // The settings mapping's steps (numbered as in process).
    struct Settings;
    struct RatioMapping;
    /** 1.-3. Peak weighting, effective ratio, detector blend, threshold and console ratio. */
    RatioMapping mapRatio (const Settings& settings) noexcept;
    /** 4. Drive of the attack time. */
    void mapDrive (const Settings& settings, float peakWeight) noexcept;
    /** 5.-6. Routing mode and envelope. */
    void mapEnvelope (const parameters::SettingsSnapshot& s, const Settings& settings) noexcept;
    /** 7.-9. Manual and automatic make-up, first-transient dip. */
    void mapMakeupAndDip (const parameters::SettingsSnapshot& s, const Settings& settings,
                          const RatioMapping& ratio) noexcept;
    /** The constants the per-sample path reads. */
    void deriveConstants (const parameters::SettingsSnapshot& s, const Settings& settings,
                          const RatioMapping& ratio) noexcept;

    /** The shaped gain with the crest correction. */
    static float crestCorrectedGainDb (const Derived& derived, float shapedGain, float crestDb,
                                       bool settledNow) noexcept;
    /** How much of the gain reduction the release step lets through while the make-up rises. */
    static float releaseScale (const Derived& derived, float makeupCurrentDb, float makeupTargetDb) noexcept;
    /** What the envelope follows: the shaped gain with the crest correction, the release scaling
        and, once engaged, the programme floor. */
    static float targetGainDb (const Derived& derived, float shapedGain, float crestDb, bool settledNow, bool engaged,
                               float makeupCurrentDb, float makeupTargetDb) noexcept;
    // A glide compared by its bytes: its state is all four-byte fields.
    struct ComparableRamp : GainRamp
    {
        using GainRamp::GainRamp;
        bool operator== (const ComparableRamp& other) const noexcept
        {
            return std::memcmp (static_cast<const GainRamp*> (this), static_cast<const GainRamp*> (&other),
                                sizeof (GainRamp))
                   == 0;
        }
    };

    /** Equal compressors, fed the same keys, compute the same gains. */
    bool operator== (const Compressor&) const noexcept = default;

    // The block path's steps (see CompressorBlock.cpp).
    struct BlockRun;
    /** processBlock for each of the given compressors (one or two), their detectors and the given
        followers (at most two) stepped in one loop, their envelopes in another; the twin's samples
        (or nullptr) take the first's gains. */
    template <int Count>
    static void processBlocks (Compressor* const* compressors, float* const* samples, float* twinSamples,
                               const float* const* keys, int count, DynamicsBlockScratch* const* scratches,
                               PeakFollower* followers, int numFollowers) noexcept;
    /** The detectors' recurrences of the compressors and the followers, in one loop. */
    template <int Count>
    static void stepDetectors (Compressor* const* compressors, DynamicsBlockScratch* const* scratches,
                               const BlockRun* runs, PeakFollower* followers, int numFollowers) noexcept;
    /** The envelopes' recurrences, in one loop; a compressor that settles in the block takes its
        new time constants from there. */
    template <int Count>
    static void stepEnvelopes (Compressor* const* compressors, DynamicsBlockScratch* const* scratches,
                               const BlockRun* runs, const bool* heard) noexcept;
    /** Whether the crest correction changes the targets. */
    bool crestCorrects() const noexcept;
    /** Whether the RMS level and the crest of every sample count (through the detector blend or
        the crest correction), not only the detector's last RMS level. */
    bool levelsCount() const noexcept;
    /** The keys' terms, and the given followers' (at most two) magnitudes and their shares. */
    void blockKeys (const float* keys, BlockRun& run, DynamicsBlockScratch& s, PeakFollower* const* fills,
                    int numFills) noexcept;
    kernels::CurvePass curvePass (bool thresholdGliding, float thresholdDb) const noexcept;
    kernels::TargetPass targetPass (int settledFrom, int engagedFrom) const noexcept;
    kernels::AttackPass attackPass() const noexcept;
    /** Whether the targets of a block take one pass with the curve: engaged and settled, the
        make-up settled and no dip to run. */
    bool steadyBlock() const noexcept;
    /** 4.-12. Levels, static curve, settling and engagement, the make-up's course and the targets. */
    void blockTargets (BlockRun& run, DynamicsBlockScratch& s) noexcept;
    /** The detector's and the curve's values after the block's last sample. */
    void keepLastLevels (const BlockRun& run, const DynamicsBlockScratch& s) noexcept;
    /** 8. and 10. Where in the block the compressor engages (engagedFrom) and settles (returned, or
        -1), its idle count moved on over the block. */
    int findSettling (const float* gainDb, int n, int& engagedFrom) noexcept;
    /** 16. The automatic make-up's course through the block, and the release scale and floor it
        gives the targets. */
    void blockMakeup (BlockRun& run, DynamicsBlockScratch& s, kernels::TargetPass& targets) noexcept;
    /** The make-up's gain over a block in which it stays on its target. */
    float settledMakeupGain (int n, DynamicsBlockScratch& s) noexcept;
    void prepareAttack (int from, const BlockRun& run, DynamicsBlockScratch& s) const noexcept;
    /** 13.-17. The envelope's output, the dip, the totals and the gains on the samples. */
    void blockGain (float* samples, float* twinSamples, const float* keys, const BlockRun& run,
                    DynamicsBlockScratch& s) noexcept;
    /** blockGain where nobody hears the gains: only the last sample's state. */
    void unheardGain (const BlockRun& run, const DynamicsBlockScratch& s) noexcept;
    /** 14.-15. The dip and the totals with the manual make-up. */
    void blockTotals (const BlockRun& run, const float* keys, DynamicsBlockScratch& s) noexcept;

    /** The steady sine's output peak with its samples at the given fraction of a sample past
        the zero crossings. */
    float steadySineOutputDb (float inputPeakDb, double phaseOffset) const noexcept;

    LevelDetector detector;
    CrestTracker crest;
    float threshold = -8.0f;
    ComparableRamp thresholdRamp { -8.0f };
    float consoleRatio = 4.0f;
    float levelDb = -1000.0f;
    float staticGainDb = 0.0f;
    float effectiveRatio = 6.0f;
    Envelope envelope;
    FirstTransientDip dip;
    ComparableRamp makeupRamp;
    float makeupDb = 0.0f;
    float gainWithDipDb = 0.0f;
    float totalGainDb = 0.0f;
    float totalGain = 1.0f;
    bool engagedOnce = false;
    bool settled = false;
    uint32_t idleCounter = 0;
    uint32_t oneMsSamples = 48;
    AutoMakeupStage autoMakeup;
    // The mapping's taper conversions, kept from one mapping to the next.
    dynamics::TaperMemo ratioPositionMemo { parameters::ratioTaperToNormalised };
    dynamics::TaperMemo effectiveRatioMemo { parameters::ratioTaperToPlain };
    dynamics::TaperMemo effectivePositionMemo { parameters::ratioTaperToNormalised };
    dynamics::TaperMemo releasePositionMemo { parameters::releaseTaperToNormalised };

    // Constants of the settings mapping (and the rate) that the per-sample path reads.
    struct Derived
    {
        bool peak = false;
        bool fast = false;
        bool thresholdAndRatioFinite = true;
        bool eqToSidechain = false;
        float peakWeight = 0.0f;
        float settledDrive = 1.0f;
        float detectorOffsetDb = 18.3f;
        kernels::CurveConstants curve;
        float rmsCrestAmount = 0.0f;
        int releaseStep = 0;
        int releaseStepNext = 1;
        float releaseStepFraction = 0.0f;
        float floorWeight = 0.0f;

        bool operator== (const Derived&) const noexcept = default;
    } derived;
};
} // namespace quenfold::trell::processor

#if defined(__clang__)
    #pragma clang diagnostic pop
#endif
