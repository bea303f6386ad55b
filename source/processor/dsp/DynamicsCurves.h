#pragma once

#include "processor/Tapers.h"
#include "processor/dsp/ExactlyEqual.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

/** The shared shaping functions of the compressor and the gate. Settings-only values: they run
    when the settings are mapped, never per sample. */
namespace quenfold::trell::processor::dynamics
{
/** Limits to 0..1; NaN gives 0. */
using parameters::ratioTaperToNormalised;
using parameters::ratioTaperToPlain;
using parameters::releaseTaperToNormalised;

inline float clamp01 (float x) noexcept
{
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}

inline float decibels (float x) noexcept
{
    return 20.0f * std::log10 (std::max (x, 1.0e-20f));
}

/** Linear gain of a decibel value, exactly 1 at 0 dB. */
inline float gainFromDecibels (float db) noexcept
{
    // 10^(db / 20)
    return exactlyEqual (db, 0.0f) ? 1.0f : std::exp (db * 0.115129255f);
}

/** exp (-1 / samples): a smoothing coefficient for a time constant of that many samples, 0 when it
    is not positive. */
inline float coefficientForSamples (double samples) noexcept
{
    return samples > 0.0 ? static_cast<float> (std::exp (-1.0 / samples)) : 0.0f;
}

/** exp (-1 / (ms x 0.001 x rate)), 0 when the time is not positive. */
inline float coefficientForMs (double ms, double rate) noexcept
{
    return coefficientForSamples (ms * 0.001 * rate);
}

using Knots = std::array<float, 5>;

/** The knot at or below q (four knots per unit of position) as floor (q) limited to 0..4 gives it where
    the processor converts a float out of the int range to INT_MIN, as x86 does: the same index without
    the floor, which the baseline instruction set lacks. */
inline int stepIndex (float q) noexcept
{
    if (q < 4.0f)
        return q > 0.0f ? static_cast<int> (q) : 0;
    return q < 2147483648.0f ? 4 : 0;
}

/** Where a taper position stands among five knots at the positions 0, 0.25, 0.5, 0.75 and 1, so that
    several curves through knots can be read at one position. */
class StepPosition
{
public:
    explicit StepPosition (float position) noexcept
        : q (4.0f * position)
        , finite (std::isfinite (q))
        , i (finite ? stepIndex (q) : 0)
        , j (std::min (i + 1, 4))
    {
    }

    /** The piecewise-linear curve through the knots, at the position. */
    float operator() (const Knots& k) const noexcept
    {
        if (! finite)
            return k[0];
        const auto index = static_cast<size_t> (i);
        return k[index] + (q - static_cast<float> (i)) * (k[static_cast<size_t> (j)] - k[index]);
    }

private:
    float q;
    bool finite;
    int i;
    int j;
};

/** Piecewise-linear curve through five knots at the taper positions 0, 0.25, 0.5, 0.75 and 1. */
inline float stepCurve (float position, const Knots& k) noexcept
{
    return StepPosition (position) (k);
}

inline constexpr Knots kConsoleKnots { 0.0f, 0.5f, 0.75f, 0.9f, 0.95f };
inline constexpr Knots kSlopeKnots { 0.0f, 0.711927f, 1.013177f, 1.145052f, 1.215787f };
inline constexpr Knots kMakeupKnots { 0.0f, 0.67967f, 0.96766f, 1.09382f, 1.16152f };

/** Fraction of the full gain reduction the console's ratio step gives (1:1 ... 20:1). */
inline float consoleCurve (float ratioPosition) noexcept
{
    return stepCurve (ratioPosition, kConsoleKnots);
}

/** The console's ratio for a value of its curve. */
inline float consoleRatioFor (float console) noexcept
{
    return console >= 0.999f ? 20.0f : 1.0f / (1.0f - console);
}

inline float consoleRatio (float ratioPosition) noexcept
{
    return consoleRatioFor (consoleCurve (ratioPosition));
}

/** How far peak detection moves the ratio up its taper; 1 at threshold -20 dB and ratio 7.4.
    ratioPosition: ratioTaperToNormalised (ratio). */
inline float peakWeight (float threshold, float ratio, float ratioPosition, bool peak) noexcept
{
    if (! peak || ! std::isfinite (threshold) || ! (threshold >= -20.0f))
        return 0.0f;
    const auto a = clamp01 ((-threshold - 12.0f) * 0.125f);
    if (! (a > 0.0f) || ! std::isfinite (ratio))
        return 0.0f;
    const auto p = ratioPosition;
    if (p <= 0.54040396f)
        return a * clamp01 ((p - 0.5f) / 0.04040396f);
    return a * clamp01 ((0.75f - p) / 0.20959604f);
}

inline float peakWeight (float threshold, float ratio, bool peak) noexcept
{
    return peakWeight (threshold, ratio, ratioTaperToNormalised (ratio), peak);
}

/** The taper position of the effective ratio (for a finite ratio). */
inline float effectiveRatioPosition (float threshold, float ratio, float ratioPosition, bool peak) noexcept
{
    return clamp01 (ratioPosition + 0.41919208f * peakWeight (threshold, ratio, ratioPosition, peak));
}

inline float effectiveRatio (float threshold, float ratio, bool peak) noexcept
{
    if (! std::isfinite (ratio))
        return 6.0f;
    return ratioTaperToPlain (effectiveRatioPosition (threshold, ratio, ratioTaperToNormalised (ratio), peak));
}

/** Depth of the one-shot dip the compressor gives the first transient after a reset.
    ratioPosition: ratioTaperToNormalised (ratio). */
inline float dipDepth (float threshold, float ratio, float ratioPosition, float release, bool fast, bool peak) noexcept
{
    if (! std::isfinite (threshold) || ! std::isfinite (ratio) || ! std::isfinite (release) || peak)
        return 0.0f;
    if (! (threshold > -6.0f && ratio > 1.0001f && release > 0.3001f))
        return 0.0f;

    const auto g = fast ? 1.4f - 0.37f * clamp01 ((ratio - 2.3f) / 3.7f) : 1.0f;
    return -std::min (10.0f * std::max (release - 0.1f, 0.0f), 5.0f)
           * (0.6f * stepCurve (ratioPosition, kMakeupKnots) + 0.5f) * g * (threshold < 0.0f ? 0.763f : 1.0f);
}

inline float dipDepth (float threshold, float ratio, float release, bool fast, bool peak) noexcept
{
    return dipDepth (threshold, ratio, ratioTaperToNormalised (ratio), release, fast, peak);
}

/** A taper conversion that keeps its last argument and result: a settings mapping reruns whenever
    any setting moves, mostly with the same ratio and release. */
class TaperMemo
{
public:
    explicit TaperMemo (float (*convertFunction) (float) noexcept) noexcept
        : convert (convertFunction)
    {
    }

    float operator() (float x) noexcept
    {
        if (! known || std::bit_cast<uint32_t> (x) != argument)
        {
            argument = std::bit_cast<uint32_t> (x);
            result = convert (x);
            known = true;
        }
        return result;
    }

    // What it remembers never makes two owners differ.
    bool operator== (const TaperMemo&) const noexcept { return true; }

private:
    float (*convert) (float) noexcept;
    uint32_t argument = 0;
    float result = 0.0f;
    bool known = false;
};

/** The inputs (bit for bit) from which some coefficients were last worked out: a mapping that runs
    every block redoes their exponentials only when one of the inputs moved. */
template <std::size_t N>
class InputsMemo
{
public:
    /** True the first time and whenever an input differs from the last call's, which it keeps. */
    bool changed (const std::array<float, N>& inputs) noexcept
    {
        std::array<uint32_t, N> bits;
        for (std::size_t i = 0; i < N; ++i)
            bits[i] = std::bit_cast<uint32_t> (inputs[i]);
        if (known && bits == kept)
            return false;
        kept = bits;
        known = true;
        return true;
    }

    // What it remembers never makes two owners differ.
    bool operator== (const InputsMemo&) const noexcept { return true; }

private:
    std::array<uint32_t, N> kept {};
    bool known = false;
};
} // namespace quenfold::trell::processor::dynamics
