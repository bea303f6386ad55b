#include <gtest/gtest.h>

#include "DynamicsTestSupport.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using namespace dynamics_test;

namespace
{
// The console steps of the ratio control: the console ratio they act as and the slope that
// shapes the reduction, straight from the published curve.
struct ConsoleStep
{
    double ratio;
    double consoleRatio;
    double consoleFraction;
    double slope;
};

constexpr ConsoleStep kSteps[] = {
    { 1.9, 2.0, 0.5, 0.711927 },
    { 6.0, 4.0, 0.75, 1.013177 },
    { 23.7, 10.0, 0.9, 1.145052 },
    { 1000.0, 20.0, 0.95, 1.215787 },
};

// Reduction of a steady level by the static curve: hard knee at the threshold, the console ratio
// above it, scaled by the slope of the step. A threshold above 0 dB lowers the level instead.
double modelReductionDb (double keyDb, double threshold, const ConsoleStep& step)
{
    const auto level = keyDb + 18.3 - std::max (threshold, 0.0);
    const auto thr = std::min (threshold, 0.0);
    if (level <= thr)
        return 0.0;
    return (level - thr) * (1.0 - 1.0 / step.consoleRatio) * step.slope / step.consoleFraction;
}

// The automatic make-up a negative threshold earns at the settled release step 0.
double modelAutoMakeupDb (double threshold, const ConsoleStep& step)
{
    const double makeupCurve[] = { 0.67967, 0.96766, 1.09382, 1.16152 };
    const auto index = static_cast<size_t> (&step - kSteps);
    return threshold < 0.0 ? makeupCurve[index] * 0.86 * -threshold : 0.0;
}

SettingsSnapshot compressorOn (double threshold, double ratio)
{
    SettingsSnapshot s;
    s.dynamics_in = true;
    s.comp_threshold_db = threshold;
    s.comp_ratio = ratio;
    return s;
}
} // namespace

TEST (Compressor, SteadyLevelSettlesOnTheStaticCurveForEveryStep)
{
    constexpr float amplitude = 0.5f;
    const auto keyDb = gainToDb (amplitude);
    for (const auto threshold : { -20.0, -12.0, -8.0, -3.0, 0.0, 5.0 })
        for (const auto& step : kSteps)
        {
            SCOPED_TRACE (testing::Message() << "threshold " << threshold << ", ratio " << step.ratio);
            auto dynamics = makeDynamics (compressorOn (threshold, step.ratio));
            const auto out = run (dynamics, 6 * 48000, square (amplitude));

            // The float envelope comes to rest within a few thousandths of a dB of its target.
            const auto reduction = modelReductionDb (keyDb, threshold, step);
            EXPECT_NEAR (dynamics.getCompressorReductionDb(), reduction, 0.01);
            const auto gainDb = -reduction + modelAutoMakeupDb (threshold, step);
            EXPECT_NEAR (gainToDb (std::abs (out) / amplitude), gainDb, 0.01);
        }
}

TEST (Compressor, PeakDetectedSineSettlesOnItsCrest)
{
    // Peak detection without peak weighting hears the instantaneous level; with fast attack and a
    // long release the envelope holds the reduction of the crests, give or take its ripple.
    constexpr float amplitude = 0.5f;
    for (const auto threshold : { -8.0, 0.0 })
        for (const auto& step : { kSteps[1], kSteps[3] })
        {
            SCOPED_TRACE (testing::Message() << "threshold " << threshold << ", ratio " << step.ratio);
            auto s = compressorOn (threshold, step.ratio);
            s.comp_peak_mode = true;
            s.comp_fast_attack = true;
            s.comp_release = 2.1;
            auto dynamics = makeDynamics (s);
            run (dynamics, 4 * 48000, sine (amplitude, 1000.0));

            const auto fastAttackShape = 0.870634;
            EXPECT_NEAR (dynamics.getCompressorReductionDb(),
                         modelReductionDb (gainToDb (amplitude), threshold, step) * fastAttackShape, 0.2);
        }
}

TEST (Compressor, RatioStepsActAsConsoleRatios)
{
    const std::vector<std::pair<double, float>> cases {
        { 1.0, 1.0f }, { 1.9, 2.0f }, { 6.0, 4.0f }, { 23.7, 10.0f }, { 1000.0, 20.0f }
    };
    for (const auto& [ratio, console] : cases)
    {
        auto dynamics = makeDynamics (compressorOn (-8.0, ratio));
        EXPECT_NEAR (dynamics.getCompressor().getConsoleRatio(), console, 1.0e-4) << ratio;
    }
}

TEST (Compressor, RatioOneNeverCompresses)
{
    auto dynamics = makeDynamics (compressorOn (-20.0, 1.0));
    run (dynamics, 48000, square (1.0f));
    EXPECT_EQ (dynamics.getCompressorReductionDb(), 0.0f);
}

TEST (Compressor, PeakWeightingMovesTheRatioFurthestAtItsCalibrationPoint)
{
    auto s = compressorOn (-20.0, 7.4);
    s.comp_peak_mode = true;
    auto dynamics = makeDynamics (s);
    // Taper position of 7.4 plus the full shift of 0.41919208 lands between 100:1 and 1000:1.
    const auto position = 0.540403962 + 0.41919208;
    EXPECT_NEAR (dynamics.getCompressor().getEffectiveRatio(), 100.0 + 900.0 * (position - 0.95) / 0.05, 0.05);

    s.comp_peak_mode = false;
    dynamics.mapDynamicsSettings (s);
    EXPECT_NEAR (dynamics.getCompressor().getEffectiveRatio(), 7.4, 1.0e-4);
}

TEST (Compressor, SwitchedOutItStillMetersButPassesTheDrySignal)
{
    auto s = compressorOn (-20.0, 6.0);
    s.dynamics_in = false;
    auto dynamics = makeDynamics (s);
    const auto key = square (0.5f);
    for (int i = 0; i < 48000; ++i)
    {
        auto sample = key (i);
        dynamics.processDynamics (sample, sample);
        ASSERT_EQ (sample, key (i)) << i;
    }
    EXPECT_GT (dynamics.getCompressorReductionDb(), 20.0f);
}

TEST (Compressor, SwitchingInCrossfadesOver64Samples)
{
    auto s = compressorOn (-20.0, 6.0);
    s.dynamics_in = false;
    auto dynamics = makeDynamics (s);
    run (dynamics, 48000, constant (0.5f));

    s.dynamics_in = true;
    dynamics.mapDynamicsSettings (s);
    std::vector<float> out;
    for (int i = 0; i < 80; ++i)
    {
        auto sample = 0.5f;
        dynamics.processDynamics (sample, sample);
        out.push_back (sample);
    }
    for (int i = 1; i < 64; ++i)
        EXPECT_LT (out[static_cast<size_t> (i)], out[static_cast<size_t> (i - 1)]) << i;
    EXPECT_NEAR (out[64], out[79], 1.0e-4f);
    EXPECT_LT (out[79], 0.5f * 0.5f);
}

TEST (Compressor, FirstKeyAfterResetStartsTheTransientDip)
{
    // RMS detection, threshold 0 dB, 6:1, 4 s release: depth 5 x (0.6 x 0.96766 + 0.5) dB.
    auto s = compressorOn (0.0, 6.0);
    s.comp_release = 4.0;
    auto dynamics = makeDynamics (s);
    const auto depthDb = -5.0 * (0.6 * 0.96766 + 0.5);
    EXPECT_NEAR (dynamics.getCompressor().getDipDepthDb(), depthDb, 1.0e-4);

    // Silence leaves it armed; the first audible key sample takes the full depth.
    EXPECT_EQ (run (dynamics, 100, constant (0.0f), constant (0.01f)), 0.01f);
    auto first = 0.01f;
    dynamics.processDynamics (first, 0.01f);
    EXPECT_NEAR (gainToDb (first / 0.01f), depthDb, 1.0e-3);

    // Without compression it fades with the 4 s idle time.
    const auto later = run (dynamics, 48000, constant (0.01f));
    EXPECT_NEAR (gainToDb (later / 0.01f), depthDb * std::exp (-48000.0 / (kRate * 4.0)), 0.01);

    // A settings change does not re-arm it; a reset does.
    s.comp_makeup_db = 0.5;
    dynamics.mapDynamicsSettings (s);
    run (dynamics, 10 * 48000, constant (0.01f));
    auto spent = 0.01f;
    dynamics.processDynamics (spent, 0.01f);
    EXPECT_NEAR (gainToDb (spent / 0.01f), 0.5 + depthDb * std::exp (-(1.0 + 48000.0 + 480000.0) / (kRate * 4.0)),
                 0.01);

    dynamics.resetDynamics();
    auto again = 0.01f;
    dynamics.processDynamics (again, 0.01f);
    EXPECT_NEAR (gainToDb (again / 0.01f), depthDb + 0.5, 1.0e-3);
}

TEST (Compressor, DeepReductionReleasesQuicklyOnceTheTargetIsGone)
{
    // Release 0.1 s acts as 96.8 ms; a reduction deeper than 15 dB that has seen 1 ms of silence
    // in its target releases with 0.52 of that.
    struct Case
    {
        double threshold;
        float key;
        bool quick;
    };
    for (const auto& c : { Case { -20.0, 1.0f, true }, Case { 0.0, 0.3f, false } })
    {
        SCOPED_TRACE (c.threshold);
        auto dynamics = makeDynamics (compressorOn (c.threshold, 1000.0));
        run (dynamics, 48000, constant (c.key));
        const double start = dynamics.getCompressorReductionDb();
        ASSERT_EQ (start > 15.0, c.quick) << start;

        const auto releaseMs = 96.8;
        run (dynamics, 48, constant (0.0f));
        EXPECT_NEAR (dynamics.getCompressorReductionDb(), start * std::exp (-1.0 / releaseMs), start * 1.0e-3);
        run (dynamics, 4800, constant (0.0f));
        const auto tailMs = c.quick ? 0.52 * releaseMs : releaseMs;
        EXPECT_NEAR (dynamics.getCompressorReductionDb(), start * std::exp (-1.0 / releaseMs - 100.0 / tailMs),
                     start * 2.0e-3);
    }
}

TEST (Compressor, NonFiniteAndSilentKeysLeaveGainAndMeterFinite)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto peak : { false, true })
        for (const auto bad : { nan, inf, -inf, 0.0f, 1.0e30f, -1.0e30f })
        {
            SCOPED_TRACE (testing::Message() << "key " << bad << (peak ? " peak" : " rms"));
            auto s = compressorOn (-20.0, 1000.0);
            s.comp_peak_mode = peak;
            s.comp_release = 4.0;
            s.gate_in = true;
            s.gate_mode = 1;
            s.gate_threshold_db = -40.0;
            s.gate_range_db = 40.0;
            auto dynamics = makeDynamics (s);
            run (dynamics, 4800, sine (0.5f, 440.0));
            for (int i = 0; i < 4800; ++i)
            {
                auto sample = 0.25f;
                dynamics.processDynamics (sample, bad);
                ASSERT_TRUE (std::isfinite (sample)) << i;
                ASSERT_TRUE (std::isfinite (dynamics.getCompressorReductionDb()));
                ASSERT_TRUE (std::isfinite (dynamics.getGateReductionDb()));
            }
            // A non-finite key is heard as silence, and leaves nothing behind.
            if (! std::isfinite (bad))
            {
                auto reference = makeDynamics (s);
                run (reference, 4800, sine (0.5f, 440.0));
                run (reference, 4800, constant (0.0f), constant (0.25f));
                const auto expected = run (reference, 48000, square (0.5f));
                EXPECT_EQ (run (dynamics, 48000, square (0.5f)), expected);
                EXPECT_EQ (dynamics.getCompressorReductionDb(), reference.getCompressorReductionDb());
            }
        }
}

TEST (Compressor, NonFiniteMainSampleBecomesSilence)
{
    auto dynamics = makeDynamics (compressorOn (-8.0, 6.0));
    auto sample = std::numeric_limits<float>::quiet_NaN();
    dynamics.processDynamics (sample, 0.1f);
    EXPECT_EQ (sample, 0.0f);
}

TEST (Compressor, NonFiniteSettingsLeaveTheSignalAlone)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    auto s = compressorOn (nan, nan);
    s.comp_release = nan;
    s.comp_makeup_db = nan;
    auto dynamics = makeDynamics (s);
    const auto key = square (0.5f);
    for (int i = 0; i < 48000; ++i)
    {
        auto sample = key (i);
        dynamics.processDynamics (sample, sample);
        ASSERT_EQ (sample, key (i)) << i;
    }
    EXPECT_EQ (dynamics.getCompressorReductionDb(), 0.0f);
}

TEST (Compressor, HighRatesScaleTheReductionForFilteredOrPreEqKeys)
{
    // Above 48 kHz a filtered key and pre-equaliser dynamics each take 6 % off the reduction
    // (at 96 kHz and up).
    struct Case
    {
        int filtersToSidechain, dynamicsPreEq;
        double scale;
    };
    for (const auto rate : { 48000.0, 96000.0 })
        for (const auto& c :
             { Case { 0, 0, 1.0 }, Case { 1, 0, 0.94 }, Case { 0, 1, 0.94 }, Case { 1, 1, 0.94 * 0.94 } })
        {
            SCOPED_TRACE (testing::Message() << rate << " " << c.filtersToSidechain << " " << c.dynamicsPreEq);
            auto s = compressorOn (-12.0, 6.0);
            s.filters_to_sidechain = c.filtersToSidechain;
            s.dynamics_pre_eq = c.dynamicsPreEq;
            auto dynamics = makeDynamics (s, rate);
            run (dynamics, static_cast<int> (6 * rate), square (0.5f));
            // Pre-equaliser dynamics also shape the envelope's output: a deep reduction reads 0.99.
            const auto scale = (rate > 48000.0 ? c.scale : 1.0) * (c.dynamicsPreEq == 1 ? 0.99 : 1.0);
            EXPECT_NEAR (dynamics.getCompressorReductionDb(),
                         modelReductionDb (gainToDb (0.5), -12.0, kSteps[1]) * scale, 0.01);
        }
}

TEST (Compressor, KeyEqualiserRoutingLowersTheCompressedSignal)
{
    // With the equaliser on the key the compressed signal is 0.75 dB lower.
    auto s = compressorOn (-8.0, 6.0);
    auto plain = makeDynamics (s);
    s.eq_to_sidechain = 1;
    auto keyEq = makeDynamics (s);
    const auto quiet = constant (0.01f);
    EXPECT_NEAR (run (keyEq, 4800, quiet) / run (plain, 4800, quiet), 0.9172759f, 1.0e-6f);
}

TEST (Compressor, SettledPeakAttackSurvivesLaterSettingsChanges)
{
    // Peak detection slows its attack by 1.2 once the first engagement has settled; that holds
    // until a reset, whatever other settings change meanwhile.
    auto s = compressorOn (-20.0, 7.4);
    s.comp_peak_mode = true;
    auto dynamics = makeDynamics (s);
    const auto fresh = dynamics.getCompressor().getAttackMs();
    run (dynamics, 4800, constant (1.0f));
    run (dynamics, 480, constant (0.0f));
    ASSERT_TRUE (dynamics.getCompressor().isSettled());
    EXPECT_NEAR (dynamics.getCompressor().getAttackMs(), fresh * 1.2f, 1.0e-3f);

    s.comp_makeup_db = 3.0;
    dynamics.mapDynamicsSettings (s);
    EXPECT_NEAR (dynamics.getCompressor().getAttackMs(), fresh * 1.2f, 1.0e-3f);

    dynamics.resetDynamics();
    EXPECT_FALSE (dynamics.getCompressor().isSettled());
    EXPECT_NEAR (dynamics.getCompressor().getAttackMs(), fresh, 1.0e-4f);
}

TEST (Compressor, MovingAControlGlidesTheAutomaticMakeupWithoutAJumpOrADip)
{
    // Under steady compression of a tone, a small move of threshold, ratio or release changes the
    // automatic make-up target by a fraction of a decibel: the gain must glide there, not restart
    // the make-up from its start fraction.
    struct Move
    {
        const char* what;
        void (*apply) (SettingsSnapshot&);
    };
    const Move moves[] = {
        { "threshold", [] (SettingsSnapshot& s) { s.comp_threshold_db = -19.9; } },
        { "ratio", [] (SettingsSnapshot& s) { s.comp_ratio = 6.1; } },
        { "release", [] (SettingsSnapshot& s) { s.comp_release *= s.comp_release < 4.0 ? 1.05 : 0.975; } },
    };
    const auto tone = sine (0.5f, 1000.0);
    const auto rms = [] (const std::vector<float>& v, int from, int count)
    {
        double sum = 0.0;
        for (int i = from; i < from + count; ++i)
            sum += static_cast<double> (v[static_cast<std::size_t> (i)]) * v[static_cast<std::size_t> (i)];
        return std::sqrt (sum / count);
    };
    const auto largestStep = [] (const std::vector<float>& v, int from, int to)
    {
        auto step = 0.0f;
        for (int i = from; i < to; ++i)
            step = std::max (step, std::abs (v[static_cast<std::size_t> (i)] - v[static_cast<std::size_t> (i - 1)]));
        return step;
    };

    for (const auto release : { 0.4, 1.0, 4.0 })
        for (const auto& move : moves)
        {
            SCOPED_TRACE (testing::Message() << move.what << " at release " << release);
            auto s = compressorOn (-20.0, 6.0);
            s.comp_release = release;
            auto dynamics = makeDynamics (s);

            // Four seconds to settle (the make-up takes up to two), then the move on a peak of the tone.
            constexpr int at = 4 * 48000 + 12;
            constexpr int after = 48000 / 2;
            constexpr int window = 4800;
            std::vector<float> out (static_cast<std::size_t> (at + after + window));
            for (int i = 0; i < static_cast<int> (out.size()); ++i)
            {
                if (i == at)
                {
                    move.apply (s);
                    dynamics.mapDynamicsSettings (s);
                }
                auto y = tone (i);
                dynamics.processDynamics (y, tone (i));
                out[static_cast<std::size_t> (i)] = y;
            }
            ASSERT_GT (dynamics.getCompressorReductionDb(), 10.0);

            const auto own =
                std::max (largestStep (out, at - window, at), largestStep (out, at + after, at + after + window));
            EXPECT_LE (largestStep (out, at - 10, at + after), own * 1.02f);
            const auto before = rms (out, at - window, window);
            const auto later = rms (out, at + after, window);
            EXPECT_NEAR (gainToDb (later / before), 0.0, 0.5);
        }
}

// The mapping works out its time constants again only when their inputs moved, the rate among
// them: dynamics mapped at another rate and then prepared at this one must run exactly as ones
// made at this rate, also where the attack and release times themselves do not depend on it.
TEST (Compressor, ANewRateRedoesTheTimeConstantsWhenNoSettingMoved)
{
    struct Case
    {
        double rateBefore;
        int filtersToSidechain;
    };
    // Up to 48 kHz, and with the key filtered at any rate, the times are the same at both rates.
    const Case cases[] = { { 44100.0, 0 }, { 8000.0, 0 }, { 96000.0, 1 }, { 192000.0, 1 } };

    // Peak mode near ratio 6 and release 0.5 s, where the threshold also sets the dip's times.
    auto settings = compressorOn (4.0, 6.0);
    settings.comp_peak_mode = true;
    settings.comp_release = 0.5;
    settings.gate_in = true;
    settings.gate_threshold_db = -30.0;
    settings.gate_range_db = 20.0;

    // Loud and quiet stretches, so that attacks, releases and the gate's opening all run.
    const auto key = [] (int i)
    {
        const auto level = (i / 2400) % 3 == 0 ? 0.9f : ((i / 2400) % 3 == 1 ? 0.002f : 0.2f);
        return level * static_cast<float> (std::sin (0.05 * i));
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "from " << c.rateBefore << " Hz");
        settings.filters_to_sidechain = c.filtersToSidechain;

        ChannelDynamics moved;
        moved.prepareDynamics (c.rateBefore);
        moved.mapDynamicsSettings (settings);
        moved.prepareDynamics (kRate);
        auto fresh = makeDynamics (settings, kRate);

        auto firstDifference = -1;
        for (int i = 0; i < 48000 && firstDifference < 0; ++i)
        {
            auto a = key (i);
            auto b = a;
            moved.processDynamics (a, key (i));
            fresh.processDynamics (b, key (i));
            if (std::bit_cast<std::uint32_t> (a) != std::bit_cast<std::uint32_t> (b))
                firstDifference = i;
        }
        EXPECT_EQ (firstDifference, -1);
    }
}
