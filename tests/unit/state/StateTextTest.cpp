/*
 * Checks the writer, reader and sanitiser of the versioned XML-like state text against the
 * parameter schema. Tests build texts in three ways: from makeDefaultStateDocument through
 * writeStateText, by patching one value in that output (fullText), or by hand with textWith. Each
 * text is fed to readStateText into a document pre-filled with defaults, and the result's status
 * string and flags are compared against a table. The reader's documented outcomes are: defaults on
 * broken input, untouched output on future versions, clamping or rounding of bad values, and
 * mapping of version 1 step indices.
 */
#include <gtest/gtest.h>

#include "processor/StateText.h"

#include <clocale>
#include <cmath>
#include <limits>
#include <sstream>

using namespace quenfold::trell::processor;
using quenfold::trell::parameters::findSchemaEntry;
using quenfold::trell::parameters::kParameterIds;
using quenfold::trell::parameters::kParameterSchema;
using quenfold::trell::parameters::ParameterKind;
using quenfold::trell::parameters::SettingsSnapshot;

namespace
{
// std::getline drops the empty piece after a trailing newline, so a text ending in '\n' gives
// exactly one entry per written line.
std::vector<std::string> lines (const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in (text);
    for (std::string line; std::getline (in, line);)
        result.push_back (line);
    return result;
}

// Returns the first entry with the id. An absent id records a non-fatal failure and yields NaN,
// which also makes any EXPECT_EQ against it fail.
double documentValue (const StateDocument& document, std::string_view id)
{
    for (const auto& v : document.values)
        if (v.id == id)
            return v.value;
    ADD_FAILURE() << "no entry " << id;
    return std::numeric_limits<double>::quiet_NaN();
}

// A version 2 text in which the named parameters have the given value texts; others are left out.
std::string textWith (std::initializer_list<std::pair<std::string, std::string>> values, std::string version = "2")
{
    // Ids and values are pasted in as given, with no escaping, so callers pass texts without
    // quotes unless they want a malformed element.
    std::string text = "<TrellState schema_version=\"" + version + "\">\n  <parameters>\n";
    for (const auto& [id, value] : values)
        text += "    <parameter id=\"" + id + "\" value=\"" + value + "\"/>\n";
    return text + "  </parameters>\n</TrellState>\n";
}

// A value away from the default for every row, inside its range and exact in a float.
double awayFromDefault (const quenfold::trell::parameters::ParameterSchemaEntry& row)
{
    if (row.id == "quality_mode")
        return 0.0; // held at its default
    switch (row.kind)
    {
        case ParameterKind::toggle:
            return row.defaultValue >= 0.5 ? 0.0 : 1.0;
        case ParameterKind::choice:
            // Steps to the next index, or wraps to the minimum when the default already sits at
            // the top. For example, default 0 with maximum 2 gives 1.
            return row.defaultValue >= row.maximum ? row.minimum : row.defaultValue + 1.0;
        case ParameterKind::continuousWithOffEnd:
        case ParameterKind::continuous:
            // Picks 30% of the way into the range, then rounds through float so the value survives
            // float storage exactly. For example, range 0 to 1 gives the float nearest 0.3,
            // widened back to double.
            return static_cast<double> (static_cast<float> (row.minimum + 0.3 * (row.maximum - row.minimum)));
    }
    // Reached only for a kind outside the enumerators listed above.
    return row.defaultValue;
}

// The fields are filled positionally by the brace lists in the tests, so their order must match
// the order expectFlags checks.
struct Flags
{
    bool accepted, defaulted, futureVersion, missingIds, unknownIds, valuesAdjusted, valuesInvalid;
};

void expectFlags (const StateReadResult& r, Flags f)
{
    EXPECT_EQ (r.accepted, f.accepted);
    EXPECT_EQ (r.defaulted, f.defaulted);
    EXPECT_EQ (r.futureVersion, f.futureVersion);
    EXPECT_EQ (r.missingIds, f.missingIds);
    EXPECT_EQ (r.unknownIds, f.unknownIds);
    EXPECT_EQ (r.valuesAdjusted, f.valuesAdjusted);
    EXPECT_EQ (r.valuesInvalid, f.valuesInvalid);
}

// Writes the default text and replaces only the characters between the quotes after id="<id>"
// value=". For example, fullText("hpf_hz", "abc") changes just that row to value="abc". The id
// must be present in the default text.
std::string fullText (std::string_view id, std::string_view value)
{
    auto document = makeDefaultStateDocument();
    auto text = writeStateText (document);
    const auto needle = "id=\"" + std::string (id) + "\" value=\"";
    const auto at = text.find (needle);
    const auto start = at + needle.size();
    return text.replace (start, text.find ('"', start) - start, value);
}
} // namespace

TEST (StateTextWriter, DefaultDocumentLayout)
{
    const auto text = writeStateText (makeDefaultStateDocument());
    const auto l = lines (text);
    // The 87 lines are the root open tag, the parameters open tag, one row per parameter at
    // indices 2 to 84, and the two closing tags.
    ASSERT_EQ (l.size(), 87u);
    EXPECT_EQ (text.back(), '\n');
    EXPECT_EQ (text.find ('\r'), std::string::npos);
    EXPECT_EQ (l[0], "<TrellState schema_version=\"2\">");
    EXPECT_EQ (l[1], "  <parameters>");
    EXPECT_EQ (l[2], "    <parameter id=\"bypass\" value=\"0\"/>");
    EXPECT_EQ (l[6], "    <parameter id=\"lpf_hz\" value=\"22000\"/>");
    EXPECT_EQ (l[2 + 19], "    <parameter id=\"comp_threshold_db\" value=\"-8\"/>");
    // The default 0.1 printed to 17 significant digits shows that the double nearest 0.1 is not
    // exact.
    EXPECT_EQ (l[2 + 21], "    <parameter id=\"comp_release\" value=\"0.10000000000000001\"/>");
    EXPECT_EQ (l[84], "    <parameter id=\"output_gain_link\" value=\"1\"/>");
    EXPECT_EQ (l[85], "  </parameters>");
    EXPECT_EQ (l[86], "</TrellState>");
    // Rows must appear in kParameterIds order, one per id.
    for (std::size_t i = 0; i < kParameterIds.size(); ++i)
        EXPECT_NE (l[i + 2].find ("id=\"" + std::string (kParameterIds[i]) + "\""), std::string::npos) << i;
}

// Seventeen significant digits are enough for every double to read back to the same value, which
// the round-trip tests rely on.
TEST (StateTextWriter, NumbersAsPercentSeventeenG)
{
    const std::pair<double, const char*> cases[] = {
        { 0.0, "0" },
        { 1.0, "1" },
        { -8.0, "-8" },
        { 22000.0, "22000" },
        { 1.5, "1.5" },
        { static_cast<double> (0.1f), "0.10000000149011612" },
        { 1e-5, "1.0000000000000001e-05" },
        { 123456789012345678.0, "1.2345678901234568e+17" },
        { -0.0, "-0" },
    };
    for (const auto& [value, text] : cases)
    {
        EXPECT_EQ (formatStateNumber (value), text);
        char buffer[64];
        // snprintf follows the process locale; the locale test further down shows
        // formatStateNumber does not.
        std::snprintf (buffer, sizeof (buffer), "%.17g", value);
        EXPECT_EQ (formatStateNumber (value), buffer);
    }
}

TEST (StateTextWriter, LaterEntryWinsMissingTakesDefaultValuesSanitised)
{
    StateDocument document;
    // hpf_hz appears twice; comp_ratio is above its range and eq_style is not a whole choice
    // index.
    document.values = { { "hpf_hz", 100.0 }, { "hpf_hz", 200.0 }, { "comp_ratio", 5000.0 }, { "eq_style", 0.5 } };
    const auto text = writeStateText (document);
    StateDocument read = makeDefaultStateDocument();
    const auto r = readStateText (text, read);
    EXPECT_EQ (r.status, "ok");
    // The flag stays false because the reader never sees a bad value: the values read back are
    // already 1000 and 1, so the clamping and rounding happened when writing.
    EXPECT_FALSE (r.valuesAdjusted);
    EXPECT_EQ (documentValue (read, "hpf_hz"), 200.0);
    EXPECT_EQ (documentValue (read, "comp_ratio"), 1000.0);
    EXPECT_EQ (documentValue (read, "eq_style"), 1.0);
    // lpf_hz was never in the document and keeps the default the reading document was filled with.
    EXPECT_EQ (documentValue (read, "lpf_hz"), 22000.0);
}

TEST (StateTextRoundTrip, DefaultAndEveryValueAwayFromDefault)
{
    // The false pass checks defaults; the true pass moves every parameter off its default so that
    // no value can pass merely by being left alone.
    for (const bool away : { false, true })
    {
        auto document = makeDefaultStateDocument();
        if (away)
            for (auto& v : document.values)
                v.value = awayFromDefault (*findSchemaEntry (v.id));

        const auto first = writeStateText (document);
        StateDocument read = makeDefaultStateDocument();
        const auto r = readStateText (first, read);
        expectFlags (r, { true, false, false, false, false, false, false });
        EXPECT_EQ (r.status, "ok");
        // Writing what was read must give back the same text byte for byte.
        EXPECT_EQ (writeStateText (read), first);
        for (std::size_t i = 0; i < document.values.size(); ++i)
            EXPECT_EQ (read.values[i].value, document.values[i].value) << read.values[i].id;

        // And through the settings record the processor restores from.
        const auto parsed = parseStateText (first);
        // The same text must also survive the trip to a SettingsSnapshot and back to a document.
        EXPECT_EQ (writeStateText (stateDocumentFromSnapshot (parsed.snapshot)), first);
    }
}

TEST (StateTextReader, StatusTable)
{
    const auto valid = writeStateText (makeDefaultStateDocument());
    // Cutting at half the length leaves a partial row and no closing tags.
    auto truncated = valid.substr (0, valid.size() / 2);
    auto noClose = valid;
    noClose.erase (noClose.find ("</TrellState>"));
    auto openElement =
        std::string ("<TrellState schema_version=\"2\"><parameter id=\"bypass\" value=\"1\"</TrellState>");

    struct Case
    {
        const char* what;
        std::string text;
        const char* status;
        Flags flags;
    };
    const Flags okOnly { true, false, false, false, false, false, false };
    const Flags invalid { true, true, false, false, false, false, false };
    const Flags future { false, false, true, false, false, false, false };
    // The version must be plain decimal digits, nonzero and within 32 bits. 4294967295 (2^32 - 1)
    // is accepted as a future version, while 4294967296 no longer fits and counts as invalid. The
    // root must start at the first byte, so a leading space defaults the document.
    const Case cases[] = {
        { "valid", valid, "ok", okOnly },
        { "empty", "", "invalid_state_defaulted", invalid },
        { "missing root", "<Other schema_version=\"2\"></TrellState>", "invalid_state_defaulted", invalid },
        { "leading space", " " + valid, "invalid_state_defaulted", invalid },
        { "truncated", truncated, "invalid_state_defaulted", invalid },
        { "no closing root", noClose, "invalid_state_defaulted", invalid },
        { "element without end", openElement, "invalid_state_defaulted", invalid },
        { "version with a letter", textWith ({}, "2a"), "invalid_state_defaulted", invalid },
        { "version signed", textWith ({}, "+2"), "invalid_state_defaulted", invalid },
        { "version empty", textWith ({}, ""), "invalid_state_defaulted", invalid },
        { "version zero", textWith ({}, "0"), "invalid_state_defaulted", invalid },
        { "version past 32 bits", textWith ({}, "4294967296"), "invalid_state_defaulted", invalid },
        { "future version", textWith ({}, "3"), "future_state_rejected", future },
        { "largest version", textWith ({}, "4294967295"), "future_state_rejected", future },
        { "no elements", textWith ({}), "ok", { true, false, false, true, false, false, false } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        StateDocument out = makeDefaultStateDocument();
        // Index 0 is bypass, whose default is 0. Setting it to 1 shows a reset to defaults as 0
        // and an untouched document as 1.
        out.values[0].value = 1.0; // shows whether the reader touched it
        const auto r = readStateText (c.text, out);
        EXPECT_EQ (r.status, c.status);
        expectFlags (r, c.flags);
        // A future version leaves the output as it was. Every other case ends with bypass at 0,
        // either from defaults or from the valid text.
        if (r.futureVersion)
            EXPECT_EQ (out.values[0].value, 1.0);
        else
            EXPECT_EQ (out.values[0].value, 0.0);
    }
}

TEST (StateTextReader, ElementProblems)
{
    struct Case
    {
        const char* what;
        std::string text;
        const char* id;
        double expected;
        bool adjusted, invalid, unknown;
    };
    // Unreadable text keeps the default and flags an adjustment; NaN, infinity and overflow also
    // set valuesInvalid. High-pass values clamp to 500 above and to 16 below, and values under 1
    // become the Off value 0. An empty value reads as 0, which is lpf_hz's Off value, and raises
    // no flag. A decimal comma counts as trailing text.
    const Case cases[] = {
        { "unreadable", fullText ("hpf_hz", "abc"), "hpf_hz", 0.0, true, false, false },
        { "trailing garbage", fullText ("input_trim_db", "3dB"), "input_trim_db", 0.0, true, false, false },
        { "nan", fullText ("input_trim_db", "nan"), "input_trim_db", 0.0, true, true, false },
        { "infinite", fullText ("output_trim_db", "-inf"), "output_trim_db", 0.0, true, true, false },
        { "overflow", fullText ("output_trim_db", "1e999"), "output_trim_db", 0.0, true, true, false },
        { "clamped", fullText ("hpf_hz", "1000"), "hpf_hz", 500.0, true, false, false },
        { "high-pass below 16", fullText ("hpf_hz", "8"), "hpf_hz", 16.0, true, false, false },
        { "high-pass below 1 Hz is Off", fullText ("hpf_hz", "0.5"), "hpf_hz", 0.0, true, false, false },
        { "negative high-pass is Off", fullText ("hpf_hz", "-3"), "hpf_hz", 0.0, true, false, false },
        { "low-pass 0 is Off", fullText ("lpf_hz", "0"), "lpf_hz", 0.0, false, false, false },
        { "empty value", fullText ("lpf_hz", ""), "lpf_hz", 0.0, false, false, false },
        { "switch rounded", fullText ("eq_in", "0.7"), "eq_in", 1.0, true, false, false },
        { "choice not whole", fullText ("processing_mode", "1.5"), "processing_mode", 0.0, true, false, false },
        { "choice out of range", fullText ("processing_mode", "3"), "processing_mode", 0.0, true, false, false },
        { "leading space and plus", fullText ("input_trim_db", " +2.5"), "input_trim_db", 2.5, false, false, false },
        { "exponent", fullText ("input_trim_db", "25e-1"), "input_trim_db", 2.5, false, false, false },
        { "hex", fullText ("input_trim_db", "0x1.8p1"), "input_trim_db", 3.0, false, false, false },
        { "comma decimal", fullText ("input_trim_db", "2,5"), "input_trim_db", 0.0, true, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        StateDocument out = makeDefaultStateDocument();
        const auto r = readStateText (c.text, out);
        // Problems inside single elements never change the overall status from "ok".
        EXPECT_EQ (r.status, "ok");
        EXPECT_EQ (r.valuesAdjusted, c.adjusted);
        EXPECT_EQ (r.valuesInvalid, c.invalid);
        EXPECT_EQ (r.unknownIds, c.unknown);
        EXPECT_FALSE (r.missingIds);
        EXPECT_EQ (documentValue (out, c.id), c.expected);
    }
}

TEST (StateTextReader, UnknownDuplicateAndMissingElements)
{
    auto text = writeStateText (makeDefaultStateDocument());
    const auto body = text.find ("  </parameters>");
    // Appended after a complete set of rows: an unknown id, an element with no id, and
    // input_trim_db twice. The later 5 wins, and only unknownIds is raised.
    text.insert (body, "    <parameter id=\"no_such_knob\" value=\"3\"/>\n"
                       "    <parameter value=\"3\"/>\n"
                       "    <parameter id=\"input_trim_db\" value=\"4\"/>\n"
                       "    <parameter id=\"input_trim_db\" value=\"5\"/>\n");
    StateDocument out = makeDefaultStateDocument();
    auto r = readStateText (text, out);
    expectFlags (r, { true, false, false, false, true, false, false });
    EXPECT_EQ (documentValue (out, "input_trim_db"), 5.0);

    auto missing = writeStateText (makeDefaultStateDocument());
    const auto line = missing.find ("    <parameter id=\"gate_range_db\"");
    // Removes the whole gate_range_db row including its newline, so that parameter keeps its
    // default and missingIds is set.
    missing.erase (line, missing.find ('\n', line) + 1 - line);
    out = makeDefaultStateDocument();
    r = readStateText (missing, out);
    expectFlags (r, { true, false, false, true, false, false, false });
    EXPECT_EQ (documentValue (out, "gate_range_db"), 0.0);
}

TEST (StateTextReader, TellsWhenNoElementNamedAParameter)
{
    struct Case
    {
        const char* what;
        std::string text;
        bool noKnownIds;
    };
    // noKnownIds is true unless some element names a known id (matched case-sensitively, so
    // "HPF_HZ" is unknown) and carries a readable value. A value that underflows to zero still
    // counts as readable.
    const Case cases[] = {
        { "no parameter at all", textWith ({}), true },
        { "only unknown ids", textWith ({ { "no_such_knob", "3" }, { "HPF_HZ", "100" } }), true },
        { "elements without an id", "<TrellState schema_version=\"2\"><parameter value=\"1\"/></TrellState>", true },
        { "version 1 without parameters", textWith ({}, "1"), true },
        { "one known id among unknown ones", textWith ({ { "no_such_knob", "3" }, { "hpf_hz", "100" } }), false },
        { "one known id", textWith ({ { "gate_range_db", "-20" } }), false },
        { "every id", writeStateText (makeDefaultStateDocument()), false },
        { "one readable value among unreadable ones",
          textWith ({ { "hpf_hz", "zz" }, { "lpf_hz", "9000" }, { "gate_range_db", "nan" } }), false },
        { "a value that underflows to zero", textWith ({ { "hpf_hz", "1e-999" } }), false },
        { "version 1, one readable value", textWith ({ { "comp_ratio", "zz" }, { "comp_release", "2" } }, "1"), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        StateDocument out = makeDefaultStateDocument();
        const auto r = readStateText (c.text, out);
        EXPECT_TRUE (r.accepted);
        EXPECT_FALSE (r.defaulted);
        EXPECT_EQ (r.noKnownIds, c.noKnownIds);
    }
}

// Known ids whose every value is unreadable give nothing but defaults, like a text naming none.
TEST (StateTextReader, TellsWhenNoKnownIdHasAReadableValue)
{
    // Every form here is either unreadable or not finite, so the text is accepted but contributes
    // no value.
    for (const auto* form : { "zz", "", " ", "nan", "-nan", "inf", "-inf", "1e999", "-1e999", "0x", "1.5.2" })
    {
        for (const auto* version : { "2", "1" })
        {
            SCOPED_TRACE (std::string ("value=\"") + form + "\", version " + version);
            const auto text = textWith (
                { { "hpf_hz", form }, { "comp_ratio", form }, { "comp_release", form }, { "bypass", form } }, version);
            StateDocument out = makeDefaultStateDocument();
            const auto r = readStateText (text, out);
            EXPECT_TRUE (r.accepted);
            EXPECT_FALSE (r.defaulted);
            EXPECT_TRUE (r.noKnownIds);
        }
    }
}

// Version 1 texts store comp_ratio and comp_release as step indices, which the reader maps to
// values. Ratio steps 0, 1 and 2 map to 1, 1.9 and 6, and 2.5 rounds half away from zero to step
// 3, giving 23.7. Out-of-range steps clamp to the ends, 1 and 1000.
TEST (StateTextReader, VersionOneMigration)
{
    struct Case
    {
        const char* what;
        std::initializer_list<std::pair<std::string, std::string>> values;
        const char* id;
        double expected;
        bool adjusted;
    };
    // Gives the double that a float literal widens to, matching values that were held as floats.
    const auto f = [] (float v) { return static_cast<double> (v); };
    const Case cases[] = {
        { "ratio step 0", { { "comp_ratio", "0" } }, "comp_ratio", 1.0, false },
        { "ratio step 1", { { "comp_ratio", "1" } }, "comp_ratio", f (1.9f), false },
        { "ratio step 2", { { "comp_ratio", "2" } }, "comp_ratio", 6.0, false },
        { "ratio rounded", { { "comp_ratio", "2.4" } }, "comp_ratio", 6.0, true },
        { "ratio half away from zero", { { "comp_ratio", "2.5" } }, "comp_ratio", f (23.7f), true },
        { "ratio above", { { "lane_b_comp_ratio", "9" } }, "lane_b_comp_ratio", 1000.0, true },
        { "ratio below", { { "comp_ratio", "-2" } }, "comp_ratio", 1.0, true },
        { "ratio unreadable", { { "comp_ratio", "x" } }, "comp_ratio", f (23.7f), true },
        { "ratio missing", {}, "lane_b_comp_ratio", f (23.7f), false },
        { "release step 3", { { "comp_release", "3" } }, "comp_release", f (2.1f), false },
        { "release step 4", { { "lane_b_comp_release", "4" } }, "lane_b_comp_release", 4.0, false },
        { "release unreadable", { { "comp_release", "?" } }, "comp_release", f (0.1f), true },
        { "release missing", {}, "comp_release", f (0.1f), false },
        { "gate threshold missing", {}, "gate_threshold_db", -60.0, false },
        { "gate threshold kept", { { "gate_threshold_db", "-20" } }, "gate_threshold_db", -20.0, false },
        { "eq style missing", {}, "lane_b_eq_style", 0.0, false },
        { "other unreadable", { { "hpf_hz", "x" } }, "hpf_hz", 0.0, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        StateDocument out = makeDefaultStateDocument();
        // textWith writes at most one row here, so missingIds holds in every case.
        const auto r = readStateText (textWith (c.values, "1"), out);
        EXPECT_EQ (r.status, "ok_migrated_v1");
        EXPECT_TRUE (r.accepted);
        EXPECT_FALSE (r.defaulted);
        EXPECT_TRUE (r.missingIds);
        EXPECT_EQ (r.valuesAdjusted, c.adjusted);
        EXPECT_EQ (documentValue (out, c.id), c.expected);
    }
}

TEST (StateTextReader, ParseGivesSnapshotOnlyWhenAccepted)
{
    const auto parsed = parseStateText (fullText ("comp_ratio", "23.7"));
    EXPECT_EQ (parsed.snapshot.comp_ratio, 23.7);
    // A version 2 ratio value also fills the snapshot's step index, here 3 for 23.7.
    EXPECT_EQ (parsed.snapshot.comp_ratio_step, 3);

    const auto future = parseStateText (textWith ({ { "comp_ratio", "23.7" } }, "3"));
    EXPECT_FALSE (future.accepted);
    // Rejected and defaulted texts both give a value-initialised snapshot.
    EXPECT_EQ (future.snapshot, SettingsSnapshot {});

    const auto garbage = parseStateText ("<TrellState schema_version=\"2\"><parameter ");
    EXPECT_TRUE (garbage.defaulted);
    EXPECT_EQ (garbage.snapshot, SettingsSnapshot {});
}

TEST (StateTextReader, SanitiseTable)
{
    struct Case
    {
        const char* id;
        double in, out;
        bool adjusted, invalid;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        { "bypass", 0.5, 1.0, true, false },
        { "bypass", 1.0, 1.0, false, false },
        { "bypass", 0.49, 0.0, true, false },
        { "eq_style", 0.0, 0.0, false, false },
        { "eq_style", -1.0, 1.0, true, false },
        { "hpf_hz", 0.0, 0.0, false, false },
        { "hpf_hz", 0.999, 0.0, true, false },
        { "hpf_hz", 1.0, 16.0, true, false },
        { "hpf_hz", 600.0, 500.0, true, false },
        { "lpf_hz", 0.0, 0.0, false, false },
        { "lpf_hz", 2000.0, 3000.0, true, false },
        { "lpf_hz", 30000.0, 22000.0, true, false },
        { "comp_ratio", 0.5, 1.0, true, false },
        { "comp_ratio", inf, 6.0, true, true },
        { "gate_release_s", 0.05, 0.05, false, false },
    };
    for (const auto& c : cases)
    {
        bool adjusted = false, invalid = false;
        EXPECT_EQ (sanitiseParameterValue (*findSchemaEntry (c.id), c.in, adjusted, invalid), c.out)
            << c.id << " " << c.in;
        EXPECT_EQ (adjusted, c.adjusted) << c.id << " " << c.in;
        EXPECT_EQ (invalid, c.invalid) << c.id << " " << c.in;
    }
}

TEST (StateTextLocale, NumbersIgnoreTheProcessLocale)
{
    // setlocale's returned string can be overwritten by the next call, so it is copied before any
    // locale change.
    const auto* previous = std::setlocale (LC_ALL, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";
    bool found = false;
    for (const auto* name : { "de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "fr_FR" })
        if (std::setlocale (LC_ALL, name) != nullptr)
        {
            found = true;
            break;
        }
    // If every attempt fails, the locale was never changed and nothing needs restoring.
    if (! found)
        GTEST_SKIP() << "no locale with a decimal comma installed";

    auto document = makeDefaultStateDocument();
    for (auto& v : document.values)
        v.value = awayFromDefault (*findSchemaEntry (v.id));
    const auto text = writeStateText (document);
    StateDocument out = makeDefaultStateDocument();
    const auto r = readStateText (text, out);
    // The locale is restored right after the calls under test, before any expectation runs.
    std::setlocale (LC_ALL, saved.c_str());

    // With a decimal-comma locale active, no comma in the text means numbers were written with
    // '.'.
    EXPECT_EQ (text.find (','), std::string::npos);
    EXPECT_EQ (r.status, "ok");
    EXPECT_FALSE (r.valuesAdjusted);
    EXPECT_EQ (writeStateText (out), text);
}
