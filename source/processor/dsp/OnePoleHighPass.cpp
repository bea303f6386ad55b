/*
 * Keeps a first-order high-pass's pole in step with its cutoff and sample rate. The constructor,
 * prepare and setCutoff each clamp what they are given and then recompute the pole. The magnitude
 * response is worked out from that pole alone. Until prepare runs, the default 48 kHz rate is
 * used.
 */
#include "OnePoleHighPass.h"

#include <algorithm>
#include <numbers>

namespace quenfold::trell::processor
{
namespace
{
float cutoffLimit (double sampleRate) noexcept
{
    // The cutoff limit is 95% of Nyquist, capped at 20 kHz: 44.1 kHz gives 20947.5, capped to
    // 20000, and 32 kHz gives 15200.
    return static_cast<float> (std::min (0.95 * sampleRate / 2.0, 20000.0));
}
} // namespace

OnePoleHighPass::OnePoleHighPass() noexcept
{
    updatePole();
}

void OnePoleHighPass::prepare (double newSampleRate) noexcept
{
    // A non-finite rate, or one below 1, falls back to 1 Hz, so the divisions below never see
    // zero.
    sampleRate = (std::isfinite (newSampleRate) && newSampleRate >= 1.0) ? newSampleRate : 1.0;
    prepared = true;
    // The cutoff is clamped again because a lower new rate can lower the limit.
    cutoffHz = std::clamp (cutoffHz, 0.1f, cutoffLimit (sampleRate));
    updatePole();
}

void OnePoleHighPass::setCutoff (float hz) noexcept
{
    // A non-finite request falls back to 20 Hz before clamping.
    cutoffHz = std::clamp (std::isfinite (hz) ? hz : 20.0f, 0.1f, cutoffLimit (sampleRate));
    updatePole();
}

void OnePoleHighPass::reset() noexcept
{
    previousInput = 0.0f;
    previousOutput = 0.0f;
}

void OnePoleHighPass::updatePole() noexcept
{
    // The pole is exp(-2π fc / fs): 20 Hz at 48 kHz gives about 0.99738.
    const auto r = static_cast<float> (std::exp (-2.0 * std::numbers::pi * cutoffHz / sampleRate));
    pole = std::clamp (r, 0.0f, kLargestBelowOne);
}

float OnePoleHighPass::getMagnitudeForFrequency (double hz) const noexcept
{
    if (! std::isfinite (hz))
        return 1.0f;

    const auto nyquist = sampleRate / 2.0;
    const auto u = nyquist > 0.0 ? std::clamp (hz, 0.0, nyquist) / nyquist : 0.0;
    const auto s = std::sin (u * std::numbers::pi / 2.0);
    // e is |1 - e^-jω|² = 4 sin²(ω/2) with ω = uπ, and d is |1 - R e^-jω|² = (1 - R)² + R·e, so DC
    // gives 0.
    const auto e = 4.0 * s * s;
    const auto r = static_cast<double> (pole);
    const auto d = (1.0 - r) * (1.0 - r) + r * e;
    if (! (d > 0.0) || ! std::isfinite (d))
        return 1.0f;

    const auto magnitude = std::sqrt (e / d);
    return std::isfinite (magnitude) ? static_cast<float> (magnitude) : 1.0f;
}
} // namespace quenfold::trell::processor
