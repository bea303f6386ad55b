/*
 * Unit tests for EqFilterSection, which runs a low/high-cut filter path (processFilterSample) and
 * a four-band equaliser path (processEqSample) built from SmoothedBiquad stages. The helpers
 * prepare, update and reset a section in that order, chain the two paths, and visit every stage in
 * one fixed order so two sections can be compared stage by stage. The tests pin how settings are
 * clamped and switched, that the drawn magnitude matches a measured sine gain, that glides end on
 * their targets, that bad input never reaches the output, and that the eq in/out fade is a
 * 64-sample linear crossfade. The longest tests check that sharing an EqDesignMemo, holding
 * updates in HeldEqUpdates, or updating a leader with a follower ends bit for bit where
 * independent updates would.
 */
#include "processor/dsp/EqFilterSection.h"
#include "unit/dsp/SineResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace quenfold::trell::processor
{
namespace
{
// Settings with both cut filters and all four bands switched on and the equaliser in, used as a
// common non-flat starting point. eqStyle keeps its default, which the tests set apart from style
// 0 (Tight).
EqFilterSettings busySettings()
{
    EqFilterSettings s;
    s.hpfHz = 80.0;
    s.lpfHz = 12000.0;
    s.lowGainDb = 6.0;
    s.lowFreqHz = 100.0;
    s.lowMidGainDb = 5.0;
    s.lowMidFreqHz = 950.0; // with its all-pass
    s.lowMidQ = 1.0;
    s.highMidGainDb = -7.0;
    s.highMidFreqHz = 3000.0;
    s.highGainDb = -3.0;
    s.highFreqHz = 8000.0;
    s.highBell = true;
    s.eqIn = true;
    return s;
}

// Calls prepare, then updateFromSettings, then reset. reset comes last so the returned section
// starts from cleared state, with any eq fade already settled (see ResetRestsTheFadeOnTheSwitch).
EqFilterSection makeSection (double sampleRate, const EqFilterSettings& settings)
{
    EqFilterSection section;
    section.prepare (sampleRate);
    section.updateFromSettings (settings);
    section.reset();
    return section;
}

// The full chain as the tests use it: the filter path first, its output fed to the equaliser path.
float processBoth (EqFilterSection& section, float x)
{
    return section.processEqSample (section.processFilterSample (x));
}

// Visits the high-pass, low-pass and low stages, then the low-mid, high-mid and high stage arrays
// in order. The HPF one-pole is not a SmoothedBiquad and is not visited. Index-wise comparisons
// between two sections, and eqStagesOf, depend on this order staying fixed.
template <typename Visit>
void forEachStage (const EqFilterSection& section, Visit&& visit)
{
    visit (section.getHpfStage());
    visit (section.getLpfStage());
    visit (section.getLowStage());
    for (const auto& s : section.getLowMidStages())
        visit (s);
    for (const auto& s : section.getHighMidStages())
        visit (s);
    for (const auto& s : section.getHighStages())
        visit (s);
}

// Collects only the equaliser stages by dropping the first two entries, which forEachStage always
// gives as the high-pass and low-pass stages.
std::vector<const SmoothedBiquad*> eqStagesOf (const EqFilterSection& section)
{
    std::vector<const SmoothedBiquad*> stages;
    forEachStage (section, [&stages] (const SmoothedBiquad& stage) { stages.push_back (&stage); });
    stages.erase (stages.begin(), stages.begin() + 2); // the filters' stages
    return stages;
}

// A SettingsSnapshot is read through its lane A fields. The expected values match those reached
// through EqFilterSettings elsewhere, so both routes map the settings the same way.
TEST (EqFilterSection, TakesTheLaneFieldsOfASnapshot)
{
    parameters::SettingsSnapshot snapshot;
    snapshot.hpf_hz = 21.4;
    snapshot.lpf_hz = 8000.0;
    snapshot.low_gain_db = -5.0;
    snapshot.low_freq_hz = 300.0;
    snapshot.low_bell = true;
    snapshot.low_mid_gain_db = 2.0;
    snapshot.low_mid_freq_hz = 1100.0;
    snapshot.low_mid_q = 0.7;
    snapshot.high_mid_gain_db = 10.0;
    snapshot.high_mid_freq_hz = 720.0;
    snapshot.high_mid_q = 1.0;
    snapshot.high_gain_db = 18.7;
    snapshot.high_freq_hz = 5310.0;
    snapshot.high_bell = true;
    snapshot.eq_in = true;
    snapshot.eq_style = 0;
    snapshot.lane_b_hpf_hz = 300.0; // lane B's own fields are not read

    EqFilterSection section;
    section.prepare (48000.0);
    section.updateFromSettings (snapshot);
    // The stage frequency is not the 21.4 Hz asked for; the same value is expected in
    // LowCutSwitchesAndClamps, so the snapshot path converts hpf exactly as the settings path
    // does.
    EXPECT_EQ (section.getHpfStage().getParameters().frequencyHz, 16.98337f);
    EXPECT_EQ (section.getLpfFrequency(), 8000.0f);
    EXPECT_EQ (section.getLowStage().getParameters().type, static_cast<std::uint8_t> (BiquadType::peaking));
    EXPECT_EQ (section.getLowStage().getParameters().frequencyHz, 300.0f);
    // Stage 4 of the low-mid array is the band's all-pass.
    EXPECT_TRUE (section.getLowMidStages()[4].getParameters().type == static_cast<std::uint8_t> (BiquadType::allPass));
    EXPECT_FALSE (section.getHighMidStages()[1].isDisabled()); // Tight: the Broad row does not apply
    // The first high stage sits at a frequency other than the 5310 Hz setting; the expected value
    // is pinned exactly.
    EXPECT_EQ (section.getHighStages()[0].getParameters().frequencyHz, 6026.098f);
    EXPECT_TRUE (section.isEqIn());
    EXPECT_EQ (section.getEqStyle(), 0);
}

// Zero, negative, NaN and 4000 Hz all fall back to 48 kHz, and the HPF one-pole takes the same
// fallback rate. 8000 Hz is accepted in a later test, so the lowest accepted rate lies between
// 4000 and 8000.
TEST (EqFilterSection, InvalidRatesBecome48kHz)
{
    for (const auto rate : { 0.0, 4000.0, -1.0, std::numeric_limits<double>::quiet_NaN() })
    {
        EqFilterSection section;
        section.prepare (rate);
        EXPECT_EQ (section.getSampleRate(), 48000.0f) << rate;
        EXPECT_EQ (section.getHpfOnePole().getSampleRate(), 48000.0);
    }
    // The top of the range is accepted as given.
    EqFilterSection section;
    section.prepare (384000.0);
    EXPECT_EQ (section.getSampleRate(), 384000.0f);
}

// The low cut switches off below its range and clamps up to 16 Hz inside it. When off, its gain is
// exactly 1 and its biquad stage is disabled.
TEST (EqFilterSection, LowCutSwitchesAndClamps)
{
    EqFilterSettings s;
    s.hpfHz = 0.5;
    auto section = makeSection (48000.0, s);
    EXPECT_FALSE (section.isHpfOn());
    EXPECT_EQ (section.getHpfGain(), 1.0f);
    EXPECT_TRUE (section.getHpfStage().isDisabled());

    s.hpfHz = 10.0;
    section.updateFromSettings (s);
    EXPECT_TRUE (section.isHpfOn());
    EXPECT_EQ (section.getHpfFrequency(), 16.0f);

    // Inside the range, the biquad stage, the one-pole cutoff and a small make-up gain each take
    // their own exact value. The gain is the dB-to-linear conversion of about -0.0118 dB, roughly
    // 0.99864.
    s.hpfHz = 21.4;
    section.updateFromSettings (s);
    EXPECT_EQ (section.getHpfStage().getParameters().frequencyHz, 16.98337f);
    EXPECT_EQ (section.getHpfOnePole().getCutoff(), 16.74407f);
    EXPECT_FLOAT_EQ (section.getHpfGain(), std::pow (10.0f, -0.01179964f / 20.0f));

    // Infinity does not clamp to the top of the range; the low cut switches off and reports
    // frequency 0.
    s.hpfHz = std::numeric_limits<double>::infinity();
    section.updateFromSettings (s);
    EXPECT_FALSE (section.isHpfOn());
    EXPECT_EQ (section.getHpfFrequency(), 0.0f);
}

// The high cut is off at its 22000 Hz end and clamps up to 3000 Hz. Its stage is placed above the
// setting (3420 Hz for 3000) with Q 0.707.
TEST (EqFilterSection, HighCutSwitchesAndClamps)
{
    EqFilterSettings s;
    auto section = makeSection (48000.0, s);
    EXPECT_FALSE (section.isLpfOn()); // 22000, the Off end

    s.lpfHz = 100.0;
    section.updateFromSettings (s);
    EXPECT_TRUE (section.isLpfOn());
    EXPECT_EQ (section.getLpfFrequency(), 3000.0f);
    EXPECT_EQ (section.getLpfStage().getParameters().frequencyHz, 3420.0f);
    EXPECT_EQ (section.getLpfStage().getParameters().q, 0.707f);

    // Values just under 22000 Hz still count as the Off end.
    s.lpfHz = 21999.5;
    section.updateFromSettings (s);
    EXPECT_FALSE (section.isLpfOn());

    // At 60 kHz the same 3000 Hz setting gives stage values that differ from the 48 kHz ones by
    // float rounding, so the exact expected floats hold for each rate.
    s.lpfHz = 3000.0;
    section.prepare (60000.0);
    section.updateFromSettings (s);
    EXPECT_EQ (section.getLpfStage().getParameters().frequencyHz, 3420.0002f);
    EXPECT_EQ (section.getLpfStage().getParameters().q, 0.70699996f);
}

TEST (EqFilterSection, ANewRateTakesTheSettingsAgainEvenWhenTheyDidNotMove)
{
    // At 8 kHz the high-mid and high bands are held below 0.49 x the rate; back at 48 kHz the same
    // settings reach their own frequencies again.
    EqFilterSettings s;
    s.highMidGainDb = 6.0;
    s.highMidFreqHz = 7000.0;
    s.highGainDb = 3.0;
    s.highFreqHz = 12000.0;
    s.lpfHz = 18000.0;
    // 0.49 x 8000 = 3920, so all three frequencies are held at 3920 Hz even though they are set to
    // 7000, 12000 and 18000 Hz.
    auto section = makeSection (8000.0, s);
    EXPECT_EQ (section.getHighMidFrequency(), 3920.0f);
    EXPECT_EQ (section.getHighFrequency(), 3920.0f);
    EXPECT_EQ (section.getLpfFrequency(), 3920.0f);

    // prepare with a new rate, then the same settings: the held frequencies must be recomputed,
    // not kept from the 8 kHz update.
    section.prepare (48000.0);
    section.updateFromSettings (s);
    EXPECT_EQ (section.getHighMidFrequency(), 7000.0f);
    EXPECT_EQ (section.getHighFrequency(), 12000.0f);
    EXPECT_EQ (section.getLpfFrequency(), 18000.0f);

    // Unchanged values leave the section where a fresh one with them stands.
    section.updateFromSettings (s);
    // reset clears the glides started by the rate change, so the magnitudes below compare settled
    // stages with a fresh section's.
    section.reset();
    const auto fresh = makeSection (48000.0, s);
    for (const auto hz : { 50.0, 700.0, 7000.0, 15000.0 })
        EXPECT_EQ (section.getMagnitude (hz, true, true), fresh.getMagnitude (hz, true, true)) << hz;
}

TEST (EqFilterSection, BandsSwitchOnWithGainAndClampTheirSettings)
{
    EqFilterSettings s;
    s.lowBell = true;
    auto section = makeSection (48000.0, s);
    EXPECT_FALSE (section.isLowOn()); // gain exactly 0 with the bell on

    // A 30 dB gain and a NaN frequency on the low band, a high-mid frequency below its range and a
    // high frequency above 0.49 x 32000.
    s.lowGainDb = 30.0;
    s.lowFreqHz = std::numeric_limits<double>::quiet_NaN();
    s.highMidGainDb = 4.0;
    s.highMidFreqHz = 100.0;
    s.highGainDb = 2.0;
    s.highFreqHz = 20000.0;
    s.highBell = true;
    section.prepare (32000.0);
    section.updateFromSettings (s);
    EXPECT_TRUE (section.isLowOn());
    // A NaN low frequency falls back to 185 Hz.
    EXPECT_EQ (section.getLowFrequency(), 185.0f);
    // The low stage's gain is not the 30 dB asked for; it is pinned at 0.85 x 16.5 dB.
    EXPECT_FLOAT_EQ (section.getLowStage().getParameters().gainDb, 0.85f * 16.5f);
    // 100 Hz clamps up to the high-mid floor of 600 Hz, and 20000 Hz clamps to 0.49 x 32000 =
    // 15680 Hz, which the first high stage also takes.
    EXPECT_EQ (section.getHighMidFrequency(), 600.0f);
    EXPECT_EQ (section.getHighFrequency(), 15680.0f);
    EXPECT_EQ (section.getHighStages()[0].getParameters().frequencyHz, 15680.0f);

    // A band at a rate that no longer holds its frequency is re-clamped on prepare.
    s.highFreqHz = 20000.0;
    // At 96 kHz 20000 Hz is within range and kept; going back to 32 kHz re-clamps in prepare
    // alone, with no new update.
    section.prepare (96000.0);
    section.updateFromSettings (s);
    EXPECT_EQ (section.getHighFrequency(), 20000.0f);
    section.prepare (32000.0);
    EXPECT_EQ (section.getHighFrequency(), 15680.0f);
    // The stage may still be gliding toward the re-clamped value, so only an upper bound is
    // checked.
    EXPECT_LE (section.getHighStages()[0].getParameters().frequencyHz, 15680.0f);

    // A NaN high frequency falls back to 7500 Hz.
    s.highFreqHz = std::numeric_limits<double>::quiet_NaN();
    section.updateFromSettings (s);
    EXPECT_EQ (section.getHighFrequency(), 7500.0f);
}

// Over 4800 noise samples (0.1 s at 48 kHz), busy settings give bit-identical output in style 0
// and in the default style, so style changes nothing outside its calibration rows.
TEST (EqFilterSection, CharacterActsOnlyThroughCalibrationRows)
{
    auto tight = busySettings();
    tight.eqStyle = 0;
    auto broadSection = makeSection (48000.0, busySettings());
    auto tightSection = makeSection (48000.0, tight);
    std::mt19937 random (3);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    for (int i = 0; i < 4800; ++i)
    {
        const auto x = noise (random);
        ASSERT_EQ (processBoth (broadSection, x), processBoth (tightSection, x)) << i;
    }

    // A telling row: the Tight high shelf at 7500 Hz, 3 dB.
    EqFilterSettings row;
    row.highGainDb = 3.0;
    row.eqStyle = 0;
    const auto calibrated = makeSection (48000.0, row);
    // In style 0 this row replaces the shelf design: the first stage moves to 1644.443 Hz and the
    // second stage is disabled, while in style 1 the second stage stays in use.
    EXPECT_EQ (calibrated.getHighStages()[0].getParameters().frequencyHz, 1644.443f);
    EXPECT_TRUE (calibrated.getHighStages()[1].isDisabled());
    row.eqStyle = 1;
    const auto fitted = makeSection (48000.0, row);
    EXPECT_FALSE (fitted.getHighStages()[1].isDisabled());
}

// For each frequency the section is reset, driven with a sine through both paths by
// measureSineGainDb, and the measured gain must be within 0.05 dB of getMagnitude in dB, at both
// rates.
TEST (EqFilterSection, DrawnCurveIsTheProcessedResponse)
{
    for (const auto rate : { 48000.0, 96000.0 })
    {
        auto section = makeSection (rate, busySettings());
        for (const auto hz : { 40.0, 100.0, 700.0, 1000.0, 3000.0, 8000.0, 15000.0 })
        {
            section.reset();
            const auto measured =
                testing::measureSineGainDb ([&] (float x) { return processBoth (section, x); }, hz, rate);
            EXPECT_NEAR (measured, testing::toDb (section.getMagnitude (hz, true, true)), 0.05)
                << hz << " Hz at " << rate;
        }
    }
}

// getMagnitude's first flag adds the filter part and its second the equaliser part; with both off
// it is exactly 1. The product of the parts must match exactly, not just closely.
TEST (EqFilterSection, MagnitudeParts)
{
    const auto section = makeSection (48000.0, busySettings());
    for (const auto hz : { 30.0, 500.0, 5000.0 })
    {
        const auto eq = section.getEqMagnitude (hz);
        const auto filters = section.getFilterMagnitude (hz);
        EXPECT_EQ (section.getMagnitude (hz, true, true), eq * filters);
        EXPECT_EQ (section.getMagnitude (hz, true, false), filters);
        EXPECT_EQ (section.getMagnitude (hz, false, true), eq);
        EXPECT_EQ (section.getMagnitude (hz, false, false), 1.0f);
        // The filter magnitude is the low-pass stage times the high-pass stage times the one-pole
        // times the make-up gain; EXPECT_FLOAT_EQ allows for a different order of multiplication.
        EXPECT_FLOAT_EQ (filters, section.getLpfStage().getMagnitudeForFrequency (hz)
                                      * section.getHpfStage().getMagnitudeForFrequency (hz)
                                      * section.getHpfOnePole().getMagnitudeForFrequency (hz) * section.getHpfGain());
    }
    // Everything off: flat.
    const auto flat = makeSection (48000.0, EqFilterSettings {});
    for (const auto hz : { 20.0, 1000.0, 20000.0 })
        EXPECT_EQ (flat.getMagnitude (hz, true, true), 1.0f);
}

TEST (EqFilterSection, RunningOnSilenceForTenMillisecondsLeavesEveryStageOnTarget)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        // Starts flat, then moves to busy settings so every stage begins a coefficient glide.
        auto section = makeSection (rate, EqFilterSettings {});
        section.updateFromSettings (busySettings());
        auto changed = busySettings();
        changed.lowMidGainDb = -2.0; // a gain glide on top of the coefficient glides
        // Ten samples into those glides a second update arrives, so new glides start from
        // mid-glide values.
        for (int i = 0; i < 10; ++i)
            processBoth (section, 0.0f);
        section.updateFromSettings (changed);
        // ceil(0.01 x rate) + 1 samples, for example 442 at 44.1 kHz, so every glide must end
        // within 10 ms of its update.
        const auto samples = static_cast<int> (std::ceil (0.01 * rate)) + 1;
        for (int i = 0; i < samples; ++i)
            processBoth (section, 0.0f);
        // The glides have ended by themselves, before the reset the editor adds.
        const auto onTarget = [&] (const SmoothedBiquad& stage)
        {
            EXPECT_FALSE (stage.isGliding());
            EXPECT_EQ (stage.getCurrent(), stage.getTarget());
            if (! stage.isDisabled())
            {
                // An enabled stage must sit exactly on the coefficients computeCoefficients gives
                // for its parameters, not just close to them.
                EXPECT_EQ (stage.getCurrent(), computeCoefficients (rate, stage.getParameters()));
            }
        };
        forEachStage (section, onTarget);
        section.reset();
        // reset must not move stages that are already on target.
        forEachStage (section, onTarget);
    }
}

TEST (EqFilterSection, BandSwitchedOffGlidesToTheIdentityThenStops)
{
    auto settings = busySettings();
    auto section = makeSection (48000.0, settings);
    // Zero gain switches the high-mid band off; its stages become disabled but glide toward the
    // identity instead of jumping to it.
    settings.highMidGainDb = 0.0;
    section.updateFromSettings (settings);
    EXPECT_FALSE (section.isHighMidOn());
    for (const auto& s : section.getHighMidStages())
        EXPECT_TRUE (s.isDisabled() && s.isGliding());
    // 480 samples is 10 ms at 48 kHz, after which the glide must have ended exactly on the
    // identity.
    for (int i = 0; i < 480; ++i)
        processBoth (section, 0.1f);
    for (const auto& s : section.getHighMidStages())
    {
        EXPECT_FALSE (s.isGliding());
        EXPECT_EQ (s.getCurrent(), BiquadCoefficients::identity());
    }
}

TEST (EqFilterSection, BadSamplesNeverReachTheOutput)
{
    // NaN, both infinities, a subnormal and the smallest negative subnormal.
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 1.0e-40f,
                          -std::numeric_limits<float>::denorm_min() };
    for (const auto& settings : { busySettings(), EqFilterSettings {} })
    {
        auto section = makeSection (48000.0, settings);
        // 100 samples of a sine first, so the bad samples land on stages with non-zero state.
        for (int i = 0; i < 100; ++i)
            processBoth (section, 0.2f * std::sin (0.1f * static_cast<float> (i)));
        for (const auto x : bad)
        {
            // Each path takes the bad sample directly, not through the other, and both must still
            // return finite values.
            EXPECT_TRUE (std::isfinite (section.processFilterSample (x)));
            EXPECT_TRUE (std::isfinite (section.processEqSample (x)));
        }
        // Silence after the bad samples decays far below hearing and never into subnormals.
        for (int i = 0; i < 96000; ++i)
        {
            const auto y = processBoth (section, 0.0f);
            ASSERT_NE (std::fpclassify (y), FP_SUBNORMAL) << i;
            if (i > 48000)
            {
                ASSERT_LT (std::abs (y), 1.0e-15f) << i;
            }
        }
    }
    // On a flat section every bad input, subnormals included, comes out as exactly 0.
    auto flat = makeSection (48000.0, EqFilterSettings {});
    for (const auto x : bad)
        EXPECT_EQ (processBoth (flat, x), 0.0f);
}

TEST (EqFilterSection, EqualiserFadesInOverSixtyFourSamples)
{
    auto out = busySettings();
    out.eqIn = false;
    // Two sections with the same busy settings, one with the equaliser out, fed the same noise.
    auto fading = makeSection (48000.0, out);
    auto wet = makeSection (48000.0, busySettings());
    std::mt19937 random (5);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    auto next = [&] { return noise (random); };

    // Out: the dry sample passes exactly.
    for (int i = 0; i < 200; ++i)
    {
        const auto x = next();
        // The wet section processes every sample so that its output is the fully processed value
        // the fade must mix in.
        wet.processEqSample (x);
        ASSERT_EQ (fading.processEqSample (x), x);
    }

    // Switching in starts the fade.
    fading.updateFromSettings (busySettings());
    for (int c = 0; c < 64; ++c)
    {
        const auto x = next();
        const auto y = wet.processEqSample (x);
        // Linear crossfade over 64 samples: at c = 0 the output is 63/64 dry plus 1/64 wet, and at
        // c = 63 it is fully wet.
        const auto expected =
            (63.0f - static_cast<float> (c)) / 64.0f * x + (static_cast<float> (c) + 1.0f) / 64.0f * y;
        ASSERT_FLOAT_EQ (fading.processEqSample (x), expected) << c;
        if (c == 20)
            fading.updateFromSettings (busySettings()); // unchanged settings do not restart the fade
    }
    // After the fade the output equals the always-in section exactly.
    for (int i = 0; i < 100; ++i)
    {
        const auto x = next();
        ASSERT_EQ (fading.processEqSample (x), wet.processEqSample (x));
    }
}

TEST (EqFilterSection, SwitchingBackMidFadeStopsTheFadeAtOnce)
{
    // Both sections start with the equaliser in, so their stages stay in step.
    auto section = makeSection (48000.0, busySettings());
    auto wet = makeSection (48000.0, busySettings());
    auto out = busySettings();
    out.eqIn = false;
    section.updateFromSettings (out);
    // x starts at 0.1, never 0, so the part-dry output of the fade can never equal the wet one.
    for (int i = 1; i < 10; ++i)
    {
        const auto x = 0.1f * static_cast<float> (i);
        EXPECT_NE (section.processEqSample (x), wet.processEqSample (x));
    }
    // Switching back in mid fade-out ends the fade at once, and output equals the wet section
    // exactly, so the stages kept running through the fade.
    section.updateFromSettings (busySettings());
    EXPECT_FALSE (section.getEqFade().isFading());
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (section.processEqSample (0.3f), wet.processEqSample (0.3f));
}

TEST (EqFilterSection, ResetRestsTheFadeOnTheSwitch)
{
    auto out = busySettings();
    out.eqIn = false;
    // A section made with the equaliser out reports getCurrent true on its fade.
    auto section = makeSection (48000.0, out);
    EXPECT_TRUE (section.getEqFade().getCurrent());
    section.updateFromSettings (busySettings());
    EXPECT_TRUE (section.getEqFade().isFading());
    // reset ends the fade just started and leaves getCurrent false with the equaliser in.
    section.reset();
    EXPECT_FALSE (section.getEqFade().isFading());
    EXPECT_FALSE (section.getEqFade().getCurrent());
}

// Sections that share their designs (a lane's key section, the other lane of a pair) end exactly as
// they would alone, whichever values each takes: a design or coefficient taken for other values
// would show in the stages or in the output.
TEST (EqFilterSection, SectionsSharingDesignsEndAsTheyWouldAlone)
{
    // Each case changes lane B's settings or rate relative to lane A.
    struct Case
    {
        const char* name;
        double rateB;
        void (*changeB) (EqFilterSettings&);
    };
    const Case cases[] = {
        { "same values", 48000.0, [] (EqFilterSettings&) {} },
        { "style", 48000.0, [] (EqFilterSettings& s) { s.eqStyle = 0; } }, // Tight: the calibration row
        { "band shapes", 48000.0,
          [] (EqFilterSettings& s)
          {
              s.lowBell = true;
              s.highBell = true;
          } },
        { "q", 48000.0,
          [] (EqFilterSettings& s)
          {
              s.lowMidQ = 2.0;
              s.highMidQ = 0.7;
          } },
        { "gains", 48000.0,
          [] (EqFilterSettings& s)
          {
              s.lowGainDb = -2.0;
              s.highMidGainDb += 0.25;
          } },
        { "frequencies", 48000.0,
          [] (EqFilterSettings& s)
          {
              s.hpfHz = 120.0;
              s.lpfHz = 9000.0;
              s.lowMidFreqHz = 1000.0;
              s.highFreqHz = 9000.0;
          } },
        { "rate", 96000.0, [] (EqFilterSettings&) {} },
    };

    for (const auto& c : cases)
    {
        // One memo is shared by sharedA and sharedB; the alone sections update without one.
        EqDesignMemo designs;
        EqFilterSection sharedA, sharedB, aloneA, aloneB;
        for (auto* section : { &sharedA, &aloneA })
            section->prepare (48000.0);
        for (auto* section : { &sharedB, &aloneB })
            section->prepare (c.rateB);

        std::minstd_rand random (7);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        // Each step lowers the low gain by 1 dB and raises the high-mid gain by 0.5 dB.
        for (int step = 0; step < 8; ++step)
        {
            // Gains move every step; every other step lets the glides end first, so that a gain
            // glide (which designs from the kept shape) follows.
            auto a = busySettings();
            a.lowGainDb -= step;
            a.highMidGainDb += 0.5 * step;
            // The high band switches off now and then, and otherwise sits on a Tight calibration row.
            a.highGainDb = step % 3 == 0 ? 0.0 : 3.0;
            a.highFreqHz = 7500.0;
            a.highBell = false;
            auto b = a;
            c.changeB (b);

            sharedA.updateFromSettings (a, &designs);
            sharedB.updateFromSettings (b, &designs);
            aloneA.updateFromSettings (a);
            aloneB.updateFromSettings (b);

            // Even steps run 16 samples, so the next update lands mid-glide; odd steps run 600,
            // longer than the 480-sample glide at 48 kHz, so the glides end first.
            const auto samples = step % 2 == 0 ? 16 : 600;
            for (int i = 0; i < samples; ++i)
            {
                const auto x = noise (random);
                // Outputs must match exactly; a design taken from the memo for the other lane's
                // values would change them.
                ASSERT_EQ (processBoth (sharedA, x), processBoth (aloneA, x)) << c.name << " step " << step;
                ASSERT_EQ (processBoth (sharedB, x), processBoth (aloneB, x)) << c.name << " step " << step;
            }

            // After each step, every stage of a shared section must glide as the same stage of its
            // alone twin.
            for (const auto& [shared, alone] : { std::pair { &sharedA, &aloneA }, std::pair { &sharedB, &aloneB } })
            {
                std::vector<const SmoothedBiquad*> sharedStages, aloneStages;
                forEachStage (*shared, [&] (const SmoothedBiquad& stage) { sharedStages.push_back (&stage); });
                forEachStage (*alone, [&] (const SmoothedBiquad& stage) { aloneStages.push_back (&stage); });
                for (std::size_t i = 0; i < sharedStages.size(); ++i)
                    EXPECT_TRUE (sharedStages[i]->glidesAs (*aloneStages[i]))
                        << c.name << " step " << step << " stage " << i;
            }
        }
    }
}

// Updates held while the equaliser does not run, taken when it runs again (or before a reset or a
// new rate), leave the stages exactly as taking each update at once: the same state and the same
// samples after.
TEST (EqFilterSection, HeldUpdatesEndAsTakingEachAtOnce)
{
    using Settings = EqFilterSettings;
    // Each case describes blocks of samples: the settings of each block, whether the equaliser
    // runs, and how many samples the block has.
    struct Case
    {
        const char* name;
        double rate;
        int blocks;
        Settings (*at) (int block); // the settings of a block
        bool (*running) (int block); // whether the equaliser runs in it
        int (*samples) (int block);
        int resetAt = -1; // the block before which both are reset
        double rateAt = 0.0; // a new rate before block resetAt + 1, when not 0
    };
    // Static so that the captureless lambdas below, which convert to plain function pointers, can
    // use it.
    static const auto busy = busySettings();
    const Case cases[] = {
        { "gains ride while off, crossing 0", 48000.0, 200,
          [] (int b)
          {
              auto s = busy;
              const auto phase = static_cast<double> (b % 64) / 64.0;
              s.lowGainDb = 6.0 * phase - 3.0;
              s.lowMidGainDb = -6.0 * phase + 2.0;
              s.highMidGainDb = 8.0 * phase - 4.0;
              s.highGainDb = -4.0 * phase + 2.0;
              return s;
          },
          [] (int b) { return b < 10 || b >= 150; }, [] (int) { return 32; } },
        { "off in a coefficient glide, then moved", 48000.0, 60,
          [] (int b)
          {
              auto s = busy;
              s.lowMidFreqHz = b < 20 ? 950.0 : 1100.0 + b;
              s.highMidQ = b < 20 ? 1.5 : 0.7;
              s.highFreqHz = b < 30 ? 8000.0 : 9000.0;
              s.highBell = b < 40;
              return s;
          },
          [] (int b) { return b < 21 || b >= 50; }, [] (int b) { return b == 20 ? 100 : 16; } },
        { "off in a gain glide, gains moving", 48000.0, 60,
          [] (int b)
          {
              auto s = busy;
              s.highMidGainDb = b < 20 ? -7.0 : -7.0 + 0.25 * (b - 19);
              s.lowGainDb = b < 20 ? 6.0 : 4.0;
              return s;
          },
          [] (int b) { return b < 21 || b >= 40; }, [] (int b) { return b == 20 ? 100 : 600; } },
        { "gain moved and back while off", 48000.0, 40,
          [] (int b)
          {
              auto s = busy;
              s.highMidGainDb = b == 12 ? -5.0 : -7.0;
              s.lowGainDb = b == 13 || b == 15 ? 2.0 : 6.0;
              return s;
          },
          [] (int b) { return b < 11 || b >= 20; }, [] (int) { return 700; } },
        { "gain glide waiting, then a new shape", 48000.0, 40,
          [] (int b)
          {
              auto s = busy;
              s.highMidGainDb = b < 10 ? -7.0 : -6.0 + 0.1 * b;
              // New shapes while gain glides wait, and back to where they were.
              s.highMidFreqHz = b == 14 ? 3500.0 : 3000.0;
              s.lowGainDb = b < 10 ? 6.0 : 5.0;
              s.lowBell = b >= 14 && b < 16;
              s.eqStyle = b >= 18 ? 0 : 1;
              return s;
          },
          [] (int b) { return b < 10 || b >= 20; }, [] (int) { return 600; } },
        { "all-pass in and out while off", 96000.0, 100,
          [] (int b)
          {
              auto s = busy;
              s.lowMidGainDb = 3.0 * std::sin (0.3 * b);
              s.lowMidFreqHz = 900.0 + 3.0 * b;
              s.highGainDb = b % 7 == 0 ? 0.0 : 4.0;
              return s;
          },
          [] (int b) { return (b / 25) % 2 == 1; }, [] (int) { return 64; } },
        { "designs using other stages while off", 48000.0, 90,
          [] (int b)
          {
              // A band's design takes one stage (a calibration row), all of them, or none, block by block.
              auto s = busy;
              const auto k = b % 6;
              s.highMidFreqHz = 720.0;
              s.highMidQ = 1.0;
              s.highMidGainDb = k < 3 ? 10.0 : 9.5 - 0.01 * b;
              s.lowMidFreqHz = 1010.0;
              s.lowMidQ = 2.5;
              s.lowMidGainDb = k == 1 ? -9.0 : (k == 4 ? 5.0 + 0.01 * b : (k == 5 ? 0.0 : -8.0));
              s.highGainDb = k == 2 ? 0.0 : 3.0 + 0.01 * b;
              return s;
          },
          [] (int b) { return b < 5 || (b >= 40 && b < 47) || b >= 80; }, [] (int b) { return 20 + b % 7; } },
        { "reset while off", 48000.0, 80,
          [] (int b)
          {
              auto s = busy;
              s.lowMidGainDb = -0.1 * b;
              s.highMidGainDb = b % 5 == 0 ? 0.0 : -0.2 * b;
              return s;
          },
          [] (int b) { return b < 10 || b >= 60; }, [] (int) { return 32; }, 40 },
        { "random moves", 96000.0, 300,
          [] (int b)
          {
              // The seed is b / 3 + 1, so blocks come in threes with the same settings, and some
              // updates repeat unchanged values.
              std::minstd_rand r (static_cast<unsigned> (b / 3 + 1)); // three blocks alike
              std::uniform_real_distribution<double> u (0.0, 1.0);
              auto s = busy;
              if (u (r) < 0.5)
                  s.lowGainDb = 16.0 * u (r) - 8.0;
              if (u (r) < 0.5)
                  s.lowMidGainDb = u (r) < 0.2 ? 0.0 : 24.0 * u (r) - 12.0;
              if (u (r) < 0.3)
                  s.lowMidFreqHz = 700.0 + 600.0 * u (r);
              if (u (r) < 0.5)
                  s.highMidGainDb = 24.0 * u (r) - 12.0;
              if (u (r) < 0.3)
                  s.highMidQ = 0.5 + 2.0 * u (r);
              if (u (r) < 0.5)
                  s.highGainDb = u (r) < 0.2 ? 0.0 : 24.0 * u (r) - 12.0;
              s.highBell = u (r) < 0.5;
              s.eqStyle = u (r) < 0.1 ? 0 : 1;
              return s;
          },
          [] (int b) { return b % 97 < 20 || b >= 290; }, [] (int b) { return (b * 37) % 200 + 1; } },
        { "new rate while off", 48000.0, 80,
          [] (int b)
          {
              auto s = busy;
              s.lowMidGainDb = 0.1 * b;
              s.highGainDb = 5.0 - 0.1 * b;
              return s;
          },
          [] (int b) { return b < 10 || b >= 60; }, [] (int) { return 32; }, 40, 96000.0 },
    };

    for (const auto& c : cases)
    {
        // `taken` takes every update at once; `held` holds them while its equaliser does not run.
        EqDesignMemo takenDesigns, heldDesigns;
        EqFilterSection taken, held;
        // Collects the equaliser updates held while `held` does not run.
        EqFilterSection::HeldEqUpdates waiting;
        for (auto* section : { &taken, &held })
        {
            section->prepare (c.rate);
            section->updateFromSettings (busy);
            section->reset();
        }

        std::minstd_rand random (11);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        auto wasRunning = true;
        auto anyHeld = false;
        for (int b = 0; b < c.blocks; ++b)
        {
            if (b == c.resetAt)
            {
                // Held updates are taken before prepare and reset, so the reset and the new rate
                // act on the same state `taken` has.
                held.takeHeldUpdates (waiting);
                if (c.rateAt > 0.0)
                {
                    taken.prepare (c.rateAt);
                    held.prepare (c.rateAt);
                }
                taken.reset();
                held.reset();
            }

            const auto s = c.at (b);
            const auto running = c.running (b);
            // `taken` updates every block; `held` takes its waiting updates before a running
            // block's update, and otherwise passes `waiting` so that the equaliser part is held.
            taken.updateFromSettings (s, &takenDesigns);
            if (running)
            {
                held.takeHeldUpdates (waiting);
                held.updateFromSettings (s, &heldDesigns);
            }
            else
            {
                held.updateFromSettings (s, &heldDesigns, &waiting);
                // Records whether any block held an update, checked at the end.
                anyHeld = anyHeld || waiting.any;
            }

            // Only the first running block after an off stretch compares the stages, because while
            // off the held stages lag by design.
            if (running && ! wasRunning)
            {
                const auto a = eqStagesOf (taken);
                const auto h = eqStagesOf (held);
                for (std::size_t i = 0; i < a.size(); ++i)
                {
                    ASSERT_TRUE (h[i]->glidesAs (*a[i])) << c.name << " block " << b << " stage " << i;
                    // The stages' filter states must also match exactly, not only their
                    // coefficients and glides.
                    ASSERT_EQ (h[i]->getState1(), a[i]->getState1()) << c.name << " block " << b << " stage " << i;
                    ASSERT_EQ (h[i]->getState2(), a[i]->getState2()) << c.name << " block " << b << " stage " << i;
                }
            }
            wasRunning = running;

            // The filters run throughout; the equaliser only while it runs.
            for (int i = 0; i < c.samples (b); ++i)
            {
                const auto x = noise (random);
                // Both sections run their filter paths every block, so held updates must leave the
                // filter part unaffected.
                auto yTaken = taken.processFilterSample (x);
                auto yHeld = held.processFilterSample (x);
                if (running)
                {
                    yTaken = taken.processEqSample (yTaken);
                    yHeld = held.processEqSample (yHeld);
                }
                ASSERT_EQ (yHeld, yTaken) << c.name << " block " << b << " sample " << i;
            }
        }
        // A case where nothing was ever held would not exercise holding.
        EXPECT_TRUE (anyHeld) << c.name;
        EXPECT_TRUE (c.running (c.blocks - 1)) << c.name << ": ends running, so that the end is compared";
    }
}

// A section updated together with a follower (as a lane's main section with its key section) leaves
// both exactly as updating each alone would, the follower's equaliser held or running, and whether or
// not the two took the same settings before.
TEST (EqFilterSection, PairedUpdatesEndAsUpdatingEachAlone)
{
    struct Case
    {
        const char* name;
        double followerRate;
        int outOfStepAt; // the block before which the follower alone takes other settings, or -1
    };
    // Cases: always in step, the follower once taking its own settings, and a follower at a
    // different rate.
    const Case cases[] = {
        { "in step", 48000.0, -1 },
        { "out of step once", 48000.0, 70 },
        { "follower at another rate", 96000.0, -1 },
    };
    static const auto busy = busySettings();
    // Random settings per block: the cuts sometimes switch off at their ends, gains sometimes land
    // exactly on zero, and the low-mid and high-mid values sometimes repeat the 'designs using
    // other stages while off' case. The equaliser is occasionally out, and the high-mid gain is
    // rarely NaN.
    const auto settingsAt = [] (int b)
    {
        // The seed is b / 2 + 1, so blocks come in pairs with the same settings.
        std::minstd_rand r (static_cast<unsigned> (b / 2 + 1)); // two blocks alike
        std::uniform_real_distribution<double> u (0.0, 1.0);
        auto s = busy;
        const auto pick = [&] (double p) { return u (r) < p; };
        if (pick (0.2))
            s.hpfHz = pick (0.3) ? 0.0 : 16.0 + 300.0 * u (r);
        if (pick (0.2))
            s.lpfHz = pick (0.3) ? 22000.0 : 3000.0 + 15000.0 * u (r);
        if (pick (0.6))
            s.lowGainDb = pick (0.15) ? 0.0 : 24.0 * u (r) - 12.0;
        if (pick (0.2))
            s.lowFreqHz = 40.0 + 500.0 * u (r);
        s.lowBell = pick (0.3);
        if (pick (0.6))
            s.lowMidGainDb = pick (0.15) ? 0.0 : 24.0 * u (r) - 12.0;
        if (pick (0.3))
            s.lowMidFreqHz = pick (0.2) ? 1010.0 : 700.0 + 600.0 * u (r);
        if (pick (0.2))
            s.lowMidQ = pick (0.3) ? 2.5 : 0.5 + 2.0 * u (r);
        if (pick (0.6))
            s.highMidGainDb = pick (0.15) ? 10.0 : 24.0 * u (r) - 12.0;
        if (pick (0.3))
            s.highMidFreqHz = pick (0.3) ? 720.0 : 600.0 + 6000.0 * u (r);
        if (pick (0.2))
            s.highMidQ = pick (0.3) ? 1.0 : 0.5 + 2.0 * u (r);
        if (pick (0.6))
            s.highGainDb = pick (0.15) ? 0.0 : 24.0 * u (r) - 12.0;
        s.highBell = pick (0.5);
        s.eqStyle = pick (0.1) ? 0 : 1;
        s.eqIn = ! pick (0.1);
        if (pick (0.02))
            s.highMidGainDb = std::numeric_limits<double>::quiet_NaN();
        return s;
    };

    for (const auto& c : cases)
    {
        EqDesignMemo pairedDesigns, aloneDesigns;
        EqFilterSection leader, follower, leaderAlone, followerAlone;
        EqFilterSection::HeldEqUpdates pairedHeld, aloneHeld;
        for (auto* section : { &leader, &leaderAlone })
            section->prepare (48000.0);
        for (auto* section : { &follower, &followerAlone })
            section->prepare (c.followerRate);

        std::minstd_rand random (13);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        for (int b = 0; b < 240; ++b)
        {
            const auto s = settingsAt (b);
            // The follower's equaliser is off for blocks 11 to 21, 44 to 54 and so on, and always
            // runs from block 230, so the run ends compared.
            const auto running = (b / 11) % 3 != 1 || b >= 230;
            // A null held-updates pointer means the follower's update is taken at once.
            auto* held = running ? nullptr : &pairedHeld;
            auto* heldAlone = running ? nullptr : &aloneHeld;
            // Held updates are taken before this block's update, in both the paired and the alone
            // follower.
            if (running)
            {
                follower.takeHeldUpdates (pairedHeld);
                followerAlone.takeHeldUpdates (aloneHeld);
            }
            // The follower alone takes a low-mid gain 1 dB higher, so the paired update meets a
            // follower whose settings differ from the leader's.
            if (b == c.outOfStepAt)
            {
                auto other = s;
                other.lowMidGainDb += 1.0;
                follower.updateFromSettings (other, &pairedDesigns, held);
                followerAlone.updateFromSettings (other, &aloneDesigns, heldAlone);
            }

            // The leader updates itself and the follower in one call; the alone sections update
            // one after another with their own shared memo.
            leader.updateFromSettings (s, &pairedDesigns, follower, held);
            leaderAlone.updateFromSettings (s, &aloneDesigns);
            followerAlone.updateFromSettings (s, &aloneDesigns, heldAlone);

            // Compares switches, clamped frequencies, style and fade state between a paired
            // section and its alone twin.
            const auto sameValues = [&] (const EqFilterSection& x, const EqFilterSection& y, const char* which)
            {
                SCOPED_TRACE (::testing::Message() << c.name << " block " << b << " " << which);
                EXPECT_EQ (x.isLowOn(), y.isLowOn());
                EXPECT_EQ (x.getLowFrequency(), y.getLowFrequency());
                EXPECT_EQ (x.isLowMidOn(), y.isLowMidOn());
                EXPECT_EQ (x.getLowMidFrequency(), y.getLowMidFrequency());
                EXPECT_EQ (x.isHighMidOn(), y.isHighMidOn());
                EXPECT_EQ (x.getHighMidFrequency(), y.getHighMidFrequency());
                EXPECT_EQ (x.isHighOn(), y.isHighOn());
                EXPECT_EQ (x.getHighFrequency(), y.getHighFrequency());
                EXPECT_EQ (x.isHpfOn(), y.isHpfOn());
                EXPECT_EQ (x.getLpfFrequency(), y.getLpfFrequency());
                EXPECT_EQ (x.isEqIn(), y.isEqIn());
                EXPECT_EQ (x.getEqStyle(), y.getEqStyle());
                EXPECT_EQ (x.getEqFade().isFading(), y.getEqFade().isFading());
            };
            sameValues (leader, leaderAlone, "leader");
            sameValues (follower, followerAlone, "follower");
            // Stages are compared only while the follower runs, because held stages lag by design.
            if (running)
            {
                std::vector<const SmoothedBiquad*> stages, stagesAlone;
                forEachStage (follower, [&] (const SmoothedBiquad& stage) { stages.push_back (&stage); });
                forEachStage (followerAlone, [&] (const SmoothedBiquad& stage) { stagesAlone.push_back (&stage); });
                for (std::size_t i = 0; i < stages.size(); ++i)
                    ASSERT_TRUE (stages[i]->glidesAs (*stagesAlone[i])) << c.name << " block " << b << " stage " << i;
            }

            // Blocks of 24 to 73 samples.
            for (int i = 0; i < 24 + b % 50; ++i)
            {
                const auto x = noise (random);
                // The leader is compared on the full chain; the follower runs its equaliser only
                // while it runs.
                ASSERT_EQ (processBoth (leader, x), processBoth (leaderAlone, x)) << c.name << " block " << b;
                auto y = follower.processFilterSample (x);
                auto yAlone = followerAlone.processFilterSample (x);
                if (running)
                {
                    y = follower.processEqSample (y);
                    yAlone = followerAlone.processEqSample (yAlone);
                }
                ASSERT_EQ (y, yAlone) << c.name << " block " << b << " sample " << i;
            }
        }
    }
}

} // namespace
} // namespace quenfold::trell::processor
