/*
 * Tests SpectrumAnalyser on its own: samples go in through pushSamples, and computeFrame fills a
 * 128-point frame and returns whether it had anything new to show. Helpers choose sample rates
 * that put a frame point exactly on the centre of a 2048-point transform bin. They make sines that
 * complete a whole number of cycles per 2048 samples and feed them one 1024-sample hop at a time
 * in 256-sample blocks, taking a frame after each hop. The cases cover the point layout, level
 * accuracy, rise and decay, sample-rate changes and fallbacks, a full FIFO, allocation-free
 * pushing and non-finite input.
 */
#include <gtest/gtest.h>

#include "processor/SpectrumAnalyser.h"
#include "unit/support/AllocationCounter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using quenfold::trell::processor::SpectrumAnalyser;
using quenfold::trell::processor::SpectrumPoint;

namespace
{
using Frame = std::vector<SpectrumPoint>;

// The bin-centre arithmetic below assumes these are the analyser's transform length and the number
// of new samples it needs before reporting a frame.
constexpr int fftSize = 2048;
constexpr int hop = 1024;

// Point i of every frame lies at 20 x 1000^(i / 127) Hz.
double pointFrequency (int i)
{
    // Point 0 is 20 Hz, point 127 is 20 x 1000 = 20 kHz, and point 63 is about 616 Hz.
    return 20.0 * std::pow (1000.0, i / 127.0);
}

// The rate that puts point `point` exactly on the centre of transform bin `bin`.
double rateWithPointOnBin (int point, int bin)
{
    // A bin's centre is bin x rate / 2048, solved here for the rate: point 110 on bin 300 needs
    // about 7934 x 2048 / 300, roughly 54.2 kHz.
    return pointFrequency (point) * fftSize / bin;
}

float levelOfDb (double db)
{
    // Maps decibels onto the frame's 0 to 1 level scale, with -90 dB at 0 and 0 dB at 1; -6 dB
    // reads 84 / 90, about 0.933.
    return (float) ((db + 90.0) / 90.0);
}

// A sine completing `cycles` periods per 2048 samples: the centre of transform bin `cycles`.
std::vector<float> binCentreSine (double cycles, float amplitude, int length, int firstSample = 0)
{
    std::vector<float> samples ((size_t) length);
    for (int n = 0; n < length; ++n)
        samples[(size_t) n] =
            amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * cycles * (firstSample + n) / fftSize);
    return samples;
}

// Feeds `hops` hops of a sine in blocks of 256 samples, taking a frame after every hop like the
// editor's timer would.
Frame feedSine (SpectrumAnalyser& analyser, double cycles, float amplitude, int hops)
{
    Frame frame;
    int sample = 0;
    for (int h = 0; h < hops; ++h)
    {
        // hop / 256 is four blocks per hop; sample advances with each block, but each call of
        // feedSine restarts the sine at phase 0.
        for (int block = 0; block < hop / 256; ++block, sample += 256)
        {
            const auto samples = binCentreSine (cycles, amplitude, 256, sample);
            analyser.pushSamples (samples.data(), 256);
        }
        // Each full hop must produce a new frame; the last one is returned.
        EXPECT_TRUE (analyser.computeFrame (frame));
    }
    return frame;
}

int loudestPoint (const Frame& frame)
{
    // max_element returns the first of equal maxima, so an all-floor frame reports point 0.
    const auto loudest =
        std::max_element (frame.begin(), frame.end(), [] (const auto& a, const auto& b) { return a.level < b.level; });
    return (int) std::distance (frame.begin(), loudest);
}

float loudestLevel (const Frame& frame)
{
    return frame[(size_t) loudestPoint (frame)].level;
}
} // namespace

TEST (SpectrumAnalyser, FramesHold128LogSpacedPointsFrom20HzTo20kHz)
{
    SpectrumAnalyser analyser;
    analyser.setSampleRate (44100.0);
    const std::vector<float> silence ((size_t) hop, 0.0f);
    analyser.pushSamples (silence.data(), hop);

    // Starts with 300 non-zero points so the test shows computeFrame both resizes the vector and
    // overwrites every field.
    Frame frame (300, SpectrumPoint { 1.0f, 1.0f, 1.0f });
    ASSERT_TRUE (analyser.computeFrame (frame));
    ASSERT_EQ (frame.size(), 128u);

    EXPECT_FLOAT_EQ (frame.front().frequencyHz, 20.0f);
    EXPECT_NEAR (frame.back().frequencyHz, 20000.0f, 0.01f);
    for (int i = 0; i < 128; ++i)
    {
        const auto& point = frame[(size_t) i];
        EXPECT_NEAR (point.frequencyHz, pointFrequency (i), pointFrequency (i) * 1.0e-5) << "point " << i;
        EXPECT_EQ (point.reserved, 0.0f);
        EXPECT_EQ (point.level, 0.0f) << "silence reads at the floor";
    }
}

struct BinCentreCase
{
    int point;
    int bin;
    float amplitude;
};

class SpectrumAnalyserBinCentre : public ::testing::TestWithParam<BinCentreCase>
{
};

TEST_P (SpectrumAnalyserBinCentre, SineReadsItsLevelAtItsPoint)
{
    const auto c = GetParam();
    SpectrumAnalyser analyser;
    analyser.setSampleRate (rateWithPointOnBin (c.point, c.bin));
    const auto frame = feedSine (analyser, c.bin, c.amplitude, 12);

    ASSERT_EQ (frame.size(), 128u);
    EXPECT_EQ (loudestPoint (frame), c.point);
    const auto expectedDb = 20.0 * std::log10 (c.amplitude);
    // 0.5 / 90 is half a decibel on the level scale; amplitude 0.1 is -20 dB and should read 70 /
    // 90, about 0.778.
    EXPECT_NEAR (frame[(size_t) c.point].level, levelOfDb (expectedDb), 0.5 / 90.0)
        << "reads " << frame[(size_t) c.point].level * 90.0 - 90.0 << " dB, expected " << expectedDb;
    // Two octaves away the sine is far below its own level.
    const auto farPoint = c.point > 63 ? c.point - 37 : c.point + 37;
    EXPECT_LT (frame[(size_t) farPoint].level, frame[(size_t) c.point].level - 30.0f / 90.0f);
}

INSTANTIATE_TEST_SUITE_P (Levels, SpectrumAnalyserBinCentre,
                          ::testing::Values (BinCentreCase { 127, 853, 1.0f }, BinCentreCase { 110, 300, 1.0f },
                                             BinCentreCase { 90, 100, 0.1f }, BinCentreCase { 70, 32, 0.01f },
                                             BinCentreCase { 100, 201, 0.5f }),
                          [] (const auto& caseInfo)
                          {
                              // Names each case from its point, its bin and its attenuation
                              // rounded to whole decibels; amplitude 0.1 gives
                              // point90_bin100_20dBdown, and amplitude 1 gives 0dBdown.
                              const auto& c = caseInfo.param;
                              return "point" + std::to_string (c.point) + "_bin" + std::to_string (c.bin) + "_"
                                     + std::to_string ((int) std::lround (-20.0 * std::log10 (c.amplitude))) + "dBdown";
                          });

TEST (SpectrumAnalyser, SteadySineRisesOverAFewTransformsThenHolds)
{
    SpectrumAnalyser analyser;
    analyser.setSampleRate (48000.0);
    Frame frame;

    // At 48 kHz point 127 (20 kHz) lies between bins 853 and 854.
    const auto first = feedSine (analyser, 853.0, 1.0f, 1);
    // Even after a single hop the peak is already at 20 kHz, but its level must still be below
    // 0.9.
    EXPECT_EQ (loudestPoint (first), 127);
    EXPECT_LT (loudestLevel (first), 0.9f) << "one transform does not reach the full level";

    // Twelve more hops, restarted at phase 0, must bring the level above -6.5 dB at the same
    // point; the sine sits between bins, so it is not held to 0 dB.
    const auto settled = feedSine (analyser, 853.0, 1.0f, 12);
    EXPECT_EQ (loudestPoint (settled), 127);
    EXPECT_GT (loudestLevel (settled), levelOfDb (-6.5));
}

TEST (SpectrumAnalyser, ShowsNothingBeforeTheFirstHop)
{
    SpectrumAnalyser analyser;
    // Three recognisable points to prove that a call with nothing new leaves both size and
    // contents alone.
    const Frame untouched (3, SpectrumPoint { 7.0f, 0.5f, 0.0f });
    auto frame = untouched;

    const auto sine = binCentreSine (100.0, 1.0f, hop);
    // Null data and counts of zero or less must add nothing, and hop - 1 samples is one short, so
    // no frame may be ready yet.
    analyser.pushSamples (nullptr, hop);
    analyser.pushSamples (sine.data(), 0);
    analyser.pushSamples (sine.data(), -5);
    analyser.pushSamples (sine.data(), hop - 1);

    EXPECT_FALSE (analyser.computeFrame (frame));
    EXPECT_EQ (frame.size(), untouched.size());
    EXPECT_EQ (frame.front().frequencyHz, 7.0f) << "a call without news leaves the frame alone";

    // The single extra sample completes the hop, and the frame appears with its full 128 points.
    analyser.pushSamples (sine.data(), 1);
    EXPECT_TRUE (analyser.computeFrame (frame));
    EXPECT_EQ (frame.size(), 128u);
}

TEST (SpectrumAnalyser, WithoutInputTheLevelsDecayToTheFloorAndThenReportNoChange)
{
    SpectrumAnalyser analyser;
    analyser.setSampleRate (rateWithPointOnBin (110, 300));
    auto frame = feedSine (analyser, 300.0, 1.0f, 12);
    ASSERT_GT (loudestLevel (frame), 0.95f);

    auto previous = loudestLevel (frame);
    int calls = 0;
    // Decays with no input pushed at all: each call must report a strictly lower peak until
    // computeFrame returns false, capped at 100 calls.
    while (analyser.computeFrame (frame))
    {
        ASSERT_LT (loudestLevel (frame), previous) << "every reported frame is lower than the one before";
        previous = loudestLevel (frame);
        ASSERT_LT (++calls, 100) << "the analyser keeps reporting new frames";
    }

    // 12 % per call from 0 dB takes about 40 calls.
    EXPECT_GT (calls, 30);
    // The loop ends only once every point has reached the floor exactly.
    for (const auto& point : frame)
        EXPECT_EQ (point.level, 0.0f);

    // Once at the floor, a further call must return false and leave the frame as it was, checked
    // through the first point's frequency.
    const auto lastFrame = frame;
    EXPECT_FALSE (analyser.computeFrame (frame));
    EXPECT_EQ (frame[0].frequencyHz, lastFrame[0].frequencyHz);
}

TEST (SpectrumAnalyser, SilentInputFallsToTheFloor)
{
    SpectrumAnalyser analyser;
    analyser.setSampleRate (rateWithPointOnBin (110, 300));
    ASSERT_GT (loudestLevel (feedSine (analyser, 300.0, 1.0f, 12)), 0.95f);

    // Sixty hops of zero amplitude must bring the peak from above 0.95 to below 0.001.
    const auto frame = feedSine (analyser, 300.0, 0.0f, 60);
    EXPECT_LT (loudestLevel (frame), 0.001f);
}

TEST (SpectrumAnalyser, SetSampleRateStartsTheNextFrameFromSilence)
{
    SpectrumAnalyser analyser;
    analyser.setSampleRate (rateWithPointOnBin (110, 300));
    ASSERT_GT (loudestLevel (feedSine (analyser, 300.0, 1.0f, 12)), 0.95f);

    analyser.setSampleRate (44100.0);
    Frame frame;
    // Right after the rate change there is nothing to show, so the frame is not touched.
    EXPECT_FALSE (analyser.computeFrame (frame)) << "cleared levels and nothing new to show";

    // Half of the transform window would still hold the old sine had the history been kept.
    const std::vector<float> silence ((size_t) hop, 0.0f);
    // One hop of silence must read as floor everywhere, proving the stored samples and levels were
    // both cleared.
    analyser.pushSamples (silence.data(), hop);
    ASSERT_TRUE (analyser.computeFrame (frame));
    EXPECT_EQ (loudestLevel (frame), 0.0f);
}

class SpectrumAnalyserUnusableRate : public ::testing::TestWithParam<double>
{
};

TEST_P (SpectrumAnalyserUnusableRate, FallsBackTo48kHz)
{
    SpectrumAnalyser analyser;
    // Sets 96 kHz first, so a pass shows that the unusable rate brings in 48 kHz rather than
    // keeping the previous rate.
    analyser.setSampleRate (96000.0);
    analyser.setSampleRate (GetParam());

    // A sine at point 100's frequency, sampled at 48 kHz.
    const auto frame = feedSine (analyser, pointFrequency (100) * fftSize / 48000.0, 1.0f, 12);
    EXPECT_EQ (loudestPoint (frame), 100);
    EXPECT_GT (loudestLevel (frame), levelOfDb (-3.0));
}

INSTANTIATE_TEST_SUITE_P (Rates, SpectrumAnalyserUnusableRate,
                          ::testing::Values (0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(),
                                             std::numeric_limits<double>::infinity()));

TEST (SpectrumAnalyser, AFullFifoDropsNewSamplesWithoutAllocatingForMinutes)
{
    SpectrumAnalyser analyser;
    analyser.setSampleRate (rateWithPointOnBin (110, 300));

    // The FIFO keeps 8191 samples: a sine fills it, the silence after it has no room.
    auto samples = binCentreSine (300.0, 1.0f, 10000);
    // Only the first 8191 samples are sine; everything after them, in this push and in every later
    // block, is silence that has to be dropped.
    std::fill (samples.begin() + 8191, samples.end(), 0.0f);
    const std::vector<float> silence (512, 0.0f);

    {
        const velmora::test::ScopedAllocationCounter allocations;
        analyser.pushSamples (samples.data(), (int) samples.size());

        // Ten minutes of 512-sample blocks at 48 kHz with nobody taking frames.
        for (int block = 0; block < 48000 * 600 / 512; ++block)
            analyser.pushSamples (silence.data(), (int) silence.size());

        EXPECT_EQ (allocations.count(), 0);
    }

    Frame frame;
    ASSERT_TRUE (analyser.computeFrame (frame));
    EXPECT_EQ (loudestPoint (frame), 110) << "the kept samples are the sine";
    // The kept sine is read from a single transform, so it is held only to -30 dB rather than its
    // settled level.
    EXPECT_GT (loudestLevel (frame), levelOfDb (-30.0));

    // Once drained, the FIFO takes samples again.
    frame = feedSine (analyser, 300.0 * pointFrequency (97) / pointFrequency (110), 1.0f, 4);
    EXPECT_EQ (loudestPoint (frame), 97);
}

TEST (SpectrumAnalyser, PushingNeverAllocatesAcrossTheRingsWrap)
{
    SpectrumAnalyser analyser;
    const auto sine = binCentreSine (100.0, 0.5f, 1000);
    Frame frame;

    // Each round pushes 1777 samples, and 40 rounds wrap the 8191-sample ring several times; the
    // frame taken after each round drains it, so the pushes keep writing rather than being
    // dropped.
    for (int round = 0; round < 40; ++round)
    {
        {
            const velmora::test::ScopedAllocationCounter allocations;
            analyser.pushSamples (sine.data(), (int) sine.size());
            analyser.pushSamples (sine.data(), 777);
            ASSERT_EQ (allocations.count(), 0) << "round " << round;
        }
        // The result is ignored; only the absence of allocations during pushes matters here.
        analyser.computeFrame (frame);
    }
}

class SpectrumAnalyserBadInput : public ::testing::TestWithParam<float>
{
};

TEST_P (SpectrumAnalyserBadInput, NeverShowsNonFiniteLevelsAndRecovers)
{
    SpectrumAnalyser analyser;
    analyser.setSampleRate (rateWithPointOnBin (110, 300));

    // One whole transform's worth of the bad value, so every sample in the window is non-finite or
    // near the float maximum.
    const std::vector<float> bad ((size_t) fftSize, GetParam());
    analyser.pushSamples (bad.data(), fftSize);
    Frame frame;
    analyser.computeFrame (frame);

    // The loop variable shadows the file's hop constant; feedSine still uses the constant.
    for (int hop = 0; hop < 100; ++hop)
    {
        for (const auto& point : frame)
            ASSERT_TRUE (std::isfinite (point.level) && point.level >= 0.0f && point.level <= 1.0f)
                << "after " << hop << " hops";
        frame = feedSine (analyser, 300.0, 1.0f, 1);
    }

    EXPECT_EQ (loudestPoint (frame), 110);
    // After 100 hops of a clean sine, point 110 must be within half a decibel of full level.
    EXPECT_NEAR (frame[110].level, 1.0f, 0.5f / 90.0f);
}

INSTANTIATE_TEST_SUITE_P (Samples, SpectrumAnalyserBadInput,
                          ::testing::Values (std::numeric_limits<float>::quiet_NaN(),
                                             std::numeric_limits<float>::infinity(), 3.0e38f));
