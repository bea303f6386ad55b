/*
 * Tests for the two-input crossfade driven by a boolean target. A change of target fades linearly
 * over 64 samples. Setting the target back to the current side ends the fade at once, and setting
 * the same target again leaves the fade running.
 */
#include "processor/dsp/SwitchCrossfade.h"

#include <gtest/gtest.h>

namespace quenfold::trell::processor
{
namespace
{
TEST (SwitchCrossfade, FadesLinearlyOverSixtyFourSamplesAndLandsOnTheTarget)
{
    SwitchCrossfade fade { true };
    // With the current side true, process returns its first input; once the fade reaches false, it
    // returns the second.
    EXPECT_EQ (fade.process (1.0f, 0.0f), 1.0f);
    fade.setTarget (false);
    for (int c = 0; c < 64; ++c)
        EXPECT_FLOAT_EQ (fade.process (1.0f, 0.0f), (63.0f - static_cast<float> (c)) / 64.0f) << c;
    EXPECT_FALSE (fade.getCurrent());
    EXPECT_FALSE (fade.isFading());
    EXPECT_EQ (fade.process (1.0f, 0.5f), 0.5f);
}

TEST (SwitchCrossfade, TargetSetBackEndsTheFadeAtOnce)
{
    SwitchCrossfade fade { false };
    fade.setTarget (true);
    fade.process (1.0f, 0.0f);
    fade.process (1.0f, 0.0f);
    // After two fading samples, going back to the current side stops the fade and returns that
    // side's input outright.
    fade.setTarget (false);
    EXPECT_FALSE (fade.isFading());
    EXPECT_EQ (fade.process (1.0f, 0.0f), 0.0f);
}

TEST (SwitchCrossfade, RepeatedTargetLetsTheFadeRunOn)
{
    SwitchCrossfade fade { false };
    fade.setTarget (true);
    for (int c = 0; c < 10; ++c)
        fade.process (1.0f, 0.0f);
    fade.setTarget (true);
    // Ten samples moved the fade by 10/64. Repeating the target keeps that position, so the 11th
    // sample gives 11/64.
    EXPECT_FLOAT_EQ (fade.process (1.0f, 0.0f), 11.0f / 64.0f);
}
} // namespace
} // namespace quenfold::trell::processor
