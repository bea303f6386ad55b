/*
 * Tests ChannelStripLane and ChannelStrip by running float blocks through them in place and
 * checking samples, meter records and ramp targets against exact or near values. Each lane test
 * follows the same order: prepare at a rate, offerSettings with a SettingsSnapshot, then process;
 * the linked-pair test also calls beginBlock on both lanes before each block. Local helpers build
 * sine tones, measure RMS, steady-state tone gain, compressor release time and the largest
 * sample-to-sample step, so that gains, fades, routing and click-freedom become numbers to
 * compare. The last test checks a ChannelStrip's key path sample for sample against an
 * EqFilterSection driven separately.
 */
#include <gtest/gtest.h>

#include "processor/ChannelStripLane.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

using quenfold::trell::parameters::SettingsSnapshot;
using quenfold::trell::processor::ChannelStrip;
using quenfold::trell::processor::ChannelStripLane;
using quenfold::trell::processor::OutputProtection;

namespace
{
// Fills count samples with amplitude * sin(2*pi*hz*i/rate), starting at phase zero; e.g. 1000 Hz
// at 48 kHz gives 48 samples per cycle, so sample 12 is the first peak at exactly the amplitude.
std::vector<float> sine (double hz, double rate, int count, float amplitude = 0.5f)
{
    // The vector is sized before the loop and filled by index, so count must not be negative.
    std::vector<float> v (static_cast<std::size_t> (count));
    for (int i = 0; i < count; ++i)
        v[static_cast<std::size_t> (i)] =
            amplitude * static_cast<float> (std::sin (2.0 * std::numbers::pi * hz * i / rate));
    return v;
}

// Processes the whole vector in one call; with no sidechain vector a null pointer is passed, which
// the tests use to mean that no external sidechain is present.
void run (ChannelStripLane& lane, std::vector<float>& samples, const std::vector<float>* sidechain = nullptr)
{
    lane.process (samples.data(), sidechain != nullptr ? sidechain->data() : nullptr,
                  static_cast<int> (samples.size()));
}

// The lane is prepared for the rate before the settings arrive, so the offered snapshot lands on a
// lane already sized for that rate; the lane is returned for chaining.
ChannelStripLane& preparedLane (ChannelStripLane& lane, const SettingsSnapshot& settings, double rate = 48000.0)
{
    lane.prepare (rate);
    lane.offerSettings (settings);
    return lane;
}

// RMS of v from index from to the end; from must be below the size, or the divisor is zero.
double rms (const std::vector<float>& v, std::size_t from)
{
    double sum = 0.0;
    for (auto i = from; i < v.size(); ++i)
        sum += static_cast<double> (v[i]) * v[i];
    return std::sqrt (sum / static_cast<double> (v.size() - from));
}

// Steady-state gain of the lane for a tone, in dB (settings applied and settled first).
double toneGainDb (const SettingsSnapshot& settings, double hz, double rate = 48000.0)
{
    ChannelStripLane lane;
    preparedLane (lane, settings, rate);
    // 50 ms of silence first (2400 samples at 48 kHz), so ramps started by the settings, such as
    // the 10 ms trims, have finished before the tone is measured.
    std::vector<float> warm (static_cast<std::size_t> (rate * 0.05), 0.0f);
    run (lane, warm);
    // A 250 ms tone of which only the second half counts (from sample 6000 at 48 kHz), so filter
    // start-up transients stay out of the result.
    const auto count = static_cast<int> (rate * 0.25);
    const auto in = sine (hz, rate, count);
    // The output is a copy processed in place, so in keeps the dry tone for the ratio.
    auto out = in;
    run (lane, out);
    const auto from = static_cast<std::size_t> (count / 2);
    // Ratio of output RMS to input RMS in dB; e.g. an output RMS twice the input's gives
    // 20*log10(2), about +6.02 dB.
    return 20.0 * std::log10 (rms (out, from) / rms (in, from));
}

// Largest absolute difference between neighbours over [from, to); the start is raised to 1 so v[i
// - 1] exists, an empty range returns 0, and to must not exceed the size.
float largestStep (const std::vector<float>& v, std::size_t from, std::size_t to)
{
    auto step = 0.0f;
    for (auto i = std::max<std::size_t> (from, 1); i < to; ++i)
        step = std::max (step, std::abs (v[i] - v[i - 1]));
    return step;
}
} // namespace

// At every rate, default settings must leave each sample bit-identical, and both meters must read
// about -6.02 dB, the tone's 0.5 peak (its RMS would read about -9.03 dB).
TEST (ChannelStripLane, DefaultSettingsPassTheSignalUnchanged)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        ChannelStripLane lane;
        preparedLane (lane, SettingsSnapshot {}, rate);
        const auto in = sine (1000.0, rate, 4096);
        auto out = in;
        run (lane, out);
        EXPECT_EQ (out, in) << rate;
        EXPECT_NEAR (lane.getMeterRecord().inputLevelDb, 20.0 * std::log10 (0.5), 0.01);
        EXPECT_NEAR (lane.getMeterRecord().outputLevelDb, 20.0 * std::log10 (0.5), 0.01);
    }
}

// A lane whose input holds NaN, +inf, -inf and a subnormal must produce exactly what a fresh lane
// with the same settings produces when those samples are zero, so filter states carry nothing of
// the bad values forward.
TEST (ChannelStripLane, NonFiniteAndSubnormalInputBecomesSilenceWithoutDisturbingWhatFollows)
{
    ChannelStripLane lane;
    auto settings = SettingsSnapshot {};
    settings.eq_in = true;
    settings.high_mid_gain_db = 6.0;
    settings.hpf_hz = 80.0;
    settings.filters_to_input = 1;
    preparedLane (lane, settings);

    auto clean = sine (440.0, 48000.0, 2048);
    auto dirty = clean;
    // An initializer list of floats; each value replaces the tone at 500, 800, 1100 and 1400 in
    // turn, while the clean copy gets 0 at the same places.
    const auto bad = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity(), 1e-40f };
    std::size_t at = 500;
    for (const auto value : bad)
    {
        clean[at] = 0.0f;
        dirty[at] = value;
        at += 300;
    }

    ChannelStripLane reference;
    preparedLane (reference, settings);
    run (reference, clean);
    run (lane, dirty);
    // Exact vector equality: every sample after each bad value, through the high-pass and the +6
    // dB high-mid, must match the reference.
    EXPECT_EQ (dirty, clean);
    // Non-finite input must not trip the runaway protection.
    EXPECT_EQ (lane.getStrip().getProtection().getState(), OutputProtection::idle);
    EXPECT_NEAR (lane.getMeterRecord().inputLevelDb, 20.0 * std::log10 (0.5), 0.01); // the NaN is not metered
}

// With default settings the lane passes the signal, so the samples show the protection's own
// envelope: a 64-sample fade-out, 1024 muted samples, a 1024-sample fade-in, then the plain
// signal.
TEST (ChannelStripLane, OneRunawaySampleFadesOutMutesAndFadesBackIn)
{
    ChannelStripLane lane;
    preparedLane (lane, SettingsSnapshot {});
    std::vector<float> samples (3000, 0.25f);
    const std::size_t hit = 100;
    samples[hit] = 100.0f;
    run (lane, samples);

    // Samples before the runaway are untouched, so the protection does not act ahead of the bad
    // sample.
    for (std::size_t i = 0; i < hit; ++i)
        ASSERT_EQ (samples[i], 0.25f);
    EXPECT_FLOAT_EQ (samples[hit], OutputProtection::kCeiling); // 100 x 63/64, held at the ceiling
    // The fade-out gain drops by 1/64 each sample: sample hit+n is scaled by (63-n)/64, e.g. n = 1
    // gives 0.25*62/64 = 0.2421875, and n = 63 reaches exactly zero.
    for (std::size_t n = 1; n < 64; ++n)
        ASSERT_FLOAT_EQ (samples[hit + n], 0.25f * static_cast<float> (63 - n) / 64.0f) << n;
    // The mute covers samples hit+64 through hit+1087.
    for (std::size_t n = 0; n < 1024; ++n)
        ASSERT_EQ (samples[hit + 64 + n], 0.0f) << n;
    // The fade-in gain is n/1023, so it starts at exactly 0 and ends at exactly 1; e.g. n = 512
    // gives 0.25*512/1023, about 0.12512.
    for (std::size_t n = 0; n < 1024; ++n)
        ASSERT_FLOAT_EQ (samples[hit + 64 + 1024 + n], 0.25f * static_cast<float> (n) / 1023.0f) << n;
    // From hit+2112 on, the input returns unchanged.
    for (auto i = hit + 64 + 2048; i < samples.size(); ++i)
        ASSERT_EQ (samples[i], 0.25f);
}

// For each runaway level, samples 0 to 2999 all run away and the rest are 0.25 under a +6 dB
// output trim; float max raised by 6 dB overflows float, so every output must still be finite.
TEST (ChannelStripLane, SustainedRunawayStaysMutedUntilAFullSilenceAfterItsLastSample)
{
    for (const auto level : { 100.0f, std::numeric_limits<float>::max(), 1e30f })
    {
        ChannelStripLane lane;
        auto settings = SettingsSnapshot {};
        settings.output_trim_db = 6.0;
        preparedLane (lane, settings);

        const std::size_t last = 2999;
        std::vector<float> samples (6000, 0.25f);
        std::fill (samples.begin(), samples.begin() + static_cast<std::ptrdiff_t> (last + 1), level);
        run (lane, samples);

        for (const auto y : samples)
            ASSERT_TRUE (std::isfinite (y));
        // During the fade-out the magnitude may only fall, whatever the runaway level.
        for (std::size_t n = 1; n < 64; ++n)
            ASSERT_LE (std::abs (samples[n]), std::abs (samples[n - 1])) << "the fade-out only falls";
        // Silence lasts from sample 64 to last+1023: the 1024-sample mute counts from the last
        // runaway sample, not from the first, so each new runaway sample extends it.
        for (auto i = std::size_t { 64 }; i < last + 1024; ++i)
            ASSERT_EQ (samples[i], 0.0f) << i;
        // Then the fade-in to the trimmed signal, and the signal itself.
        const auto g = std::pow (10.0f, 6.0f / 20.0f);
        // The fade-in starts at last+1024 towards the trimmed level 0.25*g, with g = 10^(6/20),
        // about 1.9953, so about 0.4988.
        for (std::size_t n = 0; n < 1024; ++n)
            ASSERT_NEAR (samples[last + 1024 + n], 0.25f * g * static_cast<float> (n) / 1023.0f, 1e-6f) << n;
        // By the end the output trim ramp has long since reached its target.
        EXPECT_NEAR (samples.back(), 0.25f * g, 1e-6f);
    }
}

// The first hit at sample 0 gives a fade-out at 0 to 63, a mute at 64 to 1087 and a fade-in from
// 1088; the second hit at 1788 is 700 samples into that fade-in, where the gain is about 700/1023,
// so the sample before it is about 0.342.
TEST (ChannelStripLane, RunawayDuringTheFadeInFadesOutFromTheGainReached)
{
    ChannelStripLane lane;
    preparedLane (lane, SettingsSnapshot {});
    std::vector<float> samples (5000, 0.5f);
    samples[0] = 100.0f;
    const std::size_t second = 64 + 1024 + 700; // well into the fade-in
    samples[second] = 100.0f;
    run (lane, samples);

    const auto reached = samples[second - 1];
    ASSERT_GT (reached, 0.2f);
    // A second fade-out must start from the gain already reached and fall from there, not jump
    // back to full gain, and be silent 64 samples later.
    EXPECT_LE (samples[second + 1], reached);
    for (auto i = second + 2; i < second + 64; ++i)
        ASSERT_LE (samples[i], samples[i - 1]);
    EXPECT_EQ (samples[second + 64], 0.0f);
}

TEST (ChannelStripLane, TrimsReachTheirRateCompensatedGainsOverTenMilliseconds)
{
    // Input and output trims in dB, the rate, and the gain expected once the ramp ends.
    struct Case
    {
        double inputTrim, outputTrim, rate, expectedDb;
    };
    // Positive input trims are scaled by 0.984 up to 48 kHz and 0.975 from 96 kHz, plus a small
    // compensation above 48 kHz; negative trims and the output trim pass as set.
    const Case cases[] = {
        { 10.0, 0.0, 48000.0, 9.84 },
        { 10.0, 0.0, 44100.0, 9.84 },
        { 10.0, 0.0, 96000.0, 9.75 + 0.07 },
        { 20.0, 0.0, 96000.0, 19.5 + 0.16 },
        { 10.0, 0.0, 72000.0, 9.795 + 0.035 },
        { -12.0, 0.0, 96000.0, -12.0 },
        { 0.0, -7.5, 96000.0, -7.5 },
        { 30.0, 40.0, 48000.0, 19.68 + 20.0 },
        { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 48000.0, 0.0 },
    };
    // In the expected values, 9.795 at 72 kHz lies halfway between 9.84 and 9.75 and its 0.035 is
    // half the 96 kHz compensation. The 30 dB input trim expects 19.68 = 0.984*20 and the 40 dB
    // output trim expects 20, so both trims are held to 20 dB. A NaN or infinite trim expects 0
    // dB.
    for (const auto& c : cases)
    {
        auto settings = SettingsSnapshot {};
        settings.input_trim_db = c.inputTrim;
        settings.output_trim_db = c.outputTrim;
        ChannelStripLane lane;
        preparedLane (lane, settings, c.rate);
        const auto length = static_cast<std::size_t> (std::ceil (c.rate / 100.0));
        // An input level of 0.01 makes db() read the gain directly; the 10 extra samples show the
        // gain holding after the ramp.
        std::vector<float> ones (length + 10, 0.01f);
        run (lane, ones);
        const auto db = [] (float y) { return 20.0 * std::log10 (static_cast<double> (y) / 0.01); };
        const auto half = length / 2;
        // Halfway check: index half-1 must sit at half/length of the target, e.g. 240/480 of 9.84
        // dB = 4.92 dB at 48 kHz.
        EXPECT_NEAR (db (ones[half - 1]), c.expectedDb * static_cast<double> (half) / static_cast<double> (length),
                     1e-4)
            << c.inputTrim << " " << c.rate;
        EXPECT_NEAR (db (ones[length - 1]), c.expectedDb, 1e-4) << c.inputTrim << " " << c.rate;
        // After the ramp the gain holds: the next sample equals the last ramp sample.
        EXPECT_EQ (ones[length], ones[length - 1]);
    }
}

// ChannelStrip::eqCompensationDb is checked alone: zero at and below 48 kHz, the full value at 96
// and 192 kHz and half of it at 72 kHz, so it grows linearly from 48 to 96 kHz and then holds.
TEST (ChannelStripLane, EqualiserCompensationAboveFortyEightKilohertz)
{
    struct Case
    {
        // Case label printed with a failure.
        const char* what;
        // Sets the bands under test on a default snapshot.
        void (*apply) (SettingsSnapshot&);
        // Compensation in dB expected at 96 kHz and above.
        double expectedAt96k;
    };
    const Case cases[] = {
        { "flat", [] (SettingsSnapshot&) {}, 0.0 },
        { "high-mid low and loud",
          [] (SettingsSnapshot& s)
          {
              s.high_mid_gain_db = 12.0;
              s.high_mid_freq_hz = 600.0;
          },
          0.1 },
        { "high-mid halfway",
          [] (SettingsSnapshot& s)
          {
              // 6 dB is half of the 12 dB in the case above, and the expected value is that case's
              // 0.1 times 0.5 times 0.5.
              s.high_mid_gain_db = 6.0;
              s.high_mid_freq_hz = 895.0;
          },
          0.1 * 0.5 * 0.5 },
        { "low shelf at 344 Hz",
          [] (SettingsSnapshot& s)
          {
              s.low_gain_db = 11.6;
              s.low_freq_hz = 344.0;
          },
          0.05 },
        { "low shelf very loud at 600 Hz",
          [] (SettingsSnapshot& s)
          {
              s.low_gain_db = 16.5;
              s.low_freq_hz = 600.0;
          },
          0.15 },
        { "low bell",
          [] (SettingsSnapshot& s)
          {
              s.low_gain_db = 5.8;
              s.low_bell = true;
          },
          0.025 },
        { "low-mid at 360 Hz",
          [] (SettingsSnapshot& s)
          {
              s.low_mid_gain_db = 12.0;
              s.low_mid_freq_hz = 360.0;
          },
          0.22 },
        { "low-mid at 800 Hz, q 1.5",
          [] (SettingsSnapshot& s)
          {
              s.low_mid_gain_db = 12.0;
              s.low_mid_freq_hz = 800.0;
          },
          0.05 },
        { "cuts make none",
          [] (SettingsSnapshot& s)
          {
              // Cuts alone give no compensation even at 96 kHz.
              s.low_gain_db = -10.0;
              s.low_mid_gain_db = -10.0;
              s.high_mid_gain_db = -10.0;
          },
          0.0 },
        { "NaN frequency counts as no weight",
          [] (SettingsSnapshot& s)
          {
              s.high_mid_gain_db = 12.0;
              // With the high-mid frequency NaN, that band adds nothing and the result equals the
              // low-mid-only case, 0.22.
              s.high_mid_freq_hz = std::numeric_limits<double>::quiet_NaN();
              s.low_mid_gain_db = 12.0;
              s.low_mid_freq_hz = 360.0;
          },
          0.22 },
    };
    for (const auto& c : cases)
    {
        auto s = SettingsSnapshot {};
        c.apply (s);
        EXPECT_NEAR (ChannelStrip::eqCompensationDb (s, 96000.0f), c.expectedAt96k, 1e-6) << c.what;
        EXPECT_NEAR (ChannelStrip::eqCompensationDb (s, 192000.0f), c.expectedAt96k, 1e-6) << c.what;
        EXPECT_NEAR (ChannelStrip::eqCompensationDb (s, 72000.0f), c.expectedAt96k * 0.5, 1e-6) << c.what;
        // Exact zero at 48 kHz and 44.1 kHz, not merely a small value.
        EXPECT_EQ (ChannelStrip::eqCompensationDb (s, 48000.0f), 0.0f) << c.what;
        EXPECT_EQ (ChannelStrip::eqCompensationDb (s, 44100.0f), 0.0f) << c.what;
    }
}

// Preparing at a new rate and offering the same snapshot must not advance the settings serial, yet
// the rate-dependent targets must move to their 96 kHz values: 9.84 to 9.75 dB for the input trim,
// 0.07 for the trim compensation, 0 to 0.22 for the equaliser compensation.
TEST (ChannelStripLane, ANewRateRemapsTheRateDependentGainsWithoutASettingsChange)
{
    auto settings = SettingsSnapshot {};
    settings.input_trim_db = 10.0;
    settings.eq_in = true;
    settings.low_mid_gain_db = 12.0;
    settings.low_mid_freq_hz = 360.0;

    ChannelStripLane lane;
    preparedLane (lane, settings, 48000.0);
    std::vector<float> block (512, 0.0f);
    // One block is run so the offered settings are taken in before the ramp targets are read.
    run (lane, block);
    EXPECT_NEAR (lane.getStrip().getInputTrimRamp().getTarget(), 9.84f, 1e-5f);
    EXPECT_EQ (lane.getStrip().getEqCompensationRamp().getTarget(), 0.0f);

    // The serial is read before the new rate so that any change by the second offer would show.
    const auto serial = lane.getSettingsSerial();
    lane.prepare (96000.0);
    lane.offerSettings (settings); // the processor offers the same settings again
    run (lane, block);
    EXPECT_EQ (lane.getSettingsSerial(), serial);
    const auto& strip = lane.getStrip();
    EXPECT_NEAR (strip.getInputTrimRamp().getTarget(), 9.75f, 1e-5f);
    EXPECT_NEAR (strip.getTrimCompensationRamp().getTarget(), 0.07f, 1e-6f);
    EXPECT_NEAR (strip.getEqCompensationRamp().getTarget(), 0.22f, 1e-6f);
    // Snapped at once, not gliding from the old rate's values.
    EXPECT_FALSE (strip.getInputTrimRamp().isGliding());
    EXPECT_FALSE (strip.getEqCompensationRamp().isGliding());
    // The main section follows the rate given to prepare.
    EXPECT_EQ (strip.getMainSection().getSampleRate(), 96000.0f);
}

namespace
{
// Seconds the compressor's reduction takes to fall to half once a loud tone stops, counted sample
// by sample from the meter record.
double releaseHalfTimeSeconds (const SettingsSnapshot& settings, double rate)
{
    ChannelStripLane lane;
    preparedLane (lane, settings, rate);
    // One second of a 1 kHz tone at 0.5 builds the reduction; the check that follows requires more
    // than 3 dB so the half point is measurable.
    auto tone = sine (1000.0, rate, static_cast<int> (rate));
    run (lane, tone);
    const auto held = lane.getMeterRecord().compressorGainReductionDb;
    EXPECT_GT (held, 3.0) << rate;
    auto silence = 0.0f;
    // Then silence one sample per call, so the meter record refreshes after each sample; n counts
    // samples since the tone ended and n/rate turns them into seconds.
    for (int n = 1; n < static_cast<int> (rate * 4.0); ++n)
    {
        lane.process (&silence, nullptr, 1);
        if (lane.getMeterRecord().compressorGainReductionDb <= held * 0.5)
            return n / rate;
    }
    // The reduction never fell to half within four seconds; 4.0 is returned as the cap.
    return 4.0;
}
} // namespace

// At 705.6 and 768 kHz the lane keeps the rate it was given, and a bell and the compressor's
// release must behave as at 48 kHz: the bell's 1 kHz gain within 0.1 dB and the release half-time
// within 2%.
TEST (ChannelStripLane, VeryHighRatesAreDesignedAtTheirOwnRate)
{
    auto bell = SettingsSnapshot {};
    bell.eq_in = true;
    bell.low_mid_gain_db = 12.0;
    bell.low_mid_freq_hz = 1000.0;

    // The detection key through the key section: the routing whose timing does not scale with the rate.
    auto compressor = SettingsSnapshot {};
    compressor.dynamics_in = true;
    compressor.comp_threshold_db = -20.0;
    compressor.comp_ratio = 6.0;
    compressor.comp_release = 1.0;
    compressor.filters_to_sidechain = 1;

    const auto bellAt48k = toneGainDb (bell, 1000.0);
    // The 48 kHz references must show a real effect, a boost above 8 dB and a release over 0.1 s,
    // or the comparisons would pass trivially.
    ASSERT_GT (bellAt48k, 8.0);
    const auto releaseAt48k = releaseHalfTimeSeconds (compressor, 48000.0);
    ASSERT_GT (releaseAt48k, 0.1);
    for (const auto rate : { 705600.0, 768000.0 })
    {
        ChannelStripLane lane;
        lane.prepare (rate);
        // This lane only checks the stored rate; the measurements build their own lanes.
        EXPECT_EQ (lane.getSampleRate(), static_cast<float> (rate));
        EXPECT_NEAR (toneGainDb (bell, 1000.0, rate), bellAt48k, 0.1) << rate;
        EXPECT_NEAR (releaseHalfTimeSeconds (compressor, rate), releaseAt48k, releaseAt48k * 0.02) << rate;
    }
}

// A polarity flip must negate every sample exactly from the first one on, with no ramp.
TEST (ChannelStripLane, PolarityInvertNegatesTheSignal)
{
    auto settings = SettingsSnapshot {};
    settings.phase_invert = 1;
    ChannelStripLane lane;
    preparedLane (lane, settings);
    const auto in = sine (300.0, 48000.0, 1000);
    auto out = in;
    run (lane, out);
    for (std::size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ (out[i], -in[i]);
}

namespace
{
// Four routing switch values and four expected outcomes: whether the audio (listen off) or the key
// (listen on) is filtered, with a 60 Hz tone below -30 dB, or equalised, with a 4 kHz tone above
// +6 dB.
struct RoutingCase
{
    const char* what;
    int dynamicsPreEq, filtersToInput, filtersToSidechain, eqToSidechain;
    bool mainFiltered, mainEqualised, keyFiltered, keyEqualised;
};

// A steep low cut at 1 kHz and a +12 dB bell at 4 kHz: a 60 Hz tone tells the filters, a 4 kHz
// tone the equaliser.
SettingsSnapshot routedSettings (const RoutingCase& c, int listen)
{
    auto s = SettingsSnapshot {};
    s.hpf_hz = 1000.0;
    s.eq_in = true;
    s.high_mid_gain_db = 12.0;
    s.high_mid_freq_hz = 4000.0;
    s.dynamics_pre_eq = c.dynamicsPreEq;
    s.filters_to_input = c.filtersToInput;
    s.filters_to_sidechain = c.filtersToSidechain;
    s.eq_to_sidechain = c.eqToSidechain;
    // 0 makes the lane output the audio, 1 the key.
    s.sidechain_listen = listen;
    return s;
}
} // namespace

// From the table: with default switches the filters reach neither audio nor key and the equaliser
// reaches only the audio. eq_to_sidechain moves the equaliser from the audio to the key.
// filters_to_input and filters_to_sidechain act independently and may both be on. dynamics_pre_eq
// changes nothing heard here, and the value 2 acts as off for every switch.
TEST (ChannelStripLane, RoutingSwitchesMoveFiltersAndEqualiserBetweenAudioAndKey)
{
    // The audio is heard with listen off; the key is heard with listen on.
    const RoutingCase cases[] = {
        { "defaults", 0, 0, 0, 0, false, true, false, false },
        { "filters to input", 0, 1, 0, 0, true, true, false, false },
        { "filters to sidechain", 0, 0, 1, 0, false, true, true, false },
        { "filters to both", 0, 1, 1, 0, true, true, true, false },
        { "eq to sidechain", 0, 0, 0, 1, false, false, false, true },
        { "filters and eq to sidechain", 0, 0, 1, 1, false, false, true, true },
        { "everything everywhere", 0, 1, 1, 1, true, false, true, true },
        { "dynamics before eq", 1, 0, 0, 0, false, true, false, false },
        { "dynamics before eq, filters to input", 1, 1, 0, 0, true, true, false, false },
        { "switch value 2 counts as off", 2, 2, 2, 2, false, true, false, false },
    };
    for (const auto& c : cases)
    {
        const auto mainSettings = routedSettings (c, 0);
        const auto keySettings = routedSettings (c, 1);
        // Four lanes per case, one for each tone and listen setting, each measured in steady
        // state.
        EXPECT_EQ (toneGainDb (mainSettings, 60.0) < -30.0, c.mainFiltered) << c.what;
        EXPECT_EQ (toneGainDb (mainSettings, 4000.0) > 6.0, c.mainEqualised) << c.what;
        EXPECT_EQ (toneGainDb (keySettings, 60.0) < -30.0, c.keyFiltered) << c.what;
        EXPECT_EQ (toneGainDb (keySettings, 4000.0) > 6.0, c.keyEqualised) << c.what;
    }
}

// With listen on and the internal key, the output must equal -g*in with g = 10^(-6/20), about
// 0.501: the input trim and polarity reach what is heard, while the +12 dB output trim and the +10
// dB low shelf do not.
TEST (ChannelStripLane, SidechainListenOutputsTheTrimmedPolarityCorrectedInputWithoutKeyRouting)
{
    auto settings = SettingsSnapshot {};
    settings.sidechain_listen = 1;
    settings.input_trim_db = -6.0;
    settings.output_trim_db = 12.0; // skipped when listening
    settings.phase_invert = 1;
    settings.eq_in = true;
    settings.low_gain_db = 10.0;
    ChannelStripLane lane;
    preparedLane (lane, settings);
    std::vector<float> warm (1000, 0.0f);
    // 1000 silent samples let the 480-sample input trim ramp finish, so the comparison can use one
    // fixed gain.
    run (lane, warm);
    const auto in = sine (100.0, 48000.0, 2000);
    auto out = in;
    run (lane, out);
    const auto g = std::pow (10.0f, -6.0f / 20.0f);
    for (std::size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR (out[i], -g * in[i], 1e-6f);
}

// With sidechain_source 1 and a sidechain buffer, listening outputs the sidechain exactly, for all
// four filter and equaliser routings and despite the +6 dB input trim.
TEST (ChannelStripLane, ExternalKeyIsTheRawSidechainWhenPresent)
{
    for (const auto filtersToSidechain : { 0, 1 })
        for (const auto eqToSidechain : { 0, 1 })
        {
            auto settings = SettingsSnapshot {};
            settings.sidechain_source = 1;
            settings.sidechain_listen = 1;
            settings.hpf_hz = 1000.0;
            settings.eq_in = true;
            settings.high_mid_gain_db = 12.0;
            settings.filters_to_sidechain = filtersToSidechain;
            settings.eq_to_sidechain = eqToSidechain;
            settings.input_trim_db = 6.0;

            ChannelStripLane lane;
            preparedLane (lane, settings);
            const auto key = sine (60.0, 48000.0, 1024, 0.3f);
            auto out = sine (1000.0, 48000.0, 1024);
            run (lane, out, &key);
            // Exact equality: nothing is applied to the external key on its way out.
            EXPECT_EQ (out, key) << filtersToSidechain << eqToSidechain;

            // Without a sidechain the internal key is heard.
            ChannelStripLane internal;
            preparedLane (internal, settings);
            auto alone = sine (1000.0, 48000.0, 1024);
            run (internal, alone);
            // With a null sidechain the heard key differs from the external tone and carries
            // signal, an RMS above 0.1.
            EXPECT_NE (alone, key);
            EXPECT_GT (rms (alone, 0), 0.1);
        }
}

// The -20 dB output trim turns 0.5 into 0.05 once its 480-sample ramp ends. Bypass then crossfades
// over 64 samples: sample c mixes the processed level with weight (63-c)/64 and the input with
// (c+1)/64, e.g. c = 0 gives 63/64*0.05 + 1/64*0.5, about 0.05703, and c = 63 gives the input
// alone.
TEST (ChannelStripLane, BypassCrossfadesToTheInputAndBackMidFadeEndsAtOnce)
{
    auto settings = SettingsSnapshot {};
    settings.output_trim_db = -20.0;
    ChannelStripLane lane;
    preparedLane (lane, settings);
    std::vector<float> block (600, 0.5f);
    run (lane, block);
    const auto processed = block.back();
    ASSERT_NEAR (processed, 0.05f, 1e-6f);

    settings.bypass = true;
    lane.offerSettings (settings);
    std::vector<float> fade (100, 0.5f);
    run (lane, fade);
    for (std::size_t c = 0; c < 64; ++c)
        ASSERT_FLOAT_EQ (fade[c], (63.0f - static_cast<float> (c)) / 64.0f * processed
                                      + (static_cast<float> (c) + 1.0f) / 64.0f * 0.5f)
            << c;
    EXPECT_EQ (fade.back(), 0.5f);

    settings.bypass = false;
    lane.offerSettings (settings);
    std::vector<float> half (20, 0.5f);
    // 20 samples into the fade back to processing.
    run (lane, half);
    settings.bypass = true; // back before the fade ends: the input at once
    lane.offerSettings (settings);
    std::vector<float> back (10, 0.5f);
    // Bypass offered again mid-fade: every sample is the input at once, with no reversed fade.
    run (lane, back);
    for (const auto y : back)
        ASSERT_EQ (y, 0.5f);
}

// For each restart a bypass fade is caught 20 samples into its 64. After prepare (same rate or
// new) or reset, with the settings offered again, the first 64 samples already sit at the end
// state: 0.5 when bypassed, 0.05 when processed. The processed level also shows the -20 dB trim at
// its target rather than ramping from 0 dB.
TEST (ChannelStripLane, PrepareAndResetEndABypassFadeAtRest)
{
    struct Case
    {
        const char* what;
        void (*restart) (ChannelStripLane&);
    };
    const Case cases[] = {
        { "prepare", [] (ChannelStripLane& lane) { lane.prepare (48000.0); } },
        { "prepare at a new rate", [] (ChannelStripLane& lane) { lane.prepare (96000.0); } },
        { "reset", [] (ChannelStripLane& lane) { lane.reset(); } },
    };
    for (const auto& c : cases)
        for (const auto bypassed : { true, false })
        {
            auto settings = SettingsSnapshot {};
            settings.output_trim_db = -20.0;
            // The lane starts in the opposite bypass state, so offering bypassed later starts a
            // fade.
            settings.bypass = ! bypassed;
            ChannelStripLane lane;
            preparedLane (lane, settings);
            std::vector<float> settle (600, 0.5f);
            run (lane, settle);

            settings.bypass = bypassed;
            lane.offerSettings (settings);
            std::vector<float> fading (20, 0.5f);
            run (lane, fading);
            // Makes sure the restart meets a fade that is still running.
            ASSERT_TRUE (lane.getStrip().getBypassFade().isFading()) << c.what;

            c.restart (lane);
            lane.offerSettings (settings); // as the processor does before every block
            std::vector<float> first (64, 0.5f);
            run (lane, first);
            const auto expected = bypassed ? 0.5f : 0.05f;
            for (std::size_t i = 0; i < first.size(); ++i)
                ASSERT_NEAR (first[i], expected, 1e-6f) << c.what << ", bypassed " << bypassed << ", sample " << i;
            EXPECT_FALSE (lane.getStrip().getBypassFade().isFading()) << c.what;
        }
}

// A bypassed lane passes its input exactly even with listen on and a 2 kHz high-pass routed to the
// key.
TEST (ChannelStripLane, BypassedLaneIgnoresSidechainListenAndARunawayProcessedPath)
{
    auto settings = SettingsSnapshot {};
    settings.bypass = true;
    settings.sidechain_listen = 1;
    settings.filters_to_sidechain = 1;
    settings.hpf_hz = 2000.0;
    ChannelStripLane lane;
    preparedLane (lane, settings);
    auto warm = sine (200.0, 48000.0, 1000);
    run (lane, warm); // the bypass fade from the default settings
    const auto in = sine (200.0, 48000.0, 2048);
    auto out = in;
    run (lane, out);
    EXPECT_EQ (out, in);

    // A processed path far above the ceiling (+40 dB of trims on a loud input) stays unheard.
    settings.sidechain_listen = 0;
    settings.input_trim_db = 20.0;
    settings.output_trim_db = 20.0;
    ChannelStripLane loud;
    preparedLane (loud, settings);
    auto loudWarm = sine (200.0, 48000.0, 1000, 2.0f);
    run (loud, loudWarm);
    auto loudOut = sine (200.0, 48000.0, 2048, 2.0f);
    const auto loudIn = loudOut;
    run (loud, loudOut);
    // The processed path, +40 dB over an input of amplitude 2, is never heard: the output equals
    // the input and the protection stays idle.
    EXPECT_EQ (loudOut, loudIn);
    EXPECT_EQ (loud.getStrip().getProtection().getState(), OutputProtection::idle);
}

// For each change, the largest sample step from 10 samples before the change to 2400 after must
// stay within 2% of the largest step in the steady stretches, 2400 to 0 samples before and 2400 to
// 4800 samples after, so neither a fade nor a jump adds a step bigger than the tone's own.
TEST (ChannelStripLane, CrossfadesAndSettingChangesAreClickFree)
{
    struct Case
    {
        const char* what;
        void (*change) (SettingsSnapshot&);
    };
    const Case cases[] = {
        { "bypass", [] (SettingsSnapshot& s) { s.bypass = true; } },
        { "eq in", [] (SettingsSnapshot& s) { s.eq_in = ! s.eq_in; } },
        { "input trim", [] (SettingsSnapshot& s) { s.input_trim_db = 20.0; } },
        { "output trim", [] (SettingsSnapshot& s) { s.output_trim_db = -20.0; } },
        { "eq gain", [] (SettingsSnapshot& s) { s.high_mid_gain_db = -12.0; } },
        { "compressor in", [] (SettingsSnapshot& s) { s.dynamics_in = true; } },
        { "gate in",
          [] (SettingsSnapshot& s)
          {
              s.gate_in = true;
              s.gate_range_db = 30.0;
          } },
    };
    // The tone keeps its phase from sample from on, so the two blocks join without a jump.
    const auto tone = [] (int from, int count)
    {
        std::vector<float> v (static_cast<std::size_t> (count));
        for (int i = 0; i < count; ++i)
            v[static_cast<std::size_t> (i)] =
                0.2f * static_cast<float> (std::sin (2.0 * std::numbers::pi * 1000.0 * (from + i) / 48000.0));
        return v;
    };
    for (const auto& c : cases)
    {
        auto settings = SettingsSnapshot {};
        settings.high_mid_gain_db = 12.0;
        settings.high_mid_freq_hz = 1000.0;
        settings.input_trim_db = -20.0; // processed and bypassed levels far apart
        settings.eq_in = true;
        settings.comp_threshold_db = -40.0; // compresses and gates hard once switched in
        settings.gate_threshold_db = 10.0;
        ChannelStripLane lane;
        preparedLane (lane, settings);
        // A second to settle (the dynamics run while switched out), then the change lands on a
        // peak of the tone.
        constexpr int at = 48012;
        // 48012 is 1000 cycles of 48 samples plus 12, a quarter cycle, so the change falls on a
        // peak where a jump in gain shows most.
        auto all = tone (0, at);
        run (lane, all);
        c.change (settings);
        lane.offerSettings (settings);
        auto after = tone (at, 4800);
        run (lane, after);
        all.insert (all.end(), after.begin(), after.end());

        // The steady stretches before and after the change cover both the old and the new settled
        // levels.
        const auto own = std::max (largestStep (all, at - 2400, at), largestStep (all, at + 2400, at + 4800));
        const auto during = largestStep (all, at - 10, at + 2400);
        EXPECT_LE (during, own * 1.02f) << c.what;
    }
}

// A zero-length block must still update the meter record: both meters drop to -300 dB at once, and
// the previous block's loud level does not linger.
TEST (ChannelStripLane, EmptyBlockStillRefreshesTheMeterRecord)
{
    ChannelStripLane lane;
    preparedLane (lane, SettingsSnapshot {});
    auto loud = sine (100.0, 48000.0, 1000);
    run (lane, loud);
    ASSERT_GT (lane.getMeterRecord().outputLevelDb, -10.0);
    lane.process (loud.data(), nullptr, 0);
    EXPECT_EQ (lane.getMeterRecord().inputLevelDb, -300.0);
    EXPECT_EQ (lane.getMeterRecord().outputLevelDb, -300.0);
}

// The serial counts changes only: prepare leaves 0, offering the default snapshot is no change,
// two equal offers of a changed snapshot add one, and reset returns both the serial and the
// incoming snapshot to their defaults.
TEST (ChannelStripLane, SettingsSerialAdvancesOnlyOnAChange)
{
    ChannelStripLane lane;
    lane.prepare (48000.0);
    EXPECT_EQ (lane.getSettingsSerial(), 0u);
    auto settings = SettingsSnapshot {};
    lane.offerSettings (settings);
    EXPECT_EQ (lane.getSettingsSerial(), 0u);
    settings.output_trim_db = -3.0;
    lane.offerSettings (settings);
    lane.offerSettings (settings);
    EXPECT_EQ (lane.getSettingsSerial(), 1u);
    lane.reset();
    EXPECT_EQ (lane.getSettingsSerial(), 0u);
    EXPECT_EQ (lane.getIncomingSettings(), SettingsSnapshot {});
}

namespace
{
// Compressor switched in at a -20 dB threshold and a 6:1 ratio; the other settings keep their
// defaults.
SettingsSnapshot compressing()
{
    auto s = SettingsSnapshot {};
    s.dynamics_in = true;
    s.comp_threshold_db = -20.0;
    s.comp_ratio = 6.0;
    return s;
}
} // namespace

// Two lanes processed as a linked pair must apply the same gain to both channels at each sample,
// compressor alone and with the gate. Blocks are 512 samples, the last one 384 (48000 = 93*512 +
// 384), and beginBlock is called on both lanes before each block.
TEST (ChannelStripLane, LinkedPairReducesBothChannelsByTheSameGain)
{
    for (const auto gateToo : { false, true })
    {
        auto settings = compressing();
        if (gateToo)
        {
            settings.gate_in = true;
            settings.gate_threshold_db = -10.0;
            settings.gate_range_db = 20.0;
        }
        ChannelStripLane laneA, laneB;
        preparedLane (laneA, settings);
        preparedLane (laneB, settings);

        // Loud bursts on the left, a quiet tone on the right.
        const int count = 48000;
        std::vector<float> left (count), right (count);
        for (int i = 0; i < count; ++i)
        {
            // The left level switches every 6000 samples (125 ms) between 0.9 and 0.1; the right
            // stays at 0.01, far below the threshold.
            const auto burst = (i / 6000) % 2 == 0 ? 0.9f : 0.1f;
            left[static_cast<std::size_t> (i)] = burst * static_cast<float> (std::sin (0.05 * i));
            right[static_cast<std::size_t> (i)] = 0.01f * static_cast<float> (std::sin (0.013 * i + 1.0));
        }
        const auto inLeft = left;
        const auto inRight = right;
        for (int start = 0; start < count; start += 512)
        {
            laneA.beginBlock();
            laneB.beginBlock();
            ChannelStripLane::processLinkedPair (laneA, laneB, left.data() + start, right.data() + start, nullptr,
                                                 nullptr, std::min (512, count - start));
        }

        auto largestReduction = 0.0;
        for (std::size_t i = 0; i < inLeft.size(); ++i)
        {
            // Samples near zero crossings are skipped, where out/in is ill-conditioned.
            if (std::abs (inLeft[i]) < 1e-3f || std::abs (inRight[i]) < 1e-4f)
                continue;
            const auto gainLeft = static_cast<double> (left[i]) / inLeft[i];
            const auto gainRight = static_cast<double> (right[i]) / inRight[i];
            // The tolerance scales with the gain, so it stays 1e-4 relative above unity gain.
            ASSERT_NEAR (gainLeft, gainRight, 1e-4 * std::max (1.0, gainLeft)) << i;
            // Reduction in dB from the left gain; e.g. a gain of 0.5 is about 6.02 dB.
            largestReduction = std::max (largestReduction, -20.0 * std::log10 (gainLeft));
        }
        EXPECT_GT (largestReduction, 3.0) << "the left channel's level compresses both";
        // The meter records agree exactly too, since both lanes share one detector result.
        EXPECT_EQ (laneA.getMeterRecord().compressorGainReductionDb, laneB.getMeterRecord().compressorGainReductionDb);
        EXPECT_EQ (laneA.getMeterRecord().gateGainReductionDb, laneB.getMeterRecord().gateGainReductionDb);
    }
}

namespace
{
// Steady compressor gain reduction for a tone, read from the meter record.
double reductionDb (const SettingsSnapshot& settings, double hz, float amplitude,
                    const std::vector<float>* key = nullptr)
{
    ChannelStripLane lane;
    preparedLane (lane, settings);
    // 40 blocks of 1200 samples, one second at 48 kHz; 1200 samples hold whole cycles of 4 kHz
    // (100), 1 kHz (25) and 200 Hz (5), so restarting the sine each block adds no phase jump, and
    // the same key vector repeats seamlessly.
    for (int block = 0; block < 40; ++block)
    {
        auto tone = sine (hz, 48000.0, 1200, amplitude);
        run (lane, tone, key);
    }
    return lane.getMeterRecord().compressorGainReductionDb;
}
} // namespace

// A 4 kHz tone at 0.1 (-20 dB peak) sits at the threshold. With the +12 dB bell before the
// detector it is compressed at least 3 dB more than with the key taken before the equaliser.
// Moving the equaliser to the key keeps the boost in the key, within 1 dB.
TEST (ChannelStripLane, DynamicsHearTheKeyTheRoutingGivesThem)
{
    // A 4 kHz tone a little above the threshold, and a +12 dB bell at 4 kHz.
    auto settings = compressing();
    settings.eq_in = true;
    settings.high_mid_gain_db = 12.0;
    settings.high_mid_freq_hz = 4000.0;

    const auto afterEq = reductionDb (settings, 4000.0, 0.1f);
    settings.dynamics_pre_eq = 1;
    const auto beforeEq = reductionDb (settings, 4000.0, 0.1f);
    EXPECT_GT (afterEq, beforeEq + 3.0) << "after the equaliser the key carries the boost";

    settings.dynamics_pre_eq = 0;
    settings.eq_to_sidechain = 1;
    EXPECT_NEAR (reductionDb (settings, 4000.0, 0.1f), afterEq, 1.0) << "the key keeps the boost";

    // External key: a loud sidechain compresses a quiet input, but only when it is present.
    auto external = compressing();
    external.sidechain_source = 1;
    const auto loudKey = sine (200.0, 48000.0, 1200, 0.9f);
    // A 0.9 external key compresses a 0.01 input by more than 3 dB; without the buffer the
    // internal key at 0.01, about -40 dB, stays under the threshold.
    EXPECT_GT (reductionDb (external, 1000.0, 0.01f, &loudKey), 3.0);
    EXPECT_LT (reductionDb (external, 1000.0, 0.01f), 0.01);
}

// With ratio 1 there is no compression, yet the expected gain is -0.75 dB (a factor of about
// 0.917) at both 4 kHz and 200 Hz: the bell does not reach the audio, and the level step is flat
// across frequency.
TEST (ChannelStripLane, EqualiserOnTheKeyLeavesTheAudioUnequalisedAndThreeQuartersOfADecibelLower)
{
    auto settings = SettingsSnapshot {};
    settings.dynamics_in = true;
    settings.comp_ratio = 1.0; // no compression: only the fixed level step remains
    settings.eq_in = true;
    settings.high_mid_gain_db = 12.0;
    settings.high_mid_freq_hz = 4000.0;
    settings.eq_to_sidechain = 1;
    EXPECT_NEAR (toneGainDb (settings, 4000.0), -0.75, 0.01);
    EXPECT_NEAR (toneGainDb (settings, 200.0), -0.75, 0.01);
}

// A 0.9 tone sets up more than 3 dB of reduction. One sample of 1000 raises the reduction and
// trips the protection, and through 1000 following silent samples (less than the 64 + 1024 of
// fade-out and mute) the state is muted and the reduction holds exactly.
TEST (ChannelStripLane, DynamicsStandStillWhileTheProtectionMutes)
{
    auto settings = compressing();
    ChannelStripLane lane;
    preparedLane (lane, settings);
    auto loud = sine (200.0, 48000.0, 4800, 0.9f);
    run (lane, loud);
    const auto before = lane.getMeterRecord().compressorGainReductionDb;
    ASSERT_GT (before, 3.0);

    // One runaway sample (the dynamics still hear it), then silence: without the freeze the
    // compressor would release.
    std::vector<float> runaway (1, 1000.0f);
    run (lane, runaway);
    const auto atRunaway = lane.getMeterRecord().compressorGainReductionDb;
    ASSERT_GT (atRunaway, before);
    std::vector<float> quiet (1000, 0.0f);
    run (lane, quiet);
    EXPECT_EQ (lane.getStrip().getProtection().getState(), OutputProtection::muted);
    EXPECT_EQ (lane.getMeterRecord().compressorGainReductionDb, atRunaway);
}

// The key's equaliser routed to the key after its settings moved while it was not (its stages do
// not run meanwhile) sounds exactly as a section that took every change as it came, through a
// reset and a new rate too. Listening to the key makes the lane's output the key itself.
TEST (ChannelStrip, KeyEqualiserRoutedInAfterItsSettingsMovedSoundsAsEveryChangeTaken)
{
    using quenfold::trell::processor::EqFilterSection;
    // routed decides for each block whether the equaliser goes to the key; resetAt names the block
    // where both sides restart.
    struct Case
    {
        const char* name;
        double rate;
        bool (*routed) (int block);
        int resetAt; // -1: none
        double newRate; // at resetAt, when not 0
    };
    const Case cases[] = {
        { "after long automation", 48000.0, [] (int b) { return b >= 150; }, -1, 0.0 },
        { "routed in and out", 96000.0, [] (int b) { return (b / 7) % 3 == 2; }, -1, 0.0 },
        { "out in the middle of glides", 48000.0, [] (int b) { return b < 3 || (b > 40 && b < 44) || b >= 90; }, -1,
          0.0 },
        { "reset while out", 48000.0, [] (int b) { return b < 5 || b >= 120; }, 60, 0.0 },
        { "new rate while out", 48000.0, [] (int b) { return b < 5 || b >= 120; }, 60, 96000.0 },
    };

    for (const auto& c : cases)
    {
        ChannelStrip strip;
        strip.prepare (c.rate);
        EqFilterSection reference; // the key section, taking every change as it comes
        reference.prepare (c.rate);
        // The reference takes default settings and is reset, so it starts from the same state as
        // the freshly prepared strip.
        reference.updateFromSettings (SettingsSnapshot {});
        reference.reset();

        // With listen on, the strip's sample output is its key; the filters always feed the key,
        // so only the equaliser's routing varies.
        SettingsSnapshot s;
        s.sidechain_listen = 1;
        s.filters_to_sidechain = 1;
        s.hpf_hz = 60.0;
        s.eq_in = true;
        s.low_freq_hz = 120.0;
        s.low_mid_freq_hz = 950.0;
        s.high_mid_freq_hz = 3000.0;
        s.high_freq_hz = 9000.0;

        // A linear congruential generator that wraps at 2^32 through uint32 overflow; the top 24
        // bits scaled by 2^-24 give [0, 1), minus 0.5 gives [-0.5, 0.5). The fixed seed repeats
        // the sequence, and both sides get the same x each sample.
        std::uint32_t seed = 5;
        const auto noise = [&seed]
        {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<float> (seed >> 8) / 16777216.0f - 0.5f;
        };
        for (int b = 0; b < 200; ++b)
        {
            // Both sides restart at the same block; at a new rate both are prepared, and the
            // reference takes the current settings again before the reset.
            if (b == c.resetAt)
            {
                if (c.newRate > 0.0)
                {
                    strip.prepare (c.newRate);
                    reference.prepare (c.newRate);
                    reference.updateFromSettings (s);
                }
                strip.reset();
                reference.reset();
            }

            // Every gain moves every block, crossing 0 now and then; frequencies and shapes now and then.
            const auto phase = static_cast<double> (b % 64) / 64.0;
            s.low_gain_db = 6.0 * phase - 3.0;
            s.low_mid_gain_db = -6.0 * phase + 2.0;
            s.high_mid_gain_db = 8.0 * phase - 4.0;
            s.high_gain_db = -4.0 * phase + 2.0;
            // The low-mid frequency moves every 23 blocks and the high band's shape toggles every
            // 31, so coefficients change beyond the gains.
            if (b % 23 == 0)
                s.low_mid_freq_hz = 850.0 + static_cast<double> (b);
            if (b % 31 == 0)
                s.high_bell = ! s.high_bell;
            s.eq_to_sidechain = c.routed (b) ? 1 : 0;
            // Strip and reference take the same snapshot every block, whether or not the equaliser
            // is routed.
            strip.applySettings (s);
            reference.updateFromSettings (s);

            // 32 samples per block, 6400 per case.
            for (int i = 0; i < 32; ++i)
            {
                const auto x = noise();
                auto key = reference.processFilterSample (x);
                if (s.eq_to_sidechain == 1)
                    key = reference.processEqSample (key);
                // Exact float equality, so the strip's stages must compute the same arithmetic as
                // the reference, with no leftover glide or state from the blocks while routed out.
                ASSERT_EQ (strip.processSample (x, 0.0f, false), key) << c.name << " block " << b << " sample " << i;
            }
        }
    }
}
