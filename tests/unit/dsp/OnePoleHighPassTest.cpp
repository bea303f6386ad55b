/*
 * Unit tests for the one-pole high-pass filter. They check its defaults and how the cutoff and
 * sample rate are limited, and that the pole stays within zero and the largest float below one.
 * They also check that a constant input decays to an exact zero, that the filter restarts cleanly
 * after a NaN, and that the analytic magnitude agrees with the gain measured on a sine.
 */
#include "processor/dsp/OnePoleHighPass.h"
#include "unit/dsp/SineResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace quenfold::trell::processor
{
namespace
{
TEST (LargestBelowOne, IsTheFloatJustBelowOne)
{
    // The pole tests use kLargestBelowOne as their ceiling, so it must be the float nearest to one
    // from below and not one itself.
    EXPECT_EQ (kLargestBelowOne, std::nextafter (1.0f, 0.0f));
}

TEST (OnePoleHighPass, StartsAt20HzAt48kHz)
{
    const OnePoleHighPass filter;
    EXPECT_EQ (filter.getSampleRate(), 48000.0);
    EXPECT_EQ (filter.getCutoff(), 20.0f);
    // The pole is exp(-2π·fc/fs); for 20 Hz at 48 kHz that is exp(-0.002618), about 0.99739.
    EXPECT_FLOAT_EQ (filter.getPole(), static_cast<float> (std::exp (-2.0 * std::numbers::pi * 20.0 / 48000.0)));
    EXPECT_FALSE (filter.isPrepared());
}

struct CutoffCase
{
    double sampleRate;
    float requested;
    float expected;
};

TEST (OnePoleHighPass, CutoffIsLimitedToTheRate)
{
    // A zero or negative request floors at 0.1 Hz, and a NaN request leaves the default of 20 Hz.
    // The ceiling is the smaller of 20000 Hz and 0.475 times the rate: 44100 Hz gives 20947.5, so
    // 20000 wins, while 32000 Hz gives 15200.
    const CutoffCase cases[] = {
        { 48000.0, 0.0f, 0.1f },
        { 48000.0, -5.0f, 0.1f },
        { 48000.0, std::numeric_limits<float>::quiet_NaN(), 20.0f },
        { 48000.0, 1000.0f, 1000.0f },
        { 44100.0, 30000.0f, 20000.0f },
        { 32000.0, 30000.0f, 15200.0f },
    };
    for (const auto& c : cases)
    {
        OnePoleHighPass filter;
        filter.prepare (c.sampleRate);
        filter.setCutoff (c.requested);
        EXPECT_FLOAT_EQ (filter.getCutoff(), c.expected) << c.sampleRate << " Hz rate, " << c.requested << " Hz";
        EXPECT_GE (filter.getPole(), 0.0f);
        EXPECT_LE (filter.getPole(), kLargestBelowOne);
    }
}

TEST (OnePoleHighPass, InvalidRateBecomesOneAndLimitsTheStoredCutoff)
{
    // A rate of zero, a negative rate or a NaN rate becomes 1 Hz. Here the cutoff is set before
    // prepare, so prepare must re-limit the stored 300 Hz to 0.475 × 1 = 0.475 Hz.
    for (const auto rate : { 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN() })
    {
        OnePoleHighPass filter;
        filter.setCutoff (300.0f);
        filter.prepare (rate);
        EXPECT_EQ (filter.getSampleRate(), 1.0);
        EXPECT_FLOAT_EQ (filter.getCutoff(), 0.475f);
        EXPECT_TRUE (filter.isPrepared());
    }
}

TEST (OnePoleHighPass, BlocksAConstantInput)
{
    OnePoleHighPass filter;
    filter.prepare (48000.0);
    filter.setCutoff (200.0f);
    auto y = 1.0f;
    // One second of a constant input through a 200 Hz high-pass decays geometrically, and the test
    // needs the result to be exactly zero rather than merely small.
    for (int i = 0; i < 48000; ++i)
        y = filter.process (0.5f);
    EXPECT_EQ (y, 0.0f); // decays through the subnormal range and is flushed
}

TEST (OnePoleHighPass, RestartsFromClearedStateAfterNaN)
{
    OnePoleHighPass fresh;
    OnePoleHighPass disturbed;
    for (auto* f : { &fresh, &disturbed })
    {
        f->prepare (48000.0);
        f->setCutoff (50.0f);
    }
    // One real sample gives the filter nonzero state. The NaN is passed out, and the three samples
    // that follow must then match the untouched filter bit for bit, which shows the state was
    // cleared.
    disturbed.process (0.3f);
    EXPECT_TRUE (std::isnan (disturbed.process (std::numeric_limits<float>::quiet_NaN())));
    for (const auto x : { 0.25f, -0.5f, 0.125f })
        EXPECT_EQ (disturbed.process (x), fresh.process (x));
}

TEST (OnePoleHighPass, MagnitudeAtZeroCutoffAndHalfTheRate)
{
    OnePoleHighPass filter;
    filter.prepare (48000.0);
    filter.setCutoff (100.0f);
    const auto r = filter.getPole();
    EXPECT_EQ (filter.getMagnitudeForFrequency (0.0), 0.0f);
    // At the cutoff the gain is about -3 dB, that is within 0.005 of √½.
    EXPECT_NEAR (filter.getMagnitudeForFrequency (100.0), std::sqrt (0.5), 0.005);
    // At half the rate a one-pole high-pass has a gain of 2/(1+r). A frequency of twice the rate
    // must give the same value, while infinity is expected to give exactly 1.
    EXPECT_FLOAT_EQ (filter.getMagnitudeForFrequency (24000.0), 2.0f / (1.0f + r));
    EXPECT_FLOAT_EQ (filter.getMagnitudeForFrequency (96000.0), 2.0f / (1.0f + r));
    EXPECT_EQ (filter.getMagnitudeForFrequency (std::numeric_limits<double>::infinity()), 1.0f);
}

TEST (OnePoleHighPass, MagnitudeMatchesAMeasuredSine)
{
    for (const auto hz : { 30.0, 100.0, 1000.0, 15000.0 })
    {
        OnePoleHighPass filter;
        filter.prepare (48000.0);
        filter.setCutoff (100.0f);
        // The lambda keeps one filter per frequency, so each sine sees fresh state. The measured
        // gain must agree with the analytic one to within 0.05 dB.
        const auto measured = testing::measureSineGainDb ([&] (float x) { return filter.process (x); }, hz, 48000.0);
        EXPECT_NEAR (measured, testing::toDb (filter.getMagnitudeForFrequency (hz)), 0.05) << hz << " Hz";
    }
}
} // namespace
} // namespace quenfold::trell::processor
