#pragma once

#include <functional>

namespace quenfold::trell::processor
{
/** Exact comparison of floats that are set, not computed, to equal values (0 dB, unchanged
    targets, the stated ratio points). */
inline bool exactlyEqual (float a, float b) noexcept
{
    return std::equal_to<float> {}(a, b);
}
} // namespace quenfold::trell::processor
