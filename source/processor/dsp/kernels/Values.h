#pragma once

// The value types the kernels' formulas and block passes are written for, with the few operations
// they use spelled alike for each: one float (the per-sample path), the baseline vector (Batch,
// four floats through xsimd: SSE2 on x86-64, NEON on arm64) and, where the compiler
// can target AVX2, eight floats (Wide8). Each vector has a vector of as many int32s (IntsOf) for
// the formulas that work on a float's bits.
// minOf and maxOf behave as std::min and std::max for every type (on ties and NaNs they give the
// first operand), and clamp01 gives 0 for NaN throughout, so a formula gives the same bits whatever
// it runs on.
#include "processor/dsp/DynamicsCurves.h"
#include "processor/dsp/kernels/Avx2.h"

#include <xsimd/xsimd.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#if QUENFOLD_KERNELS_HAVE_AVX2
    // An operation on eight floats, and a block pass over them that has every formula it calls
    // inlined (so that they too are compiled for AVX2).
    #define QUENFOLD_AVX2_OP QUENFOLD_AVX2 inline
    #define QUENFOLD_AVX2_PASS QUENFOLD_AVX2 __attribute__ ((flatten))
#endif

namespace quenfold::trell::processor::kernels
{
inline constexpr float kLargestFinite = std::numeric_limits<float>::max();

// The int32 vector as wide as the float vector V: specialised below for each vector.
template <typename V>
struct SlotInts;

template <typename V>
using IntsOf = typename SlotInts<V>::type;

//==============================================================================
// One float.
inline float select (bool mask, float yes, float no) noexcept
{
    return mask ? yes : no;
}

inline bool both (bool a, bool b) noexcept
{
    return a && b;
}

inline float minOf (float a, float b) noexcept
{
    return std::min (a, b);
}

inline float maxOf (float a, float b) noexcept
{
    return std::max (a, b);
}

inline float absOf (float x) noexcept
{
    return std::abs (x);
}

inline float sqrtOf (float x) noexcept
{
    return std::sqrt (x);
}

inline bool isFinite (float x) noexcept
{
    return std::isfinite (x);
}

inline bool isNan (float x) noexcept
{
    return std::isnan (x);
}

inline bool any (bool mask) noexcept
{
    return mask;
}

inline bool all (bool mask) noexcept
{
    return mask;
}

inline float clamp01 (float x) noexcept
{
    return dynamics::clamp01 (x);
}

// x where it is negative, else 0 (a value that is not finite gives 0 too).
inline float negativeOrZero (float x) noexcept
{
    return std::isfinite (x) && x < 0.0f ? x : 0.0f;
}

// a < b ? yes : no, selected with no branch to miss.
inline float selectLess (float a, float b, float yes, float no) noexcept
{
#if XSIMD_WITH_SSE2 && defined(__GNUC__) && ! defined(__clang__)
    // Each float as the first slot of a vector whose other slots are left undefined: GCC would
    // clear them through a general register. (Clang's back end cannot take this operand.)
    const auto inFirstSlot = [] (float x)
    {
        __m128 v;
        asm("" : "=x"(v) : "0"(x));
        return v;
    };
    const auto mask = _mm_cmplt_ss (inFirstSlot (a), inFirstSlot (b));
    return _mm_cvtss_f32 (_mm_or_ps (_mm_and_ps (mask, inFirstSlot (yes)), _mm_andnot_ps (mask, inFirstSlot (no))));
#else
    return a < b ? yes : no;
#endif
}

//==============================================================================
// The baseline vector: four floats even where the compiler targets wider vectors throughout, as
// the equaliser's kernels hold one section to a slot.
using Batch = xsimd::make_sized_batch_t<float, 4>;
using BatchMask = Batch::batch_bool_type;
static_assert (Batch::size == 4);

inline Batch select (const BatchMask& mask, const Batch& yes, const Batch& no) noexcept
{
    return xsimd::select (mask, yes, no);
}

// One choice for every slot.
inline Batch select (bool mask, const Batch& yes, const Batch& no) noexcept
{
    return mask ? yes : no;
}

inline BatchMask both (const BatchMask& a, const BatchMask& b) noexcept
{
    return a & b;
}

// SSE's min and max give their second operand where the first is not less (or greater), NaN
// included, which is std::min's and std::max's rule with the operands swapped. Other processors'
// instructions (NEON's) give NaN for a NaN and order -0 below +0: there a compare and a select
// follow the rule.
inline Batch minOf (const Batch& a, const Batch& b) noexcept
{
#if XSIMD_WITH_SSE2
    return xsimd::min (b, a);
#else
    return xsimd::select (b < a, b, a);
#endif
}

inline Batch maxOf (const Batch& a, const Batch& b) noexcept
{
#if XSIMD_WITH_SSE2
    return xsimd::max (b, a);
#else
    return xsimd::select (a < b, b, a);
#endif
}

inline Batch absOf (const Batch& x) noexcept
{
    return xsimd::abs (x);
}

inline Batch sqrtOf (const Batch& x) noexcept
{
    return xsimd::sqrt (x);
}

inline BatchMask isFinite (const Batch& x) noexcept
{
    return xsimd::abs (x) <= Batch (kLargestFinite);
}

inline BatchMask isNan (const Batch& x) noexcept
{
    return x != x;
}

inline Batch clamp01 (const Batch& x) noexcept
{
    return maxOf (Batch (0.0f), minOf (x, Batch (1.0f)));
}

// x limited to low..high, for a value that is not NaN.
inline Batch limitTo (const Batch& x, float low, float high) noexcept
{
    return maxOf (Batch (low), minOf (Batch (high), x));
}

// Each slot where it is negative, else +0 (NaN too); only for values that are not infinite.
inline Batch negativeOrZero (const Batch& x) noexcept
{
    return minOf (Batch (0.0f), x);
}

inline bool any (const BatchMask& mask) noexcept
{
    return xsimd::any (mask);
}

inline bool all (const BatchMask& mask) noexcept
{
    return xsimd::all (mask);
}

// Which slots of the vector at index i lie at or past the index from.
inline BatchMask fromIndex (int i, int from, const Batch*) noexcept
{
    alignas (16) static constexpr float offsets[] { 0.0f, 1.0f, 2.0f,  3.0f,  4.0f,  5.0f,  6.0f,  7.0f,
                                                    8.0f, 9.0f, 10.0f, 11.0f, 12.0f, 13.0f, 14.0f, 15.0f };
    static_assert (Batch::size <= 16);
    return Batch (static_cast<float> (i)) + Batch::load_unaligned (offsets) >= Batch (static_cast<float> (from));
}

// The baseline vector's int32s: +, -, &, ^ and shifts by a count are xsimd's, one instruction
// each; + and - wrap around.
template <>
struct SlotInts<Batch>
{
    using type = xsimd::batch<int32_t, Batch::arch_type>;
};

// The bits of each slot, and floats from bits.
inline IntsOf<Batch> bitsOf (const Batch& x) noexcept
{
    return xsimd::bitwise_cast<IntsOf<Batch>> (x);
}

inline Batch floatsOf (const IntsOf<Batch>& bits) noexcept
{
    return xsimd::bitwise_cast<Batch> (bits);
}

// Each int as a float (rounded to the nearest), and each float as an int (towards zero).
inline Batch toFloats (const IntsOf<Batch>& x) noexcept
{
    return xsimd::batch_cast<float> (x);
}

inline IntsOf<Batch> truncated (const Batch& x) noexcept
{
    return xsimd::batch_cast<int32_t> (x);
}

#if QUENFOLD_KERNELS_HAVE_AVX2
//==============================================================================
// Eight floats, for the passes compiled for AVX2: the baseline vector's operations one for one (no
// fused multiply-adds), so every slot gets the same bits.
struct Wide8Mask
{
    __m256 bits;
};

struct Wide8
{
    static constexpr std::size_t size = 8;
    __m256 v;

    Wide8() = default;
    QUENFOLD_AVX2_OP Wide8 (__m256 x) noexcept
        : v (x)
    {
    }
    QUENFOLD_AVX2_OP Wide8 (float x) noexcept
        : v (_mm256_set1_ps (x))
    {
    }
    QUENFOLD_AVX2_OP static Wide8 load_unaligned (const float* p) noexcept { return _mm256_loadu_ps (p); }
    QUENFOLD_AVX2_OP void store_unaligned (float* p) const noexcept { _mm256_storeu_ps (p, v); }
};

QUENFOLD_AVX2_OP Wide8 operator+ (Wide8 a, Wide8 b) noexcept
{
    return _mm256_add_ps (a.v, b.v);
}

QUENFOLD_AVX2_OP Wide8 operator- (Wide8 a, Wide8 b) noexcept
{
    return _mm256_sub_ps (a.v, b.v);
}

QUENFOLD_AVX2_OP Wide8 operator* (Wide8 a, Wide8 b) noexcept
{
    return _mm256_mul_ps (a.v, b.v);
}

QUENFOLD_AVX2_OP Wide8 operator/ (Wide8 a, Wide8 b) noexcept
{
    return _mm256_div_ps (a.v, b.v);
}

QUENFOLD_AVX2_OP Wide8 operator- (Wide8 a) noexcept
{
    return _mm256_xor_ps (a.v, _mm256_set1_ps (-0.0f));
}

QUENFOLD_AVX2_OP Wide8Mask operator<(Wide8 a, Wide8 b) noexcept
{
    return { _mm256_cmp_ps (a.v, b.v, _CMP_LT_OQ) };
}

QUENFOLD_AVX2_OP Wide8Mask operator<= (Wide8 a, Wide8 b) noexcept
{
    return { _mm256_cmp_ps (a.v, b.v, _CMP_LE_OQ) };
}

QUENFOLD_AVX2_OP Wide8Mask operator> (Wide8 a, Wide8 b) noexcept
{
    return { _mm256_cmp_ps (a.v, b.v, _CMP_GT_OQ) };
}

QUENFOLD_AVX2_OP Wide8Mask operator>= (Wide8 a, Wide8 b) noexcept
{
    return { _mm256_cmp_ps (a.v, b.v, _CMP_GE_OQ) };
}

QUENFOLD_AVX2_OP Wide8Mask operator== (Wide8 a, Wide8 b) noexcept
{
    return { _mm256_cmp_ps (a.v, b.v, _CMP_EQ_OQ) };
}

QUENFOLD_AVX2_OP Wide8Mask operator& (Wide8Mask a, Wide8Mask b) noexcept
{
    return { _mm256_and_ps (a.bits, b.bits) };
}

QUENFOLD_AVX2_OP Wide8Mask operator| (Wide8Mask a, Wide8Mask b) noexcept
{
    return { _mm256_or_ps (a.bits, b.bits) };
}

QUENFOLD_AVX2_OP Wide8Mask operator!(Wide8Mask a) noexcept
{
    return { _mm256_xor_ps (a.bits, _mm256_castsi256_ps (_mm256_set1_epi32 (-1))) };
}

QUENFOLD_AVX2_OP Wide8 select (Wide8Mask mask, Wide8 yes, Wide8 no) noexcept
{
    return _mm256_or_ps (_mm256_and_ps (mask.bits, yes.v), _mm256_andnot_ps (mask.bits, no.v));
}

QUENFOLD_AVX2_OP Wide8 select (bool mask, Wide8 yes, Wide8 no) noexcept
{
    return mask ? yes : no;
}

QUENFOLD_AVX2_OP Wide8Mask both (Wide8Mask a, Wide8Mask b) noexcept
{
    return a & b;
}

QUENFOLD_AVX2_OP Wide8 minOf (Wide8 a, Wide8 b) noexcept
{
    return _mm256_min_ps (b.v, a.v);
}

QUENFOLD_AVX2_OP Wide8 maxOf (Wide8 a, Wide8 b) noexcept
{
    return _mm256_max_ps (b.v, a.v);
}

QUENFOLD_AVX2_OP Wide8 absOf (Wide8 x) noexcept
{
    return _mm256_andnot_ps (_mm256_set1_ps (-0.0f), x.v);
}

QUENFOLD_AVX2_OP Wide8 sqrtOf (Wide8 x) noexcept
{
    return _mm256_sqrt_ps (x.v);
}

QUENFOLD_AVX2_OP Wide8Mask isFinite (Wide8 x) noexcept
{
    return absOf (x) <= Wide8 (kLargestFinite);
}

QUENFOLD_AVX2_OP Wide8Mask isNan (Wide8 x) noexcept
{
    return { _mm256_cmp_ps (x.v, x.v, _CMP_UNORD_Q) };
}

QUENFOLD_AVX2_OP Wide8 clamp01 (Wide8 x) noexcept
{
    return _mm256_max_ps (_mm256_min_ps (_mm256_set1_ps (1.0f), x.v), _mm256_setzero_ps());
}

QUENFOLD_AVX2_OP Wide8 limitTo (Wide8 x, float low, float high) noexcept
{
    return _mm256_max_ps (_mm256_min_ps (x.v, _mm256_set1_ps (high)), _mm256_set1_ps (low));
}

QUENFOLD_AVX2_OP Wide8 negativeOrZero (Wide8 x) noexcept
{
    return _mm256_min_ps (x.v, _mm256_setzero_ps());
}

QUENFOLD_AVX2_OP bool any (Wide8Mask mask) noexcept
{
    return _mm256_movemask_ps (mask.bits) != 0;
}

QUENFOLD_AVX2_OP bool all (Wide8Mask mask) noexcept
{
    return _mm256_movemask_ps (mask.bits) == 0xff;
}

QUENFOLD_AVX2_OP Wide8Mask fromIndex (int i, int from, const Wide8*) noexcept
{
    return Wide8 (_mm256_add_ps (_mm256_set1_ps (static_cast<float> (i)), _mm256_setr_ps (0, 1, 2, 3, 4, 5, 6, 7)))
           >= Wide8 (static_cast<float> (from));
}

// The low and the high four slots of eight as baseline vectors, and eight slots from two such.
QUENFOLD_AVX2_OP Batch lowHalf (Wide8 x) noexcept
{
    return _mm256_castps256_ps128 (x.v);
}

QUENFOLD_AVX2_OP Batch highHalf (Wide8 x) noexcept
{
    return _mm256_extractf128_ps (x.v, 1);
}

QUENFOLD_AVX2_OP Wide8 joined (Batch low, Batch high) noexcept
{
    return _mm256_set_m128 (high, low);
}

// yes in the slots whose bits are set in kSlots (slot k in bit k), else no.
template <int kSlots>
QUENFOLD_AVX2_OP Wide8 selectSlots (Wide8 yes, Wide8 no) noexcept
{
    return _mm256_blend_ps (no.v, yes.v, kSlots);
}

// Eight int32s, as the baseline vector's ints.
struct Wide8Ints
{
    __m256i v;

    QUENFOLD_AVX2_OP Wide8Ints (__m256i x) noexcept
        : v (x)
    {
    }
    QUENFOLD_AVX2_OP Wide8Ints (int32_t x) noexcept
        : v (_mm256_set1_epi32 (x))
    {
    }
};

template <>
struct SlotInts<Wide8>
{
    using type = Wide8Ints;
};

QUENFOLD_AVX2_OP Wide8Ints operator+ (Wide8Ints a, Wide8Ints b) noexcept
{
    return _mm256_add_epi32 (a.v, b.v);
}

QUENFOLD_AVX2_OP Wide8Ints operator- (Wide8Ints a, Wide8Ints b) noexcept
{
    return _mm256_sub_epi32 (a.v, b.v);
}

QUENFOLD_AVX2_OP Wide8Ints operator& (Wide8Ints a, Wide8Ints b) noexcept
{
    return _mm256_and_si256 (a.v, b.v);
}

QUENFOLD_AVX2_OP Wide8Ints operator^ (Wide8Ints a, Wide8Ints b) noexcept
{
    return _mm256_xor_si256 (a.v, b.v);
}

// Shifted right with the sign repeated, or left.
QUENFOLD_AVX2_OP Wide8Ints operator>> (Wide8Ints a, int count) noexcept
{
    return _mm256_srai_epi32 (a.v, count);
}

QUENFOLD_AVX2_OP Wide8Ints operator<< (Wide8Ints a, int count) noexcept
{
    return _mm256_slli_epi32 (a.v, count);
}

QUENFOLD_AVX2_OP Wide8Ints bitsOf (Wide8 x) noexcept
{
    return _mm256_castps_si256 (x.v);
}

QUENFOLD_AVX2_OP Wide8 floatsOf (Wide8Ints bits) noexcept
{
    return _mm256_castsi256_ps (bits.v);
}

QUENFOLD_AVX2_OP Wide8 toFloats (Wide8Ints x) noexcept
{
    return _mm256_cvtepi32_ps (x.v);
}

QUENFOLD_AVX2_OP Wide8Ints truncated (Wide8 x) noexcept
{
    return _mm256_cvttps_epi32 (x.v);
}
#endif
} // namespace quenfold::trell::processor::kernels
