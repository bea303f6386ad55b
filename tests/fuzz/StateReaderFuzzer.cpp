// Feeds arbitrary bytes to the state reader: it must never crash, must answer one of its four
// statuses with flags that agree, and whatever it accepts must write and read back unchanged.
#include "processor/StateText.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace quenfold::trell::processor;
using quenfold::trell::parameters::findSchemaEntry;
using quenfold::trell::parameters::kParameterIds;

namespace
{
// Aborts rather than returning, so the fuzzer records the input as a crash; unlike assert, this
// still fires in builds with NDEBUG.
void require (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "state reader fuzz: %s\n", what);
        std::abort();
    }
}

bool sameDocument (const StateDocument& a, const StateDocument& b)
{
    if (a.schemaVersion != b.schemaVersion || a.values.size() != b.values.size())
        return false;
    for (std::size_t i = 0; i < a.values.size(); ++i)
        if (a.values[i].id != b.values[i].id
            || std::memcmp (&a.values[i].value, &b.values[i].value, sizeof (double)) != 0)
            return false;
    return true;
}

// The number reader must agree with strtod in the C locale, which this process runs in.
void checkNumberReader (std::string_view text)
{
    // Texts with a NUL are skipped because strtod would stop at it and the two readers would see
    // different text; long texts are skipped to keep each run short.
    if (text.size() > 64 || text.find ('\0') != std::string_view::npos)
        return;
    const std::string copy (text);
    errno = 0;
    char* end = nullptr;
    const double expected = std::strtod (copy.c_str(), &end);
    // On ERANGE the text is not compared at all, neither for readability nor for value.
    if (errno == ERANGE)
        return; // out of range: strtod and the reader may round a denormal differently
    // The whole text must be consumed for it to count as a number. For "1.5x", strtod stops before
    // the x, so the reader must refuse it too.
    const bool whole = end == copy.c_str() + copy.size();
    double value = 0.0;
    const bool readable = parseStateNumber (text, value);
    require (readable == whole, "number reader disagrees with strtod on readability");
    if (readable && ! copy.empty())
        require ((std::isnan (value) && std::isnan (expected)) || value == expected,
                 "number reader disagrees with strtod on the value");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string_view text (reinterpret_cast<const char*> (data), size);
    checkNumberReader (text);

    // Reading starts from a copy of the defaults, so the defaulted and refused branches can
    // compare the result against the untouched defaults.
    const auto defaults = makeDefaultStateDocument();
    auto document = defaults;
    const auto result = readStateText (text, document);

    const auto& s = result.status;
    // Each status allows one combination of flags. Ok and migrated texts must be accepted without
    // being defaulted or marked as a future version.
    if (s == kStateStatusOk || s == kStateStatusMigratedV1)
    {
        require (result.accepted && ! result.defaulted && ! result.futureVersion, "ok flags");
    }
    else if (s == kStateStatusInvalidDefaulted)
    {
        require (result.accepted && result.defaulted && ! result.futureVersion && ! result.missingIds
                     && ! result.unknownIds && ! result.valuesAdjusted && ! result.valuesInvalid,
                 "invalid flags");
        require (sameDocument (document, defaults), "invalid text must give the default document");
    }
    else if (s == kStateStatusFutureRejected)
    {
        require (! result.accepted && ! result.defaulted && result.futureVersion && ! result.missingIds
                     && ! result.unknownIds && ! result.valuesAdjusted && ! result.valuesInvalid,
                 "future flags");
        require (sameDocument (document, defaults), "a future text must leave the document alone");
    }
    else
    {
        require (false, "unknown status");
    }

    // A refused text leaves nothing more to check. Each accepted text, including a defaulted one,
    // goes through the full round trip below.
    if (! result.accepted)
        return 0;

    // An accepted document holds exactly one entry per parameter, in kParameterIds order.
    require (document.values.size() == kParameterIds.size(), "one value per parameter");
    for (std::size_t i = 0; i < kParameterIds.size(); ++i)
    {
        const auto& entry = document.values[i];
        require (entry.id == kParameterIds[i], "values in parameter order");
        bool adjusted = false, invalid = false;
        // Sanitising an accepted value a second time must change nothing, which shows the reader
        // already produced a finite value inside the schema.
        const auto clean = sanitiseParameterValue (*findSchemaEntry (entry.id), entry.value, adjusted, invalid);
        require (std::isfinite (entry.value) && ! adjusted && clean == entry.value, "every value valid");
    }

    // Writing, reading back and writing again must reproduce both the values and the exact text,
    // and the rewritten text must read with status ok and no flags set.
    const auto written = writeStateText (document);
    auto reread = defaults;
    const auto again = readStateText (written, reread);
    require (again.status == kStateStatusOk && again.accepted && ! again.defaulted && ! again.missingIds
                 && ! again.unknownIds && ! again.valuesAdjusted && ! again.valuesInvalid,
             "a written text reads back clean");
    require (sameDocument (reread, document), "a written text reads back the same values");
    require (writeStateText (reread) == written, "writing is stable");

    // parseStateText is a second entry point over the same text; it must report the same status
    // and the settings the read produced.
    const auto parsed = parseStateText (text);
    require (parsed.status == s, "parse agrees with read");
    require (parsed.snapshot == snapshotFromStateDocument (document), "parse gives the document's settings");
    return 0;
}
