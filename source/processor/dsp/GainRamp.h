#pragma once

#include "processor/dsp/ExactlyEqual.h"
#include "processor/dsp/kernels/BiquadFormulas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace quenfold::trell::processor
{
/** A 10 ms linear glide of a decibel value. It lands exactly on its target, and as a gain stage
    it multiplies by exactly 1 at 0 dB so an idle stage leaves the signal bit-identical. */
class GainRamp
{
public:
    GainRamp() = default;
    explicit GainRamp (float initialDb) noexcept
        : start (initialDb)
        , current (initialDb)
        , target (initialDb)
    {
    }

    void prepare (float rate) noexcept
    {
        sampleRate = rate;
        length = std::max<int32_t> (1, static_cast<int32_t> (std::ceil (0.01 * static_cast<double> (rate))));
        snapToTarget();
    }

    /** A different target (a NaN always counts as different) starts a new glide from where the
        ramp stands now. */
    void setTarget (float newTarget) noexcept
    {
        if (exactlyEqual (newTarget, target))
            return;

        start = current;
        target = newTarget;
        position = 0;
    }

    void snapToTarget() noexcept
    {
        start = current = target;
        position = length;
    }

    /** Advances one sample and returns the value in force for it. */
    float next() noexcept
    {
        if (position < length)
        {
            ++position;
            current = position >= length ? target : onGlide (position);
        }
        return current;
    }

    /** next for each of count samples, their values into out. */
    void nextBlock (float* out, int count) noexcept
    {
        // Each value follows from its position alone, so the samples do not wait on each other.
        const auto glide = std::max (0, std::min (count, length - position));
        const auto from = position;
        for (int i = 0; i < glide; ++i)
            out[i] = onGlide (from + 1 + i);
        if (glide > 0)
        {
            position += glide;
            if (position >= length)
                out[glide - 1] = target;
            current = out[glide - 1];
        }
        std::fill (out + glide, out + std::max (count, glide), current);
    }

    /** The value next gives the k-th sample from now (k from 0), without moving on. */
    float valueAhead (int k) const noexcept
    {
        // Short of the target only in the glide after a change: laid out off the settled path.
        const auto p = position + 1 + k;
        if (p < length) [[unlikely]]
            return onGlide (p);
        return position < length ? target : current;
    }

    /** Moves on count samples as nextBlock does, without giving their values. */
    void skip (int count) noexcept
    {
        const auto glide = std::max (0, std::min (count, length - position));
        if (glide > 0)
        {
            position += glide;
            current = position >= length ? target : onGlide (position);
        }
    }

    /** Advances one sample and applies the value as a gain. */
    float process (float x) noexcept
    {
        const auto db = next();
        if (exactlyEqual (db, 0.0f))
            return x;
        if (! exactlyEqual (db, gainDb))
        {
            gainDb = db;
            gain = gainOf (db);
        }
        return x * gain;
    }

    /** process over a block, in place: sample by sample while gliding, then one settled gain. */
    void processBlock (float* samples, int count) noexcept { runBlock (samples, count, false); }

    /** processBlock with the glide's gains within a float rounding of process's (see glideBlock), for
        a gain whose output nothing compares with a level (where a rounding could tip a decision). */
    void processBlockWithinRounding (float* samples, int count) noexcept { runBlock (samples, count, true); }

    /** processBlockWithinRounding on two ramps, each over its own samples. Where both glide alike (as
        the two sides of a pair do) each value's gain is worked out once for both. */
    static void processBlockPairWithinRounding (GainRamp& a, GainRamp& b, float* samplesA, float* samplesB,
                                                int count) noexcept
    {
        int i = 0;
        if (a.glidesAs (b))
        {
            i = std::min (count, a.length - a.position);
            a.glide (samplesA, samplesB, i, true);
            b = a;
        }
        a.processBlockWithinRounding (samplesA + i, count - i);
        b.processBlockWithinRounding (samplesB + i, count - i);
    }

    float getCurrent() const noexcept { return current; }
    float getTarget() const noexcept { return target; }
    bool isGliding() const noexcept { return position < length; }
    /** Settled at 0 dB: processBlock leaves the samples as they are. */
    bool isUnity() const noexcept { return position >= length && exactlyEqual (current, 0.0f); }
    int32_t getLength() const noexcept { return length; }

private:
    // Whether the next values are the same as `other`'s (at the same rate).
    bool glidesAs (const GainRamp& other) const noexcept
    {
        return position < length && position == other.position && length == other.length
               && exactlyEqual (sampleRate, other.sampleRate) && exactlyEqual (start, other.start)
               && exactlyEqual (current, other.current) && exactlyEqual (target, other.target);
    }

    static constexpr int kGlideBlock = 8;

    // The glide's value at a position short of its length.
    float onGlide (int32_t p) const noexcept
    {
        return kernels::gainOnGlide (start, target - start, static_cast<float> (p), static_cast<float> (length));
    }

    // 10^(dB / 20), as every path of the ramp rounds it.
    static float gainOf (float db) noexcept { return std::pow (10.0f, db / 20.0f); }

    void runBlock (float* samples, int count, bool withinRounding) noexcept
    {
        const auto steps = std::max (0, std::min (count, length - position));
        glide (samples, nullptr, steps, withinRounding);
        auto i = steps;
        if (i >= count || exactlyEqual (current, 0.0f))
            return;
        if (! exactlyEqual (current, gainDb))
        {
            gainDb = current;
            gain = gainOf (current);
        }
        for (; i < count; ++i)
            samples[i] *= gain;
    }

    // The next `steps` samples of the glide over `samplesA` and, when not null, `samplesB`: as
    // process takes them, or where `withinRounding` allows, as glideBlock does.
    void glide (float* samplesA, float* samplesB, int steps, bool withinRounding) noexcept
    {
        if (withinRounding && steps >= kGlideBlock)
        {
            glideBlock (samplesA, samplesB, steps);
            return;
        }
        for (int k = 0; k < steps; ++k)
        {
            const auto db = next();
            if (exactlyEqual (db, 0.0f))
                continue;
            if (! exactlyEqual (db, gainDb))
            {
                gainDb = db;
                gain = gainOf (db);
            }
            samplesA[k] *= gain;
            if (samplesB != nullptr)
                samplesB[k] *= gain;
        }
    }

    /** The glide's samples as process takes them but for the power: the decibels step evenly, so
        their gains lie on a geometric line, each from the last by one multiplication, and each
        sample's own rounded decibels correct it to first order. The gains differ from process's by
        a float rounding at most; 0 dB stays exactly 1, and the ramp ends as process leaves it. */
    void glideBlock (float* samplesA, float* samplesB, int steps) noexcept
    {
        constexpr auto ln10 = std::numbers::ln10;
        const auto fromDb = static_cast<double> (start);
        const auto stepDb = (static_cast<double> (target) - fromDb) / static_cast<double> (length);
        const auto first = position + 1;
        auto power = std::exp (ln10 / 20.0 * (fromDb + stepDb * static_cast<double> (first)));
        const auto ratio = std::exp (ln10 / 20.0 * stepDb);
        auto gainedDb = gainDb;
        for (int k = 0; k < steps; ++k)
        {
            const auto db = next();
            const auto exponent = db / 20.0f; // as process rounds it
            const auto onLine = (fromDb + stepDb * static_cast<double> (first + k)) / 20.0;
            const auto g = static_cast<float> (power * (1.0 + ln10 * (static_cast<double> (exponent) - onLine)));
            power *= ratio;
            if (! exactlyEqual (db, 0.0f))
            {
                samplesA[k] *= g;
                if (samplesB != nullptr)
                    samplesB[k] *= g;
                gainedDb = db;
            }
        }
        if (! exactlyEqual (gainedDb, gainDb))
        {
            gainDb = gainedDb;
            gain = gainOf (gainedDb);
        }
    }

    float sampleRate = 48000.0f;
    float start = 0.0f;
    float current = 0.0f;
    float target = 0.0f;
    int32_t length = 480;
    int32_t position = 480;
    // Linear gain of gainDb, so a settled non-zero ramp costs no power per sample.
    float gainDb = 0.0f;
    float gain = 1.0f;
};
} // namespace quenfold::trell::processor
