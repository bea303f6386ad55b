#pragma once

#include "processor/dsp/ExactlyEqual.h"
#include "processor/dsp/kernels/BiquadFormulas.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace quenfold::trell::processor
{
namespace kernels
{
struct GainStepTarget;
}

enum class BiquadType : std::uint8_t
{
    lowPass = 0,
    highPass = 1,
    bandPass = 2, // 0 dB peak
    notch = 3,
    allPass = 4,
    peaking = 5,
    lowShelf = 6,
    highShelf = 7,
};

struct BiquadParameters
{
    std::uint8_t type = 0; // a BiquadType; any other value is the identity
    float frequencyHz = 1000.0f;
    float q = 0.70710677f;
    float gainDb = 0.0f;

    friend bool operator== (const BiquadParameters& a, const BiquadParameters& b) noexcept
    {
        return a.type == b.type && exactlyEqual (a.frequencyHz, b.frequencyHz) && exactlyEqual (a.q, b.q)
               && exactlyEqual (a.gainDb, b.gainDb);
    }
};

// Normalised so that a0 = 1.
struct BiquadCoefficients
{
    float b0 = 1.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;

    static constexpr BiquadCoefficients identity() noexcept { return {}; }

    friend bool operator== (const BiquadCoefficients& x, const BiquadCoefficients& y) noexcept
    {
        return exactlyEqual (x.b0, y.b0) && exactlyEqual (x.b1, y.b1) && exactlyEqual (x.b2, y.b2)
               && exactlyEqual (x.a1, y.a1) && exactlyEqual (x.a2, y.a2);
    }
};

// The frequency- and q-dependent terms of a design: constant while only the gain moves, so a gain
// glide computes them once and only the gain-dependent part per sample.
struct BiquadShape
{
    std::uint8_t type = 0;
    double cosW = 1.0;
    double alpha = 0.0;
    bool valid = false;
};

[[nodiscard]] BiquadShape computeShape (double sampleRate, const BiquadParameters& parameters) noexcept;
[[nodiscard]] BiquadCoefficients computeCoefficients (const BiquadShape& shape, float gainDb) noexcept;

// Audio EQ Cookbook designs. Settings that make no filter (a rate, frequency or q that is not
// positive and finite, a non-finite gain, an unknown type) give the identity.
[[nodiscard]] BiquadCoefficients computeCoefficients (double sampleRate, const BiquadParameters& parameters) noexcept;

// What a stage works out from its parameters at its rate (the shape and the coefficients of its
// target), kept so that another stage set to the same parameters at the same rate takes the same
// results instead of working them out again.
struct StageDesignCache
{
    BiquadParameters parameters;
    float sampleRate = 0.0f;
    bool shapeKnown = false;
    bool coefficientsKnown = false;
    BiquadShape shape;
    BiquadCoefficients coefficients;
};

// Updates held back from a stage that does not run meanwhile, as their net effect: the last
// parameters set, and whether a disable came after them.
struct HeldStageUpdate
{
    BiquadParameters parameters;
    bool set = false;
    bool disable = false;
};

// One biquad stage whose coefficient changes glide linearly over 10 ms; a gain-only change glides
// the gain instead and redesigns the stage every sample of the glide.
class SmoothedBiquad
{
public:
    void prepare (double newSampleRate) noexcept;
    // With a cache, the shape and coefficients come from it where it holds them for these parameters
    // at this stage's rate, and go into it where it does not.
    void setParameters (const BiquadParameters& newParameters, StageDesignCache* cache = nullptr) noexcept;
    void disable() noexcept;
    // Ends every glide on its target and clears the state.
    void snap() noexcept;

    // Holds setParameters (newParameters), or disable() with nullptr, in `held` instead of taking it,
    // where taking what is held later leaves the stage exactly as taking each update at once would,
    // provided the stage does not run in between: true when held. Only a glide that has not taken a
    // step yet lets updates wait. Whatever is held must be taken before the stage runs or is read.
    [[nodiscard]] bool holdUpdate (HeldStageUpdate& held, const BiquadParameters* newParameters) const noexcept
    {
        // Both tests read the stage as it was before anything was held (held updates do not change it).
        if (waitsUnstepped())
        {
            // A coefficient glide from `current` that has not stepped: setParameters makes it a glide from
            // `current` to the coefficients of the new parameters, and disable one to the identity that
            // keeps the parameters, so only the last parameters and a disable after them count.
            if (newParameters != nullptr)
            {
                held.parameters = *newParameters;
                held.set = true;
                held.disable = false;
            }
            else
            {
                held.disable = true;
            }
            return true;
        }

        // A gain glide that has not stepped takes a new gain of the same shape as a glide from the same
        // gain (`glideGainDb` does not move while the stage does not run): only the last gain counts.
        if (gainPosition == 0 && coefficientPosition >= glideLength && ! disabled && newParameters != nullptr
            && newParameters->type == parameters.type
            && exactlyEqual (newParameters->frequencyHz, parameters.frequencyHz)
            && exactlyEqual (newParameters->q, parameters.q))
        {
            held.parameters = *newParameters;
            held.set = true;
            return true;
        }
        return false;
    }
    void takeHeldUpdate (HeldStageUpdate& held) noexcept;
    // Whether holdUpdate holds every update, as a coefficient glide alone that has not stepped.
    [[nodiscard]] bool waitsUnstepped() const noexcept
    {
        return coefficientPosition == 0 && gainPosition >= glideLength;
    }

    float process (float x) noexcept
    {
        if (! std::isfinite (x))
        {
            z1 = 0.0f;
            z2 = 0.0f;
            return 0.0f;
        }

        if (disabled && coefficientPosition >= glideLength)
            return x;

        if (coefficientPosition < glideLength)
            advanceCoefficientGlide();

        if (gainPosition < glideLength)
            advanceGainGlide();

        const auto& c = current;
        const auto y = kernels::biquadStep (c.b0, c.b1, c.b2, c.a1, c.a2, x, z1, z2);
        z1 = flushTiny (z1);
        z2 = flushTiny (z2);
        return flushTiny (y);
    }

    // Magnitude of the present coefficients at a frequency, as the editor draws it.
    [[nodiscard]] float getMagnitudeForFrequency (double hz) const noexcept;

    [[nodiscard]] const BiquadParameters& getParameters() const noexcept { return parameters; }
    [[nodiscard]] const BiquadCoefficients& getCurrent() const noexcept { return current; }
    [[nodiscard]] const BiquadCoefficients& getTarget() const noexcept { return target; }
    [[nodiscard]] float getSampleRate() const noexcept { return sampleRate; }
    [[nodiscard]] int getGlideLength() const noexcept { return glideLength; }
    [[nodiscard]] float getGlideGainDb() const noexcept { return glideGainDb; }
    [[nodiscard]] bool isDisabled() const noexcept { return disabled; }
    [[nodiscard]] bool isPrepared() const noexcept { return prepared; }
    [[nodiscard]] bool isCoefficientGlideActive() const noexcept { return coefficientPosition < glideLength; }
    [[nodiscard]] bool isGliding() const noexcept
    {
        return coefficientPosition < glideLength || gainPosition < glideLength;
    }
    // Whether process would filter the sample (a disabled stage passes it once its glide has ended).
    [[nodiscard]] bool isActive() const noexcept { return ! disabled || coefficientPosition < glideLength; }

    // The glide steps of one process call without the filtering: true when a disabled stage's glide
    // has just ended, which clears its state.
    bool advanceGlides() noexcept
    {
        auto cleared = false;
        if (coefficientPosition < glideLength)
        {
            advanceCoefficientGlide();
            cleared = disabled && coefficientPosition >= glideLength;
        }
        if (gainPosition < glideLength)
            advanceGainGlide();
        return cleared;
    }

    // advanceGlides for `count` samples, handing each sample's coefficients to `write` (index,
    // coefficients); returns the sample at which a disabled stage's glide ended, or -1.
    template <typename Write>
    int advanceGlides (int count, Write&& write) noexcept
    {
        if (gainPosition >= glideLength && coefficientPosition + count < glideLength)
        {
            // A coefficient glide alone that runs on through the block: the same steps, unrolled.
            const auto length = static_cast<float> (glideLength);
            const BiquadCoefficients delta { target.b0 - start.b0, target.b1 - start.b1, target.b2 - start.b2,
                                             target.a1 - start.a1, target.a2 - start.a2 };
            for (int i = 0; i < count; ++i)
            {
                ++coefficientPosition;
                const auto t = static_cast<float> (coefficientPosition) / length;
                current.b0 = kernels::onLine (start.b0, delta.b0, t);
                current.b1 = kernels::onLine (start.b1, delta.b1, t);
                current.b2 = kernels::onLine (start.b2, delta.b2, t);
                current.a1 = kernels::onLine (start.a1, delta.a1, t);
                current.a2 = kernels::onLine (start.a2, delta.a2, t);
                write (i, current);
            }
            return -1;
        }

        if (coefficientPosition >= glideLength && gainPosition < glideLength)
        {
            // A gain glide alone: its redesigns run together, all but the last step, which lands on
            // the target as a single step does.
            BiquadCoefficients designs[kGainStepsAtOnce];
            auto i = 0;
            while (i < count)
            {
                const auto taken = advanceGainGlide (std::min (count - i, kGainStepsAtOnce), designs);
                if (taken == 0)
                    break;
                for (int k = 0; k < taken; ++k)
                    write (i + k, designs[k]);
                i += taken;
            }
            for (; i < count; ++i)
            {
                advanceGlides();
                write (i, current);
            }
            return -1;
        }

        auto ended = -1;
        for (int i = 0; i < count; ++i)
        {
            if (advanceGlides())
                ended = i;
            write (i, current);
        }
        return ended;
    }

    // advanceGlides for `count` samples with each sample's coefficients written out: b0, b1, b2, a1
    // and a2 of sample i at rows[i * sampleStride + k * coefficientStride] for k = 0 to 4, and where
    // `twice`, at the float after each too. Returns as advanceGlides does.
    int writeGlides (int count, float* rows, std::size_t sampleStride, std::size_t coefficientStride,
                     bool twice) noexcept;

    // A coefficient glide alone (no gain glide) as a line: where it starts and how far it has come.
    [[nodiscard]] bool isCoefficientGlideAlone() const noexcept
    {
        return coefficientPosition < glideLength && gainPosition >= glideLength;
    }
    [[nodiscard]] const BiquadCoefficients& getStart() const noexcept { return start; }
    [[nodiscard]] int getCoefficientPosition() const noexcept { return coefficientPosition; }
    // `count` steps of a coefficient glide alone at once, leaving the stage as the single steps would;
    // returns the step at which the glide ended, or -1 while it runs on.
    int skipCoefficientGlide (int count) noexcept;
    // The same for steps that stay short of the glide's end, with the coefficients they reach as the
    // caller worked them out: start + (target - start) x t of the last step, as the steps compute it.
    void skipCoefficientGlide (int count, const BiquadCoefficients& reached) noexcept
    {
        coefficientPosition += count;
        current = reached;
    }

    // Whether `other` stands exactly where this stage does in its settings and glides (the state aside),
    // so that the same steps give both the same coefficients.
    [[nodiscard]] bool glidesAs (const SmoothedBiquad& other) const noexcept;
    // Takes `other`'s settings and glides, keeping this stage's state.
    void followGlides (const SmoothedBiquad& other) noexcept
    {
        const auto s1 = z1;
        const auto s2 = z2;
        *this = other;
        z1 = s1;
        z2 = s2;
    }

    [[nodiscard]] float getState1() const noexcept { return z1; }
    [[nodiscard]] float getState2() const noexcept { return z2; }
    void setState (float s1, float s2) noexcept
    {
        z1 = s1;
        z2 = s2;
    }

private:
    // The most gain glide steps designed in one call (their designs wait on the stack).
    static constexpr int kGainStepsAtOnce = 128;

    // Up to `count` steps of a gain glide short of its end, their designs into `designs`; returns how
    // many it took (0 where the glide's shape has no gain or the next step ends it).
    int advanceGainGlide (int count, BiquadCoefficients* designs) noexcept;
    // The steps of advanceGainGlide, designed several at a time by the kernels (the same designs as a
    // single step's), stored where `into` says.
    int designGainSteps (int count, const kernels::GainStepTarget& into) noexcept;

    static float flushTiny (float v) noexcept { return std::abs (v) < 1.0e-20f ? 0.0f : v; }

    // Glides from where the stage stands to `next` (takes it at once where the stage is not prepared).
    void glideTo (const BiquadCoefficients& next) noexcept;
    void advanceCoefficientGlide() noexcept;
    void advanceGainGlide() noexcept;
    void finishGainGlide() noexcept;

    float sampleRate = 48000.0f;
    BiquadParameters parameters;
    BiquadCoefficients current;
    BiquadCoefficients start;
    BiquadCoefficients target;
    float z1 = 0.0f;
    float z2 = 0.0f;
    float glideGainDb = 0.0f;
    float glideGainStartDb = 0.0f;
    float glideGainTargetDb = 0.0f;
    std::int32_t glideLength = 480;
    std::int32_t coefficientPosition = 480;
    std::int32_t gainPosition = 480;
    BiquadShape gainGlideShape; // the shape of `parameters`, kept for the gain glide
    bool disabled = true;
    bool prepared = false;
};
} // namespace quenfold::trell::processor
