/*
 * Checks that stepCurve and StepPosition match, bit for bit, a local reference curve over several
 * knot sets and awkward positions. The reference scales the position by four, floors it to a knot
 * index clamped to 0..4 and interpolates toward the next knot. A second test checks that stepIndex
 * floors and clamps the same way, and that it gives 0 for non-finite input and for values beyond
 * the int range.
 */
#include <gtest/gtest.h>

#include "processor/dsp/DynamicsCurves.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace quenfold::trell::processor::dynamics
{
namespace
{
// A curve through the knots read from the floored position, as the mapping read it before.
float flooredStepCurve (float position, const Knots& k)
{
    // q runs from 0 to 4 over positions 0 to 1, one unit per knot gap. For example, position 0.3
    // gives q 1.2, index 1 and k[1] + 0.2 × (k[2] − k[1]).
    const auto q = 4.0f * position;
    // NaN and both infinities take the first knot and never reach the int conversion.
    if (! std::isfinite (q))
        return k[0];
    const auto i = std::clamp (static_cast<int> (std::floor (q)), 0, 4);
    // Outside 0..1 the clamp lets the line extend. Position 1.3 gives i = 4 and j = 4, so the
    // result stays k[4]. Position −0.3 gives q −1.2 and i = 0, so the result is k[0] − 1.2 × (k[1]
    // − k[0]).
    const auto j = std::min (i + 1, 4);
    const auto index = static_cast<std::size_t> (i);
    return k[index] + (q - static_cast<float> (i)) * (k[static_cast<std::size_t> (j)] - k[index]);
}

constexpr auto kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr auto kInfinity = std::numeric_limits<float>::infinity();

TEST (DynamicsCurves, StepCurvesReadTheKnotsAsTheFlooredPositionDoes)
{
    const Knots knots[] = { kConsoleKnots, kSlopeKnots, kMakeupKnots, { -3.0f, 2.5f, 0.125f, 7.0f, -1.0f } };
    // The positions include the floats just below each knot boundary, both signed zeros and the
    // non-finite values.
    const float positions[] = { -1.0e6f, -1.0f, -0.3f, -0.0f,  0.0f,  1.0e-7f,   std::nextafter (0.25f, 0.0f),
                                0.25f,   0.26f, 0.5f,  0.74f,  0.75f, 0.9999f,   std::nextafter (1.0f, 0.0f),
                                1.0f,    1.3f,  7.0f,  1.0e6f, kNaN,  kInfinity, -kInfinity };
    for (const auto& k : knots)
        for (const auto position : positions)
        {
            SCOPED_TRACE (testing::Message() << "position " << position << ", first knot " << k[0]);
            // Bits are compared, so a result of −0.0 where +0.0 is expected counts as a mismatch.
            const auto expected = std::bit_cast<std::uint32_t> (flooredStepCurve (position, k));
            EXPECT_EQ (std::bit_cast<std::uint32_t> (stepCurve (position, k)), expected);
            EXPECT_EQ (std::bit_cast<std::uint32_t> (StepPosition (position) (k)), expected);
        }
}

TEST (DynamicsCurves, StepIndexIsTheFlooredPositionWithinTheKnots)
{
    struct Case
    {
        float q;
        int index;
    };
    // Beyond the int range (and where q is not a number) the index is 0, as the floored position
    // converted on x86 gave it.
    const Case cases[] = { { -5.0e9f, 0 }, { -3.5f, 0 }, { -0.5f, 0 },     { 0.0f, 0 },      { 0.99f, 0 },
                           { 1.0f, 1 },    { 2.5f, 2 },  { 3.999f, 3 },    { 4.0f, 4 },      { 1.0e9f, 4 },
                           { 3.0e9f, 0 },  { kNaN, 0 },  { kInfinity, 0 }, { -kInfinity, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ (stepIndex (c.q), c.index) << "q " << c.q;
}
} // namespace
} // namespace quenfold::trell::processor::dynamics
