/*
 * Converts between a 0..1 taper position and a plain ratio or release value through tables of
 * (position, value) points read piecewise-linearly. fromPosition interpolates between the two
 * points that bracket a position. toPosition inverts it: it averages the positions of every point
 * holding the value, else it interpolates on the first rising segment that reaches the value.
 * ratioToPosition and releaseToPosition first pin the values at the quarter positions, so a value
 * that occurs at several points still lands exactly on its quarter.
 */
#pragma once

#include <array>
#include <cmath>
#include <utility>

// Ratio and release tapers (positions of the console steps). Temporary until the parameter
// layout's own tapers land; then this forwards to them.
namespace quenfold::trell::processor::dynamics
{
namespace taper_detail
{
using Point = std::pair<float, float>;

// Points ascend in position from 0 to 1, and the values never fall, running from 1 to 1000.
// Several runs are flat: 3.0, for example, sits at five positions from 0.3525 to 0.3586, so one
// ratio maps back to a spread of positions.
inline constexpr std::array<Point, 34> kRatio {
    { { 0.0f, 1.0f },           { 0.0757575631f, 1.2f }, { 0.124242418f, 1.3f }, { 0.134343415f, 1.3f },
      { 0.234343424f, 1.8f },   { 0.25f, 1.9f },         { 0.257575721f, 2.0f }, { 0.26060608f, 2.0f },
      { 0.294949502f, 2.3f },   { 0.352525264f, 3.0f },  { 0.353535354f, 3.0f }, { 0.354545474f, 3.0f },
      { 0.355555564f, 3.0f },   { 0.358585864f, 3.0f },  { 0.364646494f, 3.1f }, { 0.365656585f, 3.1f },
      { 0.388888896f, 3.5f },   { 0.416161627f, 4.0f },  { 0.417171687f, 4.0f }, { 0.418181837f, 4.0f },
      { 0.419191897f, 4.0f },   { 0.420202076f, 4.0f },  { 0.460606098f, 4.9f }, { 0.499249905f, 6.0f },
      { 0.5f, 6.0f },           { 0.540403962f, 7.4f },  { 0.586868703f, 9.5f }, { 0.623232305f, 11.6f },
      { 0.75f, 23.7f },         { 0.75454551f, 24.3f },  { 0.76262635f, 25.4f }, { 0.866666675f, 46.2f },
      { 0.949999988f, 100.0f }, { 1.0f, 1000.0f } }
};

// Same layout as kRatio, for release values from 0.1 to 4.0. The flat runs include 0.3 at four
// positions and 0.4 at three, one of them 0.25.
inline constexpr std::array<Point, 18> kRelease { { { 0.0f, 0.1f },
                                                    { 0.0384615213f, 0.1f },
                                                    { 0.0897435844f, 0.2f },
                                                    { 0.141025662f, 0.3f },
                                                    { 0.15384616f, 0.3f },
                                                    { 0.166666642f, 0.3f },
                                                    { 0.179487169f, 0.3f },
                                                    { 0.205128208f, 0.4f },
                                                    { 0.25f, 0.4f },
                                                    { 0.256410241f, 0.4f },
                                                    { 0.282051295f, 0.5f },
                                                    { 0.307692319f, 0.5f },
                                                    { 0.346153855f, 0.6f },
                                                    { 0.37179485f, 0.7f },
                                                    { 0.5f, 1.0f },
                                                    { 0.75f, 2.1f },
                                                    { 0.875f, 2.9f },
                                                    { 1.0f, 4.0f } } };

// Needs the table ascending in position with its first point at 0. Example: position 0.25 in
// kRatio stops at the point (0.25, 1.9), and interpolating from (0.2343, 1.8) with t = 1 gives
// exactly 1.9.
template <size_t N>
float fromPosition (const std::array<Point, N>& table, float position) noexcept
{
    // NaN and infinities give the first value, which is 1 for the ratio and 0.1 for the release.
    if (! std::isfinite (position))
        return table.front().second;
    position = std::clamp (position, 0.0f, 1.0f);
    // The loop starts at index 1 because it reads the point before; position 0 is answered here.
    if (position <= 0.0f)
        return table.front().second;
    for (size_t i = 1; i < N; ++i)
    {
        // This is the first point at or past the position, so the point before it lies below the
        // position and the two bracket it.
        if (table[i].first >= position)
        {
            const auto [p0, v0] = table[i - 1];
            const auto [p1, v1] = table[i];
            const auto span = p1 - p0;
            // A zero span, which two points at one position would give, returns the upper value
            // instead of dividing by zero.
            return span > 0.0f ? v0 + (v1 - v0) * (position - p0) / span : v1;
        }
    }
    return table.back().second;
}

// Example: 3.0 in kRatio matches five points, whose positions sum to 1.77475, so the result is
// 0.35495.
template <size_t N>
float toPosition (const std::array<Point, N>& table, float value) noexcept
{
    // This test comes before the finite check, so +infinity gives 1 while NaN fails it and falls
    // through to 0 below.
    if (value >= table.back().second)
        return 1.0f;
    if (! std::isfinite (value) || value <= table.front().second)
        return 0.0f;

    // Values count as equal within 0.00001, which absorbs float rounding in the table's values.
    auto sum = 0.0f;
    auto count = 0;
    for (const auto& [p, v] : table)
        if (std::abs (v - value) <= 0.00001f)
        {
            sum += p;
            ++count;
        }
    if (count > 0)
        return sum / static_cast<float> (count);

    // Flat segments are skipped because v1 must exceed v0. Example: ratio 2.15 first reaches a
    // rising segment at (0.2606, 2.0) to (0.2949, 2.3), which gives 0.2606 + 0.0343 × 0.5 ≈
    // 0.2778.
    for (size_t i = 1; i < N; ++i)
    {
        const auto [p0, v0] = table[i - 1];
        const auto [p1, v1] = table[i];
        if (v1 > v0 && v1 >= value)
            return p0 + (p1 - p0) * (value - v0) / (v1 - v0);
    }
    return 1.0f;
}
} // namespace taper_detail

// The table holds exact points at 0, 0.25, 0.5 and 0.75, so the quarter positions read back as 1,
// 1.9, 6 and 23.7.
inline float ratioFromPosition (float position) noexcept
{
    return taper_detail::fromPosition (taper_detail::kRatio, position);
}

// These pins matter where the average would miss the quarter. 6.0 occurs at both 0.49925 and 0.5,
// so toPosition would return 0.499625, while the pin gives 0.5.
inline float ratioToPosition (float ratio) noexcept
{
    if (std::abs (ratio - 1.0f) <= 0.00001f)
        return 0.0f;
    if (std::abs (ratio - 1.9f) <= 0.00001f)
        return 0.25f;
    if (std::abs (ratio - 6.0f) <= 0.00001f)
        return 0.5f;
    if (std::abs (ratio - 23.7f) <= 0.00001f)
        return 0.75f;
    return taper_detail::toPosition (taper_detail::kRatio, ratio);
}

// 0.4 occurs at 0.2051, 0.25 and 0.2564, which average to about 0.2372, so the pin is what returns
// 0.25. 1.0, 2.1 and 4.0 are pinned to 0.5, 0.75 and 1 in the same way.
inline float releaseToPosition (float release) noexcept
{
    if (std::abs (release - 0.1f) <= 0.00001f)
        return 0.0f;
    if (std::abs (release - 0.4f) <= 0.00001f)
        return 0.25f;
    if (std::abs (release - 1.0f) <= 0.00001f)
        return 0.5f;
    if (std::abs (release - 2.1f) <= 0.00001f)
        return 0.75f;
    if (std::abs (release - 4.0f) <= 0.00001f)
        return 1.0f;
    return taper_detail::toPosition (taper_detail::kRelease, release);
}
} // namespace quenfold::trell::processor::dynamics
