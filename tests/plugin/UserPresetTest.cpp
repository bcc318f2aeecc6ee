/*
 * Checks what loading a preset does to a processor: parameters, pattern bank, identity, undo
 * history and log. The small helpers build preset XML as text, PresetFile writes it to disk with a
 * matching list entry, and load() sends that entry through the same call as a factory entry.
 * Values the file lacks or that can't be used are compared with the "Init" patch, apart from those
 * a load keeps. The last tests save a whole preset and scan it back, and check when a loaded
 * preset counts as modified.
 */
#include "files/UserFiles.h"
#include "presets/FactoryPatches.h"
#include "presets/PresetList.h"
#include "processor/PluginProcessor.h"
#include "sequencer/SeqText.h"
#include "support/ProcessorAccess.h"
#include "support/ProcessorInternals.h"
#include "support/StateChunks.h"

#include <gtest/gtest.h>

#include <cmath>

using PresetInfo = vornpresets::PresetInfo;

namespace {

// Turns the whole "Init" patch into values in the processor's parameter order and picks one by
// index. The id must be a known parameter, as the index is used unchecked.
float initValue (VornSynthProcessor& p, const juce::String& id)
{
    return p.hostParameters().valuesOf (vorn::initPatch())[p.hostParameters().indexOf (id)];
}

// Within the round trip of a value through its parameter's normalised form,
// which can move the last bit of a skewed range.
::testing::AssertionResult closeTo (float actual, float expected)
{
    // The tolerance is relative above a magnitude of 1 and a fixed 1e-6 below it: 5000 may be off
    // by 0.005, 0 by 0.000001. A NaN fails, because a comparison with it is false.
    if (std::abs (actual - expected) <= std::max (std::abs (expected), 1.0f) * 1.0e-6f)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual << " is not " << expected;
}

// Nothing is escaped, so id and value must be free of quotes, ampersands and angle brackets.
juce::String param (const juce::String& id, const juce::String& value)
{
    return "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>";
}

// The third argument lands beside STATE inside the root, which is where a pattern bank belongs.
// Empty attributes only leave a blank in the tag, still valid XML.
juce::String presetText (const juce::String& rootAttributes, const juce::String& stateBody,
                         const juce::String& after = "")
{
    return "<VornSynthPreset " + rootAttributes + "><STATE>" + stateBody + "</STATE>" + after + "</VornSynthPreset>";
}

// A user preset file in the test HOME's preset folder, with its list entry.
struct PresetFile
{
    juce::File file;
    PresetInfo entry;

    explicit PresetFile (const juce::String& text, const juce::String& name = "Saved")
    {
        // The folder name matches the entry's category, and the file name its preset name. Two
        // live objects with the same name would share one file.
        file = vornpresets::userPresetFolder().getChildFile ("Tests").getChildFile (name + ".vornpreset");
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
        entry.name = name;
        entry.category = "Tests";
        entry.file = file;
    }
    // The file goes when the object does, so it can't turn up in the round-trip test, which counts
    // the scanned presets. A copy of the object would delete the file too, so pass it by
    // reference.
    ~PresetFile() { file.deleteFile(); }
};

// Loads the text as a user preset into a fresh processor's parameters.
void load (VornSynthProcessor& proc, const juce::String& text)
{
    // The file is deleted on return, so loadPreset has to be done reading by then.
    PresetFile f (text);
    vorntest::loadPreset (proc, f.entry);
}

// JUCE gives 0 for a missing file, so comparing sizes also works while there is no log yet.
juce::int64 logSize()
{
    return vornfiles::logFile().getSize();
}

} // namespace

TEST (UserPreset, FactoryEntryLoadsLikeTheProgram)
{
    VornSynthProcessor viaEntry, viaProgram;
    // No file is set, so the program number alone says what to load.
    PresetInfo entry;
    entry.program = 12;
    entry.name = "P-Funk Squelch";
    vorntest::loadPreset (viaEntry, entry);
    vorntest::loadProgram (viaProgram, 12);

    EXPECT_EQ (viaEntry.getCurrentProgram(), 12);
    EXPECT_EQ (viaEntry.undoDepth(), 1u);
    EXPECT_EQ (viaProgram.undoDepth(), 1u);
    // Exact equality, with no tolerance: both routes must end in the very same stored values.
    for (size_t i = 0; i < viaEntry.hostParameters().values().size(); ++i)
        EXPECT_EQ (viaEntry.hostParameters().values()[i]->load(), viaProgram.hostParameters().values()[i]->load()) << i;
}

TEST (UserPreset, LowerCaseTagsAreAccepted)
{
    VornSynthProcessor proc;
    load (proc, "<vornsynthpreset name=\"low\"><state><param id=\"f_type\" value=\"2\"/></state></vornsynthpreset>");
    EXPECT_EQ (vorntest::raw (proc, "f_type"), 2.0f);
    EXPECT_EQ (proc.presetIdentity().name, "low");
}

TEST (UserPreset, WhatTheFileLacksComesFromInit)
{
    VornSynthProcessor proc;
    // Four values are moved first, so that a load which merely skipped missing parameters would
    // leave them behind and fail below.
    vorntest::edit (proc, "glide", 1.5f);
    vorntest::edit (proc, "slide_time", 1.9f);
    vorntest::edit (proc, "chorus_on", 1.0f);
    vorntest::edit (proc, "master", 0.1f);
    load (proc, presetText ("name=\"empty\" version=\"2\"", ""));

    for (size_t i = 0; i < proc.hostParameters().list().size(); ++i)
    {
        const auto& id = proc.hostParameters().list()[i]->getParameterID();
        // keepOnPreset runs parallel to the parameter list and marks what a load leaves alone.
        // slide_time is left out because it doesn't fall back to its own "Init" value.
        if (! vorntest::internals (proc).keepOnPreset()[i] && id != "slide_time")
            EXPECT_TRUE (closeTo (vorntest::raw (proc, id), initValue (proc, id))) << id;
    }
    // With no slide_time in the file, the slide takes the glide's value; the glide is missing too,
    // so that is the glide's "Init" value and not the 1.9 set above.
    EXPECT_TRUE (closeTo (vorntest::raw (proc, "slide_time"), initValue (proc, "glide")));
    EXPECT_EQ (vorntest::raw (proc, "chorus_on"), 0.0f);
}

// One row of the value table. The label becomes part of the test's name, so it must be unique and
// made of letters, digits or underscores.
struct ValueCase
{
    const char* label;
    const char* version; // the root's "version" attribute, or null for none
    const char* id;
    const char* text; // the saved value as written in the file
    float expected;   // NAN: the "Init" value
};

class UserPresetValue : public ::testing::TestWithParam<ValueCase>
{
};

TEST_P (UserPresetValue, IsMigratedClampedAndSnapped)
{
    const auto& c = GetParam();
    VornSynthProcessor proc;
    // A null version leaves the attribute out altogether, which is not the same as writing an
    // empty one.
    const juce::String version = c.version != nullptr ? " version=\"" + juce::String (c.version) + "\"" : "";
    load (proc, presetText ("name=\"v\"" + version, param (c.id, c.text)));

    // NAN equals nothing, itself included, so the marker has to be found with isnan before
    // comparing.
    const float expected = std::isnan (c.expected) ? initValue (proc, c.id) : c.expected;
    EXPECT_TRUE (closeTo (vorntest::raw (proc, c.id), expected));
}

// Unusable input falls into two groups. Text with no number in it reads as 0 and is stored, so
// "fast" gives a glide of 0. Text that reads as NaN or infinity, including 1e999, which overflows
// a double, counts as missing and gives the "Init" value. Otherwise the nearest allowed value is
// taken: 15 becomes 10, 2.4 becomes 2, and 99 becomes 2.
INSTANTIATE_TEST_SUITE_P (
    UserPreset, UserPresetValue,
    ::testing::Values (
        // How older files' values migrate: MigrationsTest.
        // Clamped into the range and snapped to its steps.
        ValueCase { "ChoiceAboveRange", "2", "f_type", "15", 10.0f },
        ValueCase { "ChoiceBetweenSteps", "2", "f_type", "2.4", 2.0f },
        ValueCase { "ChoiceBelowRange", "2", "f_type", "-3", 0.0f },
        ValueCase { "FloatAboveRange", "2", "glide", "99", 2.0f },
        ValueCase { "TextWithoutNumberIsZero", "2", "glide", "fast", 0.0f },
        // Values that are no finite number never reach a parameter.
        ValueCase { "NanKeepsInit", "2", "master", "nan", NAN },
        ValueCase { "InfinityKeepsInit", "2", "ae_s", "inf", NAN },
        ValueCase { "MinusInfinityKeepsInit", "2", "o3_pw", "-inf", NAN },
        ValueCase { "HugeNumberKeepsInit", "2", "sub_pan", "1e999", NAN },
        ValueCase { "NanSyncKeepsInit", nullptr, "l1_sync", "NaN", NAN }),
    [] (const ::testing::TestParamInfo<ValueCase>& c) { return std::string (c.param.label); });

TEST (UserPreset, NothingNonFiniteReachesAnyParameter)
{
    VornSynthProcessor proc;
    juce::String body;
    const char* poison[] = { "nan", "inf", "-inf", "1e999", "-nan", "NAN(0x1)", "infinity" };
    // The seven spellings take turns along the list, so each parameter gets one of them and none
    // is left out of the file.
    for (size_t i = 0; i < proc.hostParameters().list().size(); ++i)
        body += param (proc.hostParameters().list()[i]->getParameterID(), poison[i % 7]);
    load (proc, presetText ("name=\"poison\"", body));

    for (size_t i = 0; i < proc.hostParameters().list().size(); ++i)
    {
        const auto& id = proc.hostParameters().list()[i]->getParameterID();
        EXPECT_TRUE (std::isfinite (vorntest::raw (proc, id))) << id;
        // The three ids named here, like the kept parameters, are only required to be finite; they
        // may end on something other than their own "Init" value.
        if (! vorntest::internals (proc).keepOnPreset()[i] && id != "slide_time" && id != "chorus_on" && id != "ph_stereo")
            EXPECT_TRUE (closeTo (vorntest::raw (proc, id), initValue (proc, id))) << id;
    }
}

TEST (UserPreset, SoundPresetKeepsSequencerAndKeySettings)
{
    VornSynthProcessor proc;
    const float before[] = { vorntest::raw (proc, "seq_on"), vorntest::raw (proc, "key_root"), vorntest::raw (proc, "s3_note"), vorntest::raw (proc, "sub_root") };
    // Without a patterns attribute the sequencer, key and step values in the file are ignored.
    // f_type is there as the control: its change to 4 proves that the file was read at all.
    load (proc, presetText ("name=\"sound\"", param ("seq_on", "1") + param ("key_root", "5") + param ("s3_note", "7") + param ("sub_root", "1") + param ("f_type", "4")));
    EXPECT_EQ (vorntest::raw (proc, "seq_on"), before[0]);
    EXPECT_EQ (vorntest::raw (proc, "key_root"), before[1]);
    EXPECT_EQ (vorntest::raw (proc, "s3_note"), before[2]);
    EXPECT_EQ (vorntest::raw (proc, "sub_root"), before[3]);
    EXPECT_EQ (vorntest::raw (proc, "f_type"), 4.0f);
    EXPECT_EQ (proc.published().patternLoadCount(), 0);
}

TEST (UserPreset, PatternsFillTheEightSlotsOfTheBankShown)
{
    VornSynthProcessor proc;
    // Bank 1 covers slots 8 to 15, so index k in the file means slot 8 + k.
    proc.patternBank().setViewBank (1);
    auto marked = [] (int note) {
        vorn::SeqPattern p;
        p.steps[0].note = note;
        p.len = 5;
        return p;
    };
    // Every slot starts with a pattern that differs from the default, so a cleared slot can be
    // told from an untouched one.
    for (int i = 0; i < 32; ++i)
        proc.setPattern (i, marked (1));

    // Indexes run from 0 to 7. The entries with 8, with -1 and with no index must be dropped
    // without stopping the rest; their note 9 may not appear in any slot. Index 2 comes twice, and
    // the note of the second entry, 6, is the one expected.
    const juce::String bank = "<VornSynthBank>"
                              "<PATTERN index=\"3\" len=\"7\" note=\"4 4\"/>"
                              "<PATTERN index=\"8\" note=\"9\"/>"
                              "<PATTERN index=\"-1\" note=\"9\"/>"
                              "<PATTERN note=\"9\"/>"
                              "<pattern index=\"2\" note=\"5\"/>"
                              "<PATTERN index=\"2\" note=\"6\"/>"
                              "</VornSynthBank>";
    load (proc, presetText ("name=\"pat\" patterns=\"1\"", param ("seq_rate", "3") + param ("seq_gate", "0.5") + param ("seq_density", "0.1"), bank));

    const auto b = proc.patternBank().copy();
    for (int k = 0; k < 8; ++k)
    {
        const auto& p = b.patterns[8 + k];
        if (k == 3)
        {
            EXPECT_EQ (p.len, 7);
            EXPECT_EQ (p.steps[1].note, 4);
        }
        else if (k == 2)
            EXPECT_EQ (p.steps[0].note, 6);
        else
            EXPECT_EQ (p, vorn::SeqPattern()) << k;
    }
    // 7 and 16 lie right beside the bank shown, 0 and 31 at the ends of the whole range.
    for (int i : { 0, 7, 16, 31 })
        EXPECT_EQ (b.patterns[i], marked (1)) << i;

    // The first slot of the bank shown is cued, and the sequencer is switched on although the file
    // has no seq_on.
    EXPECT_EQ (proc.patternBank().cuedPattern(), 8);
    EXPECT_EQ (proc.published().patternLoadCount(), 1);
    EXPECT_EQ (vorntest::raw (proc, "seq_on"), 1.0f);
    EXPECT_EQ (vorntest::raw (proc, "seq_rate"), 3.0f);
    EXPECT_FLOAT_EQ (vorntest::raw (proc, "seq_gate"), 0.5f);
    EXPECT_NE (vorntest::raw (proc, "seq_density"), 0.1f); // the density stays
}

TEST (UserPreset, PatternsFlagWithoutBankLoadsNoPatterns)
{
    VornSynthProcessor proc;
    const auto before = proc.patternBank().copy();
    // The attribute alone isn't enough: with no VornSynthBank element the file loads as a sound
    // preset, and f_type still arrives.
    load (proc, presetText ("name=\"flag\" patterns=\"1\"", param ("f_type", "3")));
    const auto after = proc.patternBank().copy();
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (after.patterns[i], before.patterns[i]);
    EXPECT_EQ (proc.published().patternLoadCount(), 0);
    EXPECT_EQ (vorntest::raw (proc, "f_type"), 3.0f);
}

TEST (UserPreset, IdentityAndUndoAfterALoad)
{
    VornSynthProcessor proc;
    vorntest::loadProgram (proc, 12);
    // Marks the preset as modified, so that the load below has a flag to clear.
    vorntest::edit (proc, "master", 0.3f); // modified
    const auto depth = proc.undoDepth();

    // The attribute wins over the file name "OnDisk". A category of blanks trims to nothing and
    // becomes "Other"; the entry's "Tests" is not used, since the attribute does exist.
    PresetFile named (presetText ("name=\"From File\" category=\"  \"", param ("f_type", "1")), "OnDisk");
    vorntest::loadPreset (proc, named.entry);
    auto id = proc.presetIdentity();
    EXPECT_EQ (id.name, "From File");
    EXPECT_EQ (id.category, "Other");
    EXPECT_EQ (id.program, 12); // a user preset leaves the program as it was
    EXPECT_FALSE (id.modified);
    EXPECT_FALSE (proc.presetIdentity().modified);
    EXPECT_EQ (proc.undoDepth(), depth + 1);
    EXPECT_EQ (proc.undoLabel(), "From File");

    // Without name and category attributes the list entry's are used.
    PresetFile unnamed (presetText ("", ""), "Plain");
    // The entry's category is trimmed as well, so the blanks round "Bass" go.
    unnamed.entry.category = " Bass ";
    vorntest::loadPreset (proc, unnamed.entry);
    id = proc.presetIdentity();
    EXPECT_EQ (id.name, "Plain");
    EXPECT_EQ (id.category, "Bass");
    EXPECT_EQ (proc.undoLabel(), "Plain");
}

TEST (UserPreset, FilesThatAreNoPresetsChangeNothing)
{
    // Loaded whole, this would set f_type to 5. The cut half and the wrong root below would show
    // that same 5 if they were let through.
    const juce::String good = presetText ("name=\"good\"", param ("f_type", "5"));
    const juce::String texts[] = {
        good.substring (0, good.length() / 2), // truncated
        "",                                    // empty
        "<VornSynthCard kind=\"osc\"><STATE>" + param ("f_type", "5") + "</STATE></VornSynthCard>",
        "<VornSynthPreset name=\"x\"><VornSynthBank/></VornSynthPreset>", // no STATE
        "<VornSynthPreset name=\"x\">STATE</VornSynthPreset>",            // text, not an element
        "\x01\x02 not xml at all",
    };
    for (const auto& text : texts)
    {
        // A new processor for each text, so that one wrongly accepted can't upset the checks of
        // the next.
        VornSynthProcessor proc;
        vorntest::loadProgram (proc, 12);
        const auto depth = proc.undoDepth();
        const auto logBefore = logSize();
        const float fType = vorntest::raw (proc, "f_type");

        load (proc, text);
        EXPECT_EQ (vorntest::raw (proc, "f_type"), fType) << text;
        // A refused file may not leave an undo step, or the user's next undo would appear to do
        // nothing.
        EXPECT_EQ (proc.undoDepth(), depth) << text;
        EXPECT_EQ (proc.presetIdentity().name, "P-Funk Squelch") << text;
        EXPECT_EQ (logSize(), logBefore) << text;
    }

    // A file that is not there at all.
    VornSynthProcessor proc;
    PresetInfo missing;
    // Neither the folder nor the file exists. The processor is new, so the depth to keep is 0.
    missing.file = vornpresets::userPresetFolder().getChildFile ("None/gone.vornpreset");
    vorntest::loadPreset (proc, missing);
    EXPECT_EQ (proc.undoDepth(), 0u);
}

TEST (UserPreset, SavedPresetRoundTripsThroughScanAndLoad)
{
    // A file as the save panel writes it: every parameter, version 2, patterns.
    VornSynthProcessor source;
    // This program brings patterns of its own, so the bank written below isn't just defaults.
    vorntest::loadProgram (source, 26);
    vorntest::edit (source, "f_cutoff", 1234.0f);

    juce::XmlElement root ("VornSynthPreset");
    root.setAttribute ("name", "Round Trip");
    root.setAttribute ("category", "Acid Lines");
    root.setAttribute ("version", 2);
    root.setAttribute ("author", "Tester");
    root.setAttribute ("patterns", "1");
    auto* state = root.createNewChildElement ("STATE");
    for (size_t i = 0; i < source.hostParameters().list().size(); ++i)
    {
        auto* p = state->createNewChildElement ("PARAM");
        p->setAttribute ("id", source.hostParameters().list()[i]->getParameterID());
        p->setAttribute ("value", (double) source.hostParameters().values()[i]->load());
    }
    auto* bank = root.createNewChildElement ("VornSynthBank");
    const auto b = source.patternBank().copy();
    for (int k = 0; k < 8; ++k)
    {
        auto* e = bank->createNewChildElement ("PATTERN");
        e->setAttribute ("index", k);
        e->setAttribute ("len", b.patterns[k].len);
        // One attribute per step field, holding the values of all the steps in order, separated by
        // blanks.
        for (auto field : vorn::kSeqFields)
        {
            juce::StringArray items;
            for (const auto& step : b.patterns[k].steps)
                items.add (juce::String (vorn::stepFieldValue (step, field)));
            e->setAttribute (vorn::seqFieldWord (field), items.joinIntoString (" "));
        }
    }
    const auto file = vornpresets::userPresetFile ("Round Trip", "Acid Lines");
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (root.writeTo (file));

    VornSynthProcessor target;
    const auto list = vornpresets::scanPresets();
    // The count includes the file just written, and back() relies on it being sorted last. A user
    // preset left behind by another test would break both.
    ASSERT_EQ (list.size(), 173u);
    const auto& entry = list.back();
    EXPECT_TRUE (entry.isPattern);
    EXPECT_EQ (entry.author, "Tester");
    vorntest::loadPreset (target, entry);
    // Removed before the comparisons, as the load has already taken all it needs.
    file.getParentDirectory().deleteRecursively();

    for (size_t i = 0; i < target.hostParameters().list().size(); ++i)
    {
        const auto& id = target.hostParameters().list()[i]->getParameterID();
        const float want = source.hostParameters().values()[i]->load();
        // The target keeps its own values for these, so they needn't match the source.
        if (id == "seq_density" || id.startsWith ("key_") || id == "sub_root")
            continue; // kept by every preset load
        EXPECT_NEAR (target.hostParameters().values()[i]->load(), want, std::max (std::abs (want), 1.0f) * 1e-6f) << id;
    }
    const auto tb = target.patternBank().copy();
    // The target still shows its first bank, so file index k and slot k are the same.
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ (tb.patterns[k], b.patterns[k]) << k;
}

TEST (UserPreset, NotModifiedRightAfterItLoads)
{
    // A choice saved between two entries, a time past its range and a step
    // that the load keeps from before: the reference is what the load leaves.
    PresetFile saved (presetText ("name=\"Saved\" category=\"Tests\" version=\"2\"",
                                  param ("f_type", "2.4") + param ("glide", "99") + param ("s1_note", "11")));
    VornSynthProcessor proc;
    vorntest::loadPreset (proc, saved.entry);
    ASSERT_EQ (vorntest::raw (proc, "f_type"), 2.0f);
    ASSERT_EQ (vorntest::raw (proc, "glide"), 2.0f);
    // Measured against the raw text of the file, 2.4 against 2 and 99 against 2 would already
    // count as changes. The reference has to be taken after clamping, snapping and keeping.
    EXPECT_FALSE (vorntest::internals (proc).differsFromPreset());

    // A state without the modified flag (older versions wrote none) compares
    // the restored values with the preset.
    const auto restoredModified = [] (VornSynthProcessor& source) {
        VornSynthProcessor target;
        // With the attribute removed from the saved state, the new processor has to work out the
        // flag by comparing values.
        vorntest::restore (target, vorntest::edited (vorntest::chunkOf (source), [] (juce::XmlElement& xml) { xml.removeAttribute ("presetModified"); }));
        return target.presetIdentity().modified;
    };
    EXPECT_FALSE (restoredModified (proc));

    // One value edited afterwards makes it modified.
    vorntest::edit (proc, "f_cutoff", 5000.0f);
    EXPECT_TRUE (proc.presetIdentity().modified);
    EXPECT_TRUE (vorntest::internals (proc).differsFromPreset());
    // The edited cutoff travels inside the saved state, so the comparison must find it in the new
    // processor too.
    EXPECT_TRUE (restoredModified (proc));
}
