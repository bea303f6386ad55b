/*
 * Times processBlock of the plug-in processor on a stereo buffer of noise at 64, 512 and 4096
 * samples. main takes the round count out of the arguments first, then registers the processBlock
 * benchmarks with it and prints their summary after the run.
 */
#include <benchmark/benchmark.h>

#include "ProcessBlockBenchmarks.h"
#include "Rounds.h"
#include "processor/PluginProcessor.h"

namespace
{
void processStereoBlock (benchmark::State& state)
{
    // The processor is built inside the benchmark, so JUCE stays initialised for as long as it
    // exists.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const auto blockSize = static_cast<int> (state.range (0));
    quenfold::trell::plugin::PluginProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, blockSize);
    processor.prepareToPlay (48000.0, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (1);
    // Each iteration refills both channels with noise in [-0.25, 0.25), so processBlock never
    // works on its own output; the refill is timed too.
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    // Items are samples per channel, so the throughput is samples per second.
    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (processStereoBlock)->Arg (64)->Arg (512)->Arg (4096);
} // namespace

// Google Benchmark's main, plus --rounds=N (default 5): how often the processBlock benchmarks run,
// interleaved, before their medians are printed.
int main (int argc, char** argv)
{
    // takeRounds must run before Initialize, which would reject --rounds=N as unrecognised.
    const auto rounds = quenfold::benchmarks::takeRounds (argc, argv, 5);
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    quenfold::benchmarks::registerProcessBlockBenchmarks (rounds);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    quenfold::benchmarks::printProcessBlockSummary();
    return 0;
}
