/*
 * Checks the state chunk a processor saves and what it makes of chunks that are current, older,
 * incomplete or damaged. A chunk comes either from a prepared processor through chunkOf, sometimes
 * changed by edited, or from handwritten XML wrapped by frame. It then goes into another
 * processor, and the tests read back parameters, pattern bank, preset identity and undo depth. The
 * last log entry is the second witness: an accepted chunk leaves five lines in a fixed order, a
 * refused one two, and many expectations match their exact text.
 */
#include "files/LoadLog.h"
#include "presets/PresetList.h"
#include "processor/PluginProcessor.h"
#include "sequencer/SeqText.h"
#include "support/LogReader.h"
#include "support/ProcessorAccess.h"
#include "support/ProcessorInternals.h"
#include "support/StateChunks.h"

#include <gtest/gtest.h>

#include <cstring>

using vorntest::chunkOf;
using vorntest::edit;
using vorntest::edited;
using vorntest::frame;
using vorntest::raw;
using vorntest::restore;

namespace {

// A state of the current version written by hand: the attributes given, one
// PARAM per pair, no PATTERNS unless asked for.
juce::String stateXml (const juce::String& rootAttributes, std::initializer_list<std::pair<const char*, const char*>> params,
                       const juce::String& extra = {})
{
    // Attributes, ids and values go in unescaped, so callers must pass text that is already valid
    // inside XML. The extra elements land after the PARAMs but still inside the root.
    juce::String xml = "<STATE " + rootAttributes + ">";
    for (const auto& [id, value] : params)
        xml << "<PARAM id=\"" << id << "\" value=\"" << value << "\"/>";
    return xml + extra + "</STATE>";
}

// Tests index the result by position: 0 is the chunk size, 1 the identity, 2 the parameter counts,
// 3 the sequencer and 4 the outcome.
juce::StringArray linesOf (const juce::String& entry) { return juce::StringArray::fromLines (entry); }

} // namespace

TEST (StateChunk, BytesOfTheFrameAndTheDocument)
{
    VornSynthProcessor proc;
    const auto block = chunkOf (proc);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    // The frame is four fixed bytes, a four-byte little-endian text length, the text and one
    // closing zero. That makes 8 + 1 = 9 bytes around the text, and the reads below need at least
    // one more.
    ASSERT_GT (block.getSize(), 9u);

    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) (block.getSize() - 9));
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    // This reads up to the first zero byte, so the size check that follows also proves there is no
    // zero inside the text.
    const juce::String text (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (bytes + 8)));
    EXPECT_EQ ((size_t) text.getNumBytesAsUTF8(), block.getSize() - 9);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <STATE stateVersion=\"3\" program=\"0\" "
                                  "presetName=\"Twang Bass\" presetCategory=\"Bass\" presetModified=\"0\" viewScale=\""))
        << text.substring (0, 200);
    EXPECT_FALSE (text.containsAnyOf ("\r\n")) << "one line";

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    juce::StringArray attributes;
    for (int i = 0; i < xml->getNumAttributes(); ++i)
        attributes.add (xml->getAttributeName (i));
    // The joined string pins the order of the attributes as well as their names.
    EXPECT_EQ (attributes.joinIntoString (" "), "stateVersion program presetName presetCategory presetModified viewScale freeTempo");

    int params = 0;
    for (auto* child : xml->getChildIterator())
        params += child->hasTagName ("PARAM") ? 1 : 0;
    EXPECT_EQ (params, 581);
    auto* last = xml->getChildElement (xml->getNumChildElements() - 1);
    ASSERT_NE (last, nullptr);
    EXPECT_EQ (last->getTagName(), "PATTERNS");
    EXPECT_EQ (last->getNumChildElements(), 32);
}

TEST (StateChunk, SaveAndRestoreGiveBackEverythingAndLogFiveLines)
{
    VornSynthProcessor a;
    vorntest::loadProgram (a, 26);
    edit (a, "f_cutoff", 1234.5f); // skewed float
    edit (a, "o2_cents", -13.25f);
    edit (a, "f_type", 7.0f);   // choice
    edit (a, "o4_semi", -5.0f); // integer
    // This changes only the step parameter, while the bank's pattern 0 still has the old note.
    // Saving has to carry it over, which the check of steps[2] below relies on: s3 is the third
    // step, index 2.
    edit (a, "s3_note", 9.0f);  // a step edit not saved back yet
    vorn::SeqPattern p = vorn::seqPattern ("C D# G~ A#! = _ C+", { 10, -20, 30 });
    a.setPattern (20, p);
    a.patternBank().write ([] (vornstate::Bank& bank) { bank.chain[0] = 20; bank.chain[1] = 1; bank.chain[2] = 0; bank.chainLength = 3; });
    a.patternBank().setChainOn (true);
    a.patternBank().setViewBank (2);
    a.setViewScale (1.25f);
    a.setFreeTempo (133.0f);

    VornSynthProcessor b;
    // Gives b something to lose; without this entry the undo depth of 0 below would prove nothing.
    vorntest::internals (b).pushUndo ("an older step");
    vorntest::clearLog();
    restore (b, chunkOf (a));

    // Choices and integers exactly; floats within 1e-6 relative (a skewed range's
    // round trip through 0..1 can move the last bits).
    for (size_t i = 0; i < a.hostParameters().list().size(); ++i)
    {
        // The tolerance scales with the value but has a floor: 1234.5 may be off by about 0.0012,
        // while anything below 1 may be off by 1e-6.
        const float va = a.hostParameters().values()[i]->load(), vb = b.hostParameters().values()[i]->load();
        if (dynamic_cast<juce::AudioParameterFloat*> (a.hostParameters().list()[i]) != nullptr)
            EXPECT_NEAR (vb, va, std::max (std::abs (va), 1.0f) * 1e-6f) << a.hostParameters().list()[i]->getParameterID();
        else
            EXPECT_EQ (vb, va) << a.hostParameters().list()[i]->getParameterID();
    }
    // The copy of a's bank is taken after chunkOf (a), when the pending step edit has already
    // reached it. Copied earlier, pattern 0 would lack the 9 and the comparison would fail.
    const auto bankA = a.patternBank().copy(), bankB = b.patternBank().copy();
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (bankB.patterns[i], bankA.patterns[i]) << i;
    EXPECT_EQ (bankB.patterns[20], p);
    EXPECT_EQ (bankB.patterns[0].steps[2].note, 9) << "the step edit went into the chunk";
    EXPECT_EQ (bankB.chainLength, 3);
    EXPECT_EQ (bankB.chain[0], 20);
    EXPECT_TRUE (b.patternBank().chainOn());
    EXPECT_EQ (b.patternBank().viewBank(), 2);
    EXPECT_EQ (b.patternBank().editPattern(), a.patternBank().editPattern());
    // Compared with a's edited pattern on purpose, not with its cued one: a restore cues the
    // pattern that is being edited.
    EXPECT_EQ (b.patternBank().cuedPattern(), a.patternBank().editPattern());
    EXPECT_EQ (b.viewScale(), 1.25f);
    EXPECT_EQ (b.freeTempo(), 133.0f);
    const auto identity = b.presetIdentity();
    EXPECT_EQ (identity.name, "Pattern 002");
    EXPECT_EQ (identity.category, "Acid Lines");
    EXPECT_EQ (identity.program, 26);
    EXPECT_TRUE (identity.modified);
    EXPECT_EQ (b.undoDepth(), 0u) << "an accepted chunk empties the undo stacks";
    EXPECT_TRUE (vorntest::internals (b).stateRestored());

    const auto lines = linesOf (vorntest::lastLogEntry());
    ASSERT_EQ (lines.size(), 5);
    // The size comes from saving a once more, so this line also needs two saves of an unchanged
    // processor to be equally long.
    EXPECT_EQ (lines[0], "setStateInformation: " + juce::String ((int) chunkOf (a).getSize()) + " bytes (" + hostAndBuild() + ")");
    EXPECT_EQ (lines[1], "    stateVersion 3, preset \"Pattern 002\" program 26, modified 1");
    EXPECT_EQ (lines[2], "    parameters: 581 found, 0 missing, 0 saved without a value (default used), 0 unknown (ignored)");
    EXPECT_EQ (lines[3], "    sequencer: 32 patterns found");
    // The star at the end marks a modified preset, here because of the edits made to a.
    EXPECT_EQ (lines[4], "    applied: all values match the saved ones, showing \"Pattern 002\" *");

    // Save, restore and save again.
    VornSynthProcessor c;
    restore (c, chunkOf (b));
    EXPECT_TRUE (vorntest::lastLogEntry().contains ("applied: all values match the saved ones"));
    EXPECT_EQ (c.patternBank().copy().patterns[20], p);
}

TEST (StateChunk, RefusedChunksChangeNothingAndSaySo)
{
    const auto valid = [] { VornSynthProcessor p; return chunkOf (p); }();
    const juce::String notReadable = "ERROR: not readable as a JUCE state (no XML) - nothing loaded, settings unchanged";

    // Each broken chunk differs from the valid one in a single respect, so a refusal points to
    // that respect. This one keeps the header and loses all the text.
    auto eightBytes = valid;
    eightBytes.setSize (8);
    auto otherMagic = valid;
    static_cast<char*> (otherMagic.getData())[3] = '?';
    auto zeroLength = valid;
    std::memset (static_cast<char*> (zeroLength.getData()) + 4, 0, 4);
    // Four 0xff bytes read as a signed 32-bit length give -1.
    auto negativeLength = valid;
    std::memset (static_cast<char*> (negativeLength.getData()) + 4, 0xff, 4);
    // Byte 8 is the first character, so the text is empty although the length field still gives
    // the full size.
    auto zeroText = valid;
    static_cast<char*> (zeroText.getData())[8] = 0;

    const struct
    {
        const char* name;
        juce::MemoryBlock block;
        juce::String error;
    } cases[] = {
        { "empty", {}, notReadable },
        { "eight bytes", eightBytes, notReadable },
        { "other magic", otherMagic, notReadable },
        { "length 0", zeroLength, notReadable },
        { "negative length", negativeLength, notReadable },
        { "text begins with a zero", zeroText, notReadable },
        { "not XML", frame ("this is <not xml"), notReadable },
        { "another root", frame ("<VornSynthPreset name=\"x\"><STATE/></VornSynthPreset>"),
          "ERROR: top tag is <VornSynthPreset>, expected <STATE> - nothing loaded, settings unchanged" },
    };

    for (const auto& c : cases)
    {
        VornSynthProcessor proc;
        vorntest::loadProgram (proc, 26);
        // The processor is moved away from its defaults first. Otherwise a refusal that reset
        // everything would look the same as one that changed nothing.
        edit (proc, "f_cutoff", 999.0f);
        vorntest::internals (proc).pushPatternUndo ({ 3, vorn::SeqPattern(), "Vary" });
        // Comparing whole chunks before and after covers everything that is saved in one step; the
        // undo depths and the restored flag are not part of a chunk and are checked separately.
        const auto before = chunkOf (proc);
        const auto undoBefore = proc.undoDepth();
        vorntest::clearLog();

        proc.setStateInformation (c.block.getData(), (int) c.block.getSize());
        const auto lines = linesOf (vorntest::lastLogEntry());
        ASSERT_EQ (lines.size(), 2) << c.name;
        EXPECT_EQ (lines[0], "setStateInformation: " + juce::String ((int) c.block.getSize()) + " bytes (" + hostAndBuild() + ")");
        EXPECT_EQ (lines[1], "    " + c.error) << c.name;
        EXPECT_EQ (chunkOf (proc), before) << c.name << ": parameters, bank, identity and view unchanged";
        EXPECT_EQ (proc.undoDepth(), undoBefore) << c.name;
        EXPECT_EQ (vorntest::internals (proc).patternUndoDepth(), 1u) << c.name;
        EXPECT_FALSE (vorntest::internals (proc).stateRestored()) << c.name;
    }

    // A root tag that differs only in case is the parameter state's.
    VornSynthProcessor proc;
    // The replacement is case-sensitive, so it turns only the two root tags into lower case; the
    // stateVersion attribute and the PARAM tag do not contain STATE.
    restore (proc, frame (stateXml ("stateVersion=\"3\"", { { "master", "0.25" } }).replace ("STATE", "state")));
    EXPECT_EQ (raw (proc, "master"), 0.25f);
    EXPECT_TRUE (vorntest::internals (proc).stateRestored());
}

TEST (StateChunk, OlderTempoSyncChoicesThatMoveAreReported)
{
    // What each restores to is in the migration tables; here, what the report lists.
    const struct
    {
        // A whole attribute rather than a number, so that an empty string can stand for a chunk
        // without any version.
        const char* version;
        const char* id;
        const char* saved;
        bool listed;
    } cases[] = {
        { "stateVersion=\"2\"", "l1_sync", "1", true },  // old "4 bars" is "4 bars" again
        { "stateVersion=\"2\"", "l1_sync", "0", false }, // "Off" stays
        { "stateVersion=\"2\"", "ph_sync", "3", false }, // not an LFO or envelope sync
        { "stateVersion=\"2\"", "dly_sync", "1", false },
        { "stateVersion=\"2\"", "m2_sync", "0.4", false },
        { "", "m4_sync", "5", true }, // no version counts as 1
        { "stateVersion=\"3\"", "l1_sync", "1", false },
    };
    for (const auto& c : cases)
    {
        VornSynthProcessor proc;
        restore (proc, frame (stateXml (c.version, { { c.id, c.saved } })));
        const auto entry = vorntest::lastLogEntry();
        EXPECT_EQ (entry.contains ("Tempo sync from the older menu"), c.listed) << c.version << " " << c.id << "=" << c.saved << "\n"
                                                                                << entry;
    }

    VornSynthProcessor proc;
    // Both ids go into one list, in the order shown. The 1 is reported with the name of its
    // choice, whereas 17 is listed with nothing after the arrow.
    restore (proc, frame (stateXml ("stateVersion=\"2\"", { { "l1_sync", "1" }, { "m3_sync", "17" } })));
    EXPECT_TRUE (vorntest::lastLogEntry().contains (", Tempo sync from the older menu (l1_sync -> 4 bars, m3_sync -> )"))
        << vorntest::lastLogEntry();
}

TEST (StateChunk, ValuesAreClampedAndBadOnesCountAsMissing)
{
    VornSynthProcessor proc;
    vorntest::clearLog();
    // Of the 581 parameters four count as found: f_res, o1_level, f_type and o2_level. Three more
    // are present without a usable value, namely master, o1_pan and o3_level, which leaves 574
    // missing. The PARAM without an id is the one unknown, hence the empty brackets in the report.
    restore (proc, frame (stateXml ("stateVersion=\"3\" program=\"500\" viewScale=\"2\" freeTempo=\"10\"", { { "f_res", "5" }, { "master", "nan" }, { "o1_pan", "inf" }, { "o1_level", "abc" }, { "f_type", "2.6" }, { "o2_level", "0.25kg" } }, "<PARAM id=\"o3_level\"/><PARAM value=\"1\"/>")));
    // Out of range root attributes are pulled to the nearest limit: program 500 to 171, view scale
    // 2 to 1.6 and tempo 10 to 40.
    EXPECT_EQ (proc.getCurrentProgram(), 171);
    EXPECT_EQ (proc.viewScale(), 1.6f);
    EXPECT_EQ (proc.freeTempo(), 40.0f);
    EXPECT_EQ (raw (proc, "f_res"), 1.0f);
    EXPECT_EQ (raw (proc, "master"), 0.702f) << "nan counts as no value: the default";
    EXPECT_EQ (raw (proc, "o1_pan"), 0.0f);
    EXPECT_EQ (raw (proc, "o1_level"), 0.0f) << "text that is no number reads as 0";
    // A choice takes a whole number, so 2.6 is rounded to 3 and not cut to 2.
    EXPECT_EQ (raw (proc, "f_type"), 3.0f);
    EXPECT_EQ (raw (proc, "o2_level"), 0.25f);

    const auto lines = linesOf (vorntest::lastLogEntry());
    ASSERT_EQ (lines.size(), 5);
    EXPECT_TRUE (lines[2].startsWith ("    parameters: 4 found, 574 missing ("));
    EXPECT_TRUE (lines[2].contains (", 3 saved without a value (default used) (master, o1_pan, o3_level), 1 unknown (ignored) ()"))
        << lines[2];
    // The two that differ are f_res, saved as 5 and held at 1, and f_type, saved as 2.6 and held
    // at 3. The o1_level text already reads as 0, so it matches.
    EXPECT_TRUE (lines[4].startsWith ("    applied: 2 values differ from the saved ones, showing \"Dark Growl\"")) << lines[4];

    const struct
    {
        const char* attributes;
        int program;
        float scale, tempo;
    } roots[] = {
        { "program=\"-3\"", 0, 0.85f, 120.0f },
        { "program=\"abc\" viewScale=\"nan\" freeTempo=\"inf\"", 0, 0.85f, 120.0f },
        { "program=\"99999999999999\" viewScale=\"0.1\" freeTempo=\"999\"", 171, 0.6f, 250.0f },
    };
    for (const auto& r : roots)
    {
        VornSynthProcessor p;
        // Set away from the limits so that the first two rows can show the scale staying as it was
        // when the attribute is absent or not finite.
        p.setViewScale (0.85f);
        restore (p, frame (stateXml (r.attributes, {})));
        EXPECT_EQ (p.getCurrentProgram(), r.program) << r.attributes;
        EXPECT_EQ (p.viewScale(), r.scale) << r.attributes;
        EXPECT_EQ (p.freeTempo(), r.tempo) << r.attributes;
    }
}

TEST (StateChunk, ListsStopAfterTwelveEntries)
{
    juce::String xml = "<STATE stateVersion=\"3\">";
    // One more than the list shows: the count still says 13, but the names stop after gone12 and
    // dots stand for the rest.
    for (int i = 1; i <= 13; ++i)
        xml << "<PARAM id=\"gone" << i << "\" value=\"1\"/>";
    VornSynthProcessor proc;
    restore (proc, frame (xml + "</STATE>"));
    EXPECT_TRUE (linesOf (vorntest::lastLogEntry())[2].endsWith (
        ", 13 unknown (ignored) (gone1, gone2, gone3, gone4, gone5, gone6, gone7, gone8, gone9, gone10, gone11, gone12, ...)"));
}

TEST (StateChunk, TheReportNamesWhatIsAbsent)
{
    VornSynthProcessor proc;
    vorntest::clearLog();
    // A root with nothing in it is still accepted. With no saved values there is nothing to differ
    // from, so the last line reports a full match under program 0's name.
    restore (proc, frame ("<STATE/>"));
    const auto lines = linesOf (vorntest::lastLogEntry());
    ASSERT_EQ (lines.size(), 5);
    EXPECT_EQ (lines[1], "    stateVersion none (older), preset \"(none saved)\" program (none), modified (not saved)");
    EXPECT_TRUE (lines[2].startsWith ("    parameters: 0 found, 581 missing ("));
    EXPECT_EQ (lines[3], "    sequencer: no PATTERNS block (older project) - its step parameters become A1");
    EXPECT_EQ (lines[4], "    applied: all values match the saved ones, showing \"Twang Bass\"");
}

TEST (StateChunk, OldFactoryNamesBecomeTheCurrentOnes)
{
    const struct
    {
        const char* name;
        int program;
        const char* shown;
        const char* category;
    } cases[] = {
        { "Acid Line 303", 4, "Acid Line", "Acid" },
        { "Acid Line 303", 5, "Acid Line 303", "Mine" },
        { "808 Sub Bass", 9, "Boom Sub Bass", "Sub" },
        { "Rubber Squelch", 26, "Pattern 002", "Acid Lines" },
        { "Rubber Squelch", 27, "Rubber Squelch", "Mine" }, // only when the new name is that program's
        { "Night Shift Acid", 5, "Pattern 001", "Acid Lines" },
        { "Moog Bass", 8, "Vintage Ladder Bass Dry", "Bass" },
        { "Vintage Ladder Bass", 8, "Vintage Ladder Bass Dry", "Bass" },
        { "Vintage Ladder Bass", 56, "Vintage Ladder Bass", "Bass" },
        { "Fat Bass", 1, "Fat Bass", "Sub" }, // the row's own category
        { "fat bass", 1, "fat bass", "Mine" },
    };
    for (const auto& c : cases)
    {
        VornSynthProcessor proc;
        restore (proc, frame (stateXml ("program=\"" + juce::String (c.program) + "\" presetName=\"" + c.name + "\" presetCategory=\"Mine\" presetModified=\"0\"", {})));
        const auto identity = proc.presetIdentity();
        EXPECT_EQ (identity.name, c.shown) << c.name << " " << c.program;
        EXPECT_EQ (identity.category, c.category) << c.name << " " << c.program;
    }

    // Without a name or category the program's row gives them.
    VornSynthProcessor proc;
    restore (proc, frame (stateXml ("program=\"152\"", {})));
    EXPECT_EQ (proc.presetIdentity().name, "Rolling Sixteen");
    EXPECT_EQ (proc.presetIdentity().category, "Dance Bass");
}

TEST (StateChunk, WithoutAModifiedFlagTheValuesAreComparedWithThePreset)
{
    const auto chunkWith = [] (const char* name, int program, float cutoff) {
        VornSynthProcessor source;
        vorntest::loadProgram (source, program);
        // Written straight into the stored value by index, so the cutoff can be set to a tiny
        // fraction away from the preset.
        source.hostParameters().values()[source.hostParameters().indexOf ("f_cutoff")]->store (cutoff);
        return edited (chunkOf (source), [name] (juce::XmlElement& xml) {
            // Without this attribute the restore has to work out the flag by comparing values,
            // which is what the test is about.
            xml.removeAttribute ("presetModified");
            xml.setAttribute ("presetName", name);
        });
    };

    const float initCutoff = vorn::Params().f_cutoff;
    const struct
    {
        const char* name;
        float cutoff;
        // The comparison allows a small relative error: 0.005 percent off still counts as the
        // preset, 0.1 percent off does not.
        bool modified;
    } cases[] = {
        { "Init", initCutoff, false },
        { "Init", initCutoff * 1.00005f, false },
        { "Init", initCutoff * 1.001f, true },
    };
    for (const auto& c : cases)
    {
        VornSynthProcessor proc;
        restore (proc, chunkWith (c.name, 3, c.cutoff));
        EXPECT_EQ (proc.presetIdentity().modified, c.modified) << c.cutoff;
        EXPECT_EQ (vorntest::lastLogEntry().endsWith (" *"), c.modified);
    }

    // A user preset: its file holds the reference values; without the file nothing is modified.
    const auto file = vornpresets::userPresetFile ("My Sound", "Mine");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    // The file gives one usable reference, a cutoff of 500. The nan for master must not count as a
    // difference, or the 500 case below would come out as modified.
    ASSERT_TRUE (file.replaceWithText ("<VornSynthPreset version=\"2\"><STATE><PARAM id=\"f_cutoff\" value=\"500\"/>"
                                       "<PARAM id=\"master\" value=\"nan\"/></STATE></VornSynthPreset>"));
    const auto userChunk = [&] (float cutoff) {
        // The category has to match the one the file was made under, since name and category
        // together lead to the file.
        return edited (chunkWith ("My Sound", 3, cutoff), [] (juce::XmlElement& xml) { xml.setAttribute ("presetCategory", "Mine"); });
    };
    for (const auto& [cutoff, modified] : { std::pair { 500.0f, false }, std::pair { 700.0f, true } })
    {
        VornSynthProcessor proc;
        restore (proc, userChunk (cutoff));
        EXPECT_EQ (proc.presetIdentity().modified, modified) << cutoff;
    }
    // Removed before the last restore, which repeats the 700 chunk that counted as modified a
    // moment ago; the only change is that the file is gone.
    file.deleteFile();
    VornSynthProcessor proc;
    restore (proc, userChunk (700.0f));
    EXPECT_FALSE (proc.presetIdentity().modified) << "a missing file gives nothing to differ from";
}

TEST (StateChunk, PatternsOfTheChunkOrTheStepParametersAsA1)
{
    VornSynthProcessor proc;
    // Fills a slot beforehand so that the check for a blank pattern 7 shows the restore clearing
    // the bank.
    proc.setPattern (7, vorn::seqPattern ("C D E"));
    restore (proc, frame (stateXml ("stateVersion=\"3\"", { { "s1_note", "5" }, { "seq_len", "6" } })));
    const auto bank = proc.patternBank().copy();
    // Starts as a blank pattern and takes the two saved values; step parameters missing from the
    // chunk are expected at their blank settings.
    vorn::SeqPattern a1;
    a1.steps[0].note = 5;
    a1.len = 6;
    EXPECT_EQ (bank.patterns[0], a1);
    EXPECT_EQ (bank.patterns[7], vorn::SeqPattern()) << "the rest of the bank is blank";
    EXPECT_EQ (proc.patternBank().editPattern(), 0);

    // "edit" 12: B5 is cued, edited and shown in the step parameters.
    const juce::String patterns = "<PATTERNS edit=\"12\" viewBank=\"1\" chainOn=\"1\" chain=\"12 3\">"
                                  "<PATTERN index=\"12\" len=\"4\" note=\"1 2 3 4\"/></PATTERNS>";
    // Banks hold eight patterns, so index 12 is 8 + 4, the fifth slot of bank B. The chunk has no
    // PARAM at all, which means the step values checked below can only come from that pattern:
    // s3_note is the third entry of "1 2 3 4".
    restore (proc, frame (stateXml ("stateVersion=\"3\"", {}, patterns)));
    EXPECT_EQ (proc.patternBank().editPattern(), 12);
    EXPECT_EQ (proc.patternBank().cuedPattern(), 12);
    EXPECT_EQ (proc.patternBank().viewBank(), 1);
    EXPECT_TRUE (proc.patternBank().chainOn());
    EXPECT_EQ (raw (proc, "s3_note"), 3.0f);
    EXPECT_EQ (raw (proc, "seq_len"), 4.0f);
    EXPECT_EQ (linesOf (vorntest::lastLogEntry())[3], "    sequencer: 1 patterns found");
}

TEST (StateChunk, OnlyParamChildrenGiveParameterValues)
{
    // The parameter state takes a value from the first child with the id, whatever its type.
    VornSynthProcessor proc;
    // FOO comes first and has the same id, so if it stayed in the tree its nan would hide the 0.3.
    // BAR has no id, cannot hide a parameter and is kept.
    restore (proc, frame ("<STATE stateVersion=\"3\"><FOO id=\"master\" value=\"nan\"/><BAR other=\"1\"/>"
                          "<PARAM id=\"master\" value=\"0.3\"/></STATE>"));
    EXPECT_EQ (raw (proc, "master"), 0.3f);
    const auto tree = proc.fullState();
    EXPECT_TRUE (tree.getChildWithName ("BAR").isValid()) << "other children stay";
    EXPECT_FALSE (tree.getChildWithName ("FOO").isValid());
}

TEST (StateChunk, ProgramChangesAfterARestoreAndTheLookThreeSecondsLater)
{
    VornSynthProcessor source;
    vorntest::loadProgram (source, 5);
    VornSynthProcessor proc;
    restore (proc, chunkOf (source));
    // Times are passed in as offsets from this moment, so the limits can be tested to the
    // millisecond without waiting.
    const juce::uint32 t0 = vorntest::internals (proc).restoreTimeMs();

    // A repeat of the restored program is ignored however late it comes, here ten minutes after
    // the load.
    vorntest::internals (proc).setCurrentProgramAt (5, t0 + 600000);
    EXPECT_EQ (vorntest::lastLogEntry(), "setCurrentProgram 5: ignored (the host repeating the restored program)");
    // A different program is turned away only within the first 3000 ms; 2999 is the last moment
    // that still counts as opening.
    vorntest::internals (proc).setCurrentProgramAt (7, t0 + 2999);
    EXPECT_EQ (vorntest::lastLogEntry(), "setCurrentProgram 7: ignored (sent while the project was opening)");

    // Three seconds after the load: a value moved by the host is named.
    proc.hostParameters().values()[proc.hostParameters().indexOf ("f_res")]->store (0.9f);
    // The look at the loaded values counts from its own snapshot time, not from t0. One
    // millisecond early it must log nothing, so the last entry is still the one from the program
    // change.
    vorntest::internals (proc).checkLoadedStateAt (vorntest::internals (proc).loadSnapshotMs() + 2999);
    EXPECT_TRUE (vorntest::lastLogEntry().startsWith ("setCurrentProgram 7")) << "not yet";
    vorntest::internals (proc).checkLoadedStateAt (vorntest::internals (proc).loadSnapshotMs() + 3000);
    EXPECT_TRUE (vorntest::lastLogEntry().startsWith ("    3 s after loading: 1 values changed since the load: f_res "))
        << vorntest::lastLogEntry();

    // Exactly 3000 ms is late enough. This comes after the look at the values because loading
    // program 7 may change parameters itself and spoil the count of one. An accepted change also
    // ends the restored state.
    vorntest::internals (proc).setCurrentProgramAt (7, t0 + 3000);
    EXPECT_EQ (proc.getCurrentProgram(), 7);
    EXPECT_FALSE (vorntest::internals (proc).stateRestored());
}
