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

EqFilterSection makeSection (double sampleRate, const EqFilterSettings& settings)
{
    EqFilterSection section;
    section.prepare (sampleRate);
    section.updateFromSettings (settings);
    section.reset();
    return section;
}

float processBoth (EqFilterSection& section, float x)
{
    return section.processEqSample (section.processFilterSample (x));
}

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
    EXPECT_EQ (section.getHpfStage().getParameters().frequencyHz, 16.98337f);
    EXPECT_EQ (section.getLpfFrequency(), 8000.0f);
    EXPECT_EQ (section.getLowStage().getParameters().type, static_cast<std::uint8_t> (BiquadType::peaking));
    EXPECT_EQ (section.getLowStage().getParameters().frequencyHz, 300.0f);
    EXPECT_TRUE (section.getLowMidStages()[4].getParameters().type == static_cast<std::uint8_t> (BiquadType::allPass));
    EXPECT_FALSE (section.getHighMidStages()[1].isDisabled()); // Tight: the Broad row does not apply
    EXPECT_EQ (section.getHighStages()[0].getParameters().frequencyHz, 6026.098f);
    EXPECT_TRUE (section.isEqIn());
    EXPECT_EQ (section.getEqStyle(), 0);
}

TEST (EqFilterSection, InvalidRatesBecome48kHz)
{
    for (const auto rate : { 0.0, 4000.0, -1.0, std::numeric_limits<double>::quiet_NaN() })
    {
        EqFilterSection section;
        section.prepare (rate);
        EXPECT_EQ (section.getSampleRate(), 48000.0f) << rate;
        EXPECT_EQ (section.getHpfOnePole().getSampleRate(), 48000.0);
    }
    EqFilterSection section;
    section.prepare (384000.0);
    EXPECT_EQ (section.getSampleRate(), 384000.0f);
}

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

    s.hpfHz = 21.4;
    section.updateFromSettings (s);
    EXPECT_EQ (section.getHpfStage().getParameters().frequencyHz, 16.98337f);
    EXPECT_EQ (section.getHpfOnePole().getCutoff(), 16.74407f);
    EXPECT_FLOAT_EQ (section.getHpfGain(), std::pow (10.0f, -0.01179964f / 20.0f));

    s.hpfHz = std::numeric_limits<double>::infinity();
    section.updateFromSettings (s);
    EXPECT_FALSE (section.isHpfOn());
    EXPECT_EQ (section.getHpfFrequency(), 0.0f);
}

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

    s.lpfHz = 21999.5;
    section.updateFromSettings (s);
    EXPECT_FALSE (section.isLpfOn());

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
    auto section = makeSection (8000.0, s);
    EXPECT_EQ (section.getHighMidFrequency(), 3920.0f);
    EXPECT_EQ (section.getHighFrequency(), 3920.0f);
    EXPECT_EQ (section.getLpfFrequency(), 3920.0f);

    section.prepare (48000.0);
    section.updateFromSettings (s);
    EXPECT_EQ (section.getHighMidFrequency(), 7000.0f);
    EXPECT_EQ (section.getHighFrequency(), 12000.0f);
    EXPECT_EQ (section.getLpfFrequency(), 18000.0f);

    // Unchanged values leave the section where a fresh one with them stands.
    section.updateFromSettings (s);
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
    EXPECT_EQ (section.getLowFrequency(), 185.0f);
    EXPECT_FLOAT_EQ (section.getLowStage().getParameters().gainDb, 0.85f * 16.5f);
    EXPECT_EQ (section.getHighMidFrequency(), 600.0f);
    EXPECT_EQ (section.getHighFrequency(), 15680.0f);
    EXPECT_EQ (section.getHighStages()[0].getParameters().frequencyHz, 15680.0f);

    // A band at a rate that no longer holds its frequency is re-clamped on prepare.
    s.highFreqHz = 20000.0;
    section.prepare (96000.0);
    section.updateFromSettings (s);
    EXPECT_EQ (section.getHighFrequency(), 20000.0f);
    section.prepare (32000.0);
    EXPECT_EQ (section.getHighFrequency(), 15680.0f);
    EXPECT_LE (section.getHighStages()[0].getParameters().frequencyHz, 15680.0f);

    s.highFreqHz = std::numeric_limits<double>::quiet_NaN();
    section.updateFromSettings (s);
    EXPECT_EQ (section.getHighFrequency(), 7500.0f);
}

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
    EXPECT_EQ (calibrated.getHighStages()[0].getParameters().frequencyHz, 1644.443f);
    EXPECT_TRUE (calibrated.getHighStages()[1].isDisabled());
    row.eqStyle = 1;
    const auto fitted = makeSection (48000.0, row);
    EXPECT_FALSE (fitted.getHighStages()[1].isDisabled());
}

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
        auto section = makeSection (rate, EqFilterSettings {});
        section.updateFromSettings (busySettings());
        auto changed = busySettings();
        changed.lowMidGainDb = -2.0; // a gain glide on top of the coefficient glides
        for (int i = 0; i < 10; ++i)
            processBoth (section, 0.0f);
        section.updateFromSettings (changed);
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
                EXPECT_EQ (stage.getCurrent(), computeCoefficients (rate, stage.getParameters()));
            }
        };
        forEachStage (section, onTarget);
        section.reset();
        forEachStage (section, onTarget);
    }
}

TEST (EqFilterSection, BandSwitchedOffGlidesToTheIdentityThenStops)
{
    auto settings = busySettings();
    auto section = makeSection (48000.0, settings);
    settings.highMidGainDb = 0.0;
    section.updateFromSettings (settings);
    EXPECT_FALSE (section.isHighMidOn());
    for (const auto& s : section.getHighMidStages())
        EXPECT_TRUE (s.isDisabled() && s.isGliding());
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
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 1.0e-40f,
                          -std::numeric_limits<float>::denorm_min() };
    for (const auto& settings : { busySettings(), EqFilterSettings {} })
    {
        auto section = makeSection (48000.0, settings);
        for (int i = 0; i < 100; ++i)
            processBoth (section, 0.2f * std::sin (0.1f * static_cast<float> (i)));
        for (const auto x : bad)
        {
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
    auto flat = makeSection (48000.0, EqFilterSettings {});
    for (const auto x : bad)
        EXPECT_EQ (processBoth (flat, x), 0.0f);
}

TEST (EqFilterSection, EqualiserFadesInOverSixtyFourSamples)
{
    auto out = busySettings();
    out.eqIn = false;
    auto fading = makeSection (48000.0, out);
    auto wet = makeSection (48000.0, busySettings());
    std::mt19937 random (5);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    auto next = [&] { return noise (random); };

    // Out: the dry sample passes exactly.
    for (int i = 0; i < 200; ++i)
    {
        const auto x = next();
        wet.processEqSample (x);
        ASSERT_EQ (fading.processEqSample (x), x);
    }

    fading.updateFromSettings (busySettings());
    for (int c = 0; c < 64; ++c)
    {
        const auto x = next();
        const auto y = wet.processEqSample (x);
        const auto expected =
            (63.0f - static_cast<float> (c)) / 64.0f * x + (static_cast<float> (c) + 1.0f) / 64.0f * y;
        ASSERT_FLOAT_EQ (fading.processEqSample (x), expected) << c;
        if (c == 20)
            fading.updateFromSettings (busySettings()); // unchanged settings do not restart the fade
    }
    for (int i = 0; i < 100; ++i)
    {
        const auto x = next();
        ASSERT_EQ (fading.processEqSample (x), wet.processEqSample (x));
    }
}

TEST (EqFilterSection, SwitchingBackMidFadeStopsTheFadeAtOnce)
{
    auto section = makeSection (48000.0, busySettings());
    auto wet = makeSection (48000.0, busySettings());
    auto out = busySettings();
    out.eqIn = false;
    section.updateFromSettings (out);
    for (int i = 1; i < 10; ++i)
    {
        const auto x = 0.1f * static_cast<float> (i);
        EXPECT_NE (section.processEqSample (x), wet.processEqSample (x));
    }
    section.updateFromSettings (busySettings());
    EXPECT_FALSE (section.getEqFade().isFading());
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (section.processEqSample (0.3f), wet.processEqSample (0.3f));
}

TEST (EqFilterSection, ResetRestsTheFadeOnTheSwitch)
{
    auto out = busySettings();
    out.eqIn = false;
    auto section = makeSection (48000.0, out);
    EXPECT_TRUE (section.getEqFade().getCurrent());
    section.updateFromSettings (busySettings());
    EXPECT_TRUE (section.getEqFade().isFading());
    section.reset();
    EXPECT_FALSE (section.getEqFade().isFading());
    EXPECT_FALSE (section.getEqFade().getCurrent());
}

// Sections that share their designs (a lane's key section, the other lane of a pair) end exactly as
// they would alone, whichever values each takes: a design or coefficient taken for other values
// would show in the stages or in the output.
TEST (EqFilterSection, SectionsSharingDesignsEndAsTheyWouldAlone)
{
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
        EqDesignMemo designs;
        EqFilterSection sharedA, sharedB, aloneA, aloneB;
        for (auto* section : { &sharedA, &aloneA })
            section->prepare (48000.0);
        for (auto* section : { &sharedB, &aloneB })
            section->prepare (c.rateB);

        std::minstd_rand random (7);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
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

            const auto samples = step % 2 == 0 ? 16 : 600;
            for (int i = 0; i < samples; ++i)
            {
                const auto x = noise (random);
                ASSERT_EQ (processBoth (sharedA, x), processBoth (aloneA, x)) << c.name << " step " << step;
                ASSERT_EQ (processBoth (sharedB, x), processBoth (aloneB, x)) << c.name << " step " << step;
            }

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

} // namespace
} // namespace quenfold::trell::processor
