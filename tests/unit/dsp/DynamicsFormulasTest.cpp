// The dynamics' formulas are written once for every value type: one float (the per-sample path)
// must give the same bits as each slot of the baseline vector (the block passes), for values the
// block path meets, signed zeros, ties and the extremes of each range included.
#include <gtest/gtest.h>

#include "processor/dsp/kernels/DynamicsFormulas.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace kernels = quenfold::trell::processor::kernels;
using kernels::Batch;

namespace
{
constexpr auto kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr auto kInfinity = std::numeric_limits<float>::infinity();

// Equal bits, or both NaN (whatever their payload).
bool sameValue (float a, float b)
{
    // Any NaN matches any NaN, whatever its payload. Every other pair must match bit for bit, so
    // +0.0 against −0.0 fails.
    return (std::isnan (a) && std::isnan (b)) || std::bit_cast<uint32_t> (a) == std::bit_cast<uint32_t> (b);
}

// Finite values across the ranges the formulas see (levels and gains in dB, coefficients, crests,
// shares), with the points where their branches part.
std::vector<float> finiteValues()
{
    // These are 27 fixed values: both zeros, tiny and huge magnitudes, and the points listed above
    // where branches part.
    std::vector<float> values { 0.0f,     -0.0f,   1.0f,   -1.0f,  0.5f,     0.999f,    3.0f,    2.5f,     3.5f,
                                -3.0f,    -12.0f,  -35.0f, -0.01f, 1.0e-30f, -1.0e-30f, 1000.0f, -1000.0f, 1.0e19f,
                                -1.0e19f, 1.0e38f, 6.0f,   -6.0f,  0.24f,    0.89f,     40.0f,   -120.0f,  -300.0f };
    // The fixed seed gives the same random values on every run, so a failing triple can be
    // reproduced.
    std::mt19937 random (36);
    std::uniform_real_distribution<float> db (-140.0f, 40.0f);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    // Twenty rounds add 40 values, one in −140..40 and one in 0..1 each time. That brings the list
    // to 67, which means 67³ = 300763 triples per case.
    for (int i = 0; i < 20; ++i)
    {
        values.push_back (db (random));
        values.push_back (unit (random));
    }
    return values;
}

// Values far from overflow: a target's terms, whose products stay finite.
std::vector<float> moderate (std::vector<float> values)
{
    // This drops the three values above 1.0e6 in magnitude (±1.0e19 and 1.0e38), leaving 64. A
    // value such as ±1000 stays.
    std::erase_if (values, [] (float x) { return std::abs (x) > 1.0e6f; });
    return values;
}

std::vector<float> withNonFinite (std::vector<float> values)
{
    // Only the cases given this list see NaN and the infinities, 70 values in all.
    values.insert (values.end(), { kNaN, kInfinity, -kInfinity });
    return values;
}

// One formula under test, with its input list and its two forms. A form ignores any of its three
// arguments that the formula does not take.
struct Case
{
    std::string name;
    std::vector<float> values;
    // The formula for one float, and for a vector holding the same value in every slot.
    std::function<float (float, float, float)> scalar;
    std::function<Batch (Batch, Batch, Batch)> vector;
};

// Runs every ordered triple drawn from the case's values, so the cost grows with the cube of the
// list length.
void expectAgreement (const Case& c)
{
    // Every triple, so that ties and orderings between the arguments come up.
    for (const auto a : c.values)
        for (const auto b : c.values)
            for (const auto x : c.values)
            {
                const auto expected = c.scalar (a, b, x);
                // Only slot 0 of the vector result is read, with each input broadcast into a
                // Batch.
                const auto actual = c.vector (Batch (a), Batch (b), Batch (x)).get (0);
                // On a mismatch the ASSERT returns from expectAgreement at once, so one bad
                // formula reports one triple instead of thousands. The remaining cases still run.
                ASSERT_TRUE (sameValue (expected, actual))
                    << c.name << " (" << a << ", " << b << ", " << x << "): " << expected << " against " << actual;
            }
}
} // namespace

TEST (DynamicsFormulas, OneFloatAndTheBaselineVectorGiveTheSameBits)
{
    const auto finite = finiteValues();
    const auto all = withNonFinite (finite);
    // Two curve settings that differ in their second flag and in their numbers, so shapedGainDb is
    // checked under both.
    kernels::CurveConstants curve { false, false, -0.75f, 0.9f, 0.87f };
    kernels::CurveConstants boosted { false, true, -0.95f, 1.2f, 0.94f };
    // Nine bounds passed unchanged to standInLevelDb on both sides.
    const kernels::StandInBounds bounds { 0.5f, 0.4f, 0.3f, 0.2f, 0.1f, 0.05f, 6.35f, 1.59f, 1.49f };

    // In the detector case the vector form builds its blend from slot 0 of the share. Both forms
    // therefore use the same scalar blend, and only the level arithmetic is compared.
    const Case cases[] {
        { "detectorLevelDb", finite,
          [] (float i, float r, float share)
          { return kernels::detectorLevelDb (i, r, kernels::DetectorBlend::forShare (share)); },
          [] (Batch i, Batch r, Batch share)
          { return kernels::detectorLevelDb (i, r, kernels::DetectorBlend::forShare (share.get (0))); } },
        { "consoleGainDb", finite, [&] (float l, float t, float) { return kernels::consoleGainDb (l, t, curve); },
          [&] (Batch l, Batch t, Batch) { return kernels::consoleGainDb (l, t, curve); } },
        { "shapedGainDb", finite, [&] (float g, float, float) { return kernels::shapedGainDb (g, curve); },
          [&] (Batch g, Batch, Batch) { return kernels::shapedGainDb (g, curve); } },
        { "shapedGainDb, boosted", finite, [&] (float g, float, float) { return kernels::shapedGainDb (g, boosted); },
          [&] (Batch g, Batch, Batch) { return kernels::shapedGainDb (g, boosted); } },
        { "crestDb", finite, [] (float h, float r, float) { return kernels::crestDb (h, r); },
          [] (Batch h, Batch r, Batch) { return kernels::crestDb (h, r); } },
        { "crestCorrectedDb", finite, [] (float g, float c, float a) { return kernels::crestCorrectedDb (g, c, a); },
          [] (Batch g, Batch c, Batch a) { return kernels::crestCorrectedDb (g, c, a); } },
        { "programmeFloorDb", all, [] (float p, float, float) { return kernels::programmeFloorDb (p, 0.6f); },
          [] (Batch p, Batch, Batch) { return kernels::programmeFloorDb (p, 0.6f); } },
        { "envelopeTargetDb", moderate (finite),
          [] (float g, float s, float f) { return kernels::envelopeTargetDb (g, s, f, true); },
          [] (Batch g, Batch s, Batch f) { return kernels::envelopeTargetDb (g, s, f, true); } },
        { "heavyAttackShare", finite, [] (float t, float, float) { return kernels::heavyAttackShare (t); },
          [] (Batch t, Batch, Batch) { return kernels::heavyAttackShare (t); } },
        { "easePosition", finite,
          [] (float p, float a, float) { return kernels::easePosition (p, kernels::easeDivisor (a)); },
          [] (Batch p, Batch a, Batch) { return kernels::easePosition (p, kernels::easeDivisor (a)); } },
        { "easedAttack", finite,
          [] (float c, float h, float v) { return kernels::easedAttack (c, h, kernels::eased (v), v, -0.75f); },
          [] (Batch c, Batch h, Batch v)
          { return kernels::easedAttack (c, h, kernels::eased (v), v, Batch (-0.75f)); } },
        { "outputFactor", finite, [] (float l, float h, float e) { return kernels::outputFactor (l, h, e); },
          [] (Batch l, Batch h, Batch e) { return kernels::outputFactor (l, h, e); } },
        { "limitedKey", all, [] (float k, float, float) { return kernels::limitedKey (kernels::keyMagnitude (k)); },
          [] (Batch k, Batch, Batch) { return kernels::limitedKey (kernels::keyMagnitude (k)); } },
        { "isCompressing", all, [] (float g, float, float) { return kernels::isCompressing (g) ? 1.0f : 0.0f; },
          [] (Batch g, Batch, Batch)
          { return kernels::select (kernels::isCompressing (g), Batch (1.0f), Batch (0.0f)); } },
        { "keyMagnitude and powerShare", all,
          [] (float k, float, float) { return kernels::powerShare (kernels::keyMagnitude (k), 0.002f); },
          [] (Batch k, Batch, Batch) { return kernels::powerShare (kernels::keyMagnitude (k), Batch (0.002f)); } },
        { "heldPeakDb", finite, [] (float h, float d, float i) { return kernels::heldPeakDb (h, d, i); },
          [] (Batch h, Batch d, Batch i) { return kernels::heldPeakDb (h, d, i); } },
        { "withDipDb", all, [] (float o, float d, float) { return kernels::withDipDb (o, d); },
          [] (Batch o, Batch d, Batch) { return kernels::withDipDb (o, d); } },
        { "compressedSample", all, [] (float x, float g, float m) { return kernels::compressedSample (x, g, m); },
          [] (Batch x, Batch g, Batch m) { return kernels::compressedSample (x, g, m); } },
        { "followedPeak", finite, [] (float m, float s, float p) { return kernels::followedPeak (m, s, 0.998f, p); },
          [] (Batch m, Batch s, Batch p) { return kernels::followedPeak (m, s, Batch (0.998f), p); } },
        { "gateLevelOrFloor", all,
          [] (float p, float m, float k)
          { return kernels::gateLevelOrFloor (kernels::gateLevelDb (p, m, 23.486f, 0.4f), std::isfinite (k)); },
          [] (Batch p, Batch m, Batch k)
          { return kernels::gateLevelOrFloor (kernels::gateLevelDb (p, m, 23.486f, 0.4f), kernels::isFinite (k)); } },
        { "gateLevelOrFloor, the level worked out for a finite key only", all,
          [] (float p, float m, float k) {
              // Here the finiteness comes first and the level is passed as a lambda, so the scalar
              // form works the level out only through that call. The vector form still computes
              // the level for every key and then chooses. Agreement shows that both orders give
              // the same bits, even for NaN and infinite keys.
              return kernels::gateLevelOrFloor (std::isfinite (k),
                                                [&] { return kernels::gateLevelDb (p, m, 23.486f, 0.4f); });
          },
          [] (Batch p, Batch m, Batch k)
          { return kernels::gateLevelOrFloor (kernels::gateLevelDb (p, m, 23.486f, 0.4f), kernels::isFinite (k)); } },
        { "expanderGainDb", finite, [] (float l, float t, float r) { return kernels::expanderGainDb (l, t, r); },
          [] (Batch l, Batch t, Batch r) { return kernels::expanderGainDb (l, t, r); } },
        { "standInLevelDb", all, [&] (float p, float k, float) { return kernels::standInLevelDb (p, k, bounds); },
          [&] (Batch p, Batch k, Batch) { return kernels::standInLevelDb (p, k, bounds); } },
        { "gatedSample", all, [] (float x, float g, float) { return kernels::gatedSample (x, g); },
          [] (Batch x, Batch g, Batch) { return kernels::gatedSample (x, g); } },
    };
    // After these cases, releaseStepScale is checked for each step from 0 to 4. Both forms clamp
    // the input to 0..1 first.
    for (const auto& c : cases)
        expectAgreement (c);

    // The release steps, for the make-up's share of its target.
    for (int step = 0; step <= 4; ++step)
        expectAgreement (
            { "releaseStepScale " + std::to_string (step), finite,
              [step] (float x, float, float) { return kernels::releaseStepScale (kernels::clamp01 (x), step); },
              [step] (Batch x, Batch, Batch) { return kernels::releaseStepScale (kernels::clamp01 (x), step); } });
}
