#pragma once

#include <cmath>

namespace quenfold::trell::processor
{
// The largest float below 1 (nextafter (1.0f, 0.0f)): the bound of every one-pole coefficient, so a
// pole never reaches the unit circle.
inline constexpr float kLargestBelowOne = 0x1.fffffep-1f;
static_assert (kLargestBelowOne < 1.0f && 1.0f - kLargestBelowOne <= 0x1p-24f);

// First-order high-pass (a DC blocker with an adjustable corner): y = R y[-1] + x - x[-1].
class OnePoleHighPass
{
public:
    OnePoleHighPass() noexcept;

    void prepare (double newSampleRate) noexcept;
    void setCutoff (float hz) noexcept;
    void reset() noexcept;

    float process (float x) noexcept
    {
        if (! std::isfinite (previousInput) || ! std::isfinite (previousOutput))
            reset();

        const auto y = pole * previousOutput + (x - previousInput);
        previousInput = x;
        previousOutput = y;

        if (std::abs (y) < 1.17549435e-38f)
        {
            previousOutput = 0.0f;
            return 0.0f;
        }
        return y;
    }

    // |1 - z^-1| / |1 - R z^-1| on the unit circle; not gain-normalised, so it reaches 2 / (1 + R)
    // at half the sample rate.
    float getMagnitudeForFrequency (double hz) const noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    float getCutoff() const noexcept { return cutoffHz; }
    float getPole() const noexcept { return pole; }
    bool isPrepared() const noexcept { return prepared; }
    float getPreviousInput() const noexcept { return previousInput; }
    float getPreviousOutput() const noexcept { return previousOutput; }
    void setState (float input, float output) noexcept
    {
        previousInput = input;
        previousOutput = output;
    }

private:
    void updatePole() noexcept;

    double sampleRate = 48000.0;
    float cutoffHz = 20.0f;
    float pole = 0.0f;
    float previousInput = 0.0f;
    float previousOutput = 0.0f;
    bool prepared = false;
};
} // namespace quenfold::trell::processor
