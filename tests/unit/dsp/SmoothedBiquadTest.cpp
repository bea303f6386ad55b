/*
 * Tests for biquad coefficient design and for the smoothed biquad stage. Each filter type's
 * magnitude is compared with its analogue prototype through a bilinear transform prewarped at the
 * centre, and settings that make no filter must give the identity. The stage tests cover the 10 ms
 * glide: a change of frequency or Q blends the coefficients linearly, a gain-only change redesigns
 * the filter each sample at an interpolated gain, and disabling glides to the identity. Snap,
 * recovery from non-finite input and flushing of tiny values are checked at the end.
 */
#include "processor/dsp/SmoothedBiquad.h"
#include "unit/dsp/SineResponse.h"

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

// The type is stored as a raw uint8_t. That is why the identity cases can also pass the type
// numbers 8 and 255 directly.
BiquadParameters makeParameters (BiquadType type, float hz, float q, float gainDb)
{
    return { static_cast<std::uint8_t> (type), hz, q, gainDb };
}

// Calling snap after setParameters puts the stage straight onto its target coefficients, so tests
// begin without a glide in progress.
SmoothedBiquad makeSettledStage (double sampleRate, const BiquadParameters& parameters)
{
    SmoothedBiquad stage;
    stage.prepare (sampleRate);
    stage.setParameters (parameters);
    stage.snap();
    return stage;
}

// The analogue prototypes of the cookbook, through the bilinear transform prewarped at the centre.
double prototypeMagnitude (const BiquadParameters& p, double hz, double sampleRate)
{
    using namespace std::complex_literals;
    // The frequency is normalised by the prewarped centre, so omega is exactly 1 at p.frequencyHz,
    // where the prototypes are defined.
    const auto omega =
        std::tan (std::numbers::pi * hz / sampleRate) / std::tan (std::numbers::pi * p.frequencyHz / sampleRate);
    const std::complex<double> s = 1.0i * omega;
    const double q = p.q;
    // The gain is split with a = 10^(gain/40), the square root of the linear gain. The shelf
    // formulas also use √a.
    const auto a = std::pow (10.0, p.gainDb / 40.0);
    const auto sq = std::sqrt (a);
    const auto common = s * s + s / q + 1.0;
    switch (static_cast<BiquadType> (p.type))
    {
        case BiquadType::lowPass:
            return std::abs (1.0 / common);
        case BiquadType::highPass:
            return std::abs (s * s / common);
        case BiquadType::bandPass:
            return std::abs ((s / q) / common);
        case BiquadType::notch:
            return std::abs ((s * s + 1.0) / common);
        case BiquadType::allPass:
            return 1.0;
        case BiquadType::peaking:
            return std::abs ((s * s + s * (a / q) + 1.0) / (s * s + s / (a * q) + 1.0));
        case BiquadType::lowShelf:
            return std::abs (a * (s * s + (sq / q) * s + a) / (a * s * s + (sq / q) * s + 1.0));
        case BiquadType::highShelf:
            return std::abs (a * (a * s * s + (sq / q) * s + 1.0) / (s * s + (sq / q) * s + a));
    }
    // Any type number the switch does not list gives unity.
    return 1.0;
}

// There is one row per type, plus a second peaking row so that both a boost and a cut are covered.
// Centres run from 120 Hz to 16 kHz.
const BiquadParameters kEveryType[] = {
    makeParameters (BiquadType::lowPass, 1000.0f, 0.7071f, 0.0f),
    makeParameters (BiquadType::highPass, 120.0f, 1.3f, 0.0f),
    makeParameters (BiquadType::bandPass, 2500.0f, 2.0f, 0.0f),
    makeParameters (BiquadType::notch, 800.0f, 4.0f, 0.0f),
    makeParameters (BiquadType::allPass, 16000.0f, 0.44221f, 0.0f),
    makeParameters (BiquadType::peaking, 3000.0f, 0.9f, 9.5f),
    makeParameters (BiquadType::peaking, 300.0f, 2.5f, -14.0f),
    makeParameters (BiquadType::lowShelf, 150.0f, 0.53f, 12.0f),
    makeParameters (BiquadType::highShelf, 4000.0f, 0.42f, -8.0f),
};

TEST (BiquadCoefficients, EveryTypeMatchesItsPrototypeResponse)
{
    for (const auto sampleRate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& p : kEveryType)
        {
            const auto stage = makeSettledStage (sampleRate, p);
            for (const auto hz : { 20.0, 63.0, 150.0, 700.0, 1000.0, 2000.0, 5000.0, 11000.0, 19000.0 })
            {
                const auto expected = prototypeMagnitude (p, hz, sampleRate);
                const auto actual = static_cast<double> (stage.getMagnitudeForFrequency (hz));
                // Below 0.01 (-40 dB) a dB comparison is dominated by rounding near the nulls of
                // the notch and the pass filters, so those points are compared linearly with an
                // absolute tolerance of 2e-4.
                if (expected > 0.01)
                    EXPECT_NEAR (testing::toDb (actual), testing::toDb (expected), 0.02)
                        << "type " << int (p.type) << " at " << hz << " Hz, rate " << sampleRate;
                else
                    EXPECT_NEAR (actual, expected, 2.0e-4) << "type " << int (p.type) << " at " << hz << " Hz";
            }
        }
}

TEST (BiquadCoefficients, SettingsThatMakeNoFilterGiveTheIdentity)
{
    // The cases are a NaN frequency, a zero Q, a NaN gain, a negative frequency and two raw type
    // numbers. Each must give the identity, as must a sample rate of zero below.
    const BiquadParameters cases[] = {
        makeParameters (BiquadType::peaking, kNaN, 1.0f, 3.0f),
        makeParameters (BiquadType::peaking, 1000.0f, 0.0f, 3.0f),
        makeParameters (BiquadType::peaking, 1000.0f, 1.0f, kNaN),
        makeParameters (BiquadType::lowPass, -5.0f, 1.0f, 0.0f),
        { 8, 1000.0f, 1.0f, 6.0f },
        { 255, 1000.0f, 1.0f, 6.0f },
    };
    for (const auto& p : cases)
        EXPECT_EQ (computeCoefficients (48000.0, p), BiquadCoefficients::identity()) << int (p.type);
    EXPECT_EQ (computeCoefficients (0.0, kEveryType[0]), BiquadCoefficients::identity());
}

TEST (SmoothedBiquad, SettledStageMeasuresItsMagnitude)
{
    for (const auto& p : kEveryType)
    {
        auto stage = makeSettledStage (48000.0, p);
        for (const auto hz : { 100.0, 1000.0, 4000.0 })
        {
            stage.snap();
            const auto measured = testing::measureSineGainDb ([&] (float x) { return stage.process (x); }, hz, 48000.0);
            const auto expected = testing::toDb (stage.getMagnitudeForFrequency (hz));
            // Points below -40 dB are skipped, because the measured value there is too small to
            // compare within 0.05 dB.
            if (expected > -40.0)
            {
                EXPECT_NEAR (measured, expected, 0.05) << "type " << int (p.type) << " at " << hz << " Hz";
            }
        }
    }
}

TEST (SmoothedBiquad, StartsDisabledAndPassesUntilGivenParameters)
{
    SmoothedBiquad stage;
    stage.prepare (48000.0);
    EXPECT_TRUE (stage.isDisabled());
    // A prepared stage with no parameters is disabled and passes its input unchanged. Its glide
    // length is already set: 480 samples at 48 kHz.
    EXPECT_EQ (stage.getGlideLength(), 480);
    EXPECT_EQ (stage.process (0.3f), 0.3f);
}

TEST (SmoothedBiquad, GlideLengthIsTenMilliseconds)
{
    // The glide length is the rate divided by 100, taken to a whole count. A rate of 22050.5 Hz
    // gives 220.505, stored as 221, and 50 Hz gives 0.5, stored as 1 rather than 0.
    const std::pair<double, int> cases[] = {
        { 44100.0, 441 }, { 48000.0, 480 }, { 96000.0, 960 }, { 22050.5, 221 }, { 50.0, 1 }
    };
    for (const auto& [rate, length] : cases)
    {
        SmoothedBiquad stage;
        stage.prepare (rate);
        EXPECT_EQ (stage.getGlideLength(), length) << rate;
    }
}

TEST (SmoothedBiquad, UnpreparedStageTakesNewCoefficientsAtOnce)
{
    SmoothedBiquad stage;
    const auto p = makeParameters (BiquadType::peaking, 1000.0f, 1.0f, 6.0f);
    stage.setParameters (p);
    EXPECT_FALSE (stage.isGliding());
    // Without prepare the stage designs at 48 kHz and does not glide.
    EXPECT_EQ (stage.getCurrent(), computeCoefficients (48000.0, p));
}

TEST (SmoothedBiquad, CoefficientGlideEndsExactlyOnTargetAfterItsLength)
{
    auto stage = makeSettledStage (44100.0, makeParameters (BiquadType::peaking, 1000.0f, 1.0f, 6.0f));
    const auto next = makeParameters (BiquadType::peaking, 2000.0f, 0.7f, 6.0f);
    const auto before = stage.getCurrent();
    stage.setParameters (next);
    // Changing frequency and Q, with the gain unchanged, starts a coefficient glide.
    ASSERT_TRUE (stage.isCoefficientGlideActive());

    // After 440 of the 441 samples at 44.1 kHz the stage is 440/441 of the way from the old
    // coefficients to the new, which is a linear blend. The 441st sample must then land exactly on
    // freshly computed coefficients.
    for (int i = 0; i < 440; ++i)
        stage.process (0.0f);
    EXPECT_NE (stage.getCurrent(), stage.getTarget());
    // Half-way the coefficients are half-way.
    EXPECT_NEAR (stage.getCurrent().b1, before.b1 + (stage.getTarget().b1 - before.b1) * 440.0f / 441.0f, 1.0e-6f);

    stage.process (0.0f);
    EXPECT_EQ (stage.getCurrent(), computeCoefficients (44100.0, next));
    EXPECT_FALSE (stage.isGliding());
}

TEST (SmoothedBiquad, GainGlideRedesignsEverySampleAndEndsOnTheNewGain)
{
    auto stage = makeSettledStage (48000.0, makeParameters (BiquadType::lowShelf, 200.0f, 0.6f, 0.0f));
    const auto next = makeParameters (BiquadType::lowShelf, 200.0f, 0.6f, 12.0f);
    stage.setParameters (next);
    // A change of gain alone takes the gain glide, not the coefficient blend.
    EXPECT_FALSE (stage.isCoefficientGlideActive());
    ASSERT_TRUE (stage.isGliding());

    for (int i = 1; i < 480; ++i)
    {
        stage.process (0.0f);
        // The loop starts at 1 and processes one sample per pass, so after i samples the gain is
        // 12·i/480 dB.
        EXPECT_FLOAT_EQ (stage.getGlideGainDb(), 12.0f * static_cast<float> (i) / 480.0f);
    }
    // Mid-glide the stage is a true shelf of the glide gain, not a blend of coefficients.
    auto midway = next;
    midway.gainDb = stage.getGlideGainDb();
    EXPECT_EQ (stage.getCurrent(), computeCoefficients (48000.0, midway));

    // The 480th sample ends the glide on exactly 12 dB. At that point the target and the current
    // coefficients are equal.
    stage.process (0.0f);
    EXPECT_EQ (stage.getGlideGainDb(), 12.0f);
    EXPECT_EQ (stage.getCurrent(), computeCoefficients (48000.0, next));
    EXPECT_EQ (stage.getTarget(), stage.getCurrent());
    EXPECT_FALSE (stage.isGliding());
}

TEST (SmoothedBiquad, GainChangeDuringAGainGlideContinuesFromThePresentGain)
{
    auto stage = makeSettledStage (48000.0, makeParameters (BiquadType::peaking, 1000.0f, 1.0f, 0.0f));
    stage.setParameters (makeParameters (BiquadType::peaking, 1000.0f, 1.0f, 10.0f));
    // 240 samples is half of the 480-sample glide, so the gain is 5 of the 10 dB.
    for (int i = 0; i < 240; ++i)
        stage.process (0.0f);
    const auto present = stage.getGlideGainDb();
    EXPECT_FLOAT_EQ (present, 5.0f);

    stage.setParameters (makeParameters (BiquadType::peaking, 1000.0f, 1.0f, -10.0f));
    stage.process (0.0f);
    // The new target starts a full 480-sample glide from the present gain, so the first step is
    // (-10 - 5)/480 dB.
    EXPECT_FLOAT_EQ (stage.getGlideGainDb(), present + (-10.0f - present) / 480.0f);
}

TEST (SmoothedBiquad, DisableGlidesToTheIdentityThenPassesUnchanged)
{
    auto stage = makeSettledStage (48000.0, makeParameters (BiquadType::peaking, 1000.0f, 1.0f, 12.0f));
    for (int i = 0; i < 100; ++i)
        stage.process (std::sin (static_cast<float> (i)));
    // Disable starts a coefficient glide towards the identity. Once its 480 samples have passed,
    // the output equals the input exactly.
    stage.disable();
    EXPECT_TRUE (stage.isDisabled());
    EXPECT_TRUE (stage.isCoefficientGlideActive());
    for (int i = 0; i < 480; ++i)
        stage.process (0.1f);
    EXPECT_EQ (stage.getCurrent(), BiquadCoefficients::identity());
    EXPECT_EQ (stage.process (0.37f), 0.37f);

    // Disabling again changes nothing; enabling glides back from the identity.
    stage.disable();
    // The stage is already disabled and already at the identity, so disabling again starts no
    // glide.
    EXPECT_FALSE (stage.isGliding());
    stage.setParameters (makeParameters (BiquadType::peaking, 1000.0f, 1.0f, 12.0f));
    EXPECT_FALSE (stage.isDisabled());
    EXPECT_TRUE (stage.isCoefficientGlideActive());
}

TEST (SmoothedBiquad, SnapEndsAPendingGainGlideOnTheStoredGain)
{
    auto stage = makeSettledStage (48000.0, makeParameters (BiquadType::highShelf, 5000.0f, 0.5f, 0.0f));
    const auto next = makeParameters (BiquadType::highShelf, 5000.0f, 0.5f, -6.0f);
    stage.setParameters (next);
    stage.process (1.0f);
    // A snap in the middle of a gain glide jumps to the stored -6 dB and to its exact
    // coefficients.
    stage.snap();
    EXPECT_EQ (stage.getCurrent(), computeCoefficients (48000.0, next));
    EXPECT_EQ (stage.getGlideGainDb(), -6.0f);
    EXPECT_FALSE (stage.isGliding());
}

TEST (SmoothedBiquad, NonFiniteInputClearsTheStateAndLeavesAsZero)
{
    const auto p = makeParameters (BiquadType::lowPass, 500.0f, 0.7f, 0.0f);
    auto fresh = makeSettledStage (48000.0, p);
    auto disturbed = makeSettledStage (48000.0, p);
    for (int i = 0; i < 50; ++i)
        disturbed.process (0.9f);

    for (const auto bad : { kNaN, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() })
    {
        // NaN, +inf and -inf each come out as 0 and clear the state. The next three samples must
        // then match a clean stage exactly.
        EXPECT_EQ (disturbed.process (bad), 0.0f);
        for (const auto x : { 0.5f, -0.25f, 0.125f })
            EXPECT_EQ (disturbed.process (x), fresh.process (x));
        // The reference is snapped each round so that both stages begin the next round alike.
        fresh.snap();
    }
}

TEST (SmoothedBiquad, TinyValuesAreFlushedToZero)
{
    auto stage = makeSettledStage (48000.0, makeParameters (BiquadType::peaking, 1000.0f, 1.0f, 6.0f));
    // Inputs ranging from tiny normal values down to subnormal ones must come out as exact zeros.
    for (const auto tiny : { 1.0e-30f, -1.0e-38f, std::numeric_limits<float>::denorm_min(), 1.0e-42f })
        EXPECT_EQ (stage.process (tiny), 0.0f) << tiny;

    // A decaying tail ends in exact zeros rather than subnormals.
    stage.process (1.0f);
    float y = 1.0f;
    // A single impulse followed by one second of silence has to decay to exactly 0.
    for (int i = 0; i < 48000; ++i)
        y = stage.process (0.0f);
    EXPECT_EQ (y, 0.0f);
}
} // namespace
} // namespace quenfold::trell::processor
