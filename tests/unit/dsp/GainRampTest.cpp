#include <gtest/gtest.h>

#include "processor/dsp/GainRamp.h"

#include <cmath>
#include <limits>
#include <vector>

using quenfold::trell::processor::GainRamp;

TEST (GainRamp, GlidesOverTenMillisecondsAndLandsExactly)
{
    struct Case
    {
        float rate;
        int length;
    };
    for (const auto& c : { Case { 48000.0f, 480 }, Case { 44100.0f, 441 }, Case { 8000.0f, 80 } })
    {
        GainRamp ramp;
        ramp.prepare (c.rate);
        ramp.setTarget (-6.0f);
        for (int i = 1; i < c.length; ++i)
            ASSERT_NEAR (ramp.next(), -6.0f * static_cast<float> (i) / static_cast<float> (c.length), 1.0e-5f);
        EXPECT_EQ (ramp.next(), -6.0f);
        EXPECT_FALSE (ramp.isGliding());
        EXPECT_EQ (ramp.next(), -6.0f);
    }
}

TEST (GainRamp, RetargetingStartsFromWhereItStands)
{
    GainRamp ramp;
    ramp.prepare (48000.0f);
    ramp.setTarget (-10.0f);
    for (int i = 0; i < 240; ++i)
        ramp.next();
    ramp.setTarget (-10.0f); // unchanged: the glide runs on
    EXPECT_NEAR (ramp.next(), -10.0f * 241.0f / 480.0f, 1.0e-4f);
    ramp.setTarget (0.0f);
    const auto from = ramp.getCurrent();
    EXPECT_NEAR (ramp.next(), from * (1.0f - 1.0f / 480.0f), 1.0e-4f);
}

TEST (GainRamp, ZeroDecibelsPassesBitExact)
{
    GainRamp ramp;
    ramp.prepare (48000.0f);
    for (const auto x : { 0.1f, -0.7f, 1.0e-30f, 3.0f })
        EXPECT_EQ (ramp.process (x), x);
    ramp.setTarget (-20.0f);
    ramp.snapToTarget();
    EXPECT_NEAR (ramp.process (1.0f), 0.1f, 1.0e-6f);
}
