#pragma once

// The one place that decides which forms of the engine's vector kernels run.
//
// Every vector kernel exists in a baseline form over four floats (through xsimd: SSE2 on x86-64,
// NEON on arm64) and, on x86-64 with GCC or Clang, in an AVX2 form over eight floats. Which one runs
// is decided once, when the module loads (the AVX2 form where the processor has AVX2), and tests
// may turn the AVX2 forms off to check the baseline ones on an AVX2 machine. Both forms give
// bit-identical results. Without SSE2 (arm64) the baseline form lacks the equaliser's paired and
// still runs (EqKernels::pairs is false: every run goes stage by stage, with the flushes) and
// designs a gain glide's steps one at a time.
//
// An area's kernels are a table of function pointers (say EqKernels) with a baseline and an AVX2
// instance, declared by specialising Forms; control code takes the table in force with
// kernels::active<EqKernels>() at the start of a block and calls through it.

// A build may set it to 0 itself (-DQUENFOLD_KERNELS_HAVE_AVX2=0) to build and test the baseline
// forms alone, as a processor without AVX2 forms runs them.
#if ! defined(QUENFOLD_KERNELS_HAVE_AVX2)
    #if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
        #define QUENFOLD_KERNELS_HAVE_AVX2 1
    #else
        #define QUENFOLD_KERNELS_HAVE_AVX2 0
    #endif
#endif

namespace quenfold::trell::processor::kernels
{
enum class Isa
{
    baseline, // four floats a vector (or the portable path)
    avx2 // eight floats a vector
};

// Whether this build has AVX2 forms at all (x86-64 only).
inline constexpr bool kHasAvx2Forms = QUENFOLD_KERNELS_HAVE_AVX2 != 0;

namespace detail
{
extern bool avx2InUse;
}

// The forms in force. Read inline: a call would make hot callers keep their registers across it.
inline Isa chosenIsa() noexcept
{
    return detail::avx2InUse ? Isa::avx2 : Isa::baseline;
}

// Whether the processor runs the AVX2 forms (checked once, at load).
bool avx2Available() noexcept;

// The tests' switch: false runs the baseline forms on an AVX2 machine; true restores the choice made
// at load. Never while audio runs.
void allowAvx2 (bool allowed) noexcept;

// An area's kernel tables: specialise with
//     template <> struct Forms<EqKernels> { static const EqKernels baseline; static const EqKernels avx2; };
// and define both in the area's kernel source (avx2 only where kHasAvx2Forms).
template <typename Table>
struct Forms;

template <typename Table>
const Table& active() noexcept
{
    if constexpr (kHasAvx2Forms)
        if (chosenIsa() == Isa::avx2)
            return Forms<Table>::avx2;
    return Forms<Table>::baseline;
}
} // namespace quenfold::trell::processor::kernels
