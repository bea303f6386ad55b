#pragma once

// Moved to kernels/Avx2.h; this name stays until the last block code includes that instead.
#include "processor/dsp/kernels/Avx2.h"

#if QUENFOLD_KERNELS_HAVE_AVX2
namespace quenfold::trell::processor
{
namespace vec8 = kernels::avx2;
}
#endif
