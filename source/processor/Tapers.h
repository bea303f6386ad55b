#pragma once

#include <bit>
#include <cstdint>
#include <functional>
#include <span>

namespace quenfold::trell::parameters
{
// A hand-drawn mapping between a control's normalised position and a plain value, as a table of
// points with rising positions. Repeated plain values make flat stretches.
struct TaperPoint
{
    float position;
    float value;
};

struct FixedTaperAnswer
{
    float value;
    float position;
};

struct Taper
{
    std::span<const TaperPoint> points;
    // Plain values whose position is fixed, tested before the table.
    std::span<const FixedTaperAnswer> fixedAnswers;

    float toPlain (float normalised) const noexcept;
    // The table's inverse (what the compressor's mapping reads).
    float toNormalised (float plain) const noexcept;
    // The position a parameter on this taper takes for a plain value: one that gives that value
    // back exactly wherever the taper gives it at all, so that a stored value comes back unmoved
    // (the table's inverse answers a knot for values near it and is off by a step elsewhere).
    float toParameterPosition (float plain) const noexcept;
};

// A position in 0..1 that toPlain maps to exactly plain: the guess when it does, else the first
// such position, found by halving over the floats of 0..1 (toPlain must not fall as the position
// rises). The guess when no position gives plain.
template <typename ToPlain>
float positionGivingExactly (float plain, float guess, const ToPlain& toPlain)
{
    const auto gives = [&] (float position) { return std::equal_to<float>() (toPlain (position), plain); };
    if (gives (guess))
        return guess;
    if (! (toPlain (0.0f) < plain && toPlain (1.0f) >= plain))
        return gives (0.0f) ? 0.0f : guess;

    // Non-negative floats order as their bit patterns do.
    auto below = std::bit_cast<std::uint32_t> (0.0f);
    auto atOrAbove = std::bit_cast<std::uint32_t> (1.0f);
    while (atOrAbove - below > 1)
    {
        const auto middle = below + (atOrAbove - below) / 2;
        if (toPlain (std::bit_cast<float> (middle)) < plain)
            below = middle;
        else
            atOrAbove = middle;
    }
    const auto found = std::bit_cast<float> (atOrAbove);
    return gives (found) ? found : guess;
}

const Taper& getRatioTaper() noexcept;
const Taper& getReleaseTaper() noexcept;

// Compressor ratio, 1..1000.
float ratioTaperToPlain (float normalised) noexcept;
float ratioTaperToNormalised (float ratio) noexcept;

// Compressor release in seconds, 0.1..4.
float releaseTaperToPlain (float normalised) noexcept;
float releaseTaperToNormalised (float seconds) noexcept;
} // namespace quenfold::trell::parameters
