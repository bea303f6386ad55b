#pragma once

#include "EqDesign.h"
#include "OnePoleHighPass.h"
#include "SmoothedBiquad.h"
#include "SwitchCrossfade.h"
#include "processor/SettingsSnapshot.h"

#include <array>
#include <cstdint>
#include <type_traits>

namespace quenfold::trell::processor
{
// The filter and equaliser values of one lane, as the parameters hold them (before any clamping).
struct EqFilterSettings
{
    double hpfHz = 0.0; // below 1 Hz: off
    double lpfHz = 22000.0; // 21999.5 Hz and above: off
    double lowGainDb = 0.0;
    double lowFreqHz = 185.0;
    bool lowBell = false;
    double lowMidGainDb = 0.0;
    double lowMidFreqHz = 800.0;
    double lowMidQ = 1.5;
    double highMidGainDb = 0.0;
    double highMidFreqHz = 2500.0;
    double highMidQ = 1.5;
    double highGainDb = 0.0;
    double highFreqHz = 7500.0;
    bool highBell = false;
    bool eqIn = false;
    std::int32_t eqStyle = 1; // 0 "Tight", 1 "Broad"

    // The lane-A-shaped fields of a snapshot (a lane's settings are always held in those places).
    [[nodiscard]] static EqFilterSettings fromSnapshot (const parameters::SettingsSnapshot& snapshot) noexcept;
};

// The designs of the last settings a section took, for other sections that take the same settings
// (a lane's key section, the other lane of a linked pair): each band keeps the values it was
// designed from, and each stage what its parameters give (see StageDesignCache).
struct EqDesignMemo
{
    template <std::size_t N>
    struct Band
    {
        bool known = false;
        float sampleRate = 0.0f;
        bool tight = false;
        float frequencyHz = 0.0f;
        float gainDb = 0.0f;
        float q = 0.0f; // the mid bands
        bool bell = false; // the low and high bands
        std::array<StageDesign, N> design {};
        std::array<StageDesignCache, N> stages {};
    };

    StageDesignCache highPass;
    StageDesignCache lowPass;
    Band<1> low;
    Band<5> lowMid;
    Band<6> highMid;
    Band<2> high;
};

// Low-cut and high-cut filters and a four-band equaliser with its in/out crossfade; a lane has two
// such sections, its main section and its key section. Every band is a chain of gliding biquad
// stages; the editor evaluates its own copy for the drawn curves.
class EqFilterSection
{
public:
    static constexpr std::size_t kLowMidStages = 5;
    static constexpr std::size_t kHighMidStages = 6;
    static constexpr std::size_t kHighStages = 2;
    static constexpr std::size_t kEqStages = 1 + kLowMidStages + kHighMidStages + kHighStages;

    // One section's part in a block run: its filters and/or its equaliser over `samples`, in place,
    // with the same result as processFilterSample and then processEqSample sample by sample. Up to
    // kBlockParts run together, each in a vector slot of its own.
    struct BlockPart
    {
        EqFilterSection* section = nullptr;
        bool filters = false;
        bool eq = false;
        float* samples = nullptr;
        // Where the input is read when it is not `samples` (which then takes only the output), so
        // that the caller needs no copy; it must not be another part's `samples`.
        const float* source = nullptr;
    };

    static constexpr int kBlockParts = 4;
    // Sub-blocks while a stage's coefficients are written out per sample (a glide that steps, or a
    // line that ends) ...
    static constexpr int kSubBlock = 128;
    // ... and otherwise, so that the setup of a run is spread over more samples.
    static constexpr int kStillRun = 256;

    // Scratch of a block run; large, so the owner keeps it (no allocation on the audio thread).
    struct BlockWorkspace
    {
        static constexpr std::size_t kRows = 2 + kEqStages;
        static constexpr std::size_t kSlots = static_cast<std::size_t> (kBlockParts);
        static constexpr std::size_t kSamples = static_cast<std::size_t> (kStillRun);
        static constexpr std::size_t kGlideSamples = static_cast<std::size_t> (kSubBlock);
        using Row = float[5][kSlots]; // b0, b1, b2, a1, a2 of each slot

        alignas (16) float input[kSamples][kSlots];
        alignas (16) float filtered[kSamples][kSlots];
        alignas (16) float output[kSamples][kSlots];
        alignas (16) Row constantRows[kRows];
        alignas (16) Row glideRows[kRows][kGlideSamples];
        alignas (16) Row lineDeltas[kRows];
        alignas (16) Row lineTargets[kRows];
        alignas (16) float state[kRows][2][kSlots];
        SmoothedBiquad* stages[kRows][kSlots];
        SmoothedBiquad saved[kRows][kSlots];

        // The setup of the last run in which no stage glided, not even on a line (its stages, their
        // rows in `constantRows`, the filters' settings), kept while the parts and their sections'
        // stamps stay as they were: then only the states are read again.
        struct StillSetup
        {
            struct Key
            {
                const EqFilterSection* section = nullptr;
                std::uint64_t stamp = 0;
                bool filters = false;
                bool eq = false;
                bool samples = false;
            };
            Key keys[kBlockParts];
            int numParts = -1; // -1: nothing kept
            std::int8_t slotPart[kSlots] {}; // -1: the slot is not used
            std::size_t eqRows = 0;
            bool anyFilters = false;
            bool pairable = false;
            bool rowInUse[kRows] {};
            alignas (16) float pole[kSlots] {};
            alignas (16) float gain[kSlots] {};
            alignas (16) float onePoleOn[kSlots] {};
            alignas (
                16) float withStage[2][kSlots] {}; // 1: the filter row's stage runs in the slot (or it is not used)
            // The stages in use slot by slot (those of slot l from slotEntries[l] to slotEntries[l + 1]),
            // and where their states stand in `state`.
            SmoothedBiquad* entries[kRows * kSlots] {};
            std::uint16_t entryState[kRows * kSlots] {};
            std::size_t slotEntries[kSlots + 1] {};
        };
        StillSetup still;
    };

    // Runs up to kBlockParts sections side by side (each part with its own coefficients). A part
    // whose block meets a non-finite value is run again from its saved state sample by sample, so
    // a stage clears itself exactly as it does there.
    static void processBlock (const BlockPart* parts, int numParts, int count, BlockWorkspace& workspace) noexcept;

    // Whether a stage of that part of the section glides.
    [[nodiscard]] bool isGliding (bool filters, bool eq) const noexcept
    {
        if (filters && (hpfStage.isGliding() || lpfStage.isGliding()))
            return true;
        return eq
               && (lowStage.isGliding() || anyGliding (lowMidStages) || anyGliding (highMidStages)
                   || anyGliding (highStages));
    }

    // Whether that part of the section would only sanitise the samples (nothing on, nothing gliding).
    [[nodiscard]] bool isIdle (bool filters, bool eq) const noexcept
    {
        if (filters && (hpfOn || hpfStage.isActive() || lpfOn || lpfStage.isActive()))
            return false;
        if (! eq)
            return true;
        if (eqFade.isFading() || lowStage.isActive())
            return false;
        return ! (anyActive (lowMidStages) || anyActive (highMidStages) || anyActive (highStages));
    }
    // The sanitising of an idle section (a non-finite or subnormal sample becomes 0).
    static void sanitiseBlock (float* samples, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            samples[i] = sanitise (samples[i]);
    }

    static constexpr std::size_t kEqBands = 4;

    // The equaliser stages' updates held back while the equaliser does not run (see
    // SmoothedBiquad::holdUpdate): low band, then low-mid, high-mid and high stages.
    struct HeldEqUpdates
    {
        std::array<HeldStageUpdate, kEqStages> stages {};
        // A band whose every stage would hold its updates as one that has not stepped keeps its last
        // design here instead (in its stages' places): the designs before it used the same stages, so
        // it holds what they all would. Held into `stages` before a design that uses other stages.
        std::array<StageDesign, kEqStages> designs {};
        std::array<bool, kEqBands> designKept {};
        bool any = false;
    };

    void prepare (double newSampleRate) noexcept;
    // With a memo, designs made for the same values are taken from it, and new ones go into it.
    // With `held`, the equaliser stages' updates wait in it where they may; until takeHeldUpdates,
    // the equaliser must not run and the section must not be prepared, reset or read.
    void updateFromSettings (const EqFilterSettings& settings, EqDesignMemo* designs = nullptr,
                             HeldEqUpdates* held = nullptr) noexcept;
    void updateFromSettings (const parameters::SettingsSnapshot& snapshot, EqDesignMemo* designs = nullptr,
                             HeldEqUpdates* held = nullptr) noexcept
    {
        updateFromSettings (EqFilterSettings::fromSnapshot (snapshot), designs, held);
    }
    // Both sections take the settings, `follower` as updateFromSettings (settings, designs,
    // followerHeld) would: where the two took the same settings before at the same rate, it takes
    // this section's values and designs as they are made.
    void updateFromSettings (const EqFilterSettings& settings, EqDesignMemo* designs, EqFilterSection& follower,
                             HeldEqUpdates* followerHeld) noexcept;
    void takeHeldUpdates (HeldEqUpdates& held) noexcept;
    void reset() noexcept;

    float processFilterSample (float x) noexcept
    {
        if (hpfOn || hpfStage.isGliding())
        {
            x = hpfStage.process (x);
            if (hpfOn)
                x = hpfOnePole.process (x);
            x *= hpfGain;
        }
        if (lpfOn || lpfStage.isGliding())
            x = lpfStage.process (x);
        return sanitise (x);
    }

    float processEqSample (float x) noexcept
    {
        auto y = x;
        if (lowOn || lowStage.isGliding())
            y = lowStage.process (y);
        if (lowMidOn || anyGliding (lowMidStages))
            y = processChain (lowMidStages, y);
        if (highMidOn || anyGliding (highMidStages))
            y = processChain (highMidStages, y);
        if (highOn || anyGliding (highStages))
            y = processChain (highStages, y);
        return eqFade.process (sanitise (x), sanitise (y));
    }

    // Curves from the stages' present coefficients (the targets once the glides have ended).
    [[nodiscard]] float getEqMagnitude (double hz) const noexcept;
    [[nodiscard]] float getFilterMagnitude (double hz) const noexcept;
    [[nodiscard]] float getMagnitude (double hz, bool withFilters, bool withEq) const noexcept;

    [[nodiscard]] float getSampleRate() const noexcept { return sampleRate; }
    [[nodiscard]] bool isHpfOn() const noexcept { return hpfOn; }
    [[nodiscard]] float getHpfFrequency() const noexcept { return hpfFrequencyHz; }
    [[nodiscard]] float getHpfGain() const noexcept { return hpfGain; }
    [[nodiscard]] const SmoothedBiquad& getHpfStage() const noexcept { return hpfStage; }
    [[nodiscard]] const OnePoleHighPass& getHpfOnePole() const noexcept { return hpfOnePole; }
    [[nodiscard]] bool isLpfOn() const noexcept { return lpfOn; }
    [[nodiscard]] float getLpfFrequency() const noexcept { return lpfFrequencyHz; }
    [[nodiscard]] const SmoothedBiquad& getLpfStage() const noexcept { return lpfStage; }
    [[nodiscard]] bool isLowOn() const noexcept { return lowOn; }
    [[nodiscard]] float getLowFrequency() const noexcept { return lowFrequencyHz; }
    [[nodiscard]] const SmoothedBiquad& getLowStage() const noexcept { return lowStage; }
    [[nodiscard]] bool isLowMidOn() const noexcept { return lowMidOn; }
    [[nodiscard]] float getLowMidFrequency() const noexcept { return lowMidFrequencyHz; }
    [[nodiscard]] const std::array<SmoothedBiquad, kLowMidStages>& getLowMidStages() const noexcept
    {
        return lowMidStages;
    }
    [[nodiscard]] bool isHighMidOn() const noexcept { return highMidOn; }
    [[nodiscard]] float getHighMidFrequency() const noexcept { return highMidFrequencyHz; }
    [[nodiscard]] const std::array<SmoothedBiquad, kHighMidStages>& getHighMidStages() const noexcept
    {
        return highMidStages;
    }
    [[nodiscard]] bool isHighOn() const noexcept { return highOn; }
    [[nodiscard]] float getHighFrequency() const noexcept { return highFrequencyHz; }
    [[nodiscard]] const std::array<SmoothedBiquad, kHighStages>& getHighStages() const noexcept { return highStages; }
    [[nodiscard]] bool isEqIn() const noexcept { return eqIn; }
    [[nodiscard]] std::int32_t getEqStyle() const noexcept { return eqStyle; }
    [[nodiscard]] bool isBroad() const noexcept { return broad; }
    [[nodiscard]] const SwitchCrossfade& getEqFade() const noexcept { return eqFade; }

private:
    static float sanitise (float x) noexcept
    {
        // The stages turn a non-finite sample into silence; this covers a sample no stage touched.
        return (std::isfinite (x) && std::abs (x) >= 1.17549435e-38f) ? x : 0.0f;
    }

    template <std::size_t N>
    static bool anyActive (const std::array<SmoothedBiquad, N>& stages) noexcept
    {
        for (const auto& s : stages)
            if (s.isActive())
                return true;
        return false;
    }

    template <std::size_t N>
    static bool anyGliding (const std::array<SmoothedBiquad, N>& stages) noexcept
    {
        for (const auto& s : stages)
            if (s.isGliding())
                return true;
        return false;
    }

    template <std::size_t N>
    static float processChain (std::array<SmoothedBiquad, N>& stages, float x) noexcept
    {
        for (auto& s : stages)
            x = s.process (x);
        return x;
    }

    // processSubBlock's steps and what they hand on (EqFilterSectionBlock.cpp).
    struct SubBlockRun;
    static void processSubBlock (const BlockPart* parts, int numParts, int offset, int count, bool keptSetup,
                                 BlockWorkspace& workspace) noexcept;
    // Whether the workspace's kept setup is that of these parts as they stand.
    static bool keepsStillSetup (const BlockPart* parts, int numParts, const BlockWorkspace& workspace) noexcept;
    // How many of `limit` samples every gliding stage of that part stays on its line (a coefficient
    // glide alone, not reaching its end): `limit` where none glides, 0 where one glides otherwise.
    [[nodiscard]] int lineRun (bool filters, bool eq, int limit) const noexcept;
    void processPerSample (bool filters, bool eq, float* samples, int count) noexcept;

    void updateHighPass (const EqFilterSettings& settings, EqDesignMemo* designs) noexcept;
    void updateLowPass (const EqFilterSettings& settings, EqDesignMemo* designs) noexcept;
    void updateLowBand (const EqFilterSettings& settings, EqDesignMemo* designs) noexcept;
    void updateLowMidBand (const EqFilterSettings& settings, EqDesignMemo* designs) noexcept;
    void updateHighMidBand (const EqFilterSettings& settings, EqDesignMemo* designs) noexcept;
    void updateHighBand (const EqFilterSettings& settings, EqDesignMemo* designs) noexcept;
    void redesignHighPass (EqDesignMemo* designs = nullptr) noexcept;
    void redesignLowPass (EqDesignMemo* designs = nullptr) noexcept;
    void redesignLowBand (EqDesignMemo* designs = nullptr) noexcept;
    void redesignLowMidBand (EqDesignMemo* designs = nullptr) noexcept;
    void redesignHighMidBand (EqDesignMemo* designs = nullptr) noexcept;
    void redesignHighBand (EqDesignMemo* designs = nullptr) noexcept;
    // The bands in HeldEqUpdates, and where each band's stages stand there.
    static constexpr std::size_t kLowBand = 0;
    static constexpr std::size_t kLowMidBand = 1;
    static constexpr std::size_t kHighMidBand = 2;
    static constexpr std::size_t kHighBand = 3;
    static constexpr std::size_t kLowIndex = 0;
    static constexpr std::size_t kLowMidIndex = 1;
    static constexpr std::size_t kHighMidIndex = kLowMidIndex + kLowMidStages;
    static constexpr std::size_t kHighIndex = kHighMidIndex + kHighMidStages;
    static constexpr std::array<std::size_t, kEqBands> kBandFirst { kLowIndex, kLowMidIndex, kHighMidIndex,
                                                                    kHighIndex };
    static constexpr std::array<std::size_t, kEqBands> kBandStages { 1, kLowMidStages, kHighMidStages, kHighStages };
    // Sets the band's stages to `design` (nullptr: every stage disabled), holding what may wait.
    template <std::size_t N>
    void applyDesign (SmoothedBiquad* stages, std::size_t band, const std::array<StageDesign, N>* design,
                      std::type_identity_t<std::array<StageDesignCache, N>>* caches) noexcept;
    template <std::size_t N>
    [[gnu::noinline]] void holdDesign (SmoothedBiquad* stages, std::size_t band,
                                       const std::array<StageDesign, N>* design,
                                       std::type_identity_t<std::array<StageDesignCache, N>>* caches) noexcept;
    // A band's stages as HeldEqUpdates numbers them.
    SmoothedBiquad* bandStages (std::size_t band) noexcept;
    // applyDesign here and, during a paired update, in the follower, whose band values are this
    // section's.
    template <std::size_t N>
    void applyBandDesign (std::size_t band, const std::array<StageDesign, N>* design,
                          std::type_identity_t<std::array<StageDesignCache, N>>* caches) noexcept;
    void copyBandValues (std::size_t band, EqFilterSection& to) const noexcept;
    // An equaliser stage's update (parameters, or nullptr to disable it), held where it may wait.
    static void holdOrTake (SmoothedBiquad& stage, HeldEqUpdates& held, std::size_t index,
                            const BiquadParameters* parameters, StageDesignCache* cache) noexcept
    {
        auto& update = held.stages[index];
        if (stage.holdUpdate (update, parameters))
        {
            held.any = true;
            return;
        }
        // What waits comes first.
        stage.takeHeldUpdate (update);
        if (parameters != nullptr)
            stage.setParameters (*parameters, cache);
        else
            stage.disable();
    }
    // The band's kept design, held stage by stage.
    void holdKeptDesign (HeldEqUpdates& held, std::size_t band) noexcept;
    float clampLpfFrequency (double hz) const noexcept;
    float clampHighMidFrequency (double hz) const noexcept;
    float clampHighFrequency (double hz) const noexcept;

    SmoothedBiquad hpfStage;
    OnePoleHighPass hpfOnePole;
    float hpfGain = 1.0f;
    float hpfFrequencyHz = 0.0f; // 0 = off
    bool hpfOn = false;

    SmoothedBiquad lpfStage;
    float lpfFrequencyHz = 0.0f; // 0 = off
    bool lpfOn = false;

    SmoothedBiquad lowStage;
    bool lowBroad = true;
    float lowGainDb = 0.0f;
    float lowFrequencyHz = 185.0f;
    bool lowBell = false;
    bool lowOn = false;

    std::array<SmoothedBiquad, kLowMidStages> lowMidStages;
    bool lowMidBroad = true;
    float lowMidGainDb = 0.0f;
    float lowMidFrequencyHz = 800.0f;
    float lowMidQ = 1.5f;
    bool lowMidOn = false;

    std::array<SmoothedBiquad, kHighMidStages> highMidStages;
    bool highMidBroad = true;
    float highMidGainDb = 0.0f;
    float highMidFrequencyHz = 2500.0f;
    float highMidQ = 1.5f;
    bool highMidOn = false;

    std::array<SmoothedBiquad, kHighStages> highStages;
    bool highBroad = true;
    float highGainDb = 0.0f;
    float highFrequencyHz = 7500.0f;
    bool highBell = false;
    bool highOn = false;

    // A value no other state of a section has had: a change to the stages or the filters takes a
    // new one, and so does a copy, so that a block run can keep what it set up from them.
    // A new or copied stamp takes a serial shared by every section on every thread (the upper
    // bits); a change counts on in the lower bits, so that it takes no shared counter.
    class Stamp
    {
    public:
        Stamp() noexcept
            : value (next())
        {
        }
        Stamp (const Stamp&) noexcept
            : value (next())
        {
        }
        Stamp& operator= (const Stamp&) noexcept
        {
            value = next();
            return *this;
        }
        ~Stamp() = default;

        void renew() noexcept { value = (value & kCountMask) == kCountMask ? next() : value + 1; }
        [[nodiscard]] std::uint64_t get() const noexcept { return value; }

    private:
        static constexpr int kCountBits = 24;
        static constexpr std::uint64_t kCountMask = (std::uint64_t { 1 } << kCountBits) - 1;
        static std::uint64_t next() noexcept;
        std::uint64_t value;
    };
    Stamp stamp;

    EqFilterSettings appliedSettings; // the values of the last update, while `appliedValid`
    bool appliedValid = false;
    HeldEqUpdates* holding = nullptr; // during an update that may hold the equaliser's
    EqFilterSection* follower = nullptr; // during a paired update

    SwitchCrossfade eqFade { true }; // true: the dry sample
    float sampleRate = 48000.0f; // every group runs at the section's rate
    bool eqIn = false;
    std::int32_t eqStyle = 1;
    bool broad = true;
};
} // namespace quenfold::trell::processor
