// The processor's whole processBlock against a plain reference chain of the same size.
//
// Counters: rtf (seconds of audio per second of processing), ns_per_stereo_sample, and for the
// processor vs_reference (its time over the reference chain's at the same rate and block size; the
// reference runs just before, in the same round). The run ends with each ratio's median over the
// rounds against its goal, so that one disturbed measurement on a shared machine decides nothing.
#include <benchmark/benchmark.h>

#include "BenchmarkSource.h"
#include "ProcessBlockBenchmarks.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
using quenfold::benchmarks::makeSource;
using quenfold::trell::plugin::PluginProcessor;

// defaults leaves every parameter as prepared, everythingOn applies switchEverythingOn once before
// timing, and everythingAutomated does the same and then moves twelve or six parameters every
// block.
enum class Load
{
    defaults,
    everythingOn,
    everythingAutomated
};

// Gives the load's part of each benchmark name and its column in the summary; the empty string is
// returned only for a value outside the three enumerators.
const char* loadName (Load load)
{
    switch (load)
    {
        case Load::defaults:
            return "defaults";
        case Load::everythingOn:
            return "everything_on";
        case Load::everythingAutomated:
            return "everything_automated";
    }
    return "";
}

const char* modeName (int mode)
{
    // 0 and 1 have their own names and any other value reads M-S; the same number is written to
    // processing_mode.
    return mode == 0 ? "Stereo" : (mode == 1 ? "L-R" : "M-S");
}

struct Timing
{
    double nsPerStereoSample = 0.0;
    double realTimeFactor = 0.0;
};

// The reference's time per (rate, block size), filled as the reference benchmarks run.
std::map<std::pair<int, int>, double>& referenceNs()
{
    // A function-local static, so the table exists whenever a benchmark first touches it. Keys are
    // the rate as an integer and the block size, and each reference run overwrites its entry.
    static std::map<std::pair<int, int>, double> table;
    return table;
}

// The ratio of each processor run to the reference run of its round, per (load, mode, rate, block
// size) and round. A benchmark runs several times while its iterations are found; the last, the
// one reported, stays.
std::map<std::tuple<Load, int, int, int>, std::map<int, double>>& ratios()
{
    static std::map<std::tuple<Load, int, int, int>, std::map<int, double>> table;
    return table;
}

void report (benchmark::State& state, double seconds, double rate, int blockSize)
{
    // Samples are stereo frames, one per channel pair: 1000 iterations of 128 at 48000 Hz are
    // 2.667 s of audio, and 0.1 s of work gives an rtf of 26.7.
    const auto samples = static_cast<double> (state.iterations()) * blockSize;
    // With no iterations or no measured time, no counter is written, which keeps both divisions
    // away from zero.
    if (samples <= 0.0 || seconds <= 0.0)
        return;
    state.counters["ns_per_stereo_sample"] = seconds * 1e9 / samples;
    state.counters["rtf"] = (samples / rate) / seconds;
}

//==============================================================================
// Reference: per channel 18 plain biquads, a textbook RMS compressor and a gate.
struct PlainBiquad
{
    // The defaults pass the input through unchanged until setPeak is called.
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float z1 = 0.0f, z2 = 0.0f;

    void setPeak (double rate, double hz, double q, double gainDb)
    {
        // A peaking filter's coefficients, all divided by a0. a is the square root of the linear
        // gain, so +2 dB gives an a of about 1.122, and a1 equals b1 because the cosine term is
        // shared by numerator and denominator.
        const auto a = std::pow (10.0, gainDb / 40.0);
        const auto w = 2.0 * std::numbers::pi * hz / rate;
        const auto alpha = std::sin (w) / (2.0 * q);
        const auto a0 = 1.0 + alpha / a;
        b0 = static_cast<float> ((1.0 + alpha * a) / a0);
        b1 = static_cast<float> (-2.0 * std::cos (w) / a0);
        b2 = static_cast<float> ((1.0 - alpha * a) / a0);
        a1 = b1;
        a2 = static_cast<float> ((1.0 - alpha / a) / a0);
    }

    float process (float x) noexcept
    {
        // Transposed direct form II: z1 and z2 carry past inputs and outputs already weighted, so
        // each sample costs five multiplies.
        const auto y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

struct ReferenceChannel
{
    std::array<PlainBiquad, 18> biquads;
    float power = 0.0f, powerCoefficient = 0.0f;
    float gainDb = 0.0f, attack = 0.0f, release = 0.0f;
    float peak = 0.0f, peakRelease = 0.0f, gateGain = 1.0f, gateCoefficient = 0.0f;

    void prepare (double rate)
    {
        // Centres at 60 Hz times 1.4 to the power i, from 60 Hz up to about 18.3 kHz for i = 17,
        // alternately +2 and -2 dB, at Q 1.
        for (std::size_t i = 0; i < biquads.size(); ++i)
            biquads[i].setPeak (rate, 60.0 * std::pow (1.4, static_cast<double> (i)), 1.0, i % 2 == 0 ? 2.0 : -2.0);
        // A one-pole coefficient, exp(-1 / (time * rate)); 10 ms at 48 kHz is 480 samples, which
        // gives about 0.99792.
        const auto coefficient = [rate] (double ms)
        { return static_cast<float> (std::exp (-1.0 / (0.001 * ms * rate))); };
        powerCoefficient = coefficient (10.0);
        attack = coefficient (5.0);
        release = coefficient (100.0);
        peakRelease = coefficient (12.0);
        gateCoefficient = coefficient (1.0);
    }

    float process (float x) noexcept
    {
        for (auto& b : biquads)
            x = b.process (x);

        // RMS compressor: -20 dB threshold, 4:1.
        power = powerCoefficient * power + (1.0f - powerCoefficient) * x * x;
        // The 1e-20 keeps log10 finite on silence, where the level reads -200 dB.
        const auto levelDb = 10.0f * std::log10 (power + 1e-20f);
        const auto overDb = levelDb + 20.0f;
        // Above the -20 dB threshold the target is -0.75 dB per dB over: a level of -8 dB is 12 dB
        // over and aims at -9 dB.
        const auto targetDb = overDb > 0.0f ? overDb * (1.0f / 4.0f - 1.0f) : 0.0f;
        // The attack coefficient applies while more reduction is wanted, and the release one while
        // the gain recovers.
        const auto c = targetDb < gainDb ? attack : release;
        gainDb = c * gainDb + (1.0f - c) * targetDb;
        x *= std::pow (10.0f, gainDb / 20.0f);

        // Gate: -40 dB threshold on a peak follower, 20 dB range.
        peak = std::max (std::abs (x), peak * peakRelease);
        // 0.01 is -40 dB, and 0.1 is the -20 dB floor of the 20 dB range.
        const auto gateTarget = peak > 0.01f ? 1.0f : 0.1f;
        gateGain = gateCoefficient * gateGain + (1.0f - gateCoefficient) * gateTarget;
        return x * gateGain;
    }
};

void referenceChain (benchmark::State& state, double rate, int blockSize)
{
    std::array<ReferenceChannel, 2> channels;
    for (auto& c : channels)
        c.prepare (rate);
    // One second of the shared source at this rate, the same audio the processor benchmarks read.
    const auto source = makeSource (rate, static_cast<int> (rate));
    juce::AudioBuffer<float> buffer (2, blockSize);
    int position = 0;

    // The clock starts after setup, and the stored value comes from it, so preparation is left out
    // of the time that later ratios divide by.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        // Wraps before a block would pass the end: at 1024 and 48 kHz, 46 blocks fit and the 47th
        // starts again at 0.
        if (position + blockSize > source.getNumSamples())
            position = 0;
        for (int ch = 0; ch < 2; ++ch)
        {
            buffer.copyFrom (ch, 0, source, ch, position, blockSize);
            auto* samples = buffer.getWritePointer (ch);
            for (int i = 0; i < blockSize; ++i)
                samples[i] = channels[static_cast<std::size_t> (ch)].process (samples[i]);
        }
        position += blockSize;
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    report (state, seconds, rate, blockSize);
    // Stored only when something ran. Each run of this benchmark replaces the entry, so the last
    // one stands when processors of the same rate and size look it up.
    if (state.iterations() > 0)
        referenceNs()[{ static_cast<int> (rate), blockSize }] =
            seconds * 1e9 / (static_cast<double> (state.iterations()) * blockSize);
}

//==============================================================================
// As the format wrappers deliver a host's value.
void setPlain (juce::RangedAudioParameter* parameter, float plain)
{
    // An id with no parameter is skipped without effect.
    if (parameter != nullptr)
    {
        // The plain value is mapped into 0 to 1 first because setValue works on the normalised
        // range; listeners are then told the same normalised value.
        const auto normalised = parameter->convertTo0to1 (plain);
        parameter->setValue (normalised);
        parameter->sendValueChangedMessageToListeners (normalised);
    }
}

void setPlain (PluginProcessor& processor, const char* id, float plain)
{
    setPlain (processor.getValueTreeState().getParameter (id), plain);
}

void switchEverythingOn (PluginProcessor& processor)
{
    // Twenty-one parameters in plain units, turning on the filters, equaliser, compressor, gate
    // and routing switches; setPlain normalises each one.
    const std::pair<const char*, float> values[] = {
        { "hpf_hz", 80.0f },           { "lpf_hz", 12000.0f },           { "eq_in", 1.0f },
        { "low_gain_db", 4.0f },       { "low_freq_hz", 100.0f },        { "low_mid_gain_db", -3.0f },
        { "low_mid_freq_hz", 500.0f }, { "high_mid_gain_db", 5.0f },     { "high_mid_freq_hz", 3000.0f },
        { "high_gain_db", 3.0f },      { "high_freq_hz", 10000.0f },     { "dynamics_in", 1.0f },
        { "comp_peak_mode", 1.0f },    { "comp_threshold_db", -20.0f },  { "comp_ratio", 4.0f },
        { "gate_in", 1.0f },           { "gate_threshold_db", -30.0f },  { "gate_range_db", 20.0f },
        { "filters_to_input", 1.0f },  { "filters_to_sidechain", 1.0f }, { "sidechain_source", 1.0f },
    };
    for (const auto& [id, value] : values)
        setPlain (processor, id, value);
}

void processBlock (benchmark::State& state, Load load, int mode, double rate, int blockSize, int round)
{
    // Declared first, so JUCE's initialisation is in place before the processor is built and lasts
    // until after it is destroyed.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    PluginProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    // Two stereo inputs and one stereo output, set before prepareToPlay; the four-channel buffer
    // below fills both inputs from the source's four channels.
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    processor.setBusesLayout (layout);
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
    if (load != Load::defaults)
        switchEverythingOn (processor);
    // Written for every load, defaults included, so each mode is measured in all three loads.
    setPlain (processor, "processing_mode", static_cast<float> (mode));

    const auto source = makeSource (rate, static_cast<int> (rate));
    juce::AudioBuffer<float> buffer (4, blockSize);
    juce::MidiBuffer midi;
    int position = 0;
    int block = 0;

    // The automated parameters, found once as a host holds them (by index, not by name).
    const auto parameter = [&processor] (const char* id) { return processor.getValueTreeState().getParameter (id); };
    // Twelve parameters looked up once, before timing: the first six unprefixed, the last six
    // their lane_b counterparts.
    const std::array automated { parameter ("low_gain_db"),
                                 parameter ("low_mid_gain_db"),
                                 parameter ("high_mid_gain_db"),
                                 parameter ("high_gain_db"),
                                 parameter ("comp_threshold_db"),
                                 parameter ("gate_threshold_db"),
                                 parameter ("lane_b_low_gain_db"),
                                 parameter ("lane_b_low_mid_gain_db"),
                                 parameter ("lane_b_high_mid_gain_db"),
                                 parameter ("lane_b_high_gain_db"),
                                 parameter ("lane_b_comp_threshold_db"),
                                 parameter ("lane_b_gate_threshold_db") };

    // Construction, preparation, the switches and the lookups all come before this point and stay
    // out of the time.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        if (position + blockSize > source.getNumSamples())
            position = 0;
        for (int ch = 0; ch < 4; ++ch)
            buffer.copyFrom (ch, 0, source, ch, position, blockSize);
        position += blockSize;

        if (load == Load::everythingAutomated)
        {
            // Every equaliser gain and both thresholds move every block.
            const auto phase = static_cast<float> (++block % 64) / 64.0f;
            // phase steps by 1/64 per block and wraps every 64 blocks. At block 32 it is 0.5,
            // giving gains of 0, -1, 0 and 0 dB and thresholds of -25 and -35 dB.
            const std::array values { 6.0f * phase - 3.0f,  -6.0f * phase + 2.0f,   8.0f * phase - 4.0f,
                                      -4.0f * phase + 2.0f, -30.0f + 10.0f * phase, -40.0f + 10.0f * phase };
            // Mode 0 moves only the first six parameters; other modes move all twelve, with i % 6
            // giving each lane_b parameter the same value as its unprefixed twin.
            const auto count = mode != 0 ? automated.size() : values.size();
            for (std::size_t i = 0; i < count; ++i)
                setPlain (automated[i], values[i % values.size()]);
        }

        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    report (state, seconds, rate, blockSize);

    const auto& reference = referenceNs();
    const auto found = reference.find ({ static_cast<int> (rate), blockSize });
    // No ratio is kept unless a reference at the same rate and size has already run and something
    // was timed; the registration order makes the reference come first.
    if (found != reference.end() && found->second > 0.0 && state.iterations() > 0)
    {
        // This run's nanoseconds per frame over the reference's: 40 against 100 gives 0.4.
        const auto ratio = (seconds * 1e9 / (static_cast<double> (state.iterations()) * blockSize)) / found->second;
        state.counters["vs_reference"] = ratio;
        ratios()[{ load, mode, static_cast<int> (rate), blockSize }][round] = ratio;
    }
}

// Two rates, three sizes and three loads: with three modes, each round registers 6 reference
// benchmarks and 54 processor benchmarks.
constexpr std::array rates { 48000.0, 96000.0 };
constexpr std::array blockSizes { 32, 128, 1024 };
constexpr std::array loads { Load::defaults, Load::everythingOn, Load::everythingAutomated };

std::string rateName (double rate)
{
    // Whole kilohertz by integer cast, so 48000 reads 48k and 96000 reads 96k.
    return std::to_string (static_cast<int> (rate / 1000)) + "k";
}

// The line each ratio must stay under: the goal at 48 kHz / 128, 20 % more at any other rate or size.
double goal (Load load, double rate, int blockSize)
{
    const auto atHome = load == Load::defaults ? 0.3 : (load == Load::everythingOn ? 0.6 : 1.2);
    // Away from 48 kHz and 128, the lines are 0.36, 0.72 and 1.44.
    return static_cast<int> (rate) == 48000 && blockSize == 128 ? atHome : atHome * 1.2;
}
} // namespace

namespace quenfold::benchmarks
{
void registerProcessBlockBenchmarks (int rounds)
{
    // Round by round, and within a round rate by rate and size by size: each reference runs just
    // before the processors measured against it.
    for (int round = 1; round <= rounds; ++round)
        for (const auto rate : rates)
            for (const auto blockSize : blockSizes)
            {
                // The round is named only when there is more than one, as in 48k/128/round:2.
                const auto suffix = rateName (rate) + "/" + std::to_string (blockSize)
                                    + (rounds > 1 ? "/round:" + std::to_string (round) : std::string());
                benchmark::RegisterBenchmark (("referenceChain/" + suffix).c_str(),
                                              [rate, blockSize] (benchmark::State& s)
                                              { referenceChain (s, rate, blockSize); })
                    ->MinTime (0.2);
                for (const auto load : loads)
                    for (int mode = 0; mode < 3; ++mode)
                    {
                        // For example processBlock/everything_on/L-R/48k/128, followed by the
                        // round when there are several.
                        const auto name =
                            std::string ("processBlock/") + loadName (load) + "/" + modeName (mode) + "/" + suffix;
                        benchmark::RegisterBenchmark (name.c_str(),
                                                      [load, mode, rate, blockSize, round] (benchmark::State& s)
                                                      { processBlock (s, load, mode, rate, blockSize, round); })
                            ->MinTime (0.2);
                    }
            }
}

void printProcessBlockSummary()
{
    // Prints nothing when no processor run recorded a ratio, for example when no reference ran.
    if (ratios().empty())
        return;
    std::printf ("\nprocessBlock over the reference chain, median of the rounds (each round's ratio in brackets);"
                 "\ngoals at 48k/128: defaults 0.3, everything_on 0.6, everything_automated 1.2, elsewhere 20 %% "
                 "more; OVER marks a median above its line\n");
    std::printf ("%-21s %-7s %-5s %6s %7s %6s  %s\n", "load", "mode", "rate", "block", "median", "line", "rounds");
    int over = 0;
    for (const auto load : loads)
        for (int mode = 0; mode < 3; ++mode)
            for (const auto rate : rates)
                for (const auto blockSize : blockSizes)
                {
                    const auto found = ratios().find ({ load, mode, static_cast<int> (rate), blockSize });
                    if (found == ratios().end() || found->second.empty())
                        continue;
                    std::vector<double> sorted;
                    for (const auto& [round, r] : found->second)
                        sorted.push_back (r);
                    std::sort (sorted.begin(), sorted.end());
                    const auto n = sorted.size();
                    // An odd count takes the middle value and an even one the mean of the two
                    // middle values: 0.4, 0.5, 0.7 gives 0.5, and 0.4, 0.5, 0.6, 0.9 gives 0.55.
                    const auto median = n % 2 == 1 ? sorted[n / 2] : 0.5 * (sorted[n / 2 - 1] + sorted[n / 2]);
                    const auto line = goal (load, rate, blockSize);
                    std::string each;
                    for (const auto& [round, r] : found->second)
                        each.append (each.empty() ? "" : " ").append (juce::String (r, 2).toStdString());
                    // A median equal to its line still passes; only one strictly above it counts
                    // and is marked OVER.
                    over += median > line ? 1 : 0;
                    std::printf ("%-21s %-7s %-5s %6d %7.2f %6.2f  (%s)%s\n", loadName (load), modeName (mode),
                                 rateName (rate).c_str(), blockSize, median, line, each.c_str(),
                                 median > line ? "  OVER" : "");
                }
    std::printf ("%s\n",
                 over == 0 ? "every median under its line" : (std::to_string (over) + " over their line").c_str());
}
} // namespace quenfold::benchmarks
