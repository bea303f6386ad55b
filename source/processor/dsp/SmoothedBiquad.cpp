#include "SmoothedBiquad.h"

#include <xsimd/xsimd.hpp>

#include <algorithm>
#include <numbers>

namespace quenfold::trell::processor
{
namespace
{
bool isPositiveAndFinite (double v) noexcept
{
    return std::isfinite (v) && v > 0.0;
}

BiquadCoefficients normalise (double b0, double b1, double b2, double a0, double a1, double a2) noexcept
{
    const auto scale = 1.0 / a0;
    const BiquadCoefficients c { static_cast<float> (b0 * scale), static_cast<float> (b1 * scale),
                                 static_cast<float> (b2 * scale), static_cast<float> (a1 * scale),
                                 static_cast<float> (a2 * scale) };
    const auto finite = std::isfinite (c.b0) && std::isfinite (c.b1) && std::isfinite (c.b2) && std::isfinite (c.a1)
                        && std::isfinite (c.a2);
    return finite ? c : BiquadCoefficients::identity();
}
} // namespace

BiquadShape computeShape (double sampleRate, const BiquadParameters& parameters) noexcept
{
    BiquadShape shape;
    shape.type = parameters.type;
    if (parameters.type > static_cast<std::uint8_t> (BiquadType::highShelf) || ! isPositiveAndFinite (sampleRate)
        || ! isPositiveAndFinite (parameters.frequencyHz) || ! isPositiveAndFinite (parameters.q))
        return shape;

    const auto w = 2.0 * std::numbers::pi * static_cast<double> (parameters.frequencyHz) / sampleRate;
    shape.cosW = std::cos (w);
    shape.alpha = std::sin (w) / (2.0 * static_cast<double> (parameters.q));
    shape.valid = true;
    return shape;
}

BiquadCoefficients computeCoefficients (const BiquadShape& shape, float gainDb) noexcept
{
    if (! shape.valid || ! std::isfinite (gainDb))
        return BiquadCoefficients::identity();

    const auto cosW = shape.cosW;
    const auto alpha = shape.alpha;

    switch (static_cast<BiquadType> (shape.type))
    {
        case BiquadType::lowPass:
            return normalise ((1.0 - cosW) / 2.0, 1.0 - cosW, (1.0 - cosW) / 2.0, 1.0 + alpha, -2.0 * cosW,
                              1.0 - alpha);
        case BiquadType::highPass:
            return normalise ((1.0 + cosW) / 2.0, -(1.0 + cosW), (1.0 + cosW) / 2.0, 1.0 + alpha, -2.0 * cosW,
                              1.0 - alpha);
        case BiquadType::bandPass:
            return normalise (alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * cosW, 1.0 - alpha);
        case BiquadType::notch:
            return normalise (1.0, -2.0 * cosW, 1.0, 1.0 + alpha, -2.0 * cosW, 1.0 - alpha);
        case BiquadType::allPass:
            return normalise (1.0 - alpha, -2.0 * cosW, 1.0 + alpha, 1.0 + alpha, -2.0 * cosW, 1.0 - alpha);
        case BiquadType::peaking:
        case BiquadType::lowShelf:
        case BiquadType::highShelf:
            break;
        default:
            return BiquadCoefficients::identity();
    }

    // 10^(gainDb / 40); this runs every sample of a gain glide.
    const auto a = std::exp (static_cast<double> (gainDb) * (std::numbers::ln10 / 40.0));

    if (shape.type == static_cast<std::uint8_t> (BiquadType::peaking))
        return normalise (1.0 + alpha * a, -2.0 * cosW, 1.0 - alpha * a, 1.0 + alpha / a, -2.0 * cosW, 1.0 - alpha / a);

    const auto shelf = 2.0 * std::sqrt (a) * alpha;
    const auto ap1 = a + 1.0;
    const auto am1 = a - 1.0;

    if (shape.type == static_cast<std::uint8_t> (BiquadType::lowShelf))
        return normalise (a * (ap1 - am1 * cosW + shelf), 2.0 * a * (am1 - ap1 * cosW), a * (ap1 - am1 * cosW - shelf),
                          ap1 + am1 * cosW + shelf, -2.0 * (am1 + ap1 * cosW), ap1 + am1 * cosW - shelf);

    return normalise (a * (ap1 + am1 * cosW + shelf), -2.0 * a * (am1 + ap1 * cosW), a * (ap1 + am1 * cosW - shelf),
                      ap1 - am1 * cosW + shelf, 2.0 * (am1 - ap1 * cosW), ap1 - am1 * cosW - shelf);
}

BiquadCoefficients computeCoefficients (double sampleRate, const BiquadParameters& parameters) noexcept
{
    return computeCoefficients (computeShape (sampleRate, parameters), parameters.gainDb);
}

void SmoothedBiquad::prepare (double newSampleRate) noexcept
{
    sampleRate = static_cast<float> (newSampleRate);
    const auto samples = isPositiveAndFinite (newSampleRate) ? std::ceil (newSampleRate / 100.0) : 1.0;
    glideLength = static_cast<std::int32_t> (std::clamp (samples, 1.0, 1.0e8));

    gainGlideShape = computeShape (sampleRate, parameters);
    const auto coefficients =
        disabled ? BiquadCoefficients::identity() : computeCoefficients (gainGlideShape, parameters.gainDb);
    current = start = target = coefficients;
    z1 = 0.0f;
    z2 = 0.0f;
    glideGainDb = glideGainStartDb = glideGainTargetDb = parameters.gainDb;
    coefficientPosition = glideLength;
    gainPosition = glideLength;
    prepared = true;
}

void SmoothedBiquad::setParameters (const BiquadParameters& newParameters, StageDesignCache* cache) noexcept
{
    // The shape a stage holds is always the one its parameters give at its rate, so a cache made by
    // any stage for the same parameters and rate holds exactly what this one would compute.
    if (cache != nullptr && ! (cache->parameters == newParameters && exactlyEqual (cache->sampleRate, sampleRate)))
        *cache = { newParameters, sampleRate, false, false, {}, {} };

    const auto sameShape = ! disabled && newParameters.type == parameters.type
                           && exactlyEqual (newParameters.frequencyHz, parameters.frequencyHz)
                           && exactlyEqual (newParameters.q, parameters.q);

    if (sameShape)
    {
        if (exactlyEqual (newParameters.gainDb, parameters.gainDb))
            return;

        if (prepared && ! isCoefficientGlideActive())
        {
            parameters = newParameters;
            glideGainStartDb = glideGainDb;
            glideGainTargetDb = newParameters.gainDb;
            gainPosition = 0;
            return;
        }
    }

    parameters = newParameters;
    glideGainDb = glideGainStartDb = glideGainTargetDb = newParameters.gainDb;
    gainPosition = glideLength;
    disabled = false;
    if (! sameShape)
    {
        if (cache == nullptr)
            gainGlideShape = computeShape (sampleRate, parameters);
        else if (cache->shapeKnown)
            gainGlideShape = cache->shape;
        else
        {
            gainGlideShape = cache->shape = computeShape (sampleRate, parameters);
            cache->shapeKnown = true;
        }
    }

    BiquadCoefficients next;
    if (cache == nullptr)
        next = computeCoefficients (gainGlideShape, parameters.gainDb);
    else if (cache->coefficientsKnown)
        next = cache->coefficients;
    else
    {
        next = cache->coefficients = computeCoefficients (gainGlideShape, parameters.gainDb);
        cache->coefficientsKnown = true;
    }
    if (next == target)
    {
        // An interrupted gain glide can leave `current` short of an unchanged target: glide on to it.
        if (prepared && ! isCoefficientGlideActive() && ! (current == target))
        {
            start = current;
            coefficientPosition = 0;
        }
        return;
    }

    target = next;
    if (prepared)
    {
        start = current;
        coefficientPosition = 0;
    }
    else
    {
        current = start = target;
    }
}

void SmoothedBiquad::disable() noexcept
{
    finishGainGlide();
    disabled = true;
    if (target == BiquadCoefficients::identity())
        return;

    target = BiquadCoefficients::identity();
    if (prepared)
    {
        start = current;
        coefficientPosition = 0;
    }
    else
    {
        current = start = target;
        z1 = 0.0f;
        z2 = 0.0f;
    }
}

void SmoothedBiquad::snap() noexcept
{
    // A pending gain glide ends on the coefficients of the stored parameters.
    if (gainPosition < glideLength)
        target = computeCoefficients (gainGlideShape, parameters.gainDb);

    finishGainGlide();
    current = start = target;
    coefficientPosition = glideLength;
    z1 = 0.0f;
    z2 = 0.0f;
}

void SmoothedBiquad::advanceCoefficientGlide() noexcept
{
    ++coefficientPosition;
    if (coefficientPosition >= glideLength)
    {
        current = target;
        if (disabled)
        {
            z1 = 0.0f;
            z2 = 0.0f;
        }
        return;
    }

    const auto t = static_cast<float> (coefficientPosition) / static_cast<float> (glideLength);
    current.b0 = start.b0 + (target.b0 - start.b0) * t;
    current.b1 = start.b1 + (target.b1 - start.b1) * t;
    current.b2 = start.b2 + (target.b2 - start.b2) * t;
    current.a1 = start.a1 + (target.a1 - start.a1) * t;
    current.a2 = start.a2 + (target.a2 - start.a2) * t;
}

void SmoothedBiquad::advanceGainGlide() noexcept
{
    ++gainPosition;
    if (gainPosition >= glideLength)
    {
        glideGainDb = glideGainTargetDb;
        target = computeCoefficients (gainGlideShape, parameters.gainDb);
        current = target;
        return;
    }

    glideGainDb =
        glideGainStartDb
        + (glideGainTargetDb - glideGainStartDb) * static_cast<float> (gainPosition) / static_cast<float> (glideLength);
    current = computeCoefficients (gainGlideShape, glideGainDb);
}

int SmoothedBiquad::advanceGainGlide (int count, BiquadCoefficients* designs) noexcept
{
    const auto type = static_cast<BiquadType> (gainGlideShape.type);
    const auto withGain = type == BiquadType::peaking || type == BiquadType::lowShelf || type == BiquadType::highShelf;
    const auto steps = std::min ({ count, kGainGlideChunk, glideLength - 1 - gainPosition });
    if (! gainGlideShape.valid || ! withGain || steps <= 0)
        return 0;

    // 10^(gain / 40) along the glide without an exp per step: the line's powers advance by a constant
    // ratio, and each step's own rounded gain (as a single step computes it) corrects its power to
    // first order (the difference is below 1e-6 dB, so the correction's error stays near 1e-15).
    constexpr auto c = std::numbers::ln10 / 40.0;
    const auto startDb = static_cast<double> (glideGainStartDb);
    const auto slopeDb = (static_cast<double> (glideGainTargetDb) - startDb) / static_cast<double> (glideLength);
    const auto lineDb = [startDb, slopeDb] (int position)
    { return startDb + slopeDb * static_cast<double> (position); };
    const auto ratio = std::exp (c * slopeDb);
    const auto inverseRatio = 1.0 / ratio;
    const auto sqrtRatio = std::sqrt (ratio);
    auto power = std::exp (c * lineDb (gainPosition + 1));
    auto inversePower = 1.0 / power;
    auto sqrtPower = std::sqrt (power);

    // One spare for the pairs; a bell uses 1 / a, a shelf the square root.
    alignas (16) double a[kGainGlideChunk + 1];
    alignas (16) double inverseA[kGainGlideChunk + 1];
    alignas (16) double sqrtA[kGainGlideChunk + 1];
    float gains[kGainGlideChunk];
    const auto peaking = type == BiquadType::peaking;
    auto* other = peaking ? inverseA : sqrtA;
    auto otherPower = peaking ? inversePower : sqrtPower;
    const auto otherRatio = peaking ? inverseRatio : sqrtRatio;
    const auto otherCorrection = peaking ? -1.0 : 0.5;
    for (int k = 0; k < steps; ++k)
    {
        ++gainPosition;
        glideGainDb = glideGainStartDb
                      + (glideGainTargetDb - glideGainStartDb) * static_cast<float> (gainPosition)
                            / static_cast<float> (glideLength);
        gains[k] = glideGainDb;
        const auto correction = c * (static_cast<double> (glideGainDb) - lineDb (gainPosition));
        a[k] = power * (1.0 + correction);
        other[k] = otherPower * (1.0 + otherCorrection * correction);
        power *= ratio;
        otherPower *= otherRatio;
    }
    a[steps] = a[steps - 1];
    other[steps] = other[steps - 1];

    // The cookbook designs of computeCoefficients, two at a time. Their values differ from a single
    // step's by far less than kRoundingMargin (about 1e-12 at most), so they round to the single
    // step's floats unless a value lies that close to a point halfway between two floats: such a step
    // is designed as a single step designs it, as a coefficient one unit in the last place apart
    // rings on in a high-q stage near the Nyquist frequency.
    constexpr auto kRoundingMargin = 1.0e-11;
    using Pair = xsimd::make_sized_batch_t<double, 2>;
    const Pair cosW (gainGlideShape.cosW);
    const Pair alpha (gainGlideShape.alpha);
    const Pair one (1.0);
    const Pair two (2.0);
#if ! XSIMD_WITH_SSE2
    alignas (16) double out[5][2];
#endif
    for (int k = 0; k < steps; k += 2)
    {
        const auto ak = Pair::load_aligned (a + k);
        Pair b0, b1, b2, a0, a1, a2;
        if (type == BiquadType::peaking)
        {
            const auto inverse = Pair::load_aligned (inverseA + k);
            b0 = one + alpha * ak;
            b1 = -two * cosW;
            b2 = one - alpha * ak;
            a0 = one + alpha * inverse;
            a1 = -two * cosW;
            a2 = one - alpha * inverse;
        }
        else
        {
            const auto shelf = two * Pair::load_aligned (sqrtA + k) * alpha;
            const auto ap1 = ak + one;
            const auto am1 = ak - one;
            if (type == BiquadType::lowShelf)
            {
                b0 = ak * (ap1 - am1 * cosW + shelf);
                b1 = two * ak * (am1 - ap1 * cosW);
                b2 = ak * (ap1 - am1 * cosW - shelf);
                a0 = ap1 + am1 * cosW + shelf;
                a1 = -two * (am1 + ap1 * cosW);
                a2 = ap1 + am1 * cosW - shelf;
            }
            else
            {
                b0 = ak * (ap1 + am1 * cosW + shelf);
                b1 = -two * ak * (am1 + ap1 * cosW);
                b2 = ak * (ap1 + am1 * cosW - shelf);
                a0 = ap1 - am1 * cosW + shelf;
                a1 = two * (am1 - ap1 * cosW);
                a2 = ap1 - am1 * cosW - shelf;
            }
        }
        const auto scale = one / a0;
#if XSIMD_WITH_SSE2
        // Both designs rounded to float together; a non-finite coefficient shows as a NaN in its
        // lane's sum of differences.
        const Pair values[5] { b0 * scale, b1 * scale, b2 * scale, a1 * scale, a2 * scale };
        const Pair margin (kRoundingMargin);
        __m128 rounded[5];
        auto differences = _mm_setzero_ps();
        auto undecided = _mm_setzero_ps();
        for (std::size_t i = 0; i < 5; ++i)
        {
            rounded[i] = _mm_cvtpd_ps (values[i]);
            differences = _mm_add_ps (differences, _mm_sub_ps (rounded[i], rounded[i]));
            undecided = _mm_or_ps (
                undecided, _mm_cmpneq_ps (_mm_cvtpd_ps (values[i] - margin), _mm_cvtpd_ps (values[i] + margin)));
        }
        const auto finite = _mm_movemask_ps (_mm_cmpeq_ps (differences, _mm_setzero_ps()));
        const auto exact = _mm_movemask_ps (undecided);
        alignas (16) float lanes[5][4];
        for (std::size_t i = 0; i < 5; ++i)
            _mm_store_ps (lanes[i], rounded[i]);
        for (int j = 0; j < 2 && k + j < steps; ++j)
        {
            const auto u = static_cast<std::size_t> (j);
            if ((exact & (1 << j)) != 0)
                designs[k + j] = computeCoefficients (gainGlideShape, gains[k + j]);
            else
                designs[k + j] = (finite & (1 << j)) != 0 ? BiquadCoefficients { lanes[0][u], lanes[1][u], lanes[2][u],
                                                                                 lanes[3][u], lanes[4][u] }
                                                          : BiquadCoefficients::identity();
        }
#else
        (b0 * scale).store_aligned (out[0]);
        (b1 * scale).store_aligned (out[1]);
        (b2 * scale).store_aligned (out[2]);
        (a1 * scale).store_aligned (out[3]);
        (a2 * scale).store_aligned (out[4]);

        for (int j = 0; j < 2 && k + j < steps; ++j)
        {
            const auto u = static_cast<std::size_t> (j);
            auto undecided = false;
            for (const auto* v : out)
                undecided = undecided
                            || ! exactlyEqual (static_cast<float> (v[u] - kRoundingMargin),
                                               static_cast<float> (v[u] + kRoundingMargin));
            const BiquadCoefficients d { static_cast<float> (out[0][u]), static_cast<float> (out[1][u]),
                                         static_cast<float> (out[2][u]), static_cast<float> (out[3][u]),
                                         static_cast<float> (out[4][u]) };
            const auto finite = std::isfinite (d.b0) && std::isfinite (d.b1) && std::isfinite (d.b2)
                                && std::isfinite (d.a1) && std::isfinite (d.a2);
            if (undecided)
                designs[k + j] = computeCoefficients (gainGlideShape, gains[k + j]);
            else
                designs[k + j] = finite ? d : BiquadCoefficients::identity();
        }
#endif
    }
    current = designs[steps - 1];
    return steps;
}

int SmoothedBiquad::skipCoefficientGlide (int count) noexcept
{
    if (count <= 0 || ! isCoefficientGlideAlone())
        return -1;

    if (count >= glideLength - coefficientPosition)
    {
        const auto ended = glideLength - coefficientPosition - 1;
        coefficientPosition = glideLength - 1;
        advanceCoefficientGlide();
        return ended;
    }

    coefficientPosition += count - 1;
    advanceCoefficientGlide();
    return -1;
}

bool SmoothedBiquad::glidesAs (const SmoothedBiquad& other) const noexcept
{
    return parameters == other.parameters && current == other.current && start == other.start && target == other.target
           && exactlyEqual (sampleRate, other.sampleRate) && exactlyEqual (glideGainDb, other.glideGainDb)
           && exactlyEqual (glideGainStartDb, other.glideGainStartDb)
           && exactlyEqual (glideGainTargetDb, other.glideGainTargetDb) && glideLength == other.glideLength
           && coefficientPosition == other.coefficientPosition && gainPosition == other.gainPosition
           && disabled == other.disabled && prepared == other.prepared;
}

void SmoothedBiquad::finishGainGlide() noexcept
{
    glideGainDb = glideGainStartDb = glideGainTargetDb;
    gainPosition = glideLength;
}

float SmoothedBiquad::getMagnitudeForFrequency (double hz) const noexcept
{
    const auto w = static_cast<double> (static_cast<float> (hz) * 6.2831855f / sampleRate);
    const auto c1 = std::cos (w);
    const auto s1 = std::sin (w);
    const auto c2 = std::cos (2.0 * w);
    const auto s2 = std::sin (2.0 * w);
    const auto numeratorRe = current.b0 + current.b1 * c1 + current.b2 * c2;
    const auto numeratorIm = current.b1 * s1 + current.b2 * s2;
    const auto denominatorRe = 1.0 + current.a1 * c1 + current.a2 * c2;
    const auto denominatorIm = current.a1 * s1 + current.a2 * s2;
    return static_cast<float> (std::sqrt ((numeratorRe * numeratorRe + numeratorIm * numeratorIm)
                                          / (denominatorRe * denominatorRe + denominatorIm * denominatorIm)));
}
} // namespace quenfold::trell::processor
