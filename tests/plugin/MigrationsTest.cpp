// The migrations of older payloads, each case through every caller of the one
// migration table: a state chunk restored, a user preset file loaded, and the
// "modified" reference made from that file. All three must read an older
// payload alike.

#include "files/UserFiles.h"
#include "presets/FactoryPatches.h"
#include "presets/PresetList.h"
#include "presets/UserPresets.h"
#include "processor/PluginProcessor.h"
#include "support/CaseName.h"
#include "support/ProcessorAccess.h"
#include "support/ProcessorInternals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <utility>
#include <vector>

using vorntest::raw;

namespace {

struct MigrationCase
{
    const char* label;
    bool older; // written before the version that changed it (state chunk 2, preset file 1)
    std::vector<std::pair<const char*, const char*>> saved;
    const char* id;
    float expected; // NAN: the caller's base value (a state's default, a preset's "Init")
};

void PrintTo (const MigrationCase& c, std::ostream* os) { *os << c.label; }

juce::String params (const MigrationCase& c)
{
    juce::String body;
    for (const auto& [id, value] : c.saved)
        body << "<PARAM id=\"" << id << "\" value=\"" << value << "\"/>";
    return body;
}

juce::MemoryBlock frame (const juce::String& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return block;
}

// Within the round trip of a value through its parameter's normalised form.
::testing::AssertionResult closeTo (float actual, float expected)
{
    if (std::abs (actual - expected) <= std::max (std::abs (expected), 1.0f) * 1.0e-6f)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " is not " << expected;
}

class Migration : public ::testing::TestWithParam<MigrationCase>
{
protected:
    // The case as a user preset file in the test HOME's preset folder.
    juce::File presetFile() const
    {
        const auto& c = GetParam();
        const auto file = vornpresets::userPresetFile ("Migrated", "Tests");
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("<VornSynthPreset name=\"Migrated\" category=\"Tests\" version=\""
                              + juce::String (c.older ? "1" : "2") + "\"><STATE>" + params (c) + "</STATE></VornSynthPreset>");
        return file;
    }

    ~Migration() override { vornpresets::userPresetFolder().deleteRecursively(); }
};

} // namespace

TEST_P (Migration, EveryCallerReadsTheOlderPayloadAlike)
{
    const auto& c = GetParam();

    // A state chunk.
    VornSynthProcessor restored;
    const float defaultValue = raw (restored, c.id);
    const juce::String version = c.older ? "2" : "3";
    const auto chunk = frame ("<STATE stateVersion=\"" + version + "\">" + params (c) + "</STATE>");
    restored.setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_TRUE (closeTo (raw (restored, c.id), std::isnan (c.expected) ? defaultValue : c.expected)) << "state chunk";

    // The same values as a user preset file, loaded.
    VornSynthProcessor loaded;
    const float initValue = loaded.hostParameters().valuesOf (vorn::initPatch())[loaded.hostParameters().indexOf (c.id)];
    const auto file = presetFile();
    vornpresets::PresetInfo entry;
    entry.name = "Migrated";
    entry.category = "Tests";
    entry.file = file;
    vorntest::loadPreset (loaded, entry);
    const float expectedFromPreset = std::isnan (c.expected) ? initValue : c.expected;
    EXPECT_TRUE (closeTo (raw (loaded, c.id), expectedFromPreset)) << "user preset";

    // The reference the loaded sound is compared with.
    const auto reference = vornpresets::userPresetReference (file, loaded.hostParameters());
    ASSERT_EQ (reference.count (c.id), 1u) << "reference";
    EXPECT_TRUE (closeTo (reference.at (c.id), expectedFromPreset)) << "reference";
    EXPECT_FALSE (vorntest::internals (loaded).differsFromPreset()) << "the loaded sound is its preset's";
}

INSTANTIATE_TEST_SUITE_P (
    TempoSyncMenu, Migration,
    ::testing::Values (
        // The older tempo-sync menu lacked "16 bars" and "8 bars" after "Off".
        MigrationCase { "old 4 bars is 4 bars again", true, { { "l1_sync", "1" } }, "l1_sync", 3.0f },
        MigrationCase { "old MSEG sync moves too", true, { { "m4_sync", "5" } }, "m4_sync", 7.0f },
        MigrationCase { "Off stays", true, { { "l2_sync", "0" } }, "l2_sync", 0.0f },
        MigrationCase { "below half stays", true, { { "m2_sync", "0.4" } }, "m2_sync", 0.0f },
        MigrationCase { "past the end is the last entry", true, { { "l3_sync", "17" } }, "l3_sync", 17.0f },
        MigrationCase { "phaser sync never moves", true, { { "ph_sync", "3" } }, "ph_sync", 3.0f },
        MigrationCase { "delay sync never moves", true, { { "dly_sync", "1" } }, "dly_sync", 1.0f },
        MigrationCase { "the current version stays", false, { { "l1_sync", "1" } }, "l1_sync", 1.0f }),
    [] (const ::testing::TestParamInfo<MigrationCase>& c) { return vorntest::caseName (c.param.label); });

INSTANTIATE_TEST_SUITE_P (
    SlideTime, Migration,
    ::testing::Values (
        // Slides took the glide time before they had a time of their own.
        MigrationCase { "glide becomes the slide time", true, { { "glide", "0.2" } }, "slide_time", 0.2f },
        MigrationCase { "also in the current version", false, { { "glide", "1.25" } }, "slide_time", 1.25f },
        MigrationCase { "a glide past the range", true, { { "glide", "99" } }, "slide_time", 2.0f },
        MigrationCase { "a saved slide time stays", true, { { "glide", "0.2" }, { "slide_time", "0.1" } }, "slide_time", 0.1f }),
    [] (const ::testing::TestParamInfo<MigrationCase>& c) { return vorntest::caseName (c.param.label); });

INSTANTIATE_TEST_SUITE_P (
    ChorusSwitch, Migration,
    ::testing::Values (
        // The chorus had no switch: either of its modes turned it on.
        MigrationCase { "chorus II was on", true, { { "chorus_1", "0" }, { "chorus_2", "1" } }, "chorus_on", 1.0f },
        MigrationCase { "chorus I was on", true, { { "chorus_1", "0.7" } }, "chorus_on", 1.0f },
        MigrationCase { "both modes off", true, { { "chorus_1", "0.2" }, { "chorus_2", "0" } }, "chorus_on", 0.0f },
        MigrationCase { "a mode that is no number", true, { { "chorus_2", "inf" } }, "chorus_on", 0.0f },
        MigrationCase { "a saved switch stays", true, { { "chorus_on", "0" }, { "chorus_1", "1" } }, "chorus_on", 0.0f }),
    [] (const ::testing::TestParamInfo<MigrationCase>& c) { return vorntest::caseName (c.param.label); });

INSTANTIATE_TEST_SUITE_P (
    PhaserStereo, Migration,
    ::testing::Values (
        // A phaser that was on played at half its stereo spread.
        MigrationCase { "phaser was on", true, { { "ph_on", "1" } }, "ph_stereo", 0.5f },
        MigrationCase { "phaser was off", true, { { "ph_on", "0" } }, "ph_stereo", NAN },
        MigrationCase { "a saved spread stays", true, { { "ph_on", "1" }, { "ph_stereo", "0.2" } }, "ph_stereo", 0.2f }),
    [] (const ::testing::TestParamInfo<MigrationCase>& c) { return vorntest::caseName (c.param.label); });
