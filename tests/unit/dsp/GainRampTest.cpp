/*
 * Tests GainRamp, which moves a gain in dB toward a target over rate / 100 samples and applies it
 * to samples. Each test calls prepare with a sample rate, then setTarget or snapToTarget, then
 * steps with next, process or the block methods. Block and pair results are checked against a
 * second ramp stepped one sample at a time.
 */
#include <gtest/gtest.h>

#include "processor/dsp/ExactlyEqual.h"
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
    // Each length is the sample count of 10 ms at that rate. For example, 48000 / 100 gives 480
    // steps, so step i lies at -6 * i / 480 dB.
    for (const auto& c : { Case { 48000.0f, 480 }, Case { 44100.0f, 441 }, Case { 8000.0f, 80 } })
    {
        GainRamp ramp;
        ramp.prepare (c.rate);
        ramp.setTarget (-6.0f);
        // The loop starts at 1 because the first next() already takes one step away from 0 dB. The
        // 480th step must return the target exactly, not merely near it.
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
    // Setting the same target again leaves the glide running. After 240 of 480 steps, the 241st
    // returns -10 * 241 / 480, about -5.02 dB.
    ramp.setTarget (-10.0f); // unchanged: the glide runs on
    EXPECT_NEAR (ramp.next(), -10.0f * 241.0f / 480.0f, 1.0e-4f);
    ramp.setTarget (0.0f);
    // A new target starts a fresh glide of 480 steps from where the ramp stands. Its first step
    // therefore covers 1/480 of the way from the current gain to 0 dB.
    const auto from = ramp.getCurrent();
    EXPECT_NEAR (ramp.next(), from * (1.0f - 1.0f / 480.0f), 1.0e-4f);
}

TEST (GainRamp, ZeroDecibelsPassesBitExact)
{
    GainRamp ramp;
    ramp.prepare (48000.0f);
    // At 0 dB the input passes through bit for bit, including a value as tiny as 1e-30.
    for (const auto x : { 0.1f, -0.7f, 1.0e-30f, 3.0f })
        EXPECT_EQ (ramp.process (x), x);
    ramp.setTarget (-20.0f);
    // snapToTarget skips the glide. -20 dB is a gain of 0.1, so an input of 1 comes out near 0.1.
    ramp.snapToTarget();
    EXPECT_NEAR (ramp.process (1.0f), 0.1f, 1.0e-6f);
}

// Two ramps run as a pair give each side what it gives alone, bit for bit, whether they glide alike
// (through 0 dB on a step, ending within a block) or apart, and are left where they would stand.
TEST (GainRamp, APairGivesEachSideWhatItGivesAlone)
{
    struct Case
    {
        float rate;
        int blockSize;
        // From block apartFrom onward, side B's targets differ from side A's by offsetB.
        float offsetB; // added to side B's targets from the block given (0: alike throughout)
        int apartFrom;
    };
    for (const auto& c :
         { Case { 96000.0f, 32, 0.0f, 0 }, Case { 48000.0f, 7, 0.0f, 0 }, Case { 96000.0f, 100, 0.25f, 9 },
           Case { 44100.0f, 1000, 0.0f, 0 }, Case { 192000.0f, 32, -1.0f, 20 } })
    {
        SCOPED_TRACE (::testing::Message() << "rate " << c.rate << ", block " << c.blockSize);
        GainRamp pairA, pairB, aloneA, aloneB;
        for (auto* ramp : { &pairA, &pairB, &aloneA, &aloneB })
            ramp->prepare (c.rate);
        // A target is taken every third block and the list is cycled. It includes 0 dB, so glides
        // pass through it, and it repeats 12 dB, so one retarget leaves the target unchanged.
        const float targets[] { -6.0f, 6.0f, -24.0f, 0.0f, 0.5f, 12.0f, 12.0f };
        const auto size = static_cast<std::size_t> (c.blockSize);
        std::vector<float> a (size), b (size), expectedA (size), expectedB (size);
        for (int block = 0; block < 60; ++block)
        {
            if (block % 3 == 0)
            {
                const auto target = targets[(block / 3) % 7];
                const auto targetB = target + (block >= c.apartFrom ? c.offsetB : 0.0f);
                pairA.setTarget (target);
                aloneA.setTarget (target);
                pairB.setTarget (targetB);
                aloneB.setTarget (targetB);
            }
            for (std::size_t i = 0; i < size; ++i)
            {
                // Both copies get the same input, so the pair's output can be compared with each
                // lone ramp's output exactly.
                a[i] = expectedA[i] = 0.3f + 0.01f * static_cast<float> (i % 13);
                b[i] = expectedB[i] = -0.2f - 0.02f * static_cast<float> (i % 7);
            }
            // The vector comparisons that follow require the pair's samples to equal the lone
            // ramps' samples bit for bit.
            GainRamp::processBlockPairWithinRounding (pairA, pairB, a.data(), b.data(), c.blockSize);
            aloneA.processBlockWithinRounding (expectedA.data(), c.blockSize);
            aloneB.processBlockWithinRounding (expectedB.data(), c.blockSize);
            ASSERT_EQ (a, expectedA) << "block " << block;
            ASSERT_EQ (b, expectedB) << "block " << block;
            for (const auto& [ramp, alone] : { std::pair { &pairA, &aloneA }, std::pair { &pairB, &aloneB } })
            {
                ASSERT_EQ (ramp->getCurrent(), alone->getCurrent()) << "block " << block;
                ASSERT_EQ (ramp->isGliding(), alone->isGliding()) << "block " << block;
                // The next sample too: the ramps stand where they would.
                ASSERT_EQ (ramp->process (0.5f), alone->process (0.5f)) << "block " << block;
            }
        }
    }
}

// A block glides as sample by sample does, its gains within a float rounding of theirs, through
// long glides, glides retargeted every block and glides passing 0 dB (which stays bit-exact); what
// follows the glide is bit-exact again.
TEST (GainRamp, BlocksGlideAsSampleBySample)
{
    struct Case
    {
        const char* name;
        float rate;
        int blockSize;
        // The per-block target is a function pointer, which each capture-free lambda below
        // converts to.
        float (*targetOf) (int block);
    };
    const Case cases[] = {
        { "one glide", 48000.0f, 32, [] (int) { return -3.0f; } },
        { "the widest glide, longest", 768000.0f, 1024, [] (int b) { return b == 0 ? -20.0f : 20.0f; } },
        { "small steps every block", 96000.0f, 32, [] (int b) { return 0.05f + 0.002f * static_cast<float> (b); } },
        { "through 0 dB", 48000.0f, 100, [] (int b) { return b < 10 ? 6.0f : -6.0f; } },
        { "odd blocks", 44100.0f, 13, [] (int b) { return static_cast<float> ((b * 7) % 5) - 2.0f; } },
    };
    for (const auto& c : cases)
    {
        GainRamp block, single;
        block.prepare (c.rate);
        single.prepare (c.rate);
        std::vector<float> samples (static_cast<std::size_t> (c.blockSize));
        for (int b = 0; b < 60; ++b)
        {
            // Retargeted now and then; the last blocks settle.
            if (b < 50)
            {
                block.setTarget (c.targetOf (b));
                single.setTarget (c.targetOf (b));
            }
            for (std::size_t i = 0; i < samples.size(); ++i)
                samples[i] = 0.5f + 0.001f * static_cast<float> (i);
            // The input is copied before processBlockWithinRounding overwrites samples in place,
            // so the single ramp is fed the same values.
            const auto input = samples;
            block.processBlockWithinRounding (samples.data(), c.blockSize);
            for (std::size_t i = 0; i < samples.size(); ++i)
            {
                // The gliding state is read before process, since it tells whether this sample's
                // gain came from a glide step.
                const auto glided = single.isGliding();
                const auto expected = single.process (input[i]);
                // During a glide, the block output may differ from the sample-by-sample output by
                // about two float epsilons relative to the expected value. Samples at exactly 0
                // dB, or after the glide ends, must match bit for bit.
                if (glided && ! quenfold::trell::processor::exactlyEqual (single.getCurrent(), 0.0f))
                    ASSERT_NEAR (samples[i], expected, 2.5e-7f * std::abs (expected))
                        << c.name << " block " << b << " sample " << i;
                else
                    ASSERT_EQ (samples[i], expected) << c.name << " block " << b << " sample " << i;
            }
            // After every block, the block ramp's gain and glide state must equal the single
            // ramp's, so the next block starts from the same point.
            ASSERT_EQ (block.getCurrent(), single.getCurrent()) << c.name << " block " << b;
            ASSERT_EQ (block.isGliding(), single.isGliding()) << c.name << " block " << b;
        }
    }
}
