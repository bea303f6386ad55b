/*
 * Defines the ratio and release tapers as constant point tables paired with fixed answers, and
 * maps through any Taper in both directions. toPlain interpolates linearly between the two points
 * around a position. toNormalised first checks the fixed answers, then averages the positions of
 * points holding the value, then interpolates along rising segments. toParameterPosition passes
 * toNormalised's answer to positionGivingExactly as its guess, with toPlain as the forward map.
 */
#include "processor/Tapers.h"

#include <cmath>

namespace quenfold::trell::parameters
{
namespace
{
// Width within which toNormalised treats a plain value as a fixed answer or as a point's value; a
// value of 0.3f matches a stored 0.3f, while 0.31 matches nothing.
constexpr float kEqualTolerance = 0.00001f;

constexpr TaperPoint kRatioPoints[] = {
    { 0.0f, 1.0f },           { 0.0757575631f, 1.2f }, { 0.124242418f, 1.3f }, { 0.134343415f, 1.3f },
    { 0.234343424f, 1.8f },   { 0.25f, 1.9f },         { 0.257575721f, 2.0f }, { 0.26060608f, 2.0f },
    { 0.294949502f, 2.3f },   { 0.352525264f, 3.0f },  { 0.353535354f, 3.0f }, { 0.354545474f, 3.0f },
    { 0.355555564f, 3.0f },   { 0.358585864f, 3.0f },  { 0.364646494f, 3.1f }, { 0.365656585f, 3.1f },
    { 0.388888896f, 3.5f },   { 0.416161627f, 4.0f },  { 0.417171687f, 4.0f }, { 0.418181837f, 4.0f },
    { 0.419191897f, 4.0f },   { 0.420202076f, 4.0f },  { 0.460606098f, 4.9f }, { 0.499249905f, 6.0f },
    { 0.5f, 6.0f },           { 0.540403962f, 7.4f },  { 0.586868703f, 9.5f }, { 0.623232305f, 11.6f },
    { 0.75f, 23.7f },         { 0.75454551f, 24.3f },  { 0.76262635f, 25.4f }, { 0.866666675f, 46.2f },
    { 0.949999988f, 100.0f }, { 1.0f, 1000.0f },
};

constexpr TaperPoint kReleasePoints[] = {
    { 0.0f, 0.1f },         { 0.0384615213f, 0.1f }, { 0.0897435844f, 0.2f }, { 0.141025662f, 0.3f },
    { 0.15384616f, 0.3f },  { 0.166666642f, 0.3f },  { 0.179487169f, 0.3f },  { 0.205128208f, 0.4f },
    { 0.25f, 0.4f },        { 0.256410241f, 0.4f },  { 0.282051295f, 0.5f },  { 0.307692319f, 0.5f },
    { 0.346153855f, 0.6f }, { 0.37179485f, 0.7f },   { 0.5f, 1.0f },          { 0.75f, 2.1f },
    { 0.875f, 2.9f },       { 1.0f, 4.0f },
};

// Fixed answers are tested before the table. Ratio 6.0 has points at 0.499249905 and 0.5, so
// without this entry toNormalised would average them to about 0.4996 rather than give 0.5.
constexpr FixedTaperAnswer kRatioFixed[] = { { 1.0f, 0.0f }, { 1.9f, 0.25f }, { 6.0f, 0.5f }, { 23.7f, 0.75f } };
constexpr FixedTaperAnswer kReleaseFixed[] = {
    { 0.1f, 0.0f }, { 0.4f, 0.25f }, { 1.0f, 0.5f }, { 2.1f, 0.75f }, { 4.0f, 1.0f },
};

// The Taper objects only view these arrays, which live at namespace scope for the program's whole
// run.
constexpr Taper kRatioTaper { kRatioPoints, kRatioFixed };
constexpr Taper kReleaseTaper { kReleasePoints, kReleaseFixed };

bool nearlyEqual (float a, float b) noexcept
{
    return std::abs (a - b) <= kEqualTolerance;
}
} // namespace

float Taper::toPlain (float normalised) const noexcept
{
    const auto first = points.front().value;
    if (! std::isfinite (normalised))
        return first;
    // Clamps into 0..1, so -0.2 takes the early return below and 1.5 ends on the last point.
    normalised = std::fmin (std::fmax (normalised, 0.0f), 1.0f);
    if (normalised <= 0.0f)
        return first;

    for (std::size_t i = 1; i < points.size(); ++i)
    {
        const auto& lo = points[i - 1];
        const auto& hi = points[i];
        // The first point at or past the position closes the segment, so a position on a knot
        // gives that knot's value. For ratio 0.25, lo is 0.234343424 (1.8) and hi is 0.25 (1.9),
        // which gives 1.9.
        if (hi.position >= normalised)
            return lo.value + (hi.value - lo.value) * (normalised - lo.position) / (hi.position - lo.position);
    }
    return points.back().value;
}

float Taper::toNormalised (float plain) const noexcept
{
    for (const auto& fixed : fixedAnswers)
        if (nearlyEqual (plain, fixed.value))
            return fixed.position;

    // Checked before the finite test, so +infinity gives 1. NaN fails both comparisons and falls
    // to 0 below.
    if (plain >= points.back().value)
        return 1.0f;
    if (! std::isfinite (plain) || plain <= points.front().value)
        return 0.0f;

    float sum = 0.0f;
    int count = 0;
    // A value held by a flat run maps to the mean of its knots' positions. Release 0.3 sits at
    // four knots, from 0.141025662 to 0.179487169, and maps to about 0.1603.
    for (const auto& p : points)
        if (nearlyEqual (p.value, plain))
        {
            sum += p.position;
            ++count;
        }
    if (count > 0)
        return sum / static_cast<float> (count);

    for (std::size_t i = 1; i < points.size(); ++i)
    {
        const auto& lo = points[i - 1];
        const auto& hi = points[i];
        // Flat segments are skipped, so a zero value span is never divided by. Ratio 2.15 falls
        // between 2.0 at 0.26060608 and 2.3 at 0.294949502, which gives about 0.2778.
        if (hi.value > lo.value && hi.value >= plain)
            return lo.position + (hi.position - lo.position) * (plain - lo.value) / (hi.value - lo.value);
    }
    return 1.0f;
}

float Taper::toParameterPosition (float plain) const noexcept
{
    // toNormalised's answer is kept when toPlain maps it back to exactly plain; otherwise
    // positionGivingExactly searches for a position that does.
    return positionGivingExactly (plain, toNormalised (plain), [this] (float position) { return toPlain (position); });
}

const Taper& getRatioTaper() noexcept
{
    return kRatioTaper;
}

const Taper& getReleaseTaper() noexcept
{
    return kReleaseTaper;
}

float ratioTaperToPlain (float normalised) noexcept
{
    return kRatioTaper.toPlain (normalised);
}

float ratioTaperToNormalised (float ratio) noexcept
{
    return kRatioTaper.toNormalised (ratio);
}

float releaseTaperToPlain (float normalised) noexcept
{
    return kReleaseTaper.toPlain (normalised);
}

float releaseTaperToNormalised (float seconds) noexcept
{
    return kReleaseTaper.toNormalised (seconds);
}
} // namespace quenfold::trell::parameters
