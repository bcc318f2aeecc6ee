// The migrations of older payloads, each case through every caller of the one
// migration table: a state chunk restored, a user preset file loaded, and the
// "modified" reference made from that file. All three must read an older
// payload alike.

#include "presets/FactoryPatches.h"
#include "presets/PresetList.h"
#include "presets/UserPresets.h"
#include "processor/PluginProcessor.h"
#include "support/CaseName.h"
#include "support/ProcessorAccess.h"
#include "support/ProcessorInternals.h"
#include "support/StateChunks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using vorntest::raw;

namespace {

// The version a payload says it is of, in each caller's own numbers.
enum Version
{
    older,    // before the one that changed it: state chunk 2, preset file 1
    current,  // state chunk 3, preset file 2
    none,     // no version attribute: the first version
    noDigits, // "abc": no number, older than any
    fraction, // the current one with a fraction, which counts by its whole part
};

struct MigrationCase
{
    const char* label;
    Version version;
    std::vector<std::pair<const char*, const char*>> saved; // a null value: a PARAM without one
    const char* id;
    float expected; // NAN: the caller's base value (a state's default, a preset's "Init")
};

void PrintTo (const MigrationCase& c, std::ostream* os) { *os << c.label; }

juce::String params (const MigrationCase& c)
{
    juce::String body;
    for (const auto& [id, value] : c.saved)
        body << "<PARAM id=\"" << id << (value != nullptr ? "\" value=\"" + juce::String (value) : juce::String()) << "\"/>";
    return body;
}

// The root's attribute `name` for `version`, where the caller's current
// version is `currentVersion`.
juce::String versionAttribute (Version version, const char* name, int currentVersion)
{
    switch (version)
    {
        case older: return juce::String (" ") + name + "=\"" + juce::String (currentVersion - 1) + "\"";
        case current: return juce::String (" ") + name + "=\"" + juce::String (currentVersion) + "\"";
        case none: return {};
        case noDigits: return juce::String (" ") + name + "=\"abc\"";
        case fraction: return juce::String (" ") + name + "=\"" + juce::String (currentVersion) + ".5\"";
    }
    return {};
}

// Within the round trip of a value through its parameter's normalised form.
::testing::AssertionResult closeTo (float actual, float expected)
{
    if (std::abs (actual - expected) <= std::max (std::abs (expected), 1.0f) * 1.0e-6f)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " is not " << expected;
}

// Who reads the payload: a state chunk restored, the same values as a user
// preset file loaded, and the reference that loaded preset is compared with.
enum class Caller
{
    stateChunk,
    userPreset,
    reference
};

const char* nameOf (Caller caller)
{
    switch (caller)
    {
        case Caller::stateChunk: return "StateChunk";
        case Caller::userPreset: return "UserPreset";
        case Caller::reference: return "Reference";
    }
    return "";
}

void PrintTo (Caller caller, std::ostream* os) { *os << nameOf (caller); }

// What a caller made of a case: the value, and its base where the payload has none.
struct Read
{
    float value = 0.0f, base = 0.0f;
};

Read read (Caller caller, const MigrationCase& c)
{
    VornSynthProcessor proc;
    if (caller == Caller::stateChunk)
    {
        const float base = raw (proc, c.id); // the parameter's default
        vorntest::restore (proc, vorntest::frame ("<STATE" + versionAttribute (c.version, "stateVersion", 3) + ">" + params (c) + "</STATE>"));
        return { raw (proc, c.id), base };
    }

    const float base = proc.hostParameters().valuesOf (vorn::initPatch())[proc.hostParameters().indexOf (c.id)];
    vornpresets::PresetInfo entry;
    entry.name = "Migrated";
    entry.category = "Tests";
    entry.file = vornpresets::userPresetFile (entry.name, entry.category);
    entry.file.getParentDirectory().createDirectory();
    entry.file.replaceWithText ("<VornSynthPreset name=\"Migrated\" category=\"Tests\"" + versionAttribute (c.version, "version", 2) + "><STATE>"
                                + params (c) + "</STATE></VornSynthPreset>");
    vorntest::loadPreset (proc, entry);
    if (caller == Caller::userPreset)
        return { raw (proc, c.id), base };

    const auto reference = vornpresets::userPresetReference (entry.file, proc.hostParameters());
    EXPECT_FALSE (vorntest::internals (proc).differsFromPreset()) << "the sound just loaded is its preset's";
    const auto found = reference.find (c.id);
    return { found != reference.end() ? found->second : NAN, base };
}

class Migration : public ::testing::TestWithParam<std::tuple<MigrationCase, Caller>>
{
protected:
    ~Migration() override { vornpresets::userPresetFolder().deleteRecursively(); }
};

std::string caseName (const ::testing::TestParamInfo<std::tuple<MigrationCase, Caller>>& info)
{
    return vorntest::caseName (std::get<0> (info.param).label) + "_" + nameOf (std::get<1> (info.param));
}

const auto kCallers = ::testing::Values (Caller::stateChunk, Caller::userPreset, Caller::reference);

// The older tempo-sync menu lacked "16 bars" and "8 bars" after "Off".
const MigrationCase kTempoSyncMenu[] = {
    { "old 4 bars is 4 bars again", older, { { "l1_sync", "1" } }, "l1_sync", 3.0f },
    { "old MSEG sync moves too", older, { { "m4_sync", "5" } }, "m4_sync", 7.0f },
    { "Off stays", older, { { "l2_sync", "0" } }, "l2_sync", 0.0f },
    { "below half stays", older, { { "m2_sync", "0.4" } }, "m2_sync", 0.0f },
    { "past the end is the last entry", older, { { "l3_sync", "17" } }, "l3_sync", 17.0f },
    { "phaser sync never moves", older, { { "ph_sync", "3" } }, "ph_sync", 3.0f },
    { "delay sync never moves", older, { { "dly_sync", "1" } }, "dly_sync", 1.0f },
    { "the current version stays", current, { { "l1_sync", "1" } }, "l1_sync", 1.0f },
    { "no version counts as the first", none, { { "m4_sync", "5" } }, "m4_sync", 7.0f },
    { "a version without digits is older", noDigits, { { "l1_sync", "3" } }, "l1_sync", 5.0f },
    { "a version with a fraction counts by its whole part", fraction, { { "m1_sync", "3" } }, "m1_sync", 3.0f },
};

// Slides took the glide time before they had a time of their own.
const MigrationCase kSlideTime[] = {
    { "glide becomes the slide time", older, { { "glide", "0.2" } }, "slide_time", 0.2f },
    { "also in the current version", current, { { "glide", "1.25" } }, "slide_time", 1.25f },
    { "a glide past the range", older, { { "glide", "99" } }, "slide_time", 2.0f },
    { "a saved slide time stays", older, { { "glide", "0.2" }, { "slide_time", "0.1" } }, "slide_time", 0.1f },
    { "no glide either", none, { { "master", "0.5" } }, "slide_time", 0.06f }, // the base glide
    { "a slide time without a value counts as not saved", older, { { "glide", "1.5" }, { "slide_time", nullptr } }, "slide_time", 1.5f },
};

// The chorus had no switch: either of its modes turned it on.
const MigrationCase kChorusSwitch[] = {
    { "chorus II was on", older, { { "chorus_1", "0" }, { "chorus_2", "1" } }, "chorus_on", 1.0f },
    { "chorus I was on", older, { { "chorus_1", "0.7" } }, "chorus_on", 1.0f },
    { "both modes off", older, { { "chorus_1", "0.2" }, { "chorus_2", "0" } }, "chorus_on", 0.0f },
    { "a mode that is no number", older, { { "chorus_2", "inf" } }, "chorus_on", 0.0f },
    { "a saved switch stays", older, { { "chorus_on", "0" }, { "chorus_1", "1" } }, "chorus_on", 0.0f },
};

// A phaser that was on played at half its stereo spread.
const MigrationCase kPhaserStereo[] = {
    { "phaser was on", older, { { "ph_on", "1" } }, "ph_stereo", 0.5f },
    { "phaser was off", older, { { "ph_on", "0" } }, "ph_stereo", NAN },
    { "a saved spread stays", older, { { "ph_on", "1" }, { "ph_stereo", "0.2" } }, "ph_stereo", 0.2f },
    // The first saved switch decides, even where a later one gives the value.
    { "first phaser switch decides", older, { { "ph_on", "0" }, { "ph_on", "1" } }, "ph_stereo", NAN },
};

} // namespace

TEST_P (Migration, GivesTheMigratedValue)
{
    const auto& [c, caller] = GetParam();
    const auto result = read (caller, c);
    EXPECT_TRUE (closeTo (result.value, std::isnan (c.expected) ? result.base : c.expected));
}

INSTANTIATE_TEST_SUITE_P (TempoSyncMenu, Migration, ::testing::Combine (::testing::ValuesIn (kTempoSyncMenu), kCallers), caseName);
INSTANTIATE_TEST_SUITE_P (SlideTime, Migration, ::testing::Combine (::testing::ValuesIn (kSlideTime), kCallers), caseName);
INSTANTIATE_TEST_SUITE_P (ChorusSwitch, Migration, ::testing::Combine (::testing::ValuesIn (kChorusSwitch), kCallers), caseName);
INSTANTIATE_TEST_SUITE_P (PhaserStereo, Migration, ::testing::Combine (::testing::ValuesIn (kPhaserStereo), kCallers), caseName);
