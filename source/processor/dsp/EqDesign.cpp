/*
 * Designs the biquad stages of a console-model equaliser: a high-pass, a low-pass and four bands.
 * Each band designer first asks for a calibration row matching the exact request and, when one
 * exists, uses its single stage. Otherwise it places a main stage with fitted formulas and adds
 * correction stages whose gains come from polynomial models over gain, frequency and q. Stage
 * frequencies that scale with the band frequency are capped at 0.49 of the rate. The low-mid band
 * may add an all-pass whose q comes from allPassQ, and stages a design does not use keep their
 * default, disabled state.
 */
#include "EqDesign.h"

#include "EqCalibration.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quenfold::trell::processor
{
namespace
{
// Type bytes as BiquadParameters stores them.
constexpr auto kPeaking = static_cast<std::uint8_t> (BiquadType::peaking);
constexpr auto kAllPass = static_cast<std::uint8_t> (BiquadType::allPass);
constexpr auto kLowShelf = static_cast<std::uint8_t> (BiquadType::lowShelf);
constexpr auto kHighShelf = static_cast<std::uint8_t> (BiquadType::highShelf);
constexpr float kBandQ = 0.707f; // the q the low and high bands look up with

// Builds an enabled stage, narrowing the double inputs to the float parameters.
StageDesign stage (std::uint8_t type, double hz, double q, double gainDb) noexcept
{
    return { true, { type, static_cast<float> (hz), static_cast<float> (q), static_cast<float> (gainDb) } };
}

// Example: 20 × 1000 Hz at 32 kHz is capped to 0.49 × 32000 = 15680 Hz, while at 44.1 kHz it stays
// at 20000 Hz, under the 21609 Hz cap.
double capped (double hz, float sampleRate) noexcept
{
    return std::min (hz, 0.49 * static_cast<double> (sampleRate));
}

double lerp (double from, double to, double t) noexcept
{
    return from + (to - from) * t;
}

// Piecewise model of the low-cut values over the knob's 16..500 Hz range.
double lowCutModel (double hz, double p1, double p2, double p3, double p4) noexcept
{
    // Non-finite input reads as 16 Hz. Below 36.3 Hz the value is proportional to f, so it tends
    // to 0 toward 0 Hz; above that it interpolates linearly between p1, p2 and p3 at 36.3, 79.5
    // and 194.4 Hz and p4 at 500 Hz.
    const auto f = std::isfinite (hz) ? std::clamp (hz, 16.0, 500.0) : 16.0;
    if (f <= 36.3)
        return p1 * f / 36.3;
    if (f <= 79.5)
        return lerp (p1, p2, (f - 36.3) / (79.5 - 36.3));
    if (f <= 194.4)
        return lerp (p2, p3, (f - 79.5) / (194.4 - 79.5));
    return lerp (p3, p4, (f - 194.4) / (500.0 - 194.4));
}

// Returns the first row whose key lies within 0.001 Hz, else nullptr.
const LpfCalibrationRow* findLowPassRow (const std::array<LpfCalibrationRow, 24>& table, float hz) noexcept
{
    for (const auto& row : table)
        if (std::abs (row.keyHz - hz) <= 0.001f)
            return &row;
    return nullptr;
}

// Gain of a main stage: separate odd cubics for boost and cut.
double cubicGain (double g, double boostLinear, double boostCubic, double cutLinear, double cutCubic) noexcept
{
    // Example: a 6 dB boost with the low shelf's coefficients gives 0.7679 × 6 + 0.0011466 × 216 ≈
    // 4.855 dB.
    return g >= 0.0 ? boostLinear * g + boostCubic * g * g * g : cutLinear * g + cutCubic * g * g * g;
}

// Correction-stage gain models over gain, frequency and q.
double lowMidModel (double g, double f, double bandQ, double c0, const std::array<double, 9>& k) noexcept
{
    // Terms multiplied by g flip sign with the gain, while terms multiplied by a do not, so boost
    // and cut can differ. w is the gain over 20 dB, q is the offset from a band q of 1.5, and u
    // maps 200 to 2000 Hz onto 0 to 1.
    const auto a = std::abs (g);
    const auto w = a / 20.0;
    const auto q = bandQ - 1.5;
    const auto u = (f - 200.0) / 1800.0;
    return c0 * g + k[0] * w * g + k[1] * w * w * g + k[2] * u * g + k[3] * q * g + k[4] * u * q * g + k[5] * u * a
           + k[6] * q * a + k[7] * u * u * g + k[8] * q * q * g;
}

double highMidModel (double g, double f, double bandQ, double c0, const std::array<double, 11>& k) noexcept
{
    const auto a = std::abs (g);
    const auto w = a / 20.0;
    const auto q = bandQ - 1.5;
    // Here u maps 600 to 7000 Hz onto 0 to 1, and two extra cubic terms in u and q are added.
    const auto u = (f - 600.0) / 6400.0;
    return c0 * g + k[0] * w * g + k[1] * w * w * g + k[2] * u * g + k[3] * q * g + k[4] * u * q * g + k[5] * u * a
           + k[6] * q * a + k[7] * u * u * g + k[8] * q * q * g + k[9] * u * u * u * g + k[10] * q * q * q * g;
}

// One correction stage of the high-mid band: its frequency as a multiple of the band frequency,
// its q, and its model coefficients.
struct HighMidCorrection
{
    double multiple;
    double q;
    double c0;
    std::array<double, 11> k;
};

// Correction stages sit at 0.32, 0.65, 1.2, 2.4 and 4 times the band frequency.
constexpr std::array<HighMidCorrection, 5> kHighMidCorrections { {
    { 0.32,
      0.18,
      0.14176118,
      { -0.0629123896, -0.165249169, 0.2300978, -0.0349482559, -0.0103752632, 0.0493589677, -0.0349482559, -0.802204311,
        -0.0253642071, 0.564498603, 0.0508224815 } },
    { 0.65,
      0.35,
      -0.06264546,
      { 0.00165672775, 0.0338078216, 0.028684631, 0.0490474962, 0.0145609751, 0.0874211639, 0.0490474962, -0.411113173,
        0.0016045064, 0.303974032, -0.0254228376 } },
    { 1.2,
      0.8,
      -0.20584182,
      { 0.0532519966, 0.182798907, -0.227980301, -0.0163130835, -0.00484294677, 0.0911447257, -0.0163130835,
        0.519806325, 0.0315304026, -0.377697974, -0.0297033507 } },
    { 2.4,
      0.7,
      0.101377785,
      { -0.0233193506, -0.0856679156, -0.382800937, 0.0337997004, 0.0100342864, -0.014878667, 0.0337997004, 1.40768909,
        -0.0134454807, -1.00355673, 0.00262068212 } },
    { 4.0,
      0.45,
      0.12719876,
      { -0.0373189077, -0.119577736, -0.248068437, -0.0329162069, -0.00977199897, 0.0820024982, -0.0329162069,
        0.339446485, -0.014352777, -0.255683005, 0.0409410745 } },
} };

// Only stage 0 is filled in; the remaining N − 1 stages stay value-initialised and so disabled.
template <std::size_t N>
std::array<StageDesign, N> fromCalibration (const EqCalibrationRow& row, std::uint8_t type, float sampleRate) noexcept
{
    std::array<StageDesign, N> stages {};
    stages[0] = stage (type, capped (row.stageFrequencyHz, sampleRate), row.stageQ, row.stageGainDb);
    return stages;
}
} // namespace

// An exact calibration key within 0.001 Hz wins; otherwise each field comes from its own
// lowCutModel. This designer takes no rate, so none of its frequencies is capped.
HighPassDesign designHighPass (float frequencyHz) noexcept
{
    const auto f = static_cast<double> (frequencyHz);
    HighPassDesign design;
    design.stage.type = static_cast<std::uint8_t> (BiquadType::highPass);

    for (const auto& row : kHpfCalibration)
        if (std::abs (row.keyHz - frequencyHz) <= 0.001f)
        {
            design.stage.frequencyHz = row.biquadHz;
            design.stage.q = row.biquadQ;
            design.onePoleCutoffHz = row.onePoleHz;
            design.gainDb = row.gainDb;
            return design;
        }

    design.stage.frequencyHz = static_cast<float> (lowCutModel (f, 31.96088, 88.92399, 215.18532, 476.99918));
    design.onePoleCutoffHz = static_cast<float> (lowCutModel (f, 32.036137, 88.89588, 215.19496, 476.99454));
    // q is held at p1 up to 36.3 Hz because lowCutModel's first segment would scale it down toward
    // 0.
    design.stage.q = (f <= 36.3 || ! std::isfinite (f))
                         ? 0.99746096f
                         : static_cast<float> (lowCutModel (f, 0.99746096, 1.0002822, 0.99996674, 0.9999876));
    design.gainDb = static_cast<float> (lowCutModel (f, -0.0294914, -0.0616699, -0.1327444, -0.2781996));
    return design;
}

BiquadParameters designLowPass (float frequencyHz, float sampleRate) noexcept
{
    // Non-finite rates and rates up to 48 kHz use the 48 kHz table, and rates from 96 kHz use the
    // 96 kHz table. Rates in between have no table and use the formula.
    const auto rateKnown = std::isfinite (sampleRate);
    const LpfCalibrationRow* row = nullptr;
    if (! rateKnown || sampleRate <= 48000.0f)
        row = findLowPassRow (kLpfCalibration48k, frequencyHz);
    else if (sampleRate >= 96000.0f)
        row = findLowPassRow (kLpfCalibration96k, frequencyHz);

    // A rate that is non-finite or below 8 kHz is capped as if it were 48 kHz.
    const auto rateCap = 0.49 * ((! rateKnown || sampleRate < 8000.0f) ? 48000.0 : static_cast<double> (sampleRate));
    double hz = 0.0;
    double q = 0.0;
    if (row != nullptr)
    {
        hz = row->biquadHz;
        q = row->biquadQ;
    }
    else
    {
        // The segments join continuously, at 6275.04 Hz for 6540 and at 12510 Hz for 11310. The
        // 18620 Hz limit maps to 23520 Hz, which is exactly 0.49 × 48000.
        const auto f = std::min (static_cast<double> (frequencyHz), 18620.0);
        if (! std::isfinite (f) || f < 3000.0)
            hz = 3420.0002;
        else if (f <= 6540.0)
            hz = 3420.0002 + (f - 3000.0) / 3540.0 * 2855.0403;
        else if (f <= 11310.0)
            hz = 6275.0405 + (f - 6540.0) / 4770.0 * 6234.9575;
        else
            hz = 12509.998 + (f - 11310.0) / 7310.0 * 11010.002;
        hz = std::min (hz, rateCap);
        q = 0.70699996;
    }

    // The cap is applied here again so that calibration rows are capped too.
    return { static_cast<std::uint8_t> (BiquadType::lowPass), static_cast<float> (std::min (hz, rateCap)),
             static_cast<float> (q), 0.0f };
}

// The lookup uses shape 1 for a shelf and 0 for a bell, with the fixed band q of 0.707.
std::array<StageDesign, 1> designLowBand (float sampleRate, bool tight, float frequencyHz, float gainDb,
                                          bool bell) noexcept
{
    const auto type = bell ? kPeaking : kLowShelf;
    if (const auto* row = lookupEqCalibration (tight ? 1 : 0, 0, bell ? 0 : 1, frequencyHz, gainDb, kBandQ))
        return fromCalibration<1> (*row, type, sampleRate);

    const auto f = static_cast<double> (frequencyHz);
    const auto g = static_cast<double> (gainDb);
    if (bell)
        return { stage (kPeaking, f, 0.65, 0.85 * g) };

    // The shelf frequency is quadratic in the offset from 40 Hz; at 40 Hz it is 98.93 Hz.
    const auto d = f - 40.0;
    const auto hz = 98.925995 + 1.4777372 * d - 0.0005540449 * d * d;
    double q = 0.0;
    // q is 0.53 up to 40 Hz, falls linearly to 0.5031 at 75 Hz, and stays there above.
    if (f <= 40.0 || ! std::isfinite (f))
        q = 0.53;
    else if (f >= 75.0)
        q = 0.5030578;
    else
        q = 0.53 - d / 35.0 * 0.026942194;
    return { stage (kLowShelf, hz, q, cubicGain (g, 0.7679059, 0.0011466476, 0.79916006, 0.0010769011)) };
}

std::array<StageDesign, 5> designLowMidBand (float sampleRate, bool tight, float frequencyHz, float gainDb,
                                             float q) noexcept
{
    if (const auto* row = lookupEqCalibration (tight ? 1 : 0, 1, 0, frequencyHz, gainDb, q))
        return fromCalibration<5> (*row, kPeaking, sampleRate);

    const auto f = static_cast<double> (frequencyHz);
    const auto g = static_cast<double> (gainDb);
    const auto bandQ = static_cast<double> (q);

    // The lowest correction fades in between 360 and 770 Hz (smoothstep).
    double h = 0.0;
    // Example: at 565 Hz, l = 0.5, so h = (3 − 1) × 0.25 = 0.5.
    if (f >= 770.0)
        h = 1.0;
    else if (f > 360.0)
    {
        const auto l = (f - 360.0) / 410.0;
        h = (3.0 - 2.0 * l) * l * l;
    }

    std::array<StageDesign, 5> stages {};
    // The main stage's q is linear in the band q; band q 1.5 gives 0.3543.
    stages[0] = stage (kPeaking, f, 0.17787442 * bandQ + 0.08751611,
                       cubicGain (g, 0.7447202, 0.00055226265, 0.9055835, 0.0001693349));
    stages[1] = stage (kPeaking, capped (0.45 * f, sampleRate), 0.45,
                       h
                           * lowMidModel (g, f, bandQ, 0.17024665,
                                          { -0.0537885576, -0.165806159, -0.261558235, 0.0364529938, 0.0121509973,
                                            -0.00825890992, 0.0364529938, 0.215957522, -0.0288745351 }));
    stages[2] = stage (kPeaking, capped (f, sampleRate), 0.9,
                       lowMidModel (g, f, bandQ, -0.34719455,
                                    { 0.151236802, 0.400452465, -0.183148965, -0.0461223051, -0.0153741017,
                                      0.0276588891, -0.0461223051, 0.149123996, 0.107313707 }));
    stages[3] = stage (kPeaking, capped (2.2 * f, sampleRate), 0.55,
                       lowMidModel (g, f, bandQ, 0.12122616,
                                    { -0.0815390199, -0.182921618, 0.387567669, 0.0422055721, 0.0140685234,
                                      0.00263915537, 0.0422055721, -0.330483675, -0.0855383202 }));

    // The all-pass appears only for boosts strictly between 800 and 1200 Hz; otherwise stages[4]
    // stays disabled. The share peaks at 1000 Hz and scales with g / 12. Example: 900 Hz and 6 dB
    // give v = 0.5, share 0.25.
    if (g > 0.0 && f > 800.0 && f < 1200.0)
    {
        const auto v = f <= 1000.0 ? (f - 800.0) / 200.0 : (1200.0 - f) / 200.0;
        const auto share = v * std::clamp (g / 12.0, 0.01, 1.0);
        stages[4] = stage (kAllPass, capped (20.0 * f, sampleRate),
                           allPassQ (sampleRate, frequencyHz, static_cast<float> (share)), 0.0);
    }
    return stages;
}

std::array<StageDesign, 6> designHighMidBand (float sampleRate, bool tight, float frequencyHz, float gainDb,
                                              float q) noexcept
{
    // Stage 0 is the main stage and stages 1 to 5 follow kHighMidCorrections in order.
    if (const auto* row = lookupEqCalibration (tight ? 1 : 0, 2, 0, frequencyHz, gainDb, q))
        return fromCalibration<6> (*row, kPeaking, sampleRate);

    const auto f = static_cast<double> (frequencyHz);
    const auto g = static_cast<double> (gainDb);
    const auto bandQ = static_cast<double> (q);

    std::array<StageDesign, 6> stages {};
    stages[0] = stage (kPeaking, f, 0.15671238 * bandQ + 0.13528267,
                       cubicGain (g, 0.78965193, 0.0006816541, 0.8401569, 0.0009616625));
    for (std::size_t i = 0; i < kHighMidCorrections.size(); ++i)
    {
        const auto& c = kHighMidCorrections[i];
        stages[i + 1] =
            stage (kPeaking, capped (c.multiple * f, sampleRate), c.q, highMidModel (g, f, bandQ, c.c0, c.k));
    }
    return stages;
}

std::array<StageDesign, 2> designHighBand (float sampleRate, bool tight, float frequencyHz, float gainDb,
                                           bool bell) noexcept
{
    const auto type = bell ? kPeaking : kHighShelf;
    if (const auto* row = lookupEqCalibration (tight ? 1 : 0, 3, bell ? 0 : 2, frequencyHz, gainDb, kBandQ))
        return fromCalibration<2> (*row, type, sampleRate);

    const auto f = static_cast<double> (frequencyHz);
    const auto g = static_cast<double> (gainDb);
    std::array<StageDesign, 2> stages {};
    // A bell uses q 0.57 and 0.7175 of the requested gain; a shelf's frequency is quadratic in the
    // offset from 1500 Hz.
    if (bell)
    {
        stages[0] = stage (kPeaking, f, 0.57, 0.7175 * g);
    }
    else
    {
        const auto d = f - 1500.0;
        stages[0] = stage (kHighShelf, 928.95996 + 0.4218199 * d - 0.000004508834 * d * d, 0.4233061,
                           cubicGain (g, 0.7833, 0.00056675, 0.6222, 0.0008183));
    }
    // The second stage is always enabled: a 0 dB high shelf at the main stage's frequency with q
    // 0.5.
    stages[1] = stage (kHighShelf, stages[0].parameters.frequencyHz, 0.5, 0.0);
    return stages;
}

// The share is limited to 0.01..1, and the fallback is the 48 kHz q of 0.44221 divided by the
// share. Example: share 0.25 gives 1.76884.
float allPassQ (float sampleRate, float frequencyHz, float share) noexcept
{
    const auto p = static_cast<double> (std::clamp (share, 0.01f, 1.0f));
    const auto fallback = static_cast<float> (0.44221 / p);
    // At exactly 48 kHz, and for rates or frequencies outside the solvable range, the fallback is
    // the answer.
    if (exactlyEqual (sampleRate, 48000.0f) || ! std::isfinite (sampleRate) || sampleRate < 8000.0f
        || ! std::isfinite (frequencyHz) || frequencyHz <= 0.0f)
        return fallback;

    using std::cos, std::sin;
    const auto f = static_cast<double> (frequencyHz);
    const auto fs = static_cast<double> (sampleRate);
    constexpr auto twoPi = 2.0 * std::numbers::pi;

    // Phase of the 48 kHz all-pass (q 0.44221) at f.
    const auto w48 = twoPi * f / 48000.0;
    const auto c48 = twoPi * std::min (20.0 * f, 23520.0) / 48000.0;
    const auto s = sin (c48) / 0.88442;
    const auto k = 1.0 - s;
    const auto theta = std::atan2 (sin (w48) * 2.0 * cos (c48) - sin (2.0 * w48) * k,
                                   (1.0 + s) - cos (w48) * 2.0 * cos (c48) + cos (2.0 * w48) * k);

    // Solve for the all-pass at fs, centred at min (20 f, 0.49 fs), with the same phase at f.
    const auto ws = twoPi * f / fs;
    const auto cs = twoPi * std::min (20.0 * f, 0.49 * fs) / fs;
    // t is the tangent of the target phase at this rate; a zero or non-finite d gives no solution,
    // so the fallback is returned.
    const auto t = std::tan (w48 + theta - ws);
    const auto d = (1.0 - cos (2.0 * ws)) * t - sin (2.0 * ws);
    if (! std::isfinite (d) || std::abs (d) < 1.0e-12)
        return fallback;

    const auto x =
        ((sin (ws) * 2.0 * cos (cs) - sin (2.0 * ws)) - (1.0 - cos (ws) * 2.0 * cos (cs) + cos (2.0 * ws)) * t) / d;
    // Dividing by the share scales the q as 1 / share, as the fallback does.
    const auto q = sin (cs) / (2.0 * x) / p;
    // A non-finite or non-positive solution also falls back.
    return (std::isfinite (q) && q > 0.0) ? static_cast<float> (q) : fallback;
}
} // namespace quenfold::trell::processor
