/*
 * Tests the EQ designer. It checks the order of the calibration tables and the tolerances of their
 * lookup, then each band designer in turn: high-pass, low-pass, low shelf or bell, low-mid,
 * high-mid and high. Each returned stage's type, frequency, q and gain is compared with a table
 * row, or with a fitted formula written out term by term. Calibrated rows take over only under one
 * value of the second flag, and that value differs between bands. One helper evaluates a biquad's
 * phase from its coefficients, to show that the low-mid all-pass gives the same phase at its band
 * frequency at every sample rate.
 */
#include "processor/dsp/EqDesign.h"
#include "processor/dsp/EqCalibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

namespace quenfold::trell::processor
{
namespace
{
constexpr auto kNaN = std::numeric_limits<float>::quiet_NaN();
// The type codes are cast to uint8_t to compare directly with the stored parameters.type field.
constexpr auto kPeaking = static_cast<std::uint8_t> (BiquadType::peaking);
constexpr auto kAllPass = static_cast<std::uint8_t> (BiquadType::allPass);
constexpr auto kLowShelf = static_cast<std::uint8_t> (BiquadType::lowShelf);
constexpr auto kHighShelf = static_cast<std::uint8_t> (BiquadType::highShelf);

// Frequency and q use float equality within a few ULPs. Gain allows an absolute 1e-5, because the
// expected gains are sums of terms that may round differently from the designer's own sum.
void expectStage (const StageDesign& actual, std::uint8_t type, float hz, float q, float gainDb)
{
    EXPECT_TRUE (actual.enabled);
    EXPECT_EQ (actual.parameters.type, type);
    EXPECT_FLOAT_EQ (actual.parameters.frequencyHz, hz);
    EXPECT_FLOAT_EQ (actual.parameters.q, q);
    EXPECT_NEAR (actual.parameters.gainDb, gainDb, 1.0e-5f);
}

TEST (EqCalibration, TablesHoldTheirRowsInAscendingKeyOrder)
{
    // HPF keys must strictly increase.
    for (std::size_t i = 1; i < kHpfCalibration.size(); ++i)
        EXPECT_LT (kHpfCalibration[i - 1].keyHz, kHpfCalibration[i].keyHz);
    // The 96 kHz table is read with the 48 kHz table's indices, so the two tables must give the
    // same key frequency at each position.
    for (std::size_t i = 0; i < kLpfCalibration48k.size(); ++i)
    {
        EXPECT_EQ (kLpfCalibration48k[i].keyHz, kLpfCalibration96k[i].keyHz);
        if (i > 0)
        {
            EXPECT_LT (kLpfCalibration48k[i - 1].keyHz, kLpfCalibration48k[i].keyHz);
        }
    }
    // Exact equality pins the end rows to their stored values.
    EXPECT_EQ (kHpfCalibration.front().keyHz, 21.4f);
    EXPECT_EQ (kHpfCalibration.back().gainDb, -0.2668419f);
    EXPECT_EQ (kLpfCalibration96k.back().biquadHz, 27168.0f);
}

TEST (EqCalibration, LookupMatchesWithinItsTolerances)
{
    struct Case
    {
        int tight, band, shape;
        float hz, gainDb, q;
        bool hit;
    };
    // The hit and miss pairs bound each tolerance. A frequency 0.0009 Hz off still hits but 0.002
    // Hz off misses. A gain 0.00009 dB off hits but 0.0002 dB off misses. A q 0.00009 off hits but
    // 0.0003 off misses. The tight, band and shape codes must match exactly, and a NaN frequency
    // never hits.
    const Case cases[] = {
        { 1, 3, 2, 7500.0f, 3.0f, 0.707f, true },
        { 1, 3, 2, 7500.0009f, 3.00009f, 0.70709f, true },
        { 1, 3, 2, 7500.002f, 3.0f, 0.707f, false },
        { 1, 3, 2, 7500.0f, 3.0002f, 0.707f, false },
        { 1, 3, 2, 7500.0f, 3.0f, 0.7073f, false },
        { 1, 3, 2, 7500.0f, 3.0f, kNaN, true }, // a missing q counts as 0.707
        { 0, 3, 2, 7500.0f, 3.0f, 0.707f, false },
        { 1, 3, 0, 7500.0f, 3.0f, 0.707f, false },
        { 1, 2, 2, 7500.0f, 3.0f, 0.707f, false },
        { 0, 1, 0, 1010.0f, -9.0f, 2.5f, true },
        { 0, 1, 0, kNaN, -9.0f, 2.5f, false },
    };
    // A null pointer means that no row matched.
    for (const auto& c : cases)
        EXPECT_EQ (lookupEqCalibration (c.tight, c.band, c.shape, c.hz, c.gainDb, c.q) != nullptr, c.hit)
            << c.tight << c.band << c.shape << " " << c.hz << " Hz " << c.gainDb << " dB q " << c.q;
}

TEST (HighPassDesign, CalibrationRowsAndTheFittedModel)
{
    // 21.4 Hz is the first HPF key, so every field here comes straight from that row.
    const auto row = designHighPass (21.4f);
    EXPECT_EQ (row.stage.type, static_cast<std::uint8_t> (BiquadType::highPass));
    EXPECT_EQ (row.stage.frequencyHz, 16.98337f);
    EXPECT_EQ (row.onePoleCutoffHz, 16.74407f);
    EXPECT_EQ (row.stage.q, 0.992657f);
    EXPECT_EQ (row.gainDb, -0.01179964f);
    EXPECT_EQ (designHighPass (500.0f).stage.frequencyHz, 476.994f);
    EXPECT_EQ (designHighPass (160.2005f).stage.frequencyHz, 163.4821f);

    // Between the rows the model runs through its knots.
    EXPECT_FLOAT_EQ (designHighPass (16.0f).stage.frequencyHz, 31.96088f * 16.0f / 36.3f);
    EXPECT_FLOAT_EQ (designHighPass (16.0f).stage.q, 0.99746096f);
    EXPECT_FLOAT_EQ (designHighPass (36.3f).gainDb, -0.0294914f);
    EXPECT_FLOAT_EQ (designHighPass (79.5f).stage.frequencyHz, 88.92399f);
    EXPECT_FLOAT_EQ (designHighPass (79.5f).stage.q, 1.0002822f);
    EXPECT_FLOAT_EQ (designHighPass (194.4f).onePoleCutoffHz, 215.19496f);
    EXPECT_FLOAT_EQ (designHighPass (194.4f).gainDb, -0.1327444f);
    EXPECT_FLOAT_EQ (designHighPass (30.0f).stage.q, 0.99746096f);
    // 137 Hz lies between the 79.5 Hz and 194.4 Hz knots, so its frequency must fall strictly
    // between theirs.
    const auto between = designHighPass (137.0f).stage.frequencyHz;
    EXPECT_GT (between, 88.92399f);
    EXPECT_LT (between, 215.18532f);
}

TEST (LowPassDesign, TablesByRateAndTheFittedMap)
{
    struct Case
    {
        float sampleRate, hz, expectedHz, expectedQ;
    };
    // A result of 0.49 × the rate is the cap. At 44.1 kHz, 19660 Hz gives 21609 Hz; at 32 kHz,
    // 18000 Hz gives 15680 Hz; at 48 kHz, 21000 Hz gives 23520 Hz. At 60 kHz no rate table
    // applies, so the fitted map gives its q of about 0.707. A NaN frequency gives the same
    // 3420.0002 Hz that 3000 Hz maps to.
    const Case cases[] = {
        { 48000.0f, 3000.0f, 3420.0f, 0.707f },
        { 48000.0f, 19660.0f, 23500.0f, 0.7364767f },
        { 44100.0f, 19660.0f, 0.49f * 44100.0f, 0.7364767f },
        { 96000.0f, 19660.0f, 25429.6f, 0.7070001f },
        { 192000.0f, 20690.0f, 27168.0f, 0.7070001f },
        { 96000.0f, 3000.0f, 3419.995f, 0.7070006f },
        // Between 48 and 96 kHz no table applies.
        { 60000.0f, 3000.0f, 3420.0002f, 0.70699996f },
        { 60000.0f, 19660.0f, 23520.0f, 0.70699996f },
        // Knots of the fitted map, and its caps.
        { 48000.0f, 6540.0f, 6275.0405f, 0.70699996f },
        { 48000.0f, 11310.0f, 12509.998f, 0.70699996f },
        { 48000.0f, 21000.0f, 23520.0f, 0.70699996f },
        { 32000.0f, 18000.0f, 15680.0f, 0.70699996f },
        { 48000.0f, kNaN, 3420.0002f, 0.70699996f },
    };
    for (const auto& c : cases)
    {
        // designLowPass returns the biquad parameters directly, with no enabled flag.
        const auto p = designLowPass (c.hz, c.sampleRate);
        EXPECT_EQ (p.type, static_cast<std::uint8_t> (BiquadType::lowPass));
        EXPECT_FLOAT_EQ (p.frequencyHz, c.expectedHz) << c.hz << " Hz at " << c.sampleRate;
        EXPECT_FLOAT_EQ (p.q, c.expectedQ) << c.hz << " Hz at " << c.sampleRate;
    }
}

TEST (LowBandDesign, ShelfAndBellFormulas)
{
    // The shelf gain is 0.7679059·G + 0.0011466476·G³ for a boost: +10 dB gives 7.679059 +
    // 1.1466476. A cut uses its own pair of coefficients. The frequency is 98.925995 + 1.4777372·d
    // − 0.0005540449·d², where d is the band frequency minus 40 Hz.
    expectStage (designLowBand (48000.0f, false, 40.0f, 10.0f, false)[0], kLowShelf, 98.925995f, 0.53f,
                 7.679059f + 1.1466476f);
    expectStage (designLowBand (48000.0f, false, 75.0f, -10.0f, false)[0], kLowShelf,
                 98.925995f + 1.4777372f * 35.0f - 0.0005540449f * 35.0f * 35.0f, 0.5030578f, -7.9916006f - 1.0769011f);
    expectStage (designLowBand (48000.0f, true, 600.0f, 8.0f, false)[0], kLowShelf,
                 98.925995f + 1.4777372f * 560.0f - 0.0005540449f * 560.0f * 560.0f, 0.5030578f,
                 0.7679059f * 8.0f + 0.0011466476f * 512.0f);
    // The q falls linearly from 0.53 at 40 Hz to 0.5030578 at 75 Hz and then holds. So 57.5 Hz,
    // halfway, gives 0.53 − 0.5 × 0.026942194.
    expectStage (designLowBand (48000.0f, false, 57.5f, 1.0f, false)[0], kLowShelf,
                 98.925995f + 1.4777372f * 17.5f - 0.0005540449f * 17.5f * 17.5f, 0.53f - 0.5f * 0.026942194f,
                 0.7679059f + 0.0011466476f);
    // With the last flag set, the band becomes a peaking stage at the given frequency.
    expectStage (designLowBand (48000.0f, false, 220.0f, -12.0f, true)[0], kPeaking, 220.0f, 0.65f, -10.2f);
}

TEST (LowMidDesign, FittedStagesAndTheirFrequencies)
{
    // The main stage's gain is 0.7447202·G + 0.00055226265·G³, where 6 dB gives 216 for G³. At
    // 1500 Hz the corrections sit at 0.45×, 1× and 2.2× the band frequency (675, 1500 and 3300
    // Hz), and the all-pass in slot 4 is off.
    const auto stages = designLowMidBand (48000.0f, false, 1500.0f, 6.0f, 1.0f);
    expectStage (stages[0], kPeaking, 1500.0f, 0.17787442f + 0.08751611f, 0.7447202f * 6.0f + 0.00055226265f * 216.0f);
    EXPECT_FLOAT_EQ (stages[1].parameters.frequencyHz, 675.0f);
    EXPECT_FLOAT_EQ (stages[1].parameters.q, 0.45f);
    EXPECT_FLOAT_EQ (stages[2].parameters.frequencyHz, 1500.0f);
    EXPECT_FLOAT_EQ (stages[2].parameters.q, 0.9f);
    EXPECT_FLOAT_EQ (stages[3].parameters.frequencyHz, 3300.0f);
    EXPECT_FLOAT_EQ (stages[3].parameters.q, 0.55f);
    EXPECT_FALSE (stages[4].enabled);

    // Below 360 Hz the lowest correction has no gain; the model is odd in the gain.
    EXPECT_EQ (designLowMidBand (48000.0f, false, 300.0f, 9.0f, 1.5f)[1].parameters.gainDb, 0.0f);
    const auto boost = designLowMidBand (48000.0f, false, 1000.0f, 7.0f, 2.0f);
    const auto cut = designLowMidBand (48000.0f, false, 1000.0f, -7.0f, 2.0f);
    for (std::size_t i = 1; i < 4; ++i)
        EXPECT_TRUE (boost[i].enabled && cut[i].enabled);
    EXPECT_NE (boost[2].parameters.gainDb, 0.0f);
    // With q at its centre and u = 0 the model reduces to c0 G + k1 w G + k2 w^2 G (+ k6/k7 terms vanish).
    const auto centre = designLowMidBand (48000.0f, false, 200.0f, 10.0f, 1.5f);
    EXPECT_NEAR (centre[2].parameters.gainDb, -0.34719455f * 10.0f + 0.151236802f * 0.5f * 10.0f + 0.400452465f * 2.5f,
                 1.0e-5f);
}

TEST (LowMidDesign, AllPassOnlyForBoostsStrictlyBetween800And1200Hz)
{
    struct Case
    {
        float hz, gainDb;
        bool allPass;
    };
    // The all-pass is switched on only by a boost with the frequency strictly between 800 and 1200
    // Hz. Even a 0.5 dB boost counts, but a cut or an endpoint does not.
    const Case cases[] = {
        { 900.0f, 6.0f, true },  { 1199.0f, 20.0f, true }, { 1000.0f, 0.5f, true }, { 900.0f, -6.0f, false },
        { 800.0f, 6.0f, false }, { 1200.0f, 6.0f, false }, { 700.0f, 6.0f, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (designLowMidBand (48000.0f, false, c.hz, c.gainDb, 1.5f)[4].enabled, c.allPass) << c.hz << " Hz";

    // At 48 kHz the q is 0.44221 over the share v x clamp (G / 12, 0.01, 1).
    expectStage (designLowMidBand (48000.0f, false, 900.0f, 6.0f, 1.5f)[4], kAllPass, 18000.0f, 0.44221f / 0.25f, 0.0f);
    expectStage (designLowMidBand (48000.0f, false, 1150.0f, 24.0f, 1.5f)[4], kAllPass, 23000.0f, 0.44221f / 0.25f,
                 0.0f);
    expectStage (designLowMidBand (48000.0f, false, 1000.0f, 0.06f, 1.5f)[4], kAllPass, 20000.0f, 44.221f, 0.0f);
    EXPECT_FLOAT_EQ (designLowMidBand (48000.0f, false, 1190.0f, 6.0f, 1.5f)[4].parameters.frequencyHz, 23520.0f);
}

// Evaluates the biquad at z = e^(−jω), with ω = 2π·hz / rate and the coefficients widened to
// double, and returns the phase angle. The denominator takes a0 as 1.
double allPassPhase (double sampleRate, const BiquadParameters& p, double hz)
{
    const auto c = computeCoefficients (sampleRate, p);
    const auto z = std::polar (1.0, -2.0 * std::numbers::pi * hz / sampleRate);
    const auto d = [] (float v) { return static_cast<double> (v); };
    return std::arg ((d (c.b0) + d (c.b1) * z + d (c.b2) * z * z) / (1.0 + d (c.a1) * z + d (c.a2) * z * z));
}

TEST (LowMidDesign, AllPassPhaseAtOtherRatesMatchesThe48kHzOne)
{
    // The frequency rule holds at every rate: 1120 Hz at 44.1 kHz wants 22400 Hz but is capped at
    // 21609 Hz. Even so, the phase at the band frequency must match the 48 kHz design within 2e-4
    // rad.
    for (const auto rate : { 44100.0f, 88200.0f, 96000.0f, 192000.0f })
        for (const auto& [hz, gain] : { std::pair { 850.0f, 3.0f }, { 1000.0f, 12.0f }, { 1120.0f, 8.0f } })
        {
            const auto reference = designLowMidBand (48000.0f, false, hz, gain, 1.5f)[4];
            const auto atRate = designLowMidBand (rate, false, hz, gain, 1.5f)[4];
            ASSERT_TRUE (atRate.enabled);
            EXPECT_FLOAT_EQ (atRate.parameters.frequencyHz, std::min (20.0f * hz, 0.49f * rate));
            EXPECT_NEAR (allPassPhase (rate, atRate.parameters, hz), allPassPhase (48000.0, reference.parameters, hz),
                         2.0e-4)
                << hz << " Hz at " << rate;
        }
    // These three calls return 0.44221 divided by the third argument held within 0.01..1. A NaN
    // rate or a zero frequency leaves that result unchanged.
    EXPECT_FLOAT_EQ (allPassQ (kNaN, 900.0f, 0.5f), 0.44221f / 0.5f);
    EXPECT_FLOAT_EQ (allPassQ (96000.0f, 0.0f, 2.0f), 0.44221f);
    EXPECT_FLOAT_EQ (allPassQ (4000.0f, 900.0f, 0.001f), 44.221f);
}

TEST (HighMidDesign, MainStageAndFiveCorrections)
{
    // The main stage's q is 0.15671238·q + 0.13528267, and its gain is 0.8401569·G +
    // 0.0009616625·G³, where −8 dB gives −512 for G³. The corrections sit at 0.32×, 0.65×, 1.2×
    // and 2.4× of 7000 Hz, and the last one is capped at 23520 Hz.
    const auto stages = designHighMidBand (48000.0f, false, 7000.0f, -8.0f, 0.5f);
    expectStage (stages[0], kPeaking, 7000.0f, 0.15671238f * 0.5f + 0.13528267f,
                 0.8401569f * -8.0f + 0.0009616625f * -512.0f);
    const float expectedHz[] = { 2240.0f, 4550.0f, 8400.0f, 16800.0f, 23520.0f };
    const float expectedQ[] = { 0.18f, 0.35f, 0.8f, 0.7f, 0.45f };
    for (std::size_t i = 1; i < 6; ++i)
    {
        EXPECT_TRUE (stages[i].enabled);
        EXPECT_FLOAT_EQ (stages[i].parameters.frequencyHz, expectedHz[i - 1]);
        EXPECT_FLOAT_EQ (stages[i].parameters.q, expectedQ[i - 1]);
    }
    // At the bottom of the range with q 1.5 only the c0, k1 and k2 terms remain.
    const auto low = designHighMidBand (48000.0f, false, 600.0f, 20.0f, 1.5f);
    EXPECT_NEAR (low[1].parameters.gainDb, 0.14176118f * 20.0f - 0.0629123896f * 20.0f - 0.165249169f * 20.0f, 1.0e-5f);
}

TEST (HighBandDesign, ShelfBellAndTheCompanionShelf)
{
    // Boost and cut use different gain coefficients: +10 dB gives 7.833 + 0.56675, while −10 dB
    // gives −6.222 − 0.8183. The companion shelf in slot 1 sits at the main stage's frequency with
    // q 0.5 and no gain. The 32 kHz bell at 15680 Hz is exactly at the 0.49 × rate cap.
    const auto shelf = designHighBand (48000.0f, false, 1500.0f, 10.0f, false);
    expectStage (shelf[0], kHighShelf, 928.95996f, 0.4233061f, 7.833f + 0.56675f);
    expectStage (shelf[1], kHighShelf, 928.95996f, 0.5f, 0.0f);
    const auto cut = designHighBand (48000.0f, false, 11500.0f, -10.0f, false);
    expectStage (cut[0], kHighShelf, 928.95996f + 4218.199f - 450.8834f, 0.4233061f, -6.222f - 0.8183f);
    const auto bell = designHighBand (32000.0f, false, 15680.0f, 4.0f, true);
    expectStage (bell[0], kPeaking, 15680.0f, 0.57f, 2.87f);
    expectStage (bell[1], kHighShelf, 15680.0f, 0.5f, 0.0f);
}

TEST (EqCalibration, TellingRowsGiveTheirStages)
{
    // Here the calibrated designs come from table rows, and every correction slot is off. The high
    // band takes its rows with the second flag true, while the high-mid and low-mid bands take
    // theirs with it false. The 1010 Hz, −9 dB, q 2.5 low-mid design matches the row that the
    // lookup test finds.
    const auto highShelf = designHighBand (48000.0f, true, 7500.0f, 3.0f, false);
    expectStage (highShelf[0], kHighShelf, 1644.443f, 0.4219784f, 1.99501f);
    EXPECT_FALSE (highShelf[1].enabled);

    const auto highBell = designHighBand (48000.0f, true, 5310.0f, 18.7f, true);
    expectStage (highBell[0], kPeaking, 6026.098f, 0.9587404f, 16.94675f);
    EXPECT_FALSE (highBell[1].enabled);

    const auto highMid = designHighMidBand (48000.0f, false, 720.0f, 10.0f, 1.0f);
    expectStage (highMid[0], kPeaking, 685.1641f, 0.2200489f, 7.814554f);
    for (std::size_t i = 1; i < highMid.size(); ++i)
        EXPECT_FALSE (highMid[i].enabled);

    const auto lowMid = designLowMidBand (48000.0f, false, 1010.0f, -9.0f, 2.5f);
    expectStage (lowMid[0], kPeaking, 1007.303f, 0.3394938f, -6.87654f);
    for (std::size_t i = 1; i < lowMid.size(); ++i)
        EXPECT_FALSE (lowMid[i].enabled);

    // The other character takes the fitted designs.
    EXPECT_TRUE (designHighBand (48000.0f, false, 7500.0f, 3.0f, false)[1].enabled);
    EXPECT_TRUE (designHighMidBand (48000.0f, true, 720.0f, 10.0f, 1.0f)[1].enabled);
    // A calibrated stage frequency is capped at 0.49 x the rate.
    EXPECT_FLOAT_EQ (designHighBand (8000.0f, true, 5310.0f, 18.7f, true)[0].parameters.frequencyHz, 3920.0f);
}
} // namespace
} // namespace quenfold::trell::processor
