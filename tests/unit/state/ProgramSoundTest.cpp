// Every factory program on material peaking at -12 dBFS: nothing clips and nothing goes silent.
#include <gtest/gtest.h>

#include "processor/FactoryPrograms.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <random>

using quenfold::trell::plugin::PluginProcessor;
using namespace quenfold::trell;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
// Two seconds at kRate, which is 96000 samples.
constexpr int kLength = 2 * 48000;
constexpr float kPeak = 0.25118864f; // -12 dBFS

// Scales so that the largest absolute sample equals kPeak. Each generator below produces nonzero
// samples, so peak is positive here.
std::vector<float> normalised (std::vector<float> signal)
{
    float peak = 0.0f;
    for (const auto s : signal)
        peak = std::max (peak, std::abs (s));
    for (auto& s : signal)
        s *= kPeak / peak;
    return signal;
}

// Drum-like hits: a falling pitch with a fast decay and a noise burst on top, twice a second.
std::vector<float> hits()
{
    std::vector<float> signal (kLength);
    // A fixed seed makes the noise identical on every run.
    std::minstd_rand random (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    double phase = 0.0;
    for (int i = 0; i < kLength; ++i)
    {
        // t restarts every 24000 samples, 0.5 s at 48 kHz, giving four hits over kLength.
        const auto t = static_cast<double> (i % 24000) / kRate;
        // Starts at 200 Hz and falls toward 50 Hz; at t = 0.1 s it is 50 + 150·e^-3 ≈ 57.5 Hz.
        const auto frequency = 50.0 + 150.0 * std::exp (-t * 30.0);
        // Accumulating phase instead of computing it from t keeps the sine continuous while the
        // frequency sweeps and when t restarts.
        phase += 2.0 * juce::MathConstants<double>::pi * frequency / kRate;
        signal[static_cast<std::size_t> (i)] =
            static_cast<float> (std::sin (phase) * std::exp (-t * 8.0) + 0.3 * noise (random) * std::exp (-t * 40.0));
    }
    return normalised (signal);
}

// Noise with a falling spectrum, roughly like a full mix.
std::vector<float> pinkishNoise()
{
    std::vector<float> signal (kLength);
    std::minstd_rand random (11);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    // Three one-pole low-pass stages with different decay factors. Their sum, plus a little of the
    // white input, tilts the spectrum downward.
    float b0 = 0, b1 = 0, b2 = 0;
    for (auto& s : signal)
    {
        const auto w = noise (random);
        b0 = 0.99765f * b0 + w * 0.0990460f;
        b1 = 0.96300f * b1 + w * 0.2965164f;
        b2 = 0.57000f * b2 + w * 1.0526913f;
        s = b0 + b1 + b2 + w * 0.1848f;
    }
    return normalised (signal);
}

// A sustained harmonic tone, like a voice or a guitar note, with a slow swell.
std::vector<float> harmonicTone()
{
    std::vector<float> signal (kLength);
    for (int i = 0; i < kLength; ++i)
    {
        const auto t = static_cast<double> (i) / kRate;
        double v = 0.0;
        // Twelve harmonics of 196 Hz, each at amplitude 1/h, a sawtooth-like spectrum.
        for (int h = 1; h <= 12; ++h)
            v += std::sin (2.0 * juce::MathConstants<double>::pi * 196.0 * h * t) / h;
        // The swell 0.6 + 0.4·sin(3t) moves between 0.2 and 1.0 with a period of about 2.09 s, so
        // nearly one cycle fits in the signal.
        signal[static_cast<std::size_t> (i)] = static_cast<float> (v * (0.6 + 0.4 * std::sin (t * 3.0)));
    }
    return normalised (signal);
}

double rms (const std::vector<float>& signal)
{
    double sum = 0.0;
    for (const auto s : signal)
        sum += static_cast<double> (s) * s;
    return std::sqrt (sum / static_cast<double> (signal.size()));
}

// Feeds the same mono input to both channels in kBlock chunks, returns channel 0, and sets peak to
// the largest absolute output on either channel.
std::vector<float> run (PluginProcessor& processor, const std::vector<float>& input, float& peak)
{
    std::vector<float> output (input.size());
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    peak = 0.0f;
    for (int start = 0; start < kLength; start += kBlock)
    {
        // 96000 / 512 = 187.5, so the last block holds 256 samples.
        const auto n = std::min (kBlock, kLength - start);
        // Avoiding reallocation keeps the buffer's storage while the last block shrinks it.
        buffer.setSize (2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, input.data() + start, n);
        processor.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const auto s = buffer.getSample (ch, i);
                // std::max ignores NaN because comparisons with it are false, so non-finite
                // samples count as 1e9 to make the clip check fail.
                peak = std::max (peak, std::isfinite (s) ? std::abs (s) : 1e9f);
                if (ch == 0)
                    output[static_cast<std::size_t> (start + i)] = s;
            }
    }
    return output;
}
} // namespace

TEST (ProgramSound, NoProgramClipsOrSilencesMinusTwelveDbfsMaterial)
{
    const std::pair<const char*, std::vector<float>> materials[] = { { "hits", hits() },
                                                                     { "noise", pinkishNoise() },
                                                                     { "tone", harmonicTone() } };
    for (int i = 0; i < processor::kNumFactoryPrograms; ++i)
    {
        const auto name = std::string (processor::kFactoryPrograms[static_cast<std::size_t> (i)].name);
        for (const auto& [what, input] : materials)
        {
            // A fresh processor for each program and material, so no state carries over between
            // runs.
            PluginProcessor processor;
            processor.setCurrentProgram (i);
            processor.prepareToPlay (kRate, kBlock);
            float peak = 0.0f;
            const auto output = run (processor, input, peak);
            // Both channels count toward the peak; 1.0 is full scale.
            EXPECT_LT (peak, 1.0f) << name << " clips " << what;
            EXPECT_GT (rms (output), rms (input) * 0.063) << name << " silences " << what; // -24 dB
        }
    }
}
