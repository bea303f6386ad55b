/*
 * Designs biquad coefficients from parameters and runs the glides of one stage. computeShape
 * reduces rate, frequency and q to cosW and alpha, and computeCoefficients turns a shape and a
 * gain into coefficients with a0 = 1, or the identity where they make no filter. A SmoothedBiquad
 * holds current, start and target coefficients and two positions that count up to glideLength. A
 * coefficient glide moves linearly from start to target, while a gain glide redesigns current from
 * the stored shape at each step's gain. Before prepare, changes take effect at once; a
 * StageDesignCache lets stages with equal parameters and rate share one design.
 */
#include "SmoothedBiquad.h"

#include "processor/dsp/kernels/BiquadKernels.h"

#include <algorithm>
#include <numbers>
#include <type_traits>

namespace quenfold::trell::processor
{
namespace
{
bool isPositiveAndFinite (double v) noexcept
{
    return std::isfinite (v) && v > 0.0;
}

// A design's coefficients as floats; a design whose values do not fit is no filter.
BiquadCoefficients normalise (const kernels::UnscaledDesign<double>& design) noexcept
{
    const auto d = kernels::scaled (design);
    const BiquadCoefficients c { static_cast<float> (d.b0), static_cast<float> (d.b1), static_cast<float> (d.b2),
                                 static_cast<float> (d.a1), static_cast<float> (d.a2) };
    // A value finite in double can overflow to infinity as a float; any such coefficient turns the
    // whole design into the identity.
    const auto finite = std::isfinite (c.b0) && std::isfinite (c.b1) && std::isfinite (c.b2) && std::isfinite (c.a1)
                        && std::isfinite (c.a2);
    return finite ? c : BiquadCoefficients::identity();
}

BiquadCoefficients normalise (double b0, double b1, double b2, double a0, double a1, double a2) noexcept
{
    // The six Cookbook terms are packed in the order b0, b1, b2, a0, a1, a2.
    return normalise ({ b0, b1, b2, a0, a1, a2 });
}

// The block kernels design the steps of a gain glide with the same formula (designWithGain).
template <kernels::GainDesign kDesign>
BiquadCoefficients designWithGain (const BiquadShape& shape, float gainDb) noexcept
{
    // The linear gain factor and its companion term feed the same design function the block
    // kernels use, so single steps and blocks of steps agree.
    const auto a = std::exp (static_cast<double> (gainDb) * kernels::kDecibelsToPower);
    return normalise (
        kernels::designWithGain<kDesign> (a, kernels::companionOf<kDesign> (a, shape.alpha), shape.cosW, shape.alpha));
}
} // namespace

BiquadShape computeShape (double sampleRate, const BiquadParameters& parameters) noexcept
{
    BiquadShape shape;
    shape.type = parameters.type;
    // For an unknown type or a rate, frequency or q that is not positive and finite, the shape
    // keeps its type but stays invalid, which computeCoefficients turns into the identity.
    if (parameters.type > static_cast<std::uint8_t> (BiquadType::highShelf) || ! isPositiveAndFinite (sampleRate)
        || ! isPositiveAndFinite (parameters.frequencyHz) || ! isPositiveAndFinite (parameters.q))
        return shape;

    // At 1 kHz and 48 kHz, w is about 0.1309, cosW about 0.99144, and alpha at q 0.7071 about
    // 0.0923.
    const auto w = 2.0 * std::numbers::pi * static_cast<double> (parameters.frequencyHz) / sampleRate;
    shape.cosW = std::cos (w);
    shape.alpha = std::sin (w) / (2.0 * static_cast<double> (parameters.q));
    shape.valid = true;
    return shape;
}

BiquadCoefficients computeCoefficients (const BiquadShape& shape, float gainDb) noexcept
{
    // A non-finite gain gives the identity even for the types that never read the gain.
    if (! shape.valid || ! std::isfinite (gainDb))
        return BiquadCoefficients::identity();

    const auto cosW = shape.cosW;
    const auto alpha = shape.alpha;

    switch (static_cast<BiquadType> (shape.type))
    {
        case BiquadType::lowPass:
            // The five gainless designs read only cosW and alpha.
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
            return designWithGain<kernels::GainDesign::bell> (shape, gainDb);
        case BiquadType::lowShelf:
            return designWithGain<kernels::GainDesign::lowShelf> (shape, gainDb);
        case BiquadType::highShelf:
            return designWithGain<kernels::GainDesign::highShelf> (shape, gainDb);
        default:
            return BiquadCoefficients::identity();
    }
}

BiquadCoefficients computeCoefficients (double sampleRate, const BiquadParameters& parameters) noexcept
{
    return computeCoefficients (computeShape (sampleRate, parameters), parameters.gainDb);
}

namespace
{
// The shape a stage holds is always the one its parameters give at its rate, so a cache made by any
// stage for the same parameters and rate holds exactly what this one would compute. A cache made
// for others is emptied for these.
void emptyUnlessFor (StageDesignCache& cache, const BiquadParameters& parameters, float sampleRate) noexcept
{
    // The cache is kept as it is when it already holds these parameters at this exact float rate.
    if (cache.parameters == parameters && exactlyEqual (cache.sampleRate, sampleRate))
        return;
    // Field by field: what the flags clear is not read.
    cache.parameters = parameters;
    cache.sampleRate = sampleRate;
    // Clearing both flags makes the next shapeOf and coefficientsOf recompute and refill it.
    cache.shapeKnown = false;
    cache.coefficientsKnown = false;
}

// The shape and the coefficients of a stage's parameters, from the cache where it holds them and into
// it where it does not.
BiquadShape shapeOf (StageDesignCache* cache, float sampleRate, const BiquadParameters& parameters) noexcept
{
    if (cache == nullptr)
        return computeShape (sampleRate, parameters);
    if (! cache->shapeKnown)
    {
        cache->shape = computeShape (sampleRate, parameters);
        cache->shapeKnown = true;
    }
    return cache->shape;
}

BiquadCoefficients coefficientsOf (StageDesignCache* cache, const BiquadShape& shape, float gainDb) noexcept
{
    if (cache == nullptr)
        return computeCoefficients (shape, gainDb);
    // The cached coefficients belong to the cache's parameters, so the shape and gain passed in
    // must be those same parameters', as setParameters passes them.
    if (! cache->coefficientsKnown)
    {
        cache->coefficients = computeCoefficients (shape, gainDb);
        cache->coefficientsKnown = true;
    }
    return cache->coefficients;
}
} // namespace

void SmoothedBiquad::prepare (double newSampleRate) noexcept
{
    // The rate is stored as a float, and the cache and glidesAs compare that float.
    sampleRate = static_cast<float> (newSampleRate);
    // glideLength is ceil(rate / 100) samples, that is 10 ms: 48 kHz gives 480 and 44.1 kHz gives
    // 441. An unusable rate gives 1, and the clamp keeps the length within int32.
    const auto samples = isPositiveAndFinite (newSampleRate) ? std::ceil (newSampleRate / 100.0) : 1.0;
    glideLength = static_cast<std::int32_t> (std::clamp (samples, 1.0, 1.0e8));

    // The shape is recomputed from the parameters at the new rate even while disabled, so a later
    // gain glide uses the right terms.
    gainGlideShape = computeShape (sampleRate, parameters);
    const auto coefficients =
        disabled ? BiquadCoefficients::identity() : computeCoefficients (gainGlideShape, parameters.gainDb);
    // Every glide ends here: all three coefficient sets are equal and both positions stand at
    // glideLength, meaning no glide.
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
    if (cache != nullptr)
        emptyUnlessFor (*cache, newParameters, sampleRate);

    // A disabled stage never counts as the same shape, so re-enabling it always goes through a
    // coefficient glide.
    const auto sameShape = ! disabled && newParameters.type == parameters.type
                           && exactlyEqual (newParameters.frequencyHz, parameters.frequencyHz)
                           && exactlyEqual (newParameters.q, parameters.q);

    if (sameShape)
    {
        if (exactlyEqual (newParameters.gainDb, parameters.gainDb))
            return;

        // A gain-only change while prepared and not in a coefficient glide starts a gain glide
        // from the present glide gain. An interrupted gain glide therefore continues from where it
        // stood rather than jumping.
        if (prepared && ! isCoefficientGlideActive())
        {
            parameters = newParameters;
            glideGainStartDb = glideGainDb;
            glideGainTargetDb = newParameters.gainDb;
            gainPosition = 0;
            return;
        }
    }

    // Every other change ends any gain glide at the new gain and glides the coefficients instead.
    // This includes a gain change during a coefficient glide or before prepare.
    parameters = newParameters;
    glideGainDb = glideGainStartDb = glideGainTargetDb = newParameters.gainDb;
    gainPosition = glideLength;
    disabled = false;
    // When the shape is unchanged, the held shape already matches and is reused.
    if (! sameShape)
        gainGlideShape = shapeOf (cache, sampleRate, parameters);
    glideTo (coefficientsOf (cache, gainGlideShape, parameters.gainDb));
}

void SmoothedBiquad::glideTo (const BiquadCoefficients& next) noexcept
{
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

    // A new target glides from current, possibly mid-glide, with the position restarting at 0.
    target = next;
    if (prepared)
    {
        start = current;
        coefficientPosition = 0;
    }
    else
    {
        // Unprepared, the target is taken at once with no glide.
        current = start = target;
    }
}

void SmoothedBiquad::disable() noexcept
{
    // The gain glide ends without touching current, so the glide to the identity starts from the
    // coefficients reached.
    finishGainGlide();
    disabled = true;
    // Where the identity is already the target, nothing restarts and a running glide continues.
    if (target == BiquadCoefficients::identity())
        return;

    target = BiquadCoefficients::identity();
    if (prepared)
    {
        // The state is kept through the fade to the identity and cleared only when that glide
        // ends, in advanceCoefficientGlide.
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
    // Afterwards, no glide remains and the filter state is empty.
    current = start = target;
    coefficientPosition = glideLength;
    z1 = 0.0f;
    z2 = 0.0f;
}

void SmoothedBiquad::takeHeldUpdate (HeldStageUpdate& held) noexcept
{
    // A set is taken before a disable, matching holdUpdate's rule that only a disable after the
    // last set counts.
    if (held.set)
        setParameters (held.parameters);
    if (held.disable)
        disable();
    held = {};
}

void SmoothedBiquad::advanceCoefficientGlide() noexcept
{
    // Since t is the position over glideLength, the first step of a 480-sample glide is t = 1/480
    // and the last lands exactly on target.
    ++coefficientPosition;
    if (coefficientPosition >= glideLength)
    {
        current = target;
        // A disabled stage's glide to the identity has ended, so its state is cleared and process
        // passes samples through from now on.
        if (disabled)
        {
            z1 = 0.0f;
            z2 = 0.0f;
        }
        return;
    }

    const auto t = static_cast<float> (coefficientPosition) / static_cast<float> (glideLength);
    current.b0 = kernels::onLine (start.b0, target.b0 - start.b0, t);
    current.b1 = kernels::onLine (start.b1, target.b1 - start.b1, t);
    current.b2 = kernels::onLine (start.b2, target.b2 - start.b2, t);
    current.a1 = kernels::onLine (start.a1, target.a1 - start.a1, t);
    current.a2 = kernels::onLine (start.a2, target.a2 - start.a2, t);
}

void SmoothedBiquad::advanceGainGlide() noexcept
{
    ++gainPosition;
    if (gainPosition >= glideLength)
    {
        glideGainDb = glideGainTargetDb;
        // The last step designs from the stored parameters' gain instead of the glided one, so the
        // glide ends exactly where setParameters asked.
        target = computeCoefficients (gainGlideShape, parameters.gainDb);
        current = target;
        return;
    }

    glideGainDb = kernels::gainOnGlide (glideGainStartDb, glideGainTargetDb - glideGainStartDb,
                                        static_cast<float> (gainPosition), static_cast<float> (glideLength));
    // Each step redesigns fully from the fixed shape at this step's gain; target is only updated
    // at the end.
    current = computeCoefficients (gainGlideShape, glideGainDb);
}

int SmoothedBiquad::designGainSteps (int count, const kernels::GainStepTarget& into) noexcept
{
    const auto type = static_cast<BiquadType> (gainGlideShape.type);
    // Only the peaking and shelf designs depend on the gain; for any other shape this returns 0
    // and the caller steps singly.
    const auto withGain = type == BiquadType::peaking || type == BiquadType::lowShelf || type == BiquadType::highShelf;
    // The final step is left out so it goes through advanceGainGlide() and lands on the target:
    // with glideLength 480 at position 0, at most 479 steps are taken, capped at 128.
    const auto steps = std::min ({ count, kGainStepsAtOnce, glideLength - 1 - gainPosition });
    if (! gainGlideShape.valid || ! withGain || steps <= 0)
        return 0;

    const auto& k = kernels::active<kernels::BiquadKernels>();
    // The first step number is gainPosition + 1, as a single step increments before designing.
    const auto first = gainPosition + 1;
    alignas (16) float gains[kGainStepsAtOnce];
    static_assert (kGainStepsAtOnce % 4 == 0);
    k.gainLine (glideGainStartDb, glideGainTargetDb - glideGainStartDb, static_cast<float> (glideLength), first, steps,
                gains);

    const auto startDb = static_cast<double> (glideGainStartDb);
    // The start gain and per-sample slope also go to the kernel in double precision.
    const auto slopeDb = (static_cast<double> (glideGainTargetDb) - startDb) / static_cast<double> (glideLength);
    const kernels::GainStepRun run { gains, steps, startDb, slopeDb, first, &gainGlideShape };
    const auto design = type == BiquadType::peaking    ? k.designPeaking
                        : type == BiquadType::lowShelf ? k.designLowShelf
                                                       : k.designHighShelf;
    design (run, into, current);

    // The position and glide gain are left where the same single steps would leave them.
    gainPosition += steps;
    glideGainDb = gains[steps - 1];
    return steps;
}

int SmoothedBiquad::advanceGainGlide (int count, BiquadCoefficients* designs) noexcept
{
    // Here the designs go only into the plain array; the row fields are unused.
    return designGainSteps (count, { designs, nullptr, 0, 0, false });
}

int SmoothedBiquad::writeGlides (int count, float* rows, std::size_t sampleStride, std::size_t coefficientStride,
                                 bool twice) noexcept
{
    const auto write = [rows, sampleStride, coefficientStride, twice] (int i, const BiquadCoefficients& c) noexcept
    {
        // Coefficient k of sample i goes to rows[i * sampleStride + k * coefficientStride],
        // repeated in the next float when twice is set.
        auto* row = rows + static_cast<std::size_t> (i) * sampleStride;
        const float values[5] { c.b0, c.b1, c.b2, c.a1, c.a2 };
        for (std::size_t k = 0; k < 5; ++k)
        {
            row[k * coefficientStride] = values[k];
            if (twice)
                row[k * coefficientStride + 1] = values[k];
        }
    };
    // With only a gain glide running, the kernels write their designs straight into the rows;
    // every other case goes through the template.
    if (coefficientPosition >= glideLength && gainPosition < glideLength)
    {
        // A gain glide alone: its designs go straight into the rows, a group of steps at a time.
        auto i = 0;
        while (i < count)
        {
            const auto taken =
                designGainSteps (count - i, { nullptr, rows + static_cast<std::size_t> (i) * sampleStride, sampleStride,
                                              coefficientStride, twice });
            if (taken == 0)
                break;
            i += taken;
        }
        // The remaining samples, such as the glide's final step or all of them where the kernels
        // decline, step singly. Once the glide has ended, current simply repeats.
        for (; i < count; ++i)
        {
            advanceGlides();
            write (i, current);
        }
        // No coefficient glide runs in this branch, so no disabled glide can end here.
        return -1;
    }
    return advanceGlides (count, write);
}

int SmoothedBiquad::skipCoefficientGlide (int count) noexcept
{
    // Outside a lone coefficient glide, or for no steps, nothing moves.
    if (count <= 0 || ! isCoefficientGlideAlone())
        return -1;

    // Where the glide ends within count, the position jumps to one step before the end and the
    // final step sets current to target, clearing a disabled stage's state. At position 470 of 480
    // with count 20, the glide ends at step 9.
    if (count >= glideLength - coefficientPosition)
    {
        const auto ended = glideLength - coefficientPosition - 1;
        coefficientPosition = glideLength - 1;
        advanceCoefficientGlide();
        return ended;
    }

    // Otherwise the stage jumps to one step short and takes that step normally, so current is
    // interpolated at the last t: position 0 with count 5 becomes 4, then 5.
    coefficientPosition += count - 1;
    advanceCoefficientGlide();
    return -1;
}

bool SmoothedBiquad::glidesAs (const SmoothedBiquad& other) const noexcept
{
    // The filter state and gainGlideShape are not compared.
    return parameters == other.parameters && current == other.current && start == other.start && target == other.target
           && exactlyEqual (sampleRate, other.sampleRate) && exactlyEqual (glideGainDb, other.glideGainDb)
           && exactlyEqual (glideGainStartDb, other.glideGainStartDb)
           && exactlyEqual (glideGainTargetDb, other.glideGainTargetDb) && glideLength == other.glideLength
           && coefficientPosition == other.coefficientPosition && gainPosition == other.gainPosition
           && disabled == other.disabled && prepared == other.prepared;
}

void SmoothedBiquad::finishGainGlide() noexcept
{
    // The gain glide ends at its target gain; the coefficients are left as they are.
    glideGainDb = glideGainStartDb = glideGainTargetDb;
    gainPosition = glideLength;
}

float SmoothedBiquad::getMagnitudeForFrequency (double hz) const noexcept
{
    // The angle is formed in float arithmetic before widening to double.
    const auto w = static_cast<double> (static_cast<float> (hz) * 6.2831855f / sampleRate);
    const auto c1 = std::cos (w);
    const auto s1 = std::sin (w);
    const auto c2 = std::cos (2.0 * w);
    const auto s2 = std::sin (2.0 * w);
    // H(e^jω) with a0 = 1; the sign of the imaginary parts does not matter since only their
    // squares are used.
    const auto numeratorRe = current.b0 + current.b1 * c1 + current.b2 * c2;
    const auto numeratorIm = current.b1 * s1 + current.b2 * s2;
    const auto denominatorRe = 1.0 + current.a1 * c1 + current.a2 * c2;
    const auto denominatorIm = current.a1 * s1 + current.a2 * s2;
    // This is the magnitude of current, so mid-glide it shows the response the glide has reached.
    return static_cast<float> (std::sqrt ((numeratorRe * numeratorRe + numeratorIm * numeratorIm)
                                          / (denominatorRe * denominatorRe + denominatorIm * denominatorIm)));
}
} // namespace quenfold::trell::processor
