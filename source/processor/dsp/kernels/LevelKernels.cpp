// The level formulas over arrays: whole vectors, then each value alone through the baseline
// vector, as the single-value forms take it. The AVX2 forms run eight values at a time first.
#include "processor/dsp/kernels/LevelKernels.h"

#include "processor/dsp/kernels/LevelFormulas.h"

namespace quenfold::trell::processor::kernels
{
namespace
{
// The formulas as objects, so that one loop takes any of them for any vector.
struct Decibels
{
    template <typename V>
    V operator() (const V& x) const noexcept
    {
        return decibelsOf (x);
    }
};

struct PowerDecibels
{
    template <typename V>
    V operator() (const V& p) const noexcept
    {
        return powerDecibelsOf (p);
    }
};

struct Gains
{
    template <typename V>
    V operator() (const V& db) const noexcept
    {
        return gainsOf (db);
    }
};

// Whole vectors of V from `from` on; where they end.
template <typename V, typename Formula>
int mapFrom (const float* in, float* out, int count, int from) noexcept
{
    constexpr auto width = static_cast<int> (V::size);
    int i = from;
    for (; i + width <= count; i += width)
        Formula {}(V::load_unaligned (in + i)).store_unaligned (out + i);
    return i;
}

template <typename Formula>
float ofOne (float x) noexcept
{
    return Formula {}(Batch (x)).get (0);
}

// The values from `from` on, one at a time.
template <typename Formula>
void mapEachFrom (const float* in, float* out, int count, int from) noexcept
{
    for (int i = from; i < count; ++i)
        out[i] = ofOne<Formula> (in[i]);
}

template <typename Formula>
void baselineMap (const float* in, float* out, int count) noexcept
{
    mapEachFrom<Formula> (in, out, count, mapFrom<Batch, Formula> (in, out, count, 0));
}

#if QUENFOLD_KERNELS_HAVE_AVX2
template <typename Formula>
QUENFOLD_AVX2_PASS void wideMap (const float* in, float* out, int count) noexcept
{
    const auto i = mapFrom<Batch, Formula> (in, out, count, mapFrom<Wide8, Formula> (in, out, count, 0));
    mapEachFrom<Formula> (in, out, count, i);
}
#endif
} // namespace

const LevelKernels Forms<LevelKernels>::baseline { &baselineMap<Decibels>, &baselineMap<PowerDecibels>,
                                                   &baselineMap<Gains> };
#if QUENFOLD_KERNELS_HAVE_AVX2
const LevelKernels Forms<LevelKernels>::avx2 { &wideMap<Decibels>, &wideMap<PowerDecibels>, &wideMap<Gains> };
#endif

float decibelsOfOne (float x) noexcept
{
    return ofOne<Decibels> (x);
}

float powerDecibelsOfOne (float p) noexcept
{
    return ofOne<PowerDecibels> (p);
}

float gainOfOne (float db) noexcept
{
    return ofOne<Gains> (db);
}
} // namespace quenfold::trell::processor::kernels
