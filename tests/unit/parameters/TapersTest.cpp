/*
 * Checks the ratio and release tapers, which are point tables mapping a 0..1 position to a plain
 * value and back. toPlain interpolates between points. toNormalised inverts it, except that fixed
 * answers override the inverse for chosen values. toParameterPosition must give a position whose
 * plain value is exactly the held value. The tests cover every table point, flat stretches where
 * several positions share one value, monotonic sweeps, out-of-range and non-finite inputs, and
 * float-level sweeps next to every point.
 */
#include <gtest/gtest.h>

#include "processor/Tapers.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <vector>

using namespace quenfold::trell::parameters;

namespace
{
// Holds a reference to a taper returned by getRatioTaper or getReleaseTaper, paired with a label
// for failure messages.
struct NamedTaper
{
    const char* name;
    const Taper& taper;
};

std::vector<NamedTaper> bothTapers()
{
    return { { "ratio", getRatioTaper() }, { "release", getReleaseTaper() } };
}

// The mean position of every point holding a plain value.
std::map<float, float> meanPositionByValue (const Taper& taper)
{
    // Groups points by exact float value into a running position sum and count, so points holding
    // the same value share one entry.
    std::map<float, std::pair<float, int>> sums;
    for (const auto& p : taper.points)
    {
        sums[p.value].first += p.position;
        sums[p.value].second += 1;
    }
    std::map<float, float> means;
    for (const auto& [value, sum] : sums)
        means[value] = sum.first / static_cast<float> (sum.second);
    return means;
}
} // namespace

TEST (Tapers, FixedAnswers)
{
    // The fixed answers sit at the quarter positions and must come back exactly; 0.5 and its plain
    // value also round-trip in both directions.
    EXPECT_EQ (ratioTaperToNormalised (1.0f), 0.0f);
    EXPECT_EQ (ratioTaperToNormalised (1.9f), 0.25f);
    EXPECT_EQ (ratioTaperToNormalised (6.0f), 0.5f);
    EXPECT_EQ (ratioTaperToNormalised (23.7f), 0.75f);
    EXPECT_EQ (ratioTaperToNormalised (1000.0f), 1.0f);
    EXPECT_EQ (ratioTaperToPlain (0.5f), 6.0f);
    EXPECT_EQ (ratioTaperToPlain (0.0f), 1.0f);
    EXPECT_EQ (ratioTaperToPlain (1.0f), 1000.0f);

    EXPECT_EQ (releaseTaperToNormalised (0.1f), 0.0f);
    EXPECT_EQ (releaseTaperToNormalised (0.4f), 0.25f);
    EXPECT_EQ (releaseTaperToNormalised (1.0f), 0.5f);
    EXPECT_EQ (releaseTaperToNormalised (2.1f), 0.75f);
    EXPECT_EQ (releaseTaperToNormalised (4.0f), 1.0f);
    EXPECT_EQ (releaseTaperToPlain (0.5f), 1.0f);
}

TEST (Tapers, EveryTablePointForwardsAndBack)
{
    for (const auto& [name, taper] : bothTapers())
    {
        const auto means = meanPositionByValue (taper);
        for (const auto& p : taper.points)
        {
            EXPECT_FLOAT_EQ (taper.toPlain (p.position), p.value) << name << " at " << p.position;
            const auto back = taper.toNormalised (p.value);
            // A value held by several points goes back to their mean, unless it is a fixed answer.
            bool fixed = false;
            // A point counts as a fixed answer when its value is within 1e-5 of one, and then the
            // inverse must give that fixed position exactly.
            for (const auto& f : taper.fixedAnswers)
            {
                if (std::abs (f.value - p.value) <= 0.00001f)
                {
                    EXPECT_EQ (back, f.position) << name << " " << p.value;
                    fixed = true;
                }
            }
            if (! fixed)
            {
                // Otherwise the inverse must land within 1e-6 of the mean of all positions holding
                // that value.
                EXPECT_NEAR (back, means.at (p.value), 1e-6f) << name << " " << p.value;
            }
        }
    }
    // The five positions holding ratio 3, the four holding release 0.3.
    EXPECT_NEAR (ratioTaperToNormalised (3.0f),
                 (0.352525264f + 0.353535354f + 0.354545474f + 0.355555564f + 0.358585864f) / 5.0f, 1e-7f);
    // Worked means: ratio 3 is held at five positions and release 0.3 at four, so each inverse is
    // their average.
    EXPECT_NEAR (releaseTaperToNormalised (0.3f), (0.141025662f + 0.15384616f + 0.166666642f + 0.179487169f) / 4.0f,
                 1e-7f);
}

TEST (Tapers, FlatStretches)
{
    // Steps of 0.0005 across the stretch of ratio 3 must all read exactly 3.
    for (float n = 0.352525264f; n <= 0.358585864f; n += 0.0005f)
        EXPECT_FLOAT_EQ (ratioTaperToPlain (n), 3.0f) << n;
    for (float n = 0.141025662f; n <= 0.179487169f; n += 0.002f)
        EXPECT_FLOAT_EQ (releaseTaperToPlain (n), 0.3f) << n;
    // Release 0.1 is also held over a stretch starting at the bottom, so position 0.02 still reads
    // 0.1.
    EXPECT_FLOAT_EQ (releaseTaperToPlain (0.02f), 0.1f);
}

TEST (Tapers, BetweenPointsInterpolatesAndInvertsOnRisingSegments)
{
    for (const auto& [name, taper] : bothTapers())
    {
        // 1001 evenly spaced positions must never give a smaller plain value than the one before.
        float previous = taper.toPlain (0.0f);
        for (int i = 1; i <= 1000; ++i)
        {
            const auto n = static_cast<float> (i) / 1000.0f;
            const auto plain = taper.toPlain (n);
            EXPECT_GE (plain, previous) << name << " is monotonic at " << n;
            previous = plain;
        }
    }
    // Halfway along the (0.75, 23.7) .. (0.75454551, 24.3) segment.
    const auto mid = 0.5f * (0.75f + 0.75454551f);
    EXPECT_NEAR (ratioTaperToPlain (mid), 24.0f, 1e-4f);
    EXPECT_NEAR (ratioTaperToNormalised (24.0f), mid, 1e-6f);
    // 3.45 lies 0.55 into a segment 1.1 wide that ends at 4.0 at position 1, so the segment runs
    // from 2.9 at 0.875: 0.875 + 0.125 × 0.5 = 0.9375.
    EXPECT_NEAR (releaseTaperToNormalised (3.45f), 0.875f + 0.125f * (0.55f / 1.1f), 1e-6f);
}

TEST (Tapers, OutOfRangeAndNonFiniteInputs)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float in;
        float ratio;
        float release;
    };
    // Normalised to plain.
    for (const auto& c : { Case { nan, 1.0f, 0.1f }, Case { inf, 1.0f, 0.1f }, Case { -inf, 1.0f, 0.1f },
                           Case { -0.5f, 1.0f, 0.1f }, Case { 1.5f, 1000.0f, 4.0f } })
    {
        EXPECT_EQ (ratioTaperToPlain (c.in), c.ratio) << c.in;
        EXPECT_EQ (releaseTaperToPlain (c.in), c.release) << c.in;
    }
    // Plain to normalised.
    EXPECT_EQ (ratioTaperToNormalised (nan), 0.0f);
    EXPECT_EQ (ratioTaperToNormalised (-inf), 0.0f);
    EXPECT_EQ (ratioTaperToNormalised (0.5f), 0.0f);
    EXPECT_EQ (ratioTaperToNormalised (5000.0f), 1.0f);
    EXPECT_EQ (releaseTaperToNormalised (nan), 0.0f);
    EXPECT_EQ (releaseTaperToNormalised (0.01f), 0.0f);
    EXPECT_EQ (releaseTaperToNormalised (10.0f), 1.0f);
}

// A parameter holds only values its taper gives; each must come back exactly from its position,
// or a state saved, loaded and saved again would differ. Worst first: positions next to every
// point, where the table's inverse answered the point's own position for values within 1e-5 of
// it (ratio 1.0000026 came back as 1), then a sweep over the whole table. Where the table's
// inverse was right, its answer stays.
TEST (Tapers, EveryValueATaperGivesComesBackFromItsParameterPosition)
{
    // Candidate positions around a point: the point itself, fixed offsets from 1e-7 to 3e-5 either
    // side, and 64 consecutive representable floats in each direction.
    const auto neighbours = [] (float position)
    {
        std::vector<float> near { position };
        for (const auto offset : { 1.0e-7f, 3.0e-7f, 1.0e-6f, 3.0e-6f, 1.0e-5f, 3.0e-5f })
        {
            near.push_back (position + offset);
            near.push_back (position - offset);
        }
        auto up = position;
        auto down = position;
        for (int step = 0; step < 64; ++step)
        {
            near.push_back (up = std::nextafter (up, 2.0f));
            near.push_back (down = std::nextafter (down, -1.0f));
        }
        return near;
    };

    for (const auto& [name, taper] : bothTapers())
    {
        std::vector<float> positions;
        for (const auto& point : taper.points)
            for (const auto n : neighbours (point.position))
                if (n >= 0.0f && n <= 1.0f)
                    positions.push_back (n);
        constexpr std::uint32_t sweepSteps = 200000;
        // Spreads 200001 positions evenly over the bit patterns from 0 to 1.0f, so small positions
        // get many more samples. The product is taken in 64 bits because 1.0f's pattern
        // (1065353216) times 200000 overflows 32 bits.
        for (std::uint32_t i = 0; i <= sweepSteps; ++i)
            positions.push_back (std::bit_cast<float> (static_cast<std::uint32_t> (
                static_cast<std::uint64_t> (std::bit_cast<std::uint32_t> (1.0f)) * i / sweepSteps)));

        for (const auto n : positions)
        {
            const auto held = taper.toPlain (n);
            // The held value must come back bit for bit from the chosen position.
            const auto position = taper.toParameterPosition (held);
            ASSERT_EQ (taper.toPlain (position), held) << name << " from position " << n;
            // equal_to compares the floats exactly. Where toNormalised already round-trips the
            // value, toParameterPosition must give that same position.
            if (std::equal_to<float>() (taper.toPlain (taper.toNormalised (held)), held))
            {
                ASSERT_EQ (position, taper.toNormalised (held)) << name << " from position " << n;
            }
        }
    }
}
