#include "processor/dsp/kernels/LevelKernels.h"

#include <cstdint>
#include <cstring>
#include <limits>

// The eight-float forms live in AVX2 functions only: no call passes their vectors.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace quenfold::trell::processor::kernels
{
namespace
{
constexpr auto kInfinity = std::numeric_limits<float>::infinity();
constexpr auto kSmallestNormal = std::numeric_limits<float>::min();

namespace four
{
typedef float V __attribute__ ((vector_size (16)));
typedef int32_t VI __attribute__ ((vector_size (16)));
#include "processor/dsp/kernels/LevelFormulas.inc"

// A block from `from` on: whole vectors, then each value alone (as the single-value forms take it).
template <V (*op) (V)>
void map (const float* in, float* out, int count, int from) noexcept
{
    int i = from;
    for (; i + 4 <= count; i += 4)
        store (out + i, op (load (in + i)));
    for (; i < count; ++i)
        out[i] = op (splat (in[i]))[0];
}

void decibels (const float* in, float* out, int count) noexcept
{
    map<decibelsOf> (in, out, count, 0);
}

void powerDecibels (const float* in, float* out, int count) noexcept
{
    map<powerDecibelsOf> (in, out, count, 0);
}

void gains (const float* in, float* out, int count) noexcept
{
    map<gainsOf> (in, out, count, 0);
}
} // namespace four

#if QUENFOLD_KERNELS_HAVE_AVX2
    #pragma GCC push_options
    #pragma GCC target("avx2")
namespace eight
{
typedef float V __attribute__ ((vector_size (32)));
typedef int32_t VI __attribute__ ((vector_size (32)));
    #include "processor/dsp/kernels/LevelFormulas.inc"

// Eight values at a time; the rest through the four-float form.
void decibels (const float* in, float* out, int count) noexcept
{
    int i = 0;
    for (; i + 8 <= count; i += 8)
        store (out + i, decibelsOf (load (in + i)));
    four::map<four::decibelsOf> (in, out, count, i);
}

void powerDecibels (const float* in, float* out, int count) noexcept
{
    int i = 0;
    for (; i + 8 <= count; i += 8)
        store (out + i, powerDecibelsOf (load (in + i)));
    four::map<four::powerDecibelsOf> (in, out, count, i);
}

void gains (const float* in, float* out, int count) noexcept
{
    int i = 0;
    for (; i + 8 <= count; i += 8)
        store (out + i, gainsOf (load (in + i)));
    four::map<four::gainsOf> (in, out, count, i);
}
} // namespace eight
    #pragma GCC pop_options
#endif
} // namespace

const LevelKernels Forms<LevelKernels>::baseline { &four::decibels, &four::powerDecibels, &four::gains };
#if QUENFOLD_KERNELS_HAVE_AVX2
const LevelKernels Forms<LevelKernels>::avx2 { &eight::decibels, &eight::powerDecibels, &eight::gains };
#endif

float decibelsOfOne (float x) noexcept
{
    return four::decibelsOf (four::splat (x))[0];
}

float powerDecibelsOfOne (float p) noexcept
{
    return four::powerDecibelsOf (four::splat (p))[0];
}

float gainOfOne (float db) noexcept
{
    return four::gainsOf (four::splat (db))[0];
}
} // namespace quenfold::trell::processor::kernels
