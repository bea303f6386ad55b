#pragma once

// The attribute that compiles one function of the kernels for AVX2 (no global flags, so the rest of
// the module runs on any x86-64). Only kernels include this; their AVX2 functions run only where
// kernels::chosenIsa() says so. The eight-float values they work on are Values.h's Wide8.
#include "processor/dsp/kernels/Dispatch.h"

#if QUENFOLD_KERNELS_HAVE_AVX2
    #include <immintrin.h>
    #define QUENFOLD_AVX2 __attribute__ ((target ("avx2")))
    // A noexcept lambda compiled for AVX2, after its parameters: GCC takes the attribute only after
    // noexcept, Clang only before it.
    #if defined(__clang__)
        #define QUENFOLD_AVX2_LAMBDA QUENFOLD_AVX2 noexcept
    #else
        #define QUENFOLD_AVX2_LAMBDA noexcept QUENFOLD_AVX2
    #endif
#endif
