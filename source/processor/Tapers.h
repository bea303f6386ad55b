#pragma once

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
    float toNormalised (float plain) const noexcept;
};

const Taper& getRatioTaper() noexcept;
const Taper& getReleaseTaper() noexcept;

// Compressor ratio, 1..1000.
float ratioTaperToPlain (float normalised) noexcept;
float ratioTaperToNormalised (float ratio) noexcept;

// Compressor release in seconds, 0.1..4.
float releaseTaperToPlain (float normalised) noexcept;
float releaseTaperToNormalised (float seconds) noexcept;
} // namespace quenfold::trell::parameters
