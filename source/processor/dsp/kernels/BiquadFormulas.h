#pragma once

#include <cmath>
#include <numbers>

// The biquad stages' formulas, written once for one value (float or double) and for vectors of
// values: the per-sample path and the block kernels run the same operations in the same order, so
// each vector slot gives what the single value gives.
namespace quenfold::trell::processor::kernels
{
// A coefficient on its glide's line at t (0 at the start, 1 at the target), with
// delta = target - start.
template <typename T>
inline T onLine (T start, T delta, T t) noexcept
{
    return start + delta * t;
}

// One step of a biquad stage (transposed direct form II), before the stage's flush of tiny values.
template <typename T>
inline T biquadStep (T b0, T b1, T b2, T a1, T a2, T x, T& z1, T& z2) noexcept
{
    const T y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
}

// A gain glide's gain at `position` of `length` steps from `startDb`, spanDb being target - start.
template <typename T>
inline T gainOnGlide (T startDb, T spanDb, T position, T length) noexcept
{
    return startDb + spanDb * position / length;
}

// 10^(gain / 40) = exp (gain x kDecibelsToPower): the A of a design with a gain.
inline constexpr auto kDecibelsToPower = std::numbers::ln10 / 40.0;

// A design's coefficients before they are scaled so that a0 = 1, and after.
template <typename T>
struct UnscaledDesign
{
    T b0, b1, b2, a0, a1, a2;
};

template <typename T>
struct ScaledDesign
{
    T b0, b1, b2, a1, a2;
};

template <typename T>
inline ScaledDesign<T> scaled (const UnscaledDesign<T>& d) noexcept
{
    const T scale = 1.0 / d.a0;
    return { d.b0 * scale, d.b1 * scale, d.b2 * scale, d.a1 * scale, d.a2 * scale };
}

// The designs whose coefficients move with the gain (Audio EQ Cookbook), from the shape's cos w and
// alpha, A = 10^(gain / 40) and A's companion: alpha / A for a bell, sqrt (A) for a shelf.
enum class GainDesign
{
    bell,
    lowShelf,
    highShelf,
};

// A's companion for one design; the block kernels follow it along a glide by its own ratio.
template <GainDesign kDesign>
inline double companionOf (double a, double alpha) noexcept
{
    if constexpr (kDesign == GainDesign::bell)
        return alpha / a;
    else
        return std::sqrt (a);
}

template <GainDesign kDesign, typename T>
inline UnscaledDesign<T> designWithGain (const T& a, const T& companion, const T& cosW, const T& alpha) noexcept
{
    if constexpr (kDesign == GainDesign::bell)
    {
        const T alphaOverA = companion;
        const T b1 = -2.0 * cosW;
        return { 1.0 + alpha * a, b1, 1.0 - alpha * a, 1.0 + alphaOverA, b1, 1.0 - alphaOverA };
    }
    else
    {
        const T shelf = 2.0 * companion * alpha;
        const T ap1 = a + 1.0;
        const T am1 = a - 1.0;
        if constexpr (kDesign == GainDesign::lowShelf)
            return { a * (ap1 - am1 * cosW + shelf), 2.0 * a * (am1 - ap1 * cosW), a * (ap1 - am1 * cosW - shelf),
                     ap1 + am1 * cosW + shelf,       -2.0 * (am1 + ap1 * cosW),    ap1 + am1 * cosW - shelf };
        else
            return { a * (ap1 + am1 * cosW + shelf), -2.0 * a * (am1 + ap1 * cosW), a * (ap1 + am1 * cosW - shelf),
                     ap1 - am1 * cosW + shelf,       2.0 * (am1 - ap1 * cosW),      ap1 - am1 * cosW - shelf };
    }
}
} // namespace quenfold::trell::processor::kernels
