#include "BlockMath.h"

#include <xsimd/xsimd.hpp>

namespace quenfold::trell::processor::blockmath
{
namespace
{
using Vec = xsimd::batch<float>;

Vec decibelsOf (Vec x) noexcept
{
    return Vec (20.0f) * xsimd::log10 (xsimd::max (x, Vec (1.0e-20f)));
}

Vec powerDecibelsOf (Vec p) noexcept
{
    const auto positive = p > Vec (0.0f);
    return xsimd::select (positive, Vec (10.0f) * xsimd::log10 (xsimd::select (positive, p, Vec (1.0f))),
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
