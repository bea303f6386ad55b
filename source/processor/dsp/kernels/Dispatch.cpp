/*
 * Probes the processor for AVX2 once, during static initialisation, and keeps that result fixed;
 * allowAvx2 can only narrow the switch that chosenIsa reads inline, so AVX2 never comes into use
 * where the probe found none.
 */
#include "processor/dsp/kernels/Dispatch.h"

namespace quenfold::trell::processor::kernels
{
namespace
{
bool processorHasAvx2() noexcept
{
#if QUENFOLD_KERNELS_HAVE_AVX2
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
#else
    return false;
#endif
}

// Decided once, before any audio runs.
const bool kAvx2Available = processorHasAvx2();
} // namespace

namespace detail
{
bool avx2InUse = kAvx2Available;
}

bool avx2Available() noexcept
{
    return kAvx2Available;
}

void allowAvx2 (bool allowed) noexcept
{
    detail::avx2InUse = kAvx2Available && allowed;
}
} // namespace quenfold::trell::processor::kernels
