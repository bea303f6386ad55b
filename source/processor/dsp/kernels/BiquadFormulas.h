#pragma once

// The biquad stages' formulas, written once for one value (float) and for vectors of values: the
// per-sample path and the block kernels run the same operations in the same order, so each vector
// slot gives what the single value gives.
namespace quenfold::trell::processor::kernels
{
// A coefficient on its glide's line at t (0 at the start, 1 at the target), with
// delta = target - start.
template <typename T>
inline T onLine (T start, T delta, T t) noexcept
{
    return start + delta * t;
}

// One step of a biquad stage (transposed direct form II), before the stage's flush of tiny values.
template <typename T>
inline T biquadStep (T b0, T b1, T b2, T a1, T a2, T x, T& z1, T& z2) noexcept
{
    const T y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
}
} // namespace quenfold::trell::processor::kernels
