/*
 * Checks SettingsSnapshot, a plain copy of every schema parameter. It covers the defaults, access
 * by id and by index, how each field type converts a stored double, the derived ratio and release
 * step fields, field-by-field equality, routing-switch normalisation, building from atomic
 * parameter values and the lane B view. Each test builds its own snapshots, so no state passes
 * from one test to the next. getById always answers a double, whatever the field's type.
 */
#include <gtest/gtest.h>

#include "processor/SettingsSnapshot.h"

#include <array>
#include <atomic>
#include <cmath>

using namespace quenfold::trell::parameters;

TEST (SettingsSnapshot, DefaultsAreTheSchemaDefaults)
{
    // A default-constructed snapshot must match every schema row's default, read back through
    // getById.
    const SettingsSnapshot snapshot;
    for (const auto& entry : kParameterSchema)
        EXPECT_EQ (snapshot.getById (entry.id), entry.defaultValue) << entry.id;
    // The step fields are not schema rows, so they are checked separately; their defaults pin the
    // derived values for the default ratio and release.
    EXPECT_EQ (snapshot.comp_ratio_step, 2);
    EXPECT_EQ (snapshot.comp_release_step, 0);
    EXPECT_EQ (snapshot.lane_b_comp_ratio_step, 2);
    EXPECT_EQ (snapshot.lane_b_comp_release_step, 0);
}

// Each identifier reaches its own field and no other.
TEST (SettingsSnapshot, EveryIdentifierNamesItsOwnField)
{
    for (std::size_t i = 0; i < kNumParameters; ++i)
    {
        const auto& entry = kParameterSchema[i];
        // quality_mode reads 0 whatever is written to it (see ConversionsByFieldType), so a
        // set-then-get check cannot pass for it.
        if (entry.id == "quality_mode")
            continue;
        SettingsSnapshot snapshot;
        // The new value always differs from the default. Toggles and choices flip, so a default of
        // 1 gives 0 and a default of 0 gives 1. Other rows add 0.75, so a default of 0 gives 0.75.
        const double other = entry.kind == ParameterKind::toggle   ? (entry.defaultValue >= 0.5 ? 0.0 : 1.0)
                             : entry.kind == ParameterKind::choice ? (entry.defaultValue >= 0.5 ? 0.0 : 1.0)
                                                                   : entry.defaultValue + 0.75;
        snapshot.setById (entry.id, other);
        EXPECT_EQ (snapshot.getById (entry.id), other) << entry.id;
        // Every other row must still hold its default, so two identifiers sharing one field would
        // show up here as a failure.
        for (std::size_t j = 0; j < kNumParameters; ++j)
        {
            if (j != i)
            {
                EXPECT_EQ (snapshot.getByIndex (j), kParameterSchema[j].defaultValue)
                    << "setting " << entry.id << " changed " << kParameterIds[j];
            }
        }
    }
}

TEST (SettingsSnapshot, ConversionsByFieldType)
{
    SettingsSnapshot s;
    // Integer fields truncate toward zero: 0.9 stores 0 and -1.7 stores -1.
    s.setById ("phase_invert", 0.9);
    EXPECT_EQ (s.phase_invert, 0);
    s.setById ("processing_mode", -1.7);
    EXPECT_EQ (s.processing_mode, -1);
    // Bool fields take 0.5 as true and NaN as false; an integer field takes NaN as 0.
    s.setById ("eq_in", 0.5);
    EXPECT_TRUE (s.eq_in);
    s.setById ("eq_in", std::nan (""));
    EXPECT_FALSE (s.eq_in);
    s.setById ("channel_listen", std::nan (""));
    EXPECT_EQ (s.channel_listen, 0);
    s.setById ("hpf_hz", 99999.0);
    EXPECT_EQ (s.hpf_hz, 99999.0) << "doubles are stored unclamped";
    // Writing 2.0 leaves quality_mode at 0, and it also reads back as 0.0.
    s.setById ("quality_mode", 2.0);
    EXPECT_EQ (s.quality_mode, 0);
    EXPECT_EQ (s.getById ("quality_mode"), 0.0);
    s.setById ("lane_b_gate_hold_s", 1.25);
    EXPECT_EQ (s.lane_b_gate_hold_s, 1.25);
    // A true bool reads back as 1.0; input_gain_link is true by default.
    EXPECT_EQ (s.getById ("input_gain_link"), 1.0);
}

TEST (SettingsSnapshot, UnknownIdentifiersChangeAndReadNothing)
{
    SettingsSnapshot s;
    // Matching is exact. Names that differ only in case or by a trailing newline are unknown, and
    // so are the step field's name and a lane B name with no schema row. A write of 7.0 to any of
    // them must leave the snapshot equal to a default one.
    for (std::string_view id : { "", "comp_ratio_step", "lane_b_bypass", "Bypass", "bypass\n" })
    {
        s.setById (id, 7.0);
        EXPECT_EQ (s.getById (id), 0.0) << id;
    }
    EXPECT_EQ (s, SettingsSnapshot {});
}

TEST (SettingsSnapshot, RatioAndReleaseSteps)
{
    struct Case
    {
        double value;
        int step;
    };
    const double nan = std::nan ("");
    // The expected steps line up with the ratio taper's fixed answers (1.9, 6, 23.7 and 1000 at
    // positions 0.25, 0.5, 0.75 and 1). For example, 3.0 lies between 1.9 and 6 and gets step 1,
    // while 5000 is past 1000 and gets step 4.
    for (const auto& c : { Case { 1.0, 0 }, Case { 0.5, 0 }, Case { nan, 0 }, Case { 1.9, 1 }, Case { 3.0, 1 },
                           Case { 6.0, 2 }, Case { 23.7, 3 }, Case { 1000.0, 4 }, Case { 5000.0, 4 } })
    {
        SettingsSnapshot s;
        s.setById ("comp_ratio", c.value);
        s.setById ("lane_b_comp_ratio", c.value);
        EXPECT_EQ (s.comp_ratio_step, c.step) << c.value;
        EXPECT_EQ (s.lane_b_comp_ratio_step, c.step) << c.value;
        // The value stored for a NaN ratio is not checked; only its step is pinned, to 0.
        if (! std::isnan (c.value))
        {
            EXPECT_DOUBLE_EQ (s.comp_ratio, c.value);
        }
    }
    // Release follows the same quarter marks (0.4, 1.0, 2.1 and 4.0 s). Anything at or below 0.1
    // s, or NaN, gives step 0.
    for (const auto& c : { Case { 0.1, 0 }, Case { nan, 0 }, Case { 0.05, 0 }, Case { 0.4, 1 }, Case { 1.0, 2 },
                           Case { 2.1, 3 }, Case { 4.0, 4 }, Case { 9.0, 4 } })
    {
        SettingsSnapshot s;
        s.setById ("comp_release", c.value);
        s.setById ("lane_b_comp_release", c.value);
        EXPECT_EQ (s.comp_release_step, c.step) << c.value;
        EXPECT_EQ (s.lane_b_comp_release_step, c.step) << c.value;
    }
}

TEST (SettingsSnapshot, EqualityIsFieldByField)
{
    SettingsSnapshot a, b;
    EXPECT_EQ (a, b);
    // Fields compare as floating-point values and not as bytes, so -0.0 equals 0.0.
    b.lane_b_output_trim_db = -0.0;
    EXPECT_EQ (a, b) << "0 equals -0";
    b.comp_ratio_step = 3;
    EXPECT_NE (a, b) << "step fields count";
    b = a;
    b.output_gain_link = false;
    EXPECT_NE (a, b);

    // A NaN field makes a snapshot unequal to its own copy and even to itself, as operator== on
    // double does.
    SettingsSnapshot withNan;
    withNan.gate_hold_s = std::nan ("");
    const auto copy = withNan;
    EXPECT_FALSE (withNan == copy);
    EXPECT_FALSE (withNan == withNan);
}

TEST (SettingsSnapshot, RoutingSwitchesNormalise)
{
    SettingsSnapshot s;
    // Out-of-range snapshot values (2 and -1) come out as 0, and in-range ones (1) are copied over
    // the routing's starting values.
    s.dynamics_pre_eq = 1;
    s.filters_to_input = 2;
    s.filters_to_sidechain = -1;
    s.eq_to_sidechain = 1;
    RoutingSwitches routing { 1, 1, 1, 0 };
    normaliseRoutingSwitches (routing, s);
    EXPECT_EQ (routing.dynamicsPreEq, 1);
    EXPECT_EQ (routing.filtersToInput, 0);
    EXPECT_EQ (routing.filtersToSidechain, 0);
    EXPECT_EQ (routing.eqToSidechain, 1);
}

TEST (SettingsSnapshot, FromParameterValuesSanitisesEachRow)
{
    // Each row gets its own atomic float, seeded with its schema default; the pointer array is
    // what fromParameterValues reads.
    std::array<std::atomic<float>, kNumParameters> values;
    std::array<const std::atomic<float>*, kNumParameters> pointers {};
    for (std::size_t i = 0; i < kNumParameters; ++i)
    {
        values[i].store (static_cast<float> (kParameterSchema[i].defaultValue));
        pointers[i] = &values[i];
    }
    // Dereferences findParameterIndex without a check, so every id passed to set must be a schema
    // id.
    const auto set = [&] (std::string_view id, float v) { values[*findParameterIndex (id)].store (v); };

    const auto defaults = SettingsSnapshot::fromParameterValues (pointers);
    for (const auto& entry : kParameterSchema)
    {
        // Values pass through float, so the defaults come back as float-rounded doubles and not as
        // the schema's exact doubles.
        EXPECT_EQ (defaults.getById (entry.id), static_cast<double> (static_cast<float> (entry.defaultValue)))
            << entry.id;
    }

    // Each write below hits one sanitising rule. A null pointer is put in gate_threshold_db's slot
    // to check that a missing row still yields a value (10.0).
    set ("hpf_hz", 0.5f);
    set ("lane_b_hpf_hz", 8.0f);
    set ("lpf_hz", 0.0f);
    set ("eq_style", 0.5f);
    set ("processing_mode", 2.0f);
    set ("quality_mode", 2.0f);
    set ("input_trim_db", std::nanf (""));
    set ("output_trim_db", 35.0f);
    set ("comp_ratio", 23.7f);
    set ("bypass", 0.7f);
    pointers[*findParameterIndex ("gate_threshold_db")] = nullptr;
    values[*findParameterIndex ("gate_range_db")].store (12.0f);

    const auto s = SettingsSnapshot::fromParameterValues (pointers);
    // 0.5 Hz becomes 0 (Off), lane B's 8 Hz becomes 16, an lpf of 0 becomes 22000 and a half-way
    // eq_style falls back to its default.
    EXPECT_EQ (s.hpf_hz, 0.0) << "below 1 Hz reads Off, so it is Off";
    EXPECT_EQ (s.lane_b_hpf_hz, 16.0);
    EXPECT_EQ (s.lpf_hz, 22000.0);
    EXPECT_EQ (s.eq_style, 1) << "not a whole choice: the default";
    EXPECT_EQ (s.processing_mode, 2);
    EXPECT_EQ (s.quality_mode, 0);
    // A NaN trim becomes 0, 35 dB is cut to 20, and 23.7 survives as its float rounding with step
    // 3.
    EXPECT_EQ (s.input_trim_db, 0.0);
    EXPECT_EQ (s.output_trim_db, 20.0);
    EXPECT_NEAR (s.comp_ratio, 23.7, 1e-5);
    EXPECT_EQ (s.comp_ratio_step, 3);
    EXPECT_TRUE (s.bypass);
    EXPECT_EQ (s.gate_threshold_db, 10.0);
    EXPECT_EQ (s.gate_range_db, 12.0);
}

// Lane B's view holds each twin's value in lane A's field, the ratio and release steps included,
// and leaves every other field as it was.
TEST (SettingsSnapshot, LaneBViewTakesEveryTwinWithItsSteps)
{
    // Every lane B twin gets a non-default value, using the same flip-or-add-0.75 rule as
    // EveryIdentifierNamesItsOwnField.
    SettingsSnapshot s;
    for (const auto& pair : kLaneTwinPairs)
    {
        const auto& entry = kParameterSchema[pair.laneB];
        const auto other = entry.kind == ParameterKind::toggle || entry.kind == ParameterKind::choice
                               ? (entry.defaultValue >= 0.5 ? 0.0 : 1.0)
                               : entry.defaultValue + 0.75;
        s.setByIndex (pair.laneB, other);
    }
    // The ratio and release are set to 23.7 and 2.1 to raise both lane B steps to 3. input_trim_db
    // is a lane A field that the view must overwrite, and sidechain_source is a field that the
    // view must keep.
    s.setById ("lane_b_comp_ratio", 23.7);
    s.setById ("lane_b_comp_release", 2.1);
    s.setById ("input_trim_db", -4.0);
    s.setById ("sidechain_source", 1.0);
    // ASSERT rather than EXPECT, because the step checks on the view below mean nothing unless the
    // steps were raised.
    ASSERT_EQ (s.lane_b_comp_ratio_step, 3);
    ASSERT_EQ (s.lane_b_comp_release_step, 3);

    // The expected view is built by copying each lane B value into its lane A twin by index; every
    // other field keeps its value.
    auto expected = s;
    for (const auto& pair : kLaneTwinPairs)
        expected.setByIndex (pair.laneA, s.getByIndex (pair.laneB));
    const auto view = makeLaneBView (s);
    EXPECT_EQ (view, expected);
    EXPECT_EQ (view.comp_ratio_step, 3);
    EXPECT_EQ (view.comp_release_step, 3);
    EXPECT_EQ (view.input_trim_db, s.lane_b_input_trim_db);
    EXPECT_EQ (view.sidechain_source, 1);
}
