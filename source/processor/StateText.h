#pragma once

#include "processor/ParameterSchema.h"
#include "processor/SettingsSnapshot.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quenfold::trell::processor
{
// The processor's own text form of its parameter values: root TrellState, one line per parameter.
inline constexpr std::uint32_t kStateSchemaVersion = 2;

inline constexpr std::string_view kStateStatusOk = "ok";
inline constexpr std::string_view kStateStatusMigratedV1 = "ok_migrated_v1";
inline constexpr std::string_view kStateStatusInvalidDefaulted = "invalid_state_defaulted";
inline constexpr std::string_view kStateStatusFutureRejected = "future_state_rejected";

struct StateParameterValue
{
    std::string id;
    double value = 0.0;
};

struct StateDocument
{
    std::uint32_t schemaVersion = kStateSchemaVersion;
    std::vector<StateParameterValue> values;
};

struct StateReadResult
{
    bool accepted = false; // usable, or unusable and replaced by defaults
    bool defaulted = false; // unusable: the document is the default document
    bool futureVersion = false; // newer than this build reads: nothing was read
    bool missingIds = false; // some parameter had no element
    bool unknownIds = false; // some element named no parameter
    bool noKnownIds = false; // read, but no element gave a parameter a readable value: every value is a default
    bool valuesAdjusted = false; // some value was migrated, unreadable, clamped, rounded or replaced
    bool valuesInvalid = false; // some value was not finite
    std::string status;
};

// What a restore works from: the read result and the settings it yields (defaults unless accepted).
struct StateParseResult : StateReadResult
{
    parameters::SettingsSnapshot snapshot;
};

// Version 2, one entry per parameter in schema order, each at its default.
StateDocument makeDefaultStateDocument();

std::string escapeXmlAttribute (std::string_view text);

// A stored value made valid for its row; adjusted when it changed, invalid when it was not finite.
double sanitiseParameterValue (const parameters::ParameterSchemaEntry& row, double value, bool& adjusted,
                               bool& invalid) noexcept;

// The byte-exact state text of a document; always version 2, every parameter present.
std::string writeStateText (const StateDocument& document);

// Reads a state text into out (which should hold the default document). Never throws on content.
StateReadResult readStateText (std::string_view text, StateDocument& out);

StateDocument stateDocumentFromSnapshot (const parameters::SettingsSnapshot& snapshot);
parameters::SettingsSnapshot snapshotFromStateDocument (const StateDocument& document);

StateParseResult parseStateText (std::string_view text);

// Decimal text of a double as printf's %.17g writes it in the C locale, whatever the process locale.
std::string formatStateNumber (double value);

// Reads a whole text as C strtod does in the C locale; false when the text is not wholly a number.
// An empty text reads as 0.
bool parseStateNumber (std::string_view text, double& value) noexcept;
} // namespace quenfold::trell::processor
