#pragma once

// Whether this test build runs under AddressSanitizer. Instrumented code runs many times slower, so
// there the slowest suites take a share of their cases; the plain build runs them all.
namespace velmora::test
{
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kUnderAddressSanitizer = true;
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif
} // namespace velmora::test
