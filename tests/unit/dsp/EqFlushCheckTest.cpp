// A still run leaves out the stages' flush of tiny values only where every value is clear of it:
// 0, or finite and at least 1e-8 in magnitude. Each form's check must find any one value that is
// not, wherever it lies in a run (the wide form's eight-slot steps and the tails after them).
#include <gtest/gtest.h>

#include "processor/dsp/kernels/Dispatch.h"
#include "processor/dsp/kernels/EqKernels.h"

#include <cmath>
#include <cstddef>
#include <limits>

namespace kernels = quenfold::trell::processor::kernels;

namespace
{
bool clearOfTheFlushes (float x)
{
    return std::fpclassify (x) == FP_ZERO || (std::isfinite (x) && std::abs (x) >= 1.0e-8f);
}

struct RestoreForms
{
    ~RestoreForms() { kernels::allowAvx2 (true); }
};

TEST (EqFlushCheck, EachFormFindsAnyValueNotClearOfTheFlushes)
{
    constexpr auto kInfinity = std::numeric_limits<float>::infinity();
    const float values[] { 0.0f,
                           -0.0f,
                           1.0e-8f,
                           -1.0e-8f,
                           std::nextafter (1.0e-8f, 0.0f),
                           -std::nextafter (1.0e-8f, 0.0f),
                           1.0e-20f,
                           std::numeric_limits<float>::denorm_min(),
                           -std::numeric_limits<float>::min(),
                           0.5f,
                           std::numeric_limits<float>::max(),
                           -std::numeric_limits<float>::max(),
                           kInfinity,
                           -kInfinity,
                           std::numeric_limits<float>::quiet_NaN() };
    // Runs ending after whole eight-slot steps, and with tails of each length.
    constexpr std::size_t kLengths[] { 1, 2, 3, 4, 5, 6, 7, 8, 9, 13 };
    const RestoreForms restore;
    for (const auto wide : { false, true })
    {
        kernels::allowAvx2 (wide);
        const auto& k = kernels::active<kernels::EqKernels>();
        if (k.clearOfFlushes == nullptr)
            GTEST_SKIP() << "this build has no still runs";
        for (const auto n : kLengths)
            for (std::size_t frame = 0; frame < n; ++frame)
                for (std::size_t slot = 0; slot < kernels::kEqSlots; ++slot)
                    for (const auto value : values)
                    {
                        // Clear values around it: zeros of both signs and ordinary samples.
                        alignas (16) kernels::EqFrame frames[16];
                        for (std::size_t i = 0; i < n; ++i)
                            for (std::size_t s = 0; s < kernels::kEqSlots; ++s)
                                frames[i][s] = (i + s) % 3 == 0 ? -0.0f : 0.25f * static_cast<float> (s + 1);
                        frames[frame][slot] = value;
                        SCOPED_TRACE (::testing::Message() << "wide " << wide << ", " << n << " frames, value " << value
                                                           << " in frame " << frame << " slot " << slot);
                        const auto clear = clearOfTheFlushes (value);
                        EXPECT_EQ (k.clearOfFlushes (frames, n), clear);
                        // Slots 2 and 3 are not looked at.
                        EXPECT_EQ (k.lowSlotsClearOfFlushes (frames, n), slot >= 2 || clear);
                    }
    }
}
} // namespace
