/*
 * Drives a real PluginProcessor with half a second of sine in each processing mode and checks
 * which spectrum analyser sees it: the one obtained with false must show lane A's signal and the
 * one obtained with true must show lane B's. runSine prepares the processor and fills a
 * two-channel buffer with the sine, scaled by a gain for each channel. It calls processBlock for
 * each block and pulls a frame from both analysers after every second block. The last pair of
 * frames is judged by its loudest point. A separate test switches both buses to mono and expects
 * only the false analyser to produce a frame.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using quenfold::trell::plugin::PluginProcessor;
using quenfold::trell::processor::SpectrumAnalyser;
using quenfold::trell::processor::SpectrumPoint;

namespace
{
// Point 80 of every frame: 20 x 1000^(80 / 127) Hz, about 1.55 kHz.
const double probeHz = 20.0 * std::pow (1000.0, 80.0 / 127.0);
// Index in a 128-point frame where the sine at probeHz lands; a lane showing the sine may peak one
// point either side of it.
constexpr int probePoint = 80;

struct FeedCase
{
    const char* name;
    int processingMode; // 0 "Stereo", 1 "L/R", 2 "M/S"
    double sampleRate;
    float leftGain;
    float rightGain;
    // A lane expected to show the sine must peak within one point of probePoint above level 0.6; a
    // lane not expected to show it must stay below 0.2 everywhere.
    bool laneAShowsTheSine;
    bool laneBShowsTheSine;
};

// Goes through setValueNotifyingHost so the processor receives the mode as a parameter edit;
// convertTo0to1 maps the choice index 0 to 2 onto the parameter's normalised range.
void setProcessingMode (PluginProcessor& processor, int mode)
{
    auto* parameter = processor.getValueTreeState().getParameter ("processing_mode");
    ASSERT_NE (parameter, nullptr);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) mode));
}

struct Loudest
{
    // Stays -1 when no point rises above level 0, so a silent frame reports level 0 rather than a
    // position.
    int point = -1;
    float level = 0.0f;
};

// Linear scan with a strict greater-than, so among equal peaks the first wins and an empty frame
// returns the default.
Loudest loudest (const std::vector<SpectrumPoint>& frame)
{
    Loudest result;
    for (size_t i = 0; i < frame.size(); ++i)
        if (frame[i].level > result.level)
            result = { (int) i, frame[i].level };
    return result;
}

// Runs half a second of a sine through the processor in 512-sample blocks, taking frames from
// both analysers every second block like the editor's timer would.
std::pair<std::vector<SpectrumPoint>, std::vector<SpectrumPoint>> runSine (PluginProcessor& processor,
                                                                           const FeedCase& c)
{
    constexpr int blockSize = 512;
    processor.setRateAndBufferSizeDetails (c.sampleRate, blockSize);
    processor.prepareToPlay (c.sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::vector<SpectrumPoint> frameA, frameB;
    int sample = 0;
    // Integer block count for half a second: at 48 kHz 24000 / 512 gives 46 blocks, at 96 kHz
    // 48000 / 512 gives 93, dropping the remainder.
    for (int block = 0; block < (int) (c.sampleRate / 2) / blockSize; ++block)
    {
        for (int i = 0; i < blockSize; ++i, ++sample)
        {
            // sample keeps counting across blocks, so the sine continues without a jump at each
            // block boundary; 0.5 is its amplitude before the channel gains.
            const auto s =
                0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * probeHz * sample / c.sampleRate);
            // Gains choose what the processor sees: one channel only for Stereo and L/R, equal
            // gains for a pure mid signal, opposite gains for a pure side signal in M/S.
            buffer.setSample (0, i, s * c.leftGain);
            buffer.setSample (1, i, s * c.rightGain);
        }
        processor.processBlock (buffer, midi);
        // Frames are taken on odd blocks only, about 1024 new samples apart; the frames returned
        // are those taken on the last odd block.
        if (block % 2 == 1)
        {
            processor.getSpectrumAnalyser (false).computeFrame (frameA);
            processor.getSpectrumAnalyser (true).computeFrame (frameB);
        }
    }
    return { frameA, frameB };
}

class ProcessorSpectrumFeed : public ::testing::TestWithParam<FeedCase>
{
};
} // namespace

TEST_P (ProcessorSpectrumFeed, EachAnalyserSeesItsLane)
{
    const auto c = GetParam();
    PluginProcessor processor;
    setProcessingMode (processor, c.processingMode);
    const auto [frameA, frameB] = runSine (processor, c);

    // Both frames must have been filled at least once; an analyser that never reported a frame
    // would leave its vector empty here.
    ASSERT_EQ (frameA.size(), 128u);
    ASSERT_EQ (frameB.size(), 128u);

    const auto check = [] (const std::vector<SpectrumPoint>& frame, bool showsSine, const char* lane)
    {
        const auto peak = loudest (frame);
        if (showsSine)
        {
            EXPECT_NEAR (peak.point, probePoint, 1) << lane;
            EXPECT_GT (peak.level, 0.6f) << lane;
        }
        else
        {
            EXPECT_LT (peak.level, 0.2f) << lane;
        }
    };
    check (frameA, c.laneAShowsTheSine, "lane A");
    check (frameB, c.laneBShowsTheSine, "lane B");
}

// For M/S, left equal to right is pure mid and is expected on lane A only; left equal to minus
// right is pure side and expected on lane B only.
INSTANTIATE_TEST_SUITE_P (
    Modes, ProcessorSpectrumFeed,
    ::testing::Values (FeedCase { "StereoLeft", 0, 48000.0, 1.0f, 0.0f, true, false },
                       FeedCase { "StereoRight", 0, 48000.0, 0.0f, 1.0f, false, true },
                       FeedCase { "LeftRightLeft", 1, 48000.0, 1.0f, 0.0f, true, false },
                       FeedCase { "LeftRightRight", 1, 48000.0, 0.0f, 1.0f, false, true },
                       FeedCase { "MidSideMid", 2, 48000.0, 1.0f, 1.0f, true, false },
                       FeedCase { "MidSideSide", 2, 48000.0, 1.0f, -1.0f, false, true },
                       // The analysers take the prepared rate: at 96 kHz the sine still lands on its point.
                       FeedCase { "StereoAt96k", 0, 96000.0, 1.0f, 0.0f, true, false }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// The mono sine steps 0.2 radians per sample, about 1528 Hz at 48 kHz, over four blocks of 512
// samples with one frame taken at the end.
TEST (ProcessorSpectrumFeed, MonoFeedsOnlyLaneA)
{
    PluginProcessor processor;
    auto layout = processor.getBusesLayout();
    layout.inputBuses.getReference (0) = juce::AudioChannelSet::mono();
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    ASSERT_TRUE (processor.setBusesLayout (layout));
    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (1, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 4; ++block)
    {
        for (int i = 0; i < 512; ++i)
            buffer.setSample (0, i, 0.5f * std::sin (0.2f * (float) (block * 512 + i)));
        processor.processBlock (buffer, midi);
    }

    std::vector<SpectrumPoint> frameA, frameB;
    EXPECT_TRUE (processor.getSpectrumAnalyser (false).computeFrame (frameA));
    // With a single channel, lane B's analyser gets nothing, so computeFrame reports no new frame
    // and the vector stays empty.
    EXPECT_FALSE (processor.getSpectrumAnalyser (true).computeFrame (frameB));
    EXPECT_GT (loudest (frameA).level, 0.5f);
}
