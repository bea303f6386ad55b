#include <benchmark/benchmark.h>

#include "BenchmarkSource.h"
#include "processor/SettingsSnapshot.h"
#include "processor/dsp/ChannelDynamics.h"
#include "processor/dsp/Compressor.h"
#include "processor/dsp/DynamicsBlockScratch.h"
#include "processor/dsp/GateExpander.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
// Compressor plus gate of one lane on programme-like noise whose level moves through the
// threshold, so both the attack and the release paths and the gate's closing run.
void compressorAndGate (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    quenfold::trell::parameters::SettingsSnapshot settings;
    settings.dynamics_in = true;
    settings.comp_threshold_db = -12.0;
    settings.comp_ratio = 6.0;
    settings.comp_release = 0.4;
    settings.comp_peak_mode = state.range (0) != 0;
    settings.gate_in = true;
    settings.gate_mode = 1;
    settings.gate_threshold_db = -40.0;
    settings.gate_range_db = 20.0;
    settings.gate_hold_s = 0.05;

    quenfold::trell::processor::ChannelDynamics dynamics;
    dynamics.mapDynamicsSettings (settings);
    dynamics.prepareDynamics (48000.0);

    constexpr int blockSize = 512;
    std::vector<float> input (48000);
    juce::Random random (1);
    for (size_t i = 0; i < input.size(); ++i)
    {
        const auto envelope = (i / 4800) % 2 == 0 ? 0.5f : 0.002f;
        input[i] = envelope * (random.nextFloat() * 2.0f - 1.0f);
    }

    size_t position = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            auto sample = input[position];
            dynamics.processDynamics (sample, sample);
            benchmark::DoNotOptimize (sample);
            position = (position + 1) % input.size();
        }
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
    // Shown with an SI prefix: "n" is nanoseconds per sample.
    state.counters["seconds_per_sample"] =
        benchmark::Counter (static_cast<double> (state.iterations()) * blockSize,
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (compressorAndGate)->ArgName ("peak")->Arg (0)->Arg (1);

// A lane's compressor over blocks of 32 and 128 on the signal the processBlock benchmarks feed, the
// per-sample path, the block path and a lane pair's block path: at the defaults (switched out, still running), a peak-detected
// compressor at -20 dB, and an RMS one at -12 dB with a slow release.
quenfold::trell::parameters::SettingsSnapshot compressorSettings (int64_t variant)
{
    quenfold::trell::parameters::SettingsSnapshot settings;
    if (variant == 1)
    {
        settings.dynamics_in = true;
        settings.comp_peak_mode = true;
        settings.comp_threshold_db = -20.0;
        settings.comp_ratio = 4.0;
        settings.filters_to_sidechain = 1;
    }
    else if (variant == 2)
    {
        settings.dynamics_in = true;
        settings.comp_threshold_db = -12.0;
        settings.comp_ratio = 6.0;
        settings.comp_release = 0.4;
    }
    return settings;
}

void compressorBlock (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    // 0: per-sample path, 1: block path, 2: two compressors through the pair block path, 3: the
    // same two through the block path one after the other.
    const auto path = state.range (1);
    quenfold::trell::processor::Compressor compressor, other;
    for (auto* c : { &compressor, &other })
    {
        c->prepare (48000.0f);
        c->reset (compressorSettings (state.range (0)));
    }

    const auto blockSize = static_cast<int> (state.range (2));
    const auto source = quenfold::benchmarks::makeSource (48000.0, 48000);
    const auto* main = source.getReadPointer (0);
    const auto* key = source.getReadPointer (0);
    const auto* otherKey = source.getReadPointer (1);
    const auto length = source.getNumSamples() / blockSize * blockSize;
    auto scratch = std::make_unique<quenfold::trell::processor::DynamicsBlockScratch>();
    auto otherScratch = std::make_unique<quenfold::trell::processor::DynamicsBlockScratch>();
    std::vector<float> block (static_cast<std::size_t> (blockSize)), otherBlock (static_cast<std::size_t> (blockSize));

    int position = 0;
    for (auto _ : state)
    {
        std::copy_n (main + position, blockSize, block.data());
        if (path == 0)
        {
            for (int i = 0; i < blockSize; ++i)
                block[static_cast<size_t> (i)] = compressor.process (block[static_cast<size_t> (i)], key[position + i]);
        }
        else if (path == 1)
        {
            compressor.processBlock (block.data(), key + position, blockSize, *scratch);
        }
        else if (path == 3)
        {
            std::copy_n (otherKey + position, blockSize, otherBlock.data());
            compressor.processBlock (block.data(), key + position, blockSize, *scratch);
            other.processBlock (otherBlock.data(), otherKey + position, blockSize, *otherScratch);
            benchmark::DoNotOptimize (otherBlock.data());
        }
        else
        {
            std::copy_n (otherKey + position, blockSize, otherBlock.data());
            quenfold::trell::processor::Compressor::processBlockPair (
                compressor, other, block.data(), otherBlock.data(), key + position, otherKey + position, blockSize,
                *scratch, *otherScratch);
            benchmark::DoNotOptimize (otherBlock.data());
        }
        benchmark::DoNotOptimize (block.data());
        benchmark::DoNotOptimize (compressor.getReductionDb());
        position = (position + blockSize) % length;
    }
    // Per compressor and sample.
    const auto samples = static_cast<double> (state.iterations()) * blockSize * (path >= 2 ? 2 : 1);
    state.SetItemsProcessed (static_cast<int64_t> (samples));
    state.counters["seconds_per_sample"] =
        benchmark::Counter (samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (compressorBlock)
    ->ArgNames ({ "settings", "path", "block" })
    ->ArgsProduct ({ { 0, 1, 2 }, { 0, 1, 2, 3 }, { 32, 128 } });

// The gate alone, in the lane's chunks of 128, on the same kind of input: at its defaults (which
// never attenuate but keep their state), as a gate and as an expander. Block path against the
// per-sample path.
void gateExpander (benchmark::State& state)
{
    const juce::ScopedNoDenormals noDenormals;
    quenfold::trell::parameters::SettingsSnapshot settings;
    settings.gate_in = true;
    if (state.range (0) == 1)
    {
        settings.gate_mode = 1;
        settings.gate_threshold_db = -40.0;
        settings.gate_range_db = 20.0;
        settings.gate_hold_s = 0.05;
    }
    else if (state.range (0) == 2)
    {
        settings.gate_mode = 0;
        settings.gate_threshold_db = -30.0;
        settings.gate_range_db = 20.0;
    }
    const auto blockPath = state.range (1) == 0;

    quenfold::trell::processor::GateExpander gate;
    gate.prepare (48000.0f);
    gate.reset (settings, 0.0f);
    auto scratch = std::make_unique<quenfold::trell::processor::DynamicsBlockScratch>();

    constexpr int blockSize = 128;
    std::vector<float> input (48000);
    juce::Random random (1);
    for (size_t i = 0; i < input.size(); ++i)
    {
        const auto envelope = (i / 4800) % 2 == 0 ? 0.5f : 0.002f;
        input[i] = envelope * (random.nextFloat() * 2.0f - 1.0f);
    }

    std::vector<float> samples (blockSize);
    size_t position = 0;
    for (auto _ : state)
    {
        const auto* keys = input.data() + position;
        std::copy_n (keys, blockSize, samples.data());
        if (blockPath)
        {
            gate.processBlock (samples.data(), keys, blockSize, *scratch);
        }
        else
        {
            for (int i = 0; i < blockSize; ++i)
                samples[static_cast<size_t> (i)] = gate.process (samples[static_cast<size_t> (i)], keys[i]);
        }
        benchmark::DoNotOptimize (samples.data());
        position = (position + blockSize) % (input.size() - blockSize);
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["seconds_per_sample"] =
        benchmark::Counter (static_cast<double> (state.iterations()) * blockSize,
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (gateExpander)->ArgNames ({ "settings", "per_sample" })->ArgsProduct ({ { 0, 1, 2 }, { 0, 1 } });
} // namespace
