/*
 * Converts parameter values to and from a small XML-like text, and between that text's document
 * form and a SettingsSnapshot. The writer emits a root tag carrying the schema version, then one
 * self-closing parameter element per schema identifier in schema order. Each value is made valid
 * for its row and printed with 17 significant digits. The reader is a plain string scan, not an
 * XML parser: it checks the root and version, walks each parameter element, parses the value like
 * strtod, turns version 1 ratio and release steps into plain values and sanitises. It fills a
 * fresh default document and sets the result flags. parseStateText chains that read with
 * snapshotFromStateDocument.
 */
#include "processor/StateText.h"

#include "processor/Tapers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <map>

namespace quenfold::trell::processor
{
using parameters::kParameterIds;
using parameters::ParameterKind;
using parameters::ParameterSchemaEntry;
using parameters::SettingsSnapshot;

namespace
{
// The reader finds these by plain substring search; attribute values are taken as they stand, with
// no entity decoding.
constexpr std::string_view kRootOpen = "<TrellState";
constexpr std::string_view kRootClose = "</TrellState>";
constexpr std::string_view kElementOpen = "<parameter ";
constexpr std::string_view kElementClose = "/>";

// The six characters C isspace accepts in the C locale, checked directly so the process locale has
// no say.
bool isCSpace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isHexDigit (char c) noexcept
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// from_chars leaves the value alone when it is out of range, where strtod gives an infinity or zero.
double outOfRangeValue (std::string_view number, bool hex) noexcept
{
    // The sign is already removed. A negative exponent means underflow: 1e-400 reads as 0 and
    // 1e400 as infinity. Without an exponent, underflow needs the first non-zero digit to sit
    // after the point; with no point, find returns npos and the result is infinity.
    const auto marker = number.find_first_of (hex ? "pP" : "eE");
    bool underflow = false;
    if (marker != std::string_view::npos)
        underflow = marker + 1 < number.size() && number[marker + 1] == '-';
    else
        underflow = number.find_first_of ("123456789abcdefABCDEF") > number.find ('.');
    return underflow ? 0.0 : std::numeric_limits<double>::infinity();
}

// The value of an attribute: after the first name=" up to the next double quote; empty when absent.
std::string_view readAttribute (std::string_view text, std::string_view name) noexcept
{
    std::size_t from = 0;
    while (true)
    {
        // A match not followed directly by =" is skipped and the search resumes one character
        // later; no spaces are allowed around the equals sign.
        const auto at = text.find (name, from);
        if (at == std::string_view::npos)
            return {};
        const auto afterName = at + name.size();
        if (text.substr (afterName, 2) == "=\"")
        {
            const auto start = afterName + 2;
            const auto end = text.find ('"', start);
            if (end == std::string_view::npos)
                return {};
            return text.substr (start, end - start);
        }
        from = at + 1;
    }
}

// One or more decimal digits, nothing else, within 32 unsigned bits.
bool readVersion (std::string_view text, std::uint32_t& version) noexcept
{
    if (text.empty())
        return false;
    std::uint64_t v = 0;
    for (const char c : text)
    {
        if (c < '0' || c > '9')
            return false;
        // Checked after every digit, before a 64-bit total could wrap: 4294967296 is rejected, and
        // 002 reads as 2.
        v = v * 10 + static_cast<std::uint64_t> (c - '0');
        if (v > std::numeric_limits<std::uint32_t>::max())
            return false;
    }
    version = static_cast<std::uint32_t> (v);
    return true;
}

// Exact comparison on purpose: the text must round-trip bit for bit.
bool exactlyEqual (double a, double b) noexcept
{
    return std::equal_to<double>() (a, b);
}

bool sameValue (double a, double b) noexcept
{
    // Two NaNs count as the same value; -0.0 and 0.0 also compare equal.
    return (std::isnan (a) && std::isnan (b)) || exactlyEqual (a, b);
}

bool isRatioId (std::string_view id) noexcept
{
    return id == "comp_ratio" || id == "lane_b_comp_ratio";
}

bool isReleaseId (std::string_view id) noexcept
{
    return id == "comp_release" || id == "lane_b_comp_release";
}

void appendParameterLine (std::string& text, std::string_view id, double value)
{
    text += "    <parameter id=\"";
    text += escapeXmlAttribute (id);
    text += "\" value=\"";
    text += formatStateNumber (value);
    text += "\"/>\n";
}

StateReadResult invalidResult (StateDocument& out)
{
    // Marks the default document accepted and defaulted, so the caller restores defaults rather
    // than keeping its own state.
    out = makeDefaultStateDocument();
    StateReadResult result;
    result.accepted = true;
    result.defaulted = true;
    result.status = kStateStatusInvalidDefaulted;
    return result;
}
} // namespace

std::string formatStateNumber (double value)
{
    // "-" + 17 digits + "." + "e-308" fits easily.
    char buffer[48];
    // Seventeen significant digits round-trip any double, and to_chars ignores the locale: 0.1
    // prints as 0.10000000000000001.
    const auto [end, error] = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::general, 17);
    if (error != std::errc())
        return "0";
    return std::string (buffer, end);
}

bool parseStateNumber (std::string_view text, double& value) noexcept
{
    value = 0.0;
    if (text.empty())
        return true;

    std::size_t i = 0;
    // Leading whitespace is skipped as strtod does; trailing whitespace is not, so the whole-text
    // check below rejects it.
    while (i < text.size() && isCSpace (text[i]))
        ++i;
    bool negative = false;
    // The sign is taken here because from_chars accepts no '+' and the hex branch must strip the
    // 0x that follows it; a second sign, as in +-1, is rejected.
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';

    auto number = text.substr (i);
    if (number.empty() || number.front() == '+' || number.front() == '-')
        return false;

    auto format = std::chars_format::general;
    // 0x counts as hex only when a digit or point follows; otherwise from_chars reads the 0, stops
    // at the x, and the text fails.
    const bool hex = number.size() > 2 && number[0] == '0' && (number[1] == 'x' || number[1] == 'X')
                     && (isHexDigit (number[2]) || number[2] == '.');
    if (hex)
    {
        number.remove_prefix (2);
        format = std::chars_format::hex;
    }

    double parsed = 0.0;
    const auto* first = number.data();
    const auto* last = first + number.size();
    const auto [end, error] = std::from_chars (first, last, parsed, format);
    // Anything left unparsed, trailing spaces included, means the text is not wholly a number.
    if (end != last)
        return false;
    // from_chars consumes an out-of-range number but leaves parsed alone; -1e999 thus ends as
    // -infinity once the sign is applied.
    if (error == std::errc::result_out_of_range)
        parsed = outOfRangeValue (number, hex);
    else if (error != std::errc())
        return false;

    value = negative ? -parsed : parsed;
    return true;
}

StateDocument makeDefaultStateDocument()
{
    StateDocument document;
    document.schemaVersion = kStateSchemaVersion;
    document.values.reserve (kParameterIds.size());
    for (const auto id : kParameterIds)
    {
        const auto* row = parameters::findSchemaEntry (id);
        document.values.push_back ({ std::string (id), row != nullptr ? row->defaultValue : 0.0 });
    }
    return document;
}

std::string escapeXmlAttribute (std::string_view text)
{
    std::string escaped;
    escaped.reserve (text.size());
    // Apostrophes are left alone, since attribute values are written inside double quotes.
    for (const char c : text)
    {
        switch (c)
        {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

double sanitiseParameterValue (const ParameterSchemaEntry& row, double value, bool& adjusted, bool& invalid) noexcept
{
    if (! std::isfinite (value))
    {
        adjusted = true;
        invalid = true;
        return row.defaultValue;
    }

    double result = value;
    switch (row.kind)
    {
        case ParameterKind::toggle:
            // 0.7 becomes 1 and 0.49 becomes 0.
            result = value >= 0.5 ? 1.0 : 0.0;
            break;
        case ParameterKind::choice:
            // A fractional or out-of-range choice takes the default rather than being clamped: 2.5
            // gives the default, not 2 or 3.
            if (! exactlyEqual (value, std::trunc (value)) || value < row.minimum || value > row.maximum)
                result = row.defaultValue;
            break;
        case ParameterKind::continuousWithOffEnd:
            // Exactly 0 means Off and is kept even when the row's minimum is higher, where the
            // clamp would raise it.
            if (exactlyEqual (value, 0.0))
            {
                result = 0.0;
                break;
            }
            // Below 1 Hz a high-pass reads and sounds as Off, so it is stored as Off.
            if (row.offEnd.hasOffEnd && ! row.offEnd.offAtMaximum && value < 1.0)
            {
                result = 0.0;
                break;
            }
            result = std::clamp (value, row.minimum, row.maximum);
            break;
        case ParameterKind::continuous:
            result = std::clamp (value, row.minimum, row.maximum);
            break;
    }

    // The flags are only ever raised, so a caller can accumulate them across many values.
    if (! exactlyEqual (result, value))
        adjusted = true;
    return result + 0.0; // no negative zero in the text
}

std::string writeStateText (const StateDocument& document)
{
    // Keys view the document's own strings; a repeated id keeps its last value.
    std::map<std::string_view, double> mapped;
    for (const auto& entry : document.values)
        mapped[entry.id] = entry.value;

    std::string text;
    text.reserve (64 + kParameterIds.size() * 64);
    text += "<TrellState schema_version=\"";
    text += std::to_string (kStateSchemaVersion);
    text += "\">\n";
    text += "  <parameters>\n";
    // Driven by the schema list rather than the document: unknown entries are dropped, missing
    // ones are written at their default, and the order never varies, so equal settings give
    // identical bytes.
    for (const auto id : kParameterIds)
    {
        const auto* row = parameters::findSchemaEntry (id);
        const auto found = mapped.find (id);
        double value = found != mapped.end() ? found->second : (row != nullptr ? row->defaultValue : 0.0);
        if (row != nullptr)
        {
            bool adjusted = false, invalid = false;
            value = sanitiseParameterValue (*row, value, adjusted, invalid);
        }
        appendParameterLine (text, id, value);
    }
    text += "  </parameters>\n";
    text += "</TrellState>\n";
    return text;
}

StateReadResult readStateText (std::string_view text, StateDocument& out)
{
    // The text must begin with the root tag itself, with nothing before it, and contain the
    // closing tag somewhere.
    if (text.substr (0, kRootOpen.size()) != kRootOpen || text.find (kRootClose) == std::string_view::npos)
        return invalidResult (out);
    // The version is sought only inside the root tag, up to the first '>'.
    const auto tagEnd = text.find ('>');
    if (tagEnd == std::string_view::npos)
        return invalidResult (out);

    std::uint32_t version = 0;
    // Version 0, a missing attribute or any non-digit gives the default document.
    if (! readVersion (readAttribute (text.substr (0, tagEnd + 1), "schema_version"), version) || version == 0)
        return invalidResult (out);
    // A newer version leaves out untouched and accepted false, so the caller keeps what it has.
    if (version > kStateSchemaVersion)
    {
        StateReadResult result;
        result.futureVersion = true;
        result.status = kStateStatusFutureRejected;
        return result;
    }

    const bool v1 = version == 1;
    StateReadResult result;
    std::map<std::string_view, double> mapped;
    // Whether some known parameter got a value from the text: a finite number written out. An
    // empty text reads as 0 but says nothing.
    bool anyValueRead = false;

    for (std::size_t from = 0;;)
    {
        const auto start = text.find (kElementOpen, from);
        if (start == std::string_view::npos)
            break;
        const auto close = text.find (kElementClose, start + kElementOpen.size());
        if (close == std::string_view::npos)
            return invalidResult (out);
        const auto element = text.substr (start, close + kElementClose.size() - start);
        from = close + kElementClose.size();

        const auto id = readAttribute (element, "id");
        const auto* row = parameters::findSchemaEntry (id);
        // Unknown ids, and rows that make no parameter, only raise a flag.
        if (row == nullptr || ! row->makesParameter())
        {
            result.unknownIds = true;
            continue;
        }

        const auto valueText = readAttribute (element, "value");
        double parsed = 0.0;
        const bool readable = parseStateNumber (valueText, parsed);
        anyValueRead = anyValueRead || (readable && ! valueText.empty() && std::isfinite (parsed));
        bool adjusted = ! readable;
        bool invalid = false;
        double value = parsed;

        // A version 1 step of 2.4 rounds to 2, so position 0.5 goes through the taper and the
        // value counts as adjusted. An unreadable or NaN step takes ratio step 3 or release step
        // 0; an infinite one clamps to 4 or 0 and counts as invalid.
        if (v1 && (isRatioId (id) || isReleaseId (id)))
        {
            // Version 1 stored the console step (0..4) of these two knobs.
            if (! readable || std::isnan (parsed))
            {
                adjusted = true;
                invalid = invalid || std::isnan (parsed);
                parsed = isRatioId (id) ? 3.0 : 0.0;
            }
            else if (! std::isfinite (parsed))
            {
                invalid = true;
            }
            const double step = std::clamp (std::round (parsed), 0.0, 4.0);
            if (! exactlyEqual (step, parsed))
                adjusted = true;
            const auto position = static_cast<float> (step * 0.25);
            value = static_cast<double> (isRatioId (id) ? parameters::ratioTaperToPlain (position)
                                                        : parameters::releaseTaperToPlain (position));
            // parsed takes the migrated value, so a whole step needing no rounding is not counted
            // as adjusted by the comparison below.
            parsed = value;
        }
        else if (! readable)
        {
            // An unreadable version 2 value takes the row's default and is already marked
            // adjusted.
            value = row->defaultValue;
            parsed = value;
        }

        const double sanitised = sanitiseParameterValue (*row, value, adjusted, invalid);
        // A readable NaN is replaced by the default during sanitising, so it always differs here.
        if (! sameValue (sanitised, parsed))
            adjusted = true;

        result.valuesAdjusted = result.valuesAdjusted || adjusted;
        result.valuesInvalid = result.valuesInvalid || invalid;
        // Keyed by the schema row's identifier; when an id repeats, the last element wins while
        // the flags of every copy remain.
        mapped[row->id] = sanitised;
    }

    out = makeDefaultStateDocument();
    // Version 1 texts get other defaults for what they leave out: style 0, the ratio at step 3,
    // the release at step 0 and a gate threshold of -60 dB; values present in the text then
    // override them.
    if (v1)
    {
        const auto ratioDefault = static_cast<double> (parameters::ratioTaperToPlain (0.75f));
        const auto releaseDefault = static_cast<double> (parameters::releaseTaperToPlain (0.0f));
        for (auto& entry : out.values)
        {
            if (entry.id == "eq_style" || entry.id == "lane_b_eq_style")
                entry.value = 0.0;
            else if (isRatioId (entry.id))
                entry.value = ratioDefault;
            else if (isReleaseId (entry.id))
                entry.value = releaseDefault;
            else if (entry.id == "gate_threshold_db" || entry.id == "lane_b_gate_threshold_db")
                entry.value = -60.0;
        }
    }
    for (auto& entry : out.values)
    {
        const auto found = mapped.find (entry.id);
        if (found != mapped.end())
            entry.value = found->second;
        else
            result.missingIds = true;
    }

    // True when no element gave a finite written number, for example when every value is empty or
    // nan; the document then holds only defaults.
    result.noKnownIds = ! anyValueRead;
    result.accepted = true;
    result.status = v1 ? kStateStatusMigratedV1 : kStateStatusOk;
    return result;
}

StateDocument stateDocumentFromSnapshot (const SettingsSnapshot& snapshot)
{
    StateDocument document;
    document.schemaVersion = kStateSchemaVersion;
    document.values.reserve (kParameterIds.size());
    for (const auto id : kParameterIds)
    {
        // Sanitising here means a snapshot holding an out-of-range or non-finite value still
        // yields a valid document.
        double value = snapshot.getById (id);
        if (const auto* row = parameters::findSchemaEntry (id))
        {
            bool adjusted = false, invalid = false;
            value = sanitiseParameterValue (*row, value, adjusted, invalid);
        }
        document.values.push_back ({ std::string (id), value });
    }
    return document;
}

SettingsSnapshot snapshotFromStateDocument (const StateDocument& document)
{
    SettingsSnapshot snapshot;
    for (const auto& entry : document.values)
    {
        const auto* row = parameters::findSchemaEntry (entry.id);
        if (row == nullptr || ! row->makesParameter())
            continue;
        bool adjusted = false, invalid = false;
        // setById then applies its own rules, such as the 0.5 switch threshold and setting the
        // ratio and release steps.
        snapshot.setById (entry.id, sanitiseParameterValue (*row, entry.value, adjusted, invalid));
    }
    return snapshot;
}

StateParseResult parseStateText (std::string_view text)
{
    auto document = makeDefaultStateDocument();
    StateParseResult parsed;
    // Only the base part is assigned here; the snapshot is filled afterwards.
    static_cast<StateReadResult&> (parsed) = readStateText (text, document);
    // A rejected future text leaves the snapshot at SettingsSnapshot's member defaults; a
    // defaulted text yields the settings of the default document.
    if (parsed.accepted)
        parsed.snapshot = snapshotFromStateDocument (document);
    return parsed;
}
} // namespace quenfold::trell::processor
