/*
 * Test helpers for gain in decibels. One turns a linear magnitude into dB. The other finds a
 * processor's steady-state gain on a sine by correlating its output with the sine and cosine of
 * the driving phase, so the output's phase shift does not matter.
 */
#pragma once

#include <cmath>
#include <numbers>

namespace quenfold::trell::processor::testing
{
// Gain (dB) of a sine through a processor, fitted over one second after one second of settling.
template <typename Process>
double measureSineGainDb (Process&& process, double hz, double sampleRate, double amplitude = 0.25)
{
    // Both spans are the sample rate truncated to whole samples, that is one second each, so an
    // integer frequency fills a whole number of cycles.
    const auto settle = static_cast<int> (sampleRate);
    const auto length = static_cast<int> (sampleRate);
    double sinSum = 0.0;
    double cosSum = 0.0;
    for (int i = 0; i < settle + length; ++i)
    {
        const auto phase = 2.0 * std::numbers::pi * hz * i / sampleRate;
        const auto y = static_cast<double> (process (static_cast<float> (amplitude * std::sin (phase))));
        if (i >= settle)
        {
            sinSum += y * std::sin (phase);
            cosSum += y * std::cos (phase);
        }
    }
    // Over whole cycles each correlation sum is y·length/2 times the sine or cosine of the phase
    // shift, so 2·hypot/length recovers the output amplitude.
    const auto measured = 2.0 * std::hypot (sinSum, cosSum) / length;
    return 20.0 * std::log10 (measured / amplitude);
}

inline double toDb (double magnitude)
{
    return 20.0 * std::log10 (magnitude);
}
} // namespace quenfold::trell::processor::testing
