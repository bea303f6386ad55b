// The operations of kernels/Values.h that settle NaNs and ties (minOf, maxOf, clamp01,
// negativeOrZero) give one float and every slot of a vector the same bits, on whatever processor:
// the formulas written once over the value types rely on that. A plain program, so that an emulator
// can run it for another processor; it names each difference and exits 1.
#include "processor/dsp/kernels/Values.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

namespace kernels = quenfold::trell::processor::kernels;

namespace
{
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Where the rules of min and max part: NaNs of both signs, signed zeros, infinities, equal values.
constexpr float kValues[] {
    kNan, -kNan, 0.0f, -0.0f, 1.0f, -1.0f, 0.25f, 1.5f, -2.0f, 1.0e-30f, kInfinity, -kInfinity
};

// Every ordered pair of values, in as many slots as the widest vector fills.
struct Pairs
{
    std::vector<float> a, b;
};

Pairs everyPair()
{
    Pairs pairs;
    for (const auto a : kValues)
        for (const auto b : kValues)
        {
            pairs.a.push_back (a);
            pairs.b.push_back (b);
        }
    while (pairs.a.size() % 8 != 0)
    {
        pairs.a.push_back (0.0f);
        pairs.b.push_back (0.0f);
    }
    return pairs;
}

template <typename V, typename Operation>
void runVectors (Operation operation, const Pairs& pairs, float* out)
{
    for (std::size_t i = 0; i < pairs.a.size(); i += V::size)
        operation (V::load_unaligned (pairs.a.data() + i), V::load_unaligned (pairs.b.data() + i))
            .store_unaligned (out + i);
}

#if QUENFOLD_KERNELS_HAVE_AVX2
template <typename Operation>
QUENFOLD_AVX2_PASS void runWide8 (Operation operation, const Pairs& pairs, float* out)
{
    runVectors<kernels::Wide8> (operation, pairs, out);
}
#endif

int differences = 0;

enum class Operands
{
    two,
    one, // the second is ignored
    oneFinite // the second is ignored; nothing is promised for an infinite first
};

template <typename Operation>
void check (const char* name, Operands operands, Operation operation)
{
    static const auto pairs = everyPair();
    std::vector<float> batch (pairs.a.size());
    runVectors<kernels::Batch> (operation, pairs, batch.data());
    std::vector<float> wide8;
#if QUENFOLD_KERNELS_HAVE_AVX2
    if (__builtin_cpu_supports ("avx2"))
    {
        wide8.resize (pairs.a.size());
        runWide8 (operation, pairs, wide8.data());
    }
#endif
    const auto compare = [&] (const char* type, std::size_t i, float single, float vector)
    {
        if (std::bit_cast<uint32_t> (single) == std::bit_cast<uint32_t> (vector))
            return;
        ++differences;
        std::printf ("%s (%g, %g): one float gives %g (0x%08x), %s gives %g (0x%08x)\n", name,
                     static_cast<double> (pairs.a[i]), static_cast<double> (pairs.b[i]), static_cast<double> (single),
                     std::bit_cast<uint32_t> (single), type, static_cast<double> (vector),
                     std::bit_cast<uint32_t> (vector));
    };
    for (std::size_t i = 0; i < pairs.a.size(); ++i)
    {
        if (operands != Operands::two && i % std::size (kValues) != 0)
            continue; // each first operand once
        if (operands == Operands::oneFinite && std::isinf (pairs.a[i]))
            continue;
        const auto single = operation (pairs.a[i], pairs.b[i]);
        compare ("Batch", i, single, batch[i]);
        if (! wide8.empty())
            compare ("Wide8", i, single, wide8[i]);
    }
}
} // namespace

int main()
{
    check ("minOf", Operands::two, [] (const auto& a, const auto& b) { return kernels::minOf (a, b); });
    check ("maxOf", Operands::two, [] (const auto& a, const auto& b) { return kernels::maxOf (a, b); });
    check ("clamp01", Operands::one, [] (const auto& a, const auto&) { return kernels::clamp01 (a); });
    check ("negativeOrZero", Operands::oneFinite,
           [] (const auto& a, const auto&) { return kernels::negativeOrZero (a); });
    if (differences != 0)
    {
        std::printf ("%d results differ between one float and a vector\n", differences);
        return 1;
    }
    std::printf ("minOf, maxOf, clamp01 and negativeOrZero agree for one float and every vector (%zu values)\n",
                 std::size (kValues));
    return 0;
}
