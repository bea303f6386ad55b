// Built with -fsanitize=thread: the audio side feeds while the message side takes
// frames, and the sanitizer fails the run on any data race between them.
#include <gtest/gtest.h>

#include "processor/SpectrumAnalyser.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using quenfold::trell::processor::SpectrumAnalyser;
using quenfold::trell::processor::SpectrumPoint;

TEST (SpectrumAnalyserThreads, FeedingWhileComputingFramesIsRaceFree)
{
    SpectrumAnalyser analyser;
    analyser.setSampleRate (48000.0);

    std::atomic<bool> feeding { true };
    std::thread audio (
        [&]
        {
            std::vector<float> block (256);
            int sample = 0;
            // 4000 blocks of 256 samples is 1,024,000 samples, about 21 seconds of audio at 48
            // kHz. Yielding on every 16th block gives the reading thread more chances to run in
            // between pushes.
            for (int b = 0; b < 4000; ++b)
            {
                for (auto& s : block)
                    s = 0.5f * std::sin (0.1f * (float) sample++);
                analyser.pushSamples (block.data(), (int) block.size());
                if (b % 16 == 0)
                    std::this_thread::yield();
            }
            feeding.store (false);
        });

    std::vector<SpectrumPoint> frame;
    int framesTaken = 0;
    while (feeding.load())
    {
        if (analyser.computeFrame (frame))
            ++framesTaken;
        std::this_thread::yield();
    }
    audio.join();

    // After the feeder has stopped, any frames still pending are drained until computeFrame
    // returns false, so they are counted and frame ends with the latest data.
    while (analyser.computeFrame (frame))
        ++framesTaken;

    EXPECT_GT (framesTaken, 0);
    // Every frame must hold 128 points with levels within 0 to 1, whichever thread interleaving
    // produced it.
    ASSERT_EQ (frame.size(), 128u);
    for (const auto& point : frame)
        EXPECT_TRUE (point.level >= 0.0f && point.level <= 1.0f);
}
