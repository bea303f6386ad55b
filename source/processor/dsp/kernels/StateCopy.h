#pragma once

#include "processor/dsp/kernels/Values.h"

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

namespace quenfold::trell::processor::kernels
{
namespace detail
{
template <std::size_t... Index>
void copyVectors (unsigned char* out, const unsigned char* in, std::index_sequence<Index...>) noexcept
{
    constexpr auto step = sizeof (Batch);
    (Batch::load_unaligned (reinterpret_cast<const float*> (in + Index * step))
         .store_unaligned (reinterpret_cast<float*> (out + Index * step)),
     ...);
}
} // namespace detail

// A state copied a vector at a time, every copy written out: as the string move the compiler makes
// of a plain copy of this size, or as a loop, it takes longer to start than to copy.
template <typename T>
void copyState (T& to, const T& from) noexcept
{
    static_assert (std::is_trivially_copyable_v<T>);
    constexpr auto size = sizeof (T);
    constexpr auto step = sizeof (Batch);
    auto* out = reinterpret_cast<unsigned char*> (&to);
    const auto* in = reinterpret_cast<const unsigned char*> (&from);
    detail::copyVectors (out, in, std::make_index_sequence<size / step> {});
    std::memcpy (out + size / step * step, in + size / step * step, size % step);
}
} // namespace quenfold::trell::processor::kernels
