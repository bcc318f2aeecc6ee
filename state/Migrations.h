#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

// Saved parameter values of older versions, made what this version means by
// them. Two payloads carry parameter values, each numbering its versions on
// its own: the state chunk a host keeps in its project ("stateVersion") and
// the user preset file ("version"). Their readers put what they found into
// SavedValues; migrate() runs the one table of migrations over it, so the
// restore, the user preset load and the "modified" reference of a user
// preset read an older payload alike. A new migration is one row of that
// table (Migrations.cpp).

namespace vornstate {

enum class Origin
{
    stateChunk,
    userPreset
};

// The versions this build writes.
constexpr int kStateChunkVersion = 3;
constexpr int kUserPresetVersion = 2;

// What a payload holds for the host parameters, as its reader found it.
struct SavedValues
{
    // One saved parameter, in document order.
    struct Entry
    {
        juce::String id;
        std::optional<float> number; // nothing: no value, or one that is no finite number
        bool hasValue = false;       // a value was written, a number or not
    };

    Origin origin = Origin::stateChunk;
    int version = 1;
    // An id saved more than once takes its first number (the state chunk: the
    // parameter state reads the first child with the id) or its last (a user
    // preset file, read in order).
    bool firstCounts = true;
    std::vector<Entry> entries;

    // The number the payload gives `id`, or nothing.
    std::optional<float> number (const juce::String& id) const;
    // Whether a value was saved for `id` at all, a number or not: payloads
    // written before a parameter existed lack it.
    bool saved (const juce::String& id) const;
    // Whether the first number saved for `id` is at least 0.5 (a switch that was on).
    bool savedOn (const juce::String& id) const;
};

// What the migrations did, for the restore's report.
struct MigrationReport
{
    // Per rewrite that moved a value: its words for the report and one item
    // per value moved ("l1_sync -> 4 bars"), in document order.
    std::vector<std::pair<juce::String, juce::StringArray>> rewritten;
    // The ids given derived values, in table order.
    juce::StringArray derived;
};

// A parameter's value where the payload holds none: its default for a state,
// "Init"'s for a user preset.
using BaseValue = std::function<float (const juce::String& id)>;

// Runs the table over `saved`: every rewrite that applies to the payload's
// origin and version changes the numbers of its entries in place, then every
// parameter the payload did not save that older versions derive gets an
// entry with the derived number.
MigrationReport migrate (SavedValues& saved, const BaseValue& base);

} // namespace vornstate
