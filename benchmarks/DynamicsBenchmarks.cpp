#include <benchmark/benchmark.h>

#include "processor/SettingsSnapshot.h"
#include "processor/dsp/ChannelDynamics.h"

#include <juce_audio_basics/juce_audio_basics.h>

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
} // namespace
