#pragma once

#include "processor/SettingsSnapshot.h"
#include "processor/dsp/ChannelDynamics.h"
#include "processor/dsp/EqFilterSection.h"
#include "processor/dsp/GainRamp.h"
#include "processor/dsp/OutputProtection.h"
#include "processor/dsp/SwitchCrossfade.h"

#include <cmath>
#include <cstdint>

namespace quenfold::trell::processor
{
// The signal path of one lane: sanitising, input trim and polarity, the audio path's filters and
// equaliser, the detection key with its own filters and equaliser, the dynamics, the output gains,
// the bypass crossfade and the output protection. Plain value type; nothing here allocates.
class ChannelStrip
{
public:
    // What the front end hands to the output stage for one sample.
    struct FrontEnd
    {
        float input = 0.0f; // sanitised input
        float main = 0.0f; // main path so far
        float key = 0.0f; // detection key
    };

    // What the dynamics and output stage change while they run, so a block can run again.
    struct OutputStageState
    {
        ChannelDynamics dynamics;
        EqFilterSection mainSection; // only when the equaliser follows the dynamics
        GainRamp trimCompensationRamp;
        GainRamp eqCompensationRamp;
        GainRamp outputTrimRamp;
        SwitchCrossfade bypassFade;
        OutputProtection protection;
    };

    ChannelStrip() noexcept;

    // Validates the rate (48 kHz when not finite or outside 8..768 kHz), prepares every stage,
    // maps the settings in force again at that rate and resets.
    void prepare (double rate) noexcept;
    void reset() noexcept;

    // Maps a lane's (lane-A-shaped) settings; their changes glide in.
    void applySettings (const parameters::SettingsSnapshot& newSettings) noexcept;

    // Equaliser designs kept with another strip that takes its settings on the same thread (the
    // other lane of a pair), so that the same values are designed once; nullptr: this strip's own.
    void shareEqDesigns (EqDesignMemo* designs) noexcept { sharedEqDesigns = designs; }

    FrontEnd processFrontEnd (float x, float sidechainSample, bool sidechainPresent) noexcept
    {
        FrontEnd f;
        f.input = sanitise (x);

        auto t = inputTrimRamp.process (f.input);
        if (settings().phase_invert == 1)
            t = -t;

        auto m = t;
        if (routing.dynamicsPreEq == 0)
            m = processMainFiltersAndEq (m);

        float k;
        if (routing.filtersToSidechain == 1)
        {
            k = keySection.processFilterSample (t);
            if (routing.eqToSidechain == 1)
                k = keySection.processEqSample (k);
        }
        else if (routing.eqToSidechain == 1)
        {
            k = keySection.processEqSample (t);
        }
        else
        {
            k = (sidechainListen == 1 || routing.dynamicsPreEq == 1) ? t : m;
        }

        if (sidechainSourceExternal == 1 && sidechainPresent)
            k = sidechainSample;

        f.main = m;
        f.key = k;
        return f;
    }

    // Dynamics (keyed by `key`, which the linked pair may replace), output gains, bypass and
    // protection; returns the sample to write out.
    float processOutputStage (const FrontEnd& f, float key) noexcept
    {
        float processed;
        if (sidechainListen == 1)
        {
            // The key is auditioned in place of the processed signal (dynamics and gains skipped).
            processed = key;
        }
        else
        {
            auto m = f.main;
            runDynamics (m, key);
            if (routing.dynamicsPreEq == 1)
                m = processMainFiltersAndEq (m);

            processed = trimCompensationRamp.process (m);
            processed = eqCompensationRamp.process (processed);
            processed = outputTrimRamp.process (processed);
        }

        // Bypassed means the input unchanged: once the fade has settled on the input, the processed
        // side is neither heard nor able to trip the protection.
        const auto processedAudible = ! (bypassFade.getCurrent() && ! bypassFade.isFading());
        const auto b = bypassFade.process (f.input, processed);
        return protect (b, (processedAudible && isOutOfRange (processed)) || isOutOfRange (b));
    }

    float processSample (float x, float sidechainSample, bool sidechainPresent) noexcept
    {
        const auto f = processFrontEnd (x, sidechainSample, sidechainPresent);
        return processOutputStage (f, f.key);
    }

    [[nodiscard]] bool isListening() const noexcept { return sidechainListen == 1; }
    [[nodiscard]] float getCompressorReductionDb() const noexcept { return dynamics.getCompressorReductionDb(); }
    [[nodiscard]] float getGateReductionDb() const noexcept { return dynamics.getGateReductionDb(); }

    [[nodiscard]] float getSampleRate() const noexcept { return sampleRate; }
    [[nodiscard]] const parameters::SettingsSnapshot& getSettings() const noexcept { return settings(); }
    [[nodiscard]] const EqFilterSection& getMainSection() const noexcept { return mainSection; }
    // While the equaliser is not routed to the key, its stages may stand as they did before updates
    // that wait (they are taken when it is routed there, and on reset or prepare).
    [[nodiscard]] const EqFilterSection& getKeySection() const noexcept { return keySection; }
    [[nodiscard]] const ChannelDynamics& getDynamics() const noexcept { return dynamics; }
    [[nodiscard]] const GainRamp& getInputTrimRamp() const noexcept { return inputTrimRamp; }
    [[nodiscard]] const GainRamp& getTrimCompensationRamp() const noexcept { return trimCompensationRamp; }
    [[nodiscard]] const GainRamp& getEqCompensationRamp() const noexcept { return eqCompensationRamp; }
    [[nodiscard]] const GainRamp& getOutputTrimRamp() const noexcept { return outputTrimRamp; }
    [[nodiscard]] const SwitchCrossfade& getBypassFade() const noexcept { return bypassFade; }
    [[nodiscard]] const parameters::RoutingSwitches& getRouting() const noexcept { return routing; }
    [[nodiscard]] std::int32_t getSidechainSourceExternal() const noexcept { return sidechainSourceExternal; }
    [[nodiscard]] std::int32_t getSidechainListen() const noexcept { return sidechainListen; }
    [[nodiscard]] const OutputProtection& getProtection() const noexcept { return protection; }

    // The rate-dependent gain targets of the settings mapping, in dB.
    [[nodiscard]] static float inputTrimTargetDb (double trimDb, float rate) noexcept;
    [[nodiscard]] static float trimCompensationDb (double trimDb, float rate) noexcept;
    [[nodiscard]] static float eqCompensationDb (const parameters::SettingsSnapshot& s, float rate) noexcept;
    [[nodiscard]] static float outputTrimTargetDb (double trimDb) noexcept;

private:
    static float sanitise (float x) noexcept { return std::isnormal (x) ? x : 0.0f; }

    // The settings in force, as the dynamics keep them (one copy per lane).
    const parameters::SettingsSnapshot& settings() const noexcept { return dynamics.getSettings(); }

    static bool isOutOfRange (float y) noexcept { return OutputProtection::isOutOfRange (y); }

    float processMainFiltersAndEq (float m) noexcept
    {
        if (routing.filtersToInput == 1)
            m = mainSection.processFilterSample (m);
        if (routing.eqToSidechain == 0)
            m = mainSection.processEqSample (m);
        return m;
    }

    void runDynamics (float& m, float key) noexcept
    {
        // Frozen while the protection is fading or muting.
        if (protection.isIdle())
            dynamics.processDynamics (m, key);
    }

    float protect (float candidate, bool outOfRange) noexcept
    {
        return sanitise (protection.process (candidate, outOfRange));
    }

    void snapFades() noexcept;

    friend class ChannelStripLane;
    void saveOutputStage (OutputStageState& state) const noexcept
    {
        dynamics.saveState (state.dynamics);
        if (routing.dynamicsPreEq == 1)
            state.mainSection = mainSection;
        state.trimCompensationRamp = trimCompensationRamp;
        state.eqCompensationRamp = eqCompensationRamp;
        state.outputTrimRamp = outputTrimRamp;
        state.bypassFade = bypassFade;
        state.protection = protection;
    }
    void restoreOutputStage (const OutputStageState& state) noexcept
    {
        state.dynamics.saveState (dynamics);
        if (routing.dynamicsPreEq == 1)
            mainSection = state.mainSection;
        trimCompensationRamp = state.trimCompensationRamp;
        eqCompensationRamp = state.eqCompensationRamp;
        outputTrimRamp = state.outputTrimRamp;
        bypassFade = state.bypassFade;
        protection = state.protection;
    }

    float sampleRate = 48000.0f;
    EqFilterSection mainSection;
    EqFilterSection keySection;
    EqFilterSection::HeldEqUpdates heldKeyEq; // the key section's, while its equaliser does not run
    ChannelDynamics dynamics;
    GainRamp inputTrimRamp;
    GainRamp trimCompensationRamp;
    GainRamp eqCompensationRamp;
    GainRamp outputTrimRamp;
    SwitchCrossfade bypassFade { false }; // true: the input
    std::int32_t sidechainSourceExternal = 0;
    std::int32_t sidechainListen = 0;
    parameters::RoutingSwitches routing;
    OutputProtection protection;
    EqDesignMemo eqDesigns;
    EqDesignMemo* sharedEqDesigns = nullptr; // in place of eqDesigns when set
};
} // namespace quenfold::trell::processor
