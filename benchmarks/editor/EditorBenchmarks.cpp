// The editor at its design size, in process, with the audio running: a full repaint in the software
// renderer and one 30 Hz feed tick, against the 33 ms frame they share. Between two ticks the
// processor runs a tick's worth of audio, so the meters, histories and spectra carry real data.
// Needs a display (scripts/bench.sh starts Xvfb).
#include "BenchmarkSource.h"
#include "plugin/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace
{
using quenfold::benchmarks::makeSource;
using quenfold::trell::plugin::PluginEditor;
using quenfold::trell::plugin::PluginProcessor;

// The editor's bounds, set in the constructor; each snapshot covers all of them.
constexpr int kWidth = 1672;
constexpr int kHeight = 951;
constexpr double kRate = 48000.0;
constexpr int kBlockSize = 128;
constexpr double kTickHz = 30.0;
// About 33.3 ms, the budget that frame_pct and the summary divide by.
constexpr double kFrameMs = 1000.0 / kTickHz;

// Mean ms per iteration by benchmark name, filled by runEditor and read by printSummary after
// every run has finished.
std::map<std::string, double>& measuredMs()
{
    static std::map<std::string, double> table;
    return table;
}

// Owns a prepared processor, its editor and a looping source; construction sets the parameters and
// warms the editor up.
struct RunningEditor
{
    PluginProcessor processor;
    std::unique_ptr<PluginEditor> editor;
    juce::AudioBuffer<float> source = makeSource (kRate, static_cast<int> (kRate));
    // Four channels, which the constructor's layout of two stereo input buses expects: main
    // left/right, then the sidechain left/right.
    juce::AudioBuffer<float> buffer { 4, kBlockSize };
    juce::MidiBuffer midi;
    int position = 0;
    // Carries the fraction of a block from tick to tick: 48000 / 30 is 1600 samples, 12.5 blocks
    // of 128, so ticks alternate between 12 and 13 blocks.
    double samplesOwed = 0.0;

    explicit RunningEditor (int mode)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        processor.setBusesLayout (layout);
        processor.setRateAndBufferSizeDetails (kRate, kBlockSize);
        processor.prepareToPlay (kRate, kBlockSize);

        // A busy strip, so every chart has a curve, nodes and a history to draw.
        const std::pair<const char*, float> values[] = {
            { "hpf_hz", 80.0f },
            { "lpf_hz", 12000.0f },
            { "eq_in", 1.0f },
            { "low_gain_db", 4.0f },
            { "low_freq_hz", 100.0f },
            { "low_mid_gain_db", -3.0f },
            { "low_mid_freq_hz", 500.0f },
            { "high_mid_gain_db", 5.0f },
            { "high_mid_freq_hz", 3000.0f },
            { "high_gain_db", 3.0f },
            { "high_freq_hz", 10000.0f },
            { "dynamics_in", 1.0f },
            { "comp_threshold_db", -20.0f },
            { "comp_ratio", 4.0f },
            { "gate_in", 1.0f },
            { "gate_threshold_db", -30.0f },
            { "gate_range_db", 20.0f },
            { "filters_to_input", 1.0f },
            { "processing_mode", static_cast<float> (mode) },
        };
        // An id the value tree does not know is skipped; each value is given in real units and
        // converted to the parameter's normalised range.
        for (const auto& [id, value] : values)
            if (auto* parameter = processor.getValueTreeState().getParameter (id))
                parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));

        // The unique_ptr owns the editor from here; the destructor releases it.
        editor.reset (dynamic_cast<PluginEditor*> (processor.createEditor()));
        editor->setBounds (0, 0, kWidth, kHeight);

        // A few seconds of audio and ticks fill the histories before anything is timed.
        for (int i = 0; i < 150; ++i)
        {
            runAudioBetweenTicks();
            // Each warm-up tick follows a tick's worth of audio, as in the timed loop; 150 ticks
            // at 30 Hz are five seconds.
            editor->timerCallback();
        }
    }

    ~RunningEditor()
    {
        // The processor is told before the editor is destroyed.
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    void runAudioBetweenTicks()
    {
        samplesOwed += kRate / kTickHz;
        // Only whole blocks run; a remainder under kBlockSize waits for the next tick.
        while (samplesOwed >= kBlockSize)
        {
            // Wraps to the start when the next block would run past the source's end, so a tail
            // shorter than a block is never played.
            if (position + kBlockSize > source.getNumSamples())
                position = 0;
            for (int ch = 0; ch < 4; ++ch)
                buffer.copyFrom (ch, 0, source, ch, position, kBlockSize);
            position += kBlockSize;
            processor.processBlock (buffer, midi);
            samplesOwed -= kBlockSize;
        }
    }
};

enum class Work
{
    fullRepaint,
    feedTick
};

void runEditor (benchmark::State& state, int mode, Work work, const std::string& name)
{
    RunningEditor running (mode);
    auto& editor = *running.editor;
    // Mode 0 must hide lane B and any other mode must show it; otherwise the run is skipped rather
    // than timing the wrong layout.
    if (editor.getChartArea().isLaneBShown() != (mode != 0))
    {
        state.SkipWithError ("the editor does not show the lanes of its processing mode");
        return;
    }
    double totalSeconds = 0.0;

    for (auto _ : state)
    {
        // Audio always runs untimed; for a repaint the tick runs untimed too, so the snapshot
        // draws fresh data and only the painting is measured.
        running.runAudioBetweenTicks();
        if (work == Work::fullRepaint)
            editor.timerCallback();

        const auto start = std::chrono::steady_clock::now();
        if (work == Work::fullRepaint)
        {
            // Renders the whole editor into an image in the software renderer.
            auto image = editor.createComponentSnapshot (editor.getLocalBounds());
            benchmark::DoNotOptimize (image);
        }
        else
        {
            editor.timerCallback();
        }
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        // With UseManualTime this section is all the benchmark reports as its time.
        state.SetIterationTime (seconds);
        totalSeconds += seconds;
    }

    // Guards the division below.
    if (state.iterations() == 0)
        return;
    // For example 8 ms per iteration gives a frame_pct of 24, since 8 / 33.3 is 0.24.
    const auto ms = totalSeconds * 1000.0 / static_cast<double> (state.iterations());
    state.counters["frame_pct"] = 100.0 * ms / kFrameMs;
    // A later run under the same name overwrites the value, so the summary shows the last one.
    measuredMs()[name] = ms;
}

// Indexed by the processing mode, 0 or 1, that registerAll passes to each benchmark.
constexpr const char* modeNames[] { "Stereo", "L-R" };

void registerAll()
{
    for (int mode = 0; mode < 2; ++mode)
        for (const auto work : { Work::fullRepaint, Work::feedTick })
        {
            // For example editor/Stereo/full_repaint; the lambda captures the name so that
            // runEditor files its result under it.
            const auto name = std::string ("editor/") + modeNames[mode]
                              + (work == Work::fullRepaint ? "/full_repaint" : "/feed_tick");
            benchmark::RegisterBenchmark (name.c_str(),
                                          [mode, work, name] (benchmark::State& s) { runEditor (s, mode, work, name); })
                ->UseManualTime()
                ->Unit (benchmark::kMillisecond)
                ->MinTime (2.0);
        }
}

void printSummary()
{
    std::printf ("\nEditor at %d x %d, share of the %.1f ms frame (goals: full repaint 8 ms, feed tick 1 ms)\n", kWidth,
                 kHeight, kFrameMs);
    // The map is ordered, so the lines come sorted by name.
    for (const auto& [name, ms] : measuredMs())
        std::printf ("%-28s %8.3f ms %7.1f %%\n", name.c_str(), ms, 100.0 * ms / kFrameMs);
}
} // namespace

int main (int argc, char** argv)
{
    // Spans the whole run, since every benchmark builds a processor and an editor.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    return 0;
}
