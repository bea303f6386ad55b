/*
 * Measures both sides of the spectrum analyser on a fixed sine. The push benchmark copies chunks
 * in and drains the FIFO with an untimed computeFrame once 4096 samples have gone in. The frame
 * benchmark pushes 1024 samples untimed before each timed computeFrame, so every timed frame has
 * new samples to transform.
 */
#include <benchmark/benchmark.h>

#include "processor/SpectrumAnalyser.h"

#include <cmath>
#include <vector>

namespace
{
using quenfold::trell::processor::SpectrumAnalyser;
using quenfold::trell::processor::SpectrumPoint;

std::vector<float> sine (int length)
{
    std::vector<float> samples ((size_t) length);
    for (int n = 0; n < length; ++n)
        samples[(size_t) n] = 0.5f * std::sin (0.05f * (float) n);
    return samples;
}

// The audio-thread side: one chunk copied into the FIFO, drained now and then as the editor would.
void spectrumPushChunk (benchmark::State& state)
{
    const auto chunk = static_cast<int> (state.range (0));
    const auto samples = sine (chunk);
    SpectrumAnalyser analyser;
    std::vector<SpectrumPoint> frame;
    int pushed = 0;
    for (auto _ : state)
    {
        analyser.pushSamples (samples.data(), chunk);
        pushed += chunk;
        // With 4096-sample chunks this drains after every push; with 64-sample chunks, after every
        // 64th.
        if (pushed >= 4096)
        {
            state.PauseTiming();
            analyser.computeFrame (frame);
            pushed = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed (state.iterations() * chunk);
}
BENCHMARK (spectrumPushChunk)->Arg (64)->Arg (512)->Arg (4096);

// The message-thread side: one frame with a transform (1024 new samples).
void spectrumComputeFrameWithTransform (benchmark::State& state)
{
    const auto samples = sine (1024);
    SpectrumAnalyser analyser;
    std::vector<SpectrumPoint> frame;
    for (auto _ : state)
    {
        state.PauseTiming();
        analyser.pushSamples (samples.data(), 1024);
        state.ResumeTiming();
        benchmark::DoNotOptimize (analyser.computeFrame (frame));
    }
}
BENCHMARK (spectrumComputeFrameWithTransform);
} // namespace
