// Our processor against open channel-strip chains, all loaded the way a host loads them and run in
// one process, so that the machine and its noise cancel out of the ratios.
//
// Ours: the built VST3 module through JUCE's VST3 hosting, with everything on (filters to the input
// at 80 Hz / 12 kHz, four bands, compressor at -20 dB in peak mode, gate at -30 dB, external key,
// filters to the sidechain). The peers, through JUCE's LV2 hosting and set to the same work:
//   lsp: LSP Parametric Equalizer x16 (IIR, only the six filters in use) -> LSP Sidechain
//        Compressor -> LSP Sidechain Gate, both keyed by the external sidechain;
//   x42: x42 fil4 (high-pass, low-pass, low shelf, two bells, high shelf) -> x42 darc.
//
// Counter ns_per_sample is per sample per channel. The chains run in rounds (--rounds=N, default 3),
// each round rate by rate and size by size. After the run a table gives our time over each chain's
// at every rate and block size, the median of the rounds' ratios (each round's ratio over the same
// round's chain), so that one disturbed measurement on a shared machine decides nothing.
#include "BenchmarkSource.h"
#include "Rounds.h"
#include "host/Vst3Host.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
using quenfold::benchmarks::makeSource;

constexpr std::array rates { 48000.0, 96000.0 };
constexpr std::array blockSizes { 32, 128, 1024 };
// The processing modes as the host names them, and as the benchmark names them.
constexpr std::array modes { "Stereo", "L/R", "M/S" };
constexpr std::array modeNames { "Stereo", "L-R", "M-S" };

// Per benchmark name: the samples per channel of one iteration, and the CPU time of an iteration
// (seconds, averaged over repetitions) as the reporter hands it over.
struct Measured
{
    int samplesPerIteration = 0;
    double cpuSeconds = 0.0;
    int runs = 0;
};

std::map<std::string, Measured>& measured()
{
    static std::map<std::string, Measured> table;
    return table;
}

// The console output as usual, and each run's CPU time kept for the ratio table: CPU time, so that
// other processes on the machine weigh on no chain.
class CollectingReporter final : public benchmark::ConsoleReporter
{
public:
    CollectingReporter()
        : ConsoleReporter (OO_Tabular)
    {
    }

    void ReportRuns (const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration && ! run.error_occurred && run.iterations > 0)
                if (const auto found = measured().find (run.run_name.function_name); found != measured().end())
                {
                    found->second.cpuSeconds += run.cpu_accumulated_time / static_cast<double> (run.iterations);
                    ++found->second.runs;
                }
        ConsoleReporter::ReportRuns (runs);
    }
};

// A chain of hosted plug-ins on one 4-channel buffer: main left/right, then the sidechain
// left/right, which each plug-in sees as far as its buses reach.
struct Chain
{
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> plugins;
    juce::String error;

    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        for (auto& plugin : plugins)
        {
            const auto channels = std::max (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels());
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, buffer.getNumSamples());
            plugin->processBlock (view, midi);
        }
    }
};

juce::LV2PluginFormat& lv2Format()
{
    static juce::LV2PluginFormat format;
    return format;
}

std::unique_ptr<juce::AudioPluginInstance> loadLv2 (const juce::String& uri, double rate, int blockSize,
                                                    juce::String& error)
{
    juce::OwnedArray<juce::PluginDescription> descriptions;
    lv2Format().findAllTypesForFile (descriptions, uri);
    if (descriptions.isEmpty())
    {
        error = "LV2 plug-in not found: " + uri;
        return nullptr;
    }
    return lv2Format().createInstanceFromDescription (*descriptions[0], rate, blockSize, error);
}

// An LV2 control port by its symbol; enumerations take their label, the rest (toggles too) a number.
// The value the plug-in reads back must be the one asked for.
bool setPort (juce::AudioPluginInstance& plugin, const juce::String& symbol, const juce::String& value,
              juce::String& error)
{
    for (auto* parameter : plugin.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter);
            hosted != nullptr && hosted->getParameterID() == "sym:" + symbol)
        {
            hosted->setValue (hosted->getValueForText (value));
            const auto shown = hosted->getText (hosted->getValue(), 64);
            auto matches = shown == value;
            if (! matches && value.containsOnly ("0123456789.-"))
            {
                const auto number = shown == "On" ? 1.0f : (shown == "Off" ? 0.0f : shown.getFloatValue());
                matches = std::abs (number - value.getFloatValue())
                          <= 1.0e-4f * std::max (1.0f, std::abs (value.getFloatValue()));
            }
            if (! matches)
                error = plugin.getName() + ": " + symbol + " reads " + shown + ", not " + value;
            return matches;
        }
    error = plugin.getName() + " has no port " + symbol;
    return false;
}

juce::String linear (float db)
{
    return juce::String (std::pow (10.0f, db / 20.0f), 6);
}

bool prepare (juce::AudioPluginInstance& plugin, double rate, int blockSize, bool sidechain, juce::String& error)
{
    auto layout = plugin.getBusesLayout();
    if (sidechain)
    {
        if (layout.inputBuses.size() < 2)
        {
            error = plugin.getName() + " has no sidechain input";
            return false;
        }
        layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
        if (! plugin.setBusesLayout (layout))
        {
            error = plugin.getName() + " refuses a stereo sidechain";
            return false;
        }
    }
    plugin.setRateAndBufferSizeDetails (rate, blockSize);
    plugin.prepareToPlay (rate, blockSize);
    return true;
}

using Settings = std::vector<std::pair<const char*, juce::String>>;

bool applySettings (juce::AudioPluginInstance& plugin, const Settings& settings, juce::String& error)
{
    for (const auto& [symbol, value] : settings)
        if (! setPort (plugin, symbol, value, error))
            return false;
    return true;
}

Chain makeLspChain (double rate, int blockSize)
{
    Chain chain;
    const char* uris[] { "http://lsp-plug.in/plugins/lv2/para_equalizer_x16_stereo",
                         "http://lsp-plug.in/plugins/lv2/sc_compressor_stereo",
                         "http://lsp-plug.in/plugins/lv2/sc_gate_stereo" };
    for (const auto* uri : uris)
    {
        auto plugin = loadLv2 (uri, rate, blockSize, chain.error);
        if (plugin == nullptr)
            return chain;
        chain.plugins.push_back (std::move (plugin));
    }

    const Settings equaliser {
        { "mode", "IIR" },      { "fft", "Off" },       { "ft_0", "Hi-pass" },     { "f_0", "80" },
        { "s_0", "x1" },        { "ft_1", "Lo-shelf" }, { "f_1", "100" },          { "g_1", linear (4.0f) },
        { "ft_2", "Bell" },     { "f_2", "500" },       { "g_2", linear (-3.0f) }, { "q_2", "1.5" },
        { "ft_3", "Bell" },     { "f_3", "3000" },      { "g_3", linear (5.0f) },  { "q_3", "1.5" },
        { "ft_4", "Hi-shelf" }, { "f_4", "10000" },     { "g_4", linear (3.0f) },  { "ft_5", "Lo-pass" },
        { "f_5", "12000" },     { "s_5", "x1" },
    };
    // Peak detection on the louder sidechain channel, as the linked pair's shared key.
    const Settings compressor {
        { "sct", "External" }, { "scm", "Peak" }, { "scs", "Max" },  { "al", linear (-20.0f) }, { "cr", "4" },
        { "kn", "1" },         { "rt", "100" },   { "shpm", "off" }, { "slpm", "off" },
    };
    const Settings gate {
        { "sci", "External" },     { "scm", "Peak" }, { "scs", "Max" }, { "gt", linear (-30.0f) },
        { "gr", linear (-20.0f) }, { "at", "0.5" },   { "rt", "200" },
    };

    if (! prepare (*chain.plugins[0], rate, blockSize, false, chain.error)
        || ! prepare (*chain.plugins[1], rate, blockSize, true, chain.error)
        || ! prepare (*chain.plugins[2], rate, blockSize, true, chain.error)
        || ! applySettings (*chain.plugins[0], equaliser, chain.error)
        || ! applySettings (*chain.plugins[1], compressor, chain.error)
        || ! applySettings (*chain.plugins[2], gate, chain.error))
        chain.plugins.clear();
    return chain;
}

Chain makeX42Chain (double rate, int blockSize)
{
    Chain chain;
    for (const auto* uri : { "http://gareus.org/oss/lv2/fil4#stereo", "http://gareus.org/oss/lv2/darc#stereo" })
    {
        auto plugin = loadLv2 (uri, rate, blockSize, chain.error);
        if (plugin == nullptr)
            return chain;
        chain.plugins.push_back (std::move (plugin));
    }

    // Bandwidths in octaves: 0.93 is a Q of 1.5.
    const Settings equaliser {
        { "HighPass", "1" },   { "HPfreq", "80" }, { "HPQ", "0.7" },    { "LowPass", "1" }, { "LPfreq", "12000" },
        { "LPQ", "0.7" },      { "LSsec", "1" },   { "LSfreq", "100" }, { "LSgain", "4" },  { "sec1", "1" },
        { "freq1", "500" },    { "q1", "0.93" },   { "gain1", "-3" },   { "sec2", "1" },    { "freq2", "3000" },
        { "q2", "0.93" },      { "gain2", "5" },   { "sec3", "0" },     { "sec4", "0" },    { "HSsec", "1" },
        { "HSfreq", "10000" }, { "HSgain", "3" },
    };
    const Settings compressor {
        { "threshold", "-20" },
        { "Ratio", "0.5" },
        { "attack", "0.01" },
        { "release", "0.1" },
    };

    if (! prepare (*chain.plugins[0], rate, blockSize, false, chain.error)
        || ! prepare (*chain.plugins[1], rate, blockSize, false, chain.error)
        || ! applySettings (*chain.plugins[0], equaliser, chain.error)
        || ! applySettings (*chain.plugins[1], compressor, chain.error))
        chain.plugins.clear();
    return chain;
}

Chain makeOurChain (double rate, int blockSize, const juce::String& mode)
{
    Chain chain;
    auto plugin = velmora::test::loadVst3 (rate, blockSize);
    if (plugin == nullptr)
    {
        chain.error = "the built VST3 module did not load: " + velmora::test::builtVst3Bundle().getFullPathName();
        return chain;
    }
    if (! prepare (*plugin, rate, blockSize, true, chain.error))
        return chain;

    // As switchEverythingOn in the in-process benchmarks sets it, through the host's parameters.
    const std::pair<const char*, const char*> values[] {
        { "HPF Frequency", "80 Hz" },
        { "LPF Frequency", "12.00 kHz" },
        { "EQ In", "On" },
        { "Low EQ Gain", "+4.0 dB" },
        { "Low EQ Frequency", "100 Hz" },
        { "Low-Mid EQ Gain", "-3.0 dB" },
        { "Low-Mid EQ Frequency", "500 Hz" },
        { "High-Mid EQ Gain", "+5.0 dB" },
        { "High-Mid EQ Frequency", "3.00 kHz" },
        { "High EQ Gain", "+3.0 dB" },
        { "High EQ Frequency", "10.00 kHz" },
        { "Dynamics In", "On" },
        { "Compressor Peak Mode", "On" },
        { "Compressor Threshold", "-20.0 dB" },
        { "Compressor Ratio", "4.0:1" },
        { "Gate In", "On" },
        { "Gate Threshold", "-30.0 dB" },
        { "Gate Range", "+20.0 dB" },
        { "Filters To Input", "On" },
        { "Filters To Sidechain", "On" },
        { "Sidechain Source", "External" },
        { "Processing Mode", mode.toRawUTF8() },
    };
    for (const auto& [name, text] : values)
    {
        auto* parameter = velmora::test::findParameter (*plugin, name);
        if (parameter == nullptr)
        {
            chain.error = juce::String ("no parameter ") + name;
            return chain;
        }
        parameter->setValue (parameter->getValueForText (text));
        if (const auto shown = parameter->getCurrentValueAsText(); shown != text)
        {
            chain.error = juce::String (name) + " reads " + shown + ", not " + text;
            return chain;
        }
    }
    chain.plugins.push_back (std::move (plugin));
    return chain;
}

void runChain (benchmark::State& state, Chain chain, double rate, int blockSize)
{
    if (chain.plugins.empty())
    {
        state.SkipWithError (chain.error.isEmpty() ? "no chain" : chain.error.toRawUTF8());
        return;
    }

    const juce::ScopedNoDenormals noDenormals;
    const auto source = makeSource (rate, static_cast<int> (rate));
    juce::AudioBuffer<float> buffer (4, blockSize);
    juce::MidiBuffer midi;
    int position = 0;
    const auto feed = [&]
    {
        if (position + blockSize > source.getNumSamples())
            position = 0;
        for (int ch = 0; ch < 4; ++ch)
            buffer.copyFrom (ch, 0, source, ch, position, blockSize);
        position += blockSize;
    };

    // A second of audio first: settings reach their targets and every stage runs its steady state.
    for (int done = 0; done < static_cast<int> (rate); done += blockSize)
    {
        feed();
        chain.process (buffer, midi);
    }

    for (auto _ : state)
    {
        feed();
        chain.process (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
}

std::string benchmarkName (const std::string& chain, double rate, int blockSize)
{
    return chain + "/" + std::to_string (static_cast<int> (rate / 1000)) + "k/" + std::to_string (blockSize);
}

template <typename Run>
void add (const std::string& name, int blockSize, Run run)
{
    measured()[name].samplesPerIteration = blockSize;
    benchmark::RegisterBenchmark (name.c_str(), std::move (run))->MinTime (0.2);
}

std::string roundName (const std::string& name, int round, int rounds)
{
    return rounds > 1 ? name + "/round:" + std::to_string (round) : name;
}

// Round by round, per rate and block size the peers first, then our modes, so that each group runs
// close together.
void registerAll (int rounds)
{
    for (int round = 1; round <= rounds; ++round)
        for (const auto rate : rates)
            for (const auto blockSize : blockSizes)
            {
                add (roundName (benchmarkName ("lsp", rate, blockSize), round, rounds), blockSize,
                     [rate, blockSize] (benchmark::State& s)
                     { runChain (s, makeLspChain (rate, blockSize), rate, blockSize); });
                add (roundName (benchmarkName ("x42", rate, blockSize), round, rounds), blockSize,
                     [rate, blockSize] (benchmark::State& s)
                     { runChain (s, makeX42Chain (rate, blockSize), rate, blockSize); });
                for (size_t m = 0; m < modes.size(); ++m)
                    add (roundName (benchmarkName (std::string ("ours/") + modeNames[m], rate, blockSize), round,
                                    rounds),
                         blockSize,
                         [rate, blockSize, mode = modes[m]] (benchmark::State& s)
                         { runChain (s, makeOurChain (rate, blockSize, mode), rate, blockSize); });
            }
}

// Nanoseconds per sample per channel (both chains run two channels); 0 when the chain did not run.
double nsPerSample (const std::string& name)
{
    const auto found = measured().find (name);
    if (found == measured().end() || found->second.runs == 0 || found->second.samplesPerIteration <= 0)
        return 0.0;
    const auto& m = found->second;
    return m.cpuSeconds / m.runs * 1e9 / (2.0 * m.samplesPerIteration);
}

double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    const auto n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

void printRatios (int rounds)
{
    const auto text = [] (double value) { return value > 0.0 ? juce::String (value, 2) : juce::String ("-"); };

    std::printf ("\nOur processBlock (everything on, the built VST3 module) over the peer chains; CPU ns per "
                 "sample per channel, medians of %d round(s); ours/lsp brackets each round's ratio; goal for ours/lsp "
                 "0.5 at 48k/128, 0.6 elsewhere, OVER marks a median above it\n",
                 rounds);
    std::printf ("%-5s %6s %-7s %9s %9s %9s %9s %9s  %s\n", "rate", "block", "mode", "ours", "lsp", "x42", "ours/lsp",
                 "ours/x42", "rounds");
    int over = 0;
    for (const auto rate : rates)
        for (const auto blockSize : blockSizes)
            for (const auto* mode : modeNames)
            {
                std::vector<double> ours, lsp, x42, overLsp, overX42;
                for (int round = 1; round <= rounds; ++round)
                {
                    const auto o = nsPerSample (
                        roundName (benchmarkName (std::string ("ours/") + mode, rate, blockSize), round, rounds));
                    const auto l = nsPerSample (roundName (benchmarkName ("lsp", rate, blockSize), round, rounds));
                    const auto x = nsPerSample (roundName (benchmarkName ("x42", rate, blockSize), round, rounds));
                    for (auto [value, into] : { std::pair { o, &ours }, std::pair { l, &lsp }, std::pair { x, &x42 } })
                        if (value > 0.0)
                            into->push_back (value);
                    if (o > 0.0 && l > 0.0)
                        overLsp.push_back (o / l);
                    if (o > 0.0 && x > 0.0)
                        overX42.push_back (o / x);
                }
                if (ours.empty() && lsp.empty() && x42.empty())
                    continue;
                std::string each;
                for (const auto r : overLsp)
                    each.append (each.empty() ? "" : " ").append (text (r).toStdString());
                const auto line = static_cast<int> (rate) == 48000 && blockSize == 128 ? 0.5 : 0.6;
                const auto ratio = median (overLsp);
                over += ratio > line ? 1 : 0;
                std::printf ("%-5s %6d %-7s %9.1f %9.1f %9.1f %9s %9s  (%s)%s\n",
                             (std::to_string (static_cast<int> (rate / 1000)) + "k").c_str(), blockSize, mode,
                             median (ours), median (lsp), median (x42), text (ratio).toRawUTF8(),
                             text (median (overX42)).toRawUTF8(), each.c_str(), ratio > line ? "  OVER" : "");
            }
    std::printf ("%s\n", over == 0 ? "every ours/lsp median under its line"
                                   : (std::to_string (over) + " over their line").c_str());
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const auto rounds = quenfold::benchmarks::takeRounds (argc, argv, 5);
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    registerAll (rounds);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    printRatios (rounds);
    return 0;
}
