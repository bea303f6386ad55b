// The audio every processBlock benchmark feeds, so that our processor and the chains it is measured
// against do the same work on the same signal.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <numbers>

namespace quenfold::benchmarks
{
// Main left/right and a stereo sidechain: music-like tones with level changes, and noise.
inline juce::AudioBuffer<float> makeSource (double rate, int samples)
{
    juce::AudioBuffer<float> buffer (4, samples);
    juce::Random random (5);
    for (int i = 0; i < samples; ++i)
    {
        const auto t = i / rate;
        const auto level = (i / static_cast<int> (rate * 0.25)) % 2 == 0 ? 0.7 : 0.08;
        const auto l = level
                       * (0.6 * std::sin (2.0 * std::numbers::pi * 110.0 * t)
                          + 0.3 * std::sin (2.0 * std::numbers::pi * 2500.0 * t));
        const auto r = level * 0.7 * std::sin (2.0 * std::numbers::pi * 330.0 * t + 0.5);
        buffer.setSample (0, i, static_cast<float> (l));
        buffer.setSample (1, i, static_cast<float> (r));
        buffer.setSample (2, i, random.nextFloat() * 0.5f - 0.25f);
        buffer.setSample (3, i, random.nextFloat() * 0.5f - 0.25f);
    }
    return buffer;
}
} // namespace quenfold::benchmarks
