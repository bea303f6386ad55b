#include "BlockMath.h"

#include <xsimd/xsimd.hpp>

#include <limits>

namespace quenfold::trell::processor::blockmath
{
namespace
{
using Vec = xsimd::batch<float>;
using Ints = xsimd::batch<int32_t>;

// log2 of a positive normal float: the exponent, and for the mantissa, moved into
// [sqrt 0.5, sqrt 2), 2 atanh ((m - 1) / (m + 1)) / ln 2 as its odd series, whose terms past the
// ninth power stay below 1e-9. Within a float step or two of the exact value over the whole range.
Vec log2Of (Vec x) noexcept
{
    const Ints sqrtHalfBits (0x3f3504f3);
    const auto shifted = xsimd::bitwise_cast<Ints> (x) - sqrtHalfBits;
    const auto exponent = xsimd::to_float (shifted >> 23);
    const auto m = xsimd::bitwise_cast<Vec> ((shifted & Ints (0x007fffff)) + sqrtHalfBits);
    const auto s = (m - Vec (1.0f)) / (m + Vec (1.0f));
    const auto z = s * s;
    auto p = Vec (2.0f / 9.0f);
    p = p * z + Vec (2.0f / 7.0f);
    p = p * z + Vec (2.0f / 5.0f);
    p = p * z + Vec (2.0f / 3.0f);
    p = p * z + Vec (2.0f);
    return exponent + s * p * Vec (1.44269504f);
}

constexpr auto kInfinity = std::numeric_limits<float>::infinity();

Vec decibelsOf (Vec x) noexcept
{
    // The floor keeps the argument normal (a NaN becomes the floor too).
    const auto floored = xsimd::max (x, Vec (1.0e-20f));
    return xsimd::select (floored == Vec (kInfinity), floored, Vec (6.02059991f) * log2Of (floored));
}

Vec powerDecibelsOf (Vec p) noexcept
{
    // Subnormal powers (only while denormals are not flushed) are scaled into the normal range.
    const auto tiny = p < Vec (std::numeric_limits<float>::min());
    const auto log2 =
        log2Of (xsimd::select (tiny, p * Vec (16777216.0f), p)) - xsimd::select (tiny, Vec (24.0f), Vec (0.0f));
    return xsimd::select (p > Vec (0.0f), xsimd::select (p == Vec (kInfinity), p, Vec (3.01029996f) * log2),
                          Vec (-400.0f));
}

Vec gainsOf (Vec db) noexcept
{
    return xsimd::select (db == Vec (0.0f), Vec (1.0f), xsimd::exp (db * Vec (0.115129255f)));
}

// One value through the vector form, so that single samples and blocks agree bit for bit.
template <typename Op>
float single (float x, Op op) noexcept
{
    return op (Vec (x)).get (0);
}

template <typename Op>
void map (const float* in, float* out, int count, Op op) noexcept
{
    constexpr auto width = static_cast<int> (Vec::size);
    int i = 0;
    for (; i + width <= count; i += width)
        op (Vec::load_unaligned (in + i)).store_unaligned (out + i);
    for (; i < count; ++i)
        out[i] = single (in[i], op);
}
} // namespace

float decibels (float x) noexcept
{
    return single (x, decibelsOf);
}

void decibels (const float* in, float* out, int count) noexcept
{
    map (in, out, count, decibelsOf);
}

float powerDecibels (float p) noexcept
{
    return single (p, powerDecibelsOf);
}

void powerDecibels (const float* in, float* out, int count) noexcept
{
    map (in, out, count, powerDecibelsOf);
}

float gainFromDecibels (float db) noexcept
{
    return single (db, gainsOf);
}

void gainsFromDecibels (const float* in, float* out, int count) noexcept
{
    map (in, out, count, gainsOf);
}
} // namespace quenfold::trell::processor::blockmath
