#include "PluginProcessor.h"

#include "files/LoadLog.h"
#include "files/UntrustedXml.h"
#include "params/NumberText.h"
#include "presets/Programs.h"
#include "sequencer/PatternCodec.h"
#include "state/Migrations.h"

#include <cmath>
#include <set>

// The host keeps the whole plug-in in its project as one chunk: JUCE's binary
// XML frame ("VC2!", the text's length, the text, a zero byte) around the
// parameter state tree "STATE" with the preset identity, the view settings,
// one "PARAM" per host parameter and the pattern bank "PATTERNS". Nothing in a
// chunk is trusted: one that is not recognised changes nothing, everything
// else is clamped, completed or ignored, and every restore is logged.

namespace {

const juce::Identifier kParamType ("PARAM");
const juce::Identifier kPatternsType ("PATTERNS");

// Text from a chunk as one log line: line breaks in it would forge entries.
juce::String oneLine (const juce::String& text)
{
    return text.replaceCharacters ("\r\n", "  ");
}

int leadingInt (const juce::var& v)
{
    return vorn::readLeadingInt (v.toString().toStdString());
}

// True for text starting with a non-zero integer, or "true" in any case.
bool readBool (const juce::var& v)
{
    const auto text = v.toString().trim();
    return text.equalsIgnoreCase ("true") || leadingInt (text) != 0;
}

juce::String listSuffix (const juce::StringArray& list)
{
    if (list.isEmpty())
        return {};
    juce::StringArray shown;
    for (int i = 0; i < juce::jmin (12, list.size()); ++i)
        shown.add (oneLine (list[i]));
    return " (" + shown.joinIntoString (", ") + (list.size() > 12 ? ", ..." : "") + ")";
}

} // namespace

// --- writing -------------------------------------------------------------------

juce::ValueTree VornSynthProcessor::fullState()
{
    auto tree = apvts.copyState();

    // The first child with each id, as the parameter state itself finds them.
    std::map<juce::String, juce::ValueTree> byId;
    for (const auto& child : tree)
        if (child.hasProperty ("id"))
            byId.emplace (child["id"].toString(), child);

    for (size_t i = 0; i < hostParams.size(); ++i)
    {
        auto* param = hostParams.list()[i];
        const auto& id = param->getParameterID();
        const auto found = byId.find (id);
        auto child = found != byId.end() ? found->second : juce::ValueTree();
        if (! child.isValid() || ! child.hasType (kParamType))
        {
            child = juce::ValueTree (kParamType);
            child.setProperty ("id", id, nullptr);
            tree.appendChild (child, nullptr);
        }
        float value = hostParams.values()[i]->load();
        // A chunk never carries a value that could not be read back.
        if (! std::isfinite (value))
            value = param->convertFrom0to1 (param->getDefaultValue());
        child.setProperty ("value", value, nullptr);
    }
    return tree;
}

void VornSynthProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto tree = fullState();

    const auto identity = presetIdentity();
    tree.setProperty ("stateVersion", vornstate::kStateChunkVersion, nullptr);
    tree.setProperty ("program", identity.program, nullptr);
    tree.setProperty ("presetName", identity.name, nullptr);
    tree.setProperty ("presetCategory", identity.category, nullptr);
    tree.setProperty ("presetModified", identity.modified ? "1" : "0", nullptr);
    tree.setProperty ("viewScale", (double) editorScale.load(), nullptr);
    tree.setProperty ("freeTempo", (double) freeTempoBpm.load(), nullptr);

    // Step edits the 50 ms timer has not saved back yet belong in the chunk.
    saveBack();
    tree.appendChild (patternsToTree(), nullptr);

    destData.reset();
    if (auto xml = tree.createXml())
        copyXmlToBinary (*xml, destData);
}

// --- reading -------------------------------------------------------------------

void VornSynthProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const vorn::SavedStateWatch::HostWrite hostWrite (savedState); // the host's own state, no news to it
    juce::String report = "setStateInformation: " + juce::String (sizeInBytes) + " bytes (" + hostAndBuild() + ")";

    std::unique_ptr<juce::XmlElement> xml;
    const auto* bytes = static_cast<const juce::uint8*> (data);
    if (bytes != nullptr && sizeInBytes > 8 && juce::ByteOrder::littleEndianInt (bytes) == 0x21324356)
    {
        const auto length = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);
        if (length >= 1)
        {
            const auto available = (size_t) juce::jmin ((juce::int64) length, (juce::int64) sizeInBytes - 8);
            xml = vornxml::parseUntrusted (bytes + 8, available);
        }
    }

    if (xml == nullptr)
    {
        writeLoadLog (report + "\n    ERROR: not readable as a JUCE state (no XML) - nothing loaded, settings unchanged");
        return;
    }

    const auto expected = apvts.state.getType().toString();
    if (! xml->getTagName().equalsIgnoreCase (expected))
    {
        writeLoadLog (report + "\n    ERROR: top tag is <" + oneLine (xml->getTagName()) + ">, expected <" + expected
                      + "> - nothing loaded, settings unchanged");
        return;
    }

    record.clearUndo();

    // A program the host replayed just before this restore is told only after
    // it, with the restored values.
    announcer->holdNoted (juce::Time::getMillisecondCounter());

    restoreTree (juce::ValueTree::fromXml (*xml), report);

    // The restore notified only the values that moved.
    announcer->afterHostWrite();
}

void VornSynthProcessor::restoreTree (juce::ValueTree tree, juce::String report)
{
    if (! tree.isValid())
        return;

    // The patterns aside.
    auto savedPatterns = tree.getChildWithName (kPatternsType);
    if (savedPatterns.isValid())
        tree.removeChild (savedPatterns, nullptr);

    // The version that wrote the state.
    const int stateVersion = tree.hasProperty ("stateVersion") ? leadingInt (tree["stateVersion"]) : 1;

    // The saved parameters, last to first; each list ends up in document order.
    juce::StringArray unknown, noValue;
    vornstate::SavedValues saved;
    saved.origin = vornstate::Origin::stateChunk;
    saved.version = stateVersion;
    saved.firstCounts = true;
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        auto child = tree.getChild (i);
        const auto id = child["id"].toString();

        if (! child.hasType (kParamType))
        {
            // The parameter state takes a parameter's value from the first child
            // carrying its id, whatever its type: only PARAM children may.
            if (child.hasProperty ("id") && hostParams.find (id))
                tree.removeChild (i, nullptr);
            continue;
        }

        if (! hostParams.find (id))
        {
            unknown.insert (0, id);
            tree.removeChild (i, nullptr);
            continue;
        }

        // "nan" and "inf" count as no value; other text that is no number reads as 0.
        const auto number = child.hasProperty ("value")
            ? vornparams::finiteFloatOrZero (child["value"].toString().toStdString())
            : std::nullopt;
        if (! number.has_value())
        {
            noValue.insert (0, id);
            saved.entries.push_back ({ id, std::nullopt, child.hasProperty ("value") });
            tree.removeChild (i, nullptr);
        }
    }

    // What is left are the saved values, in document order: each is migrated
    // and then held as a number.
    std::vector<juce::ValueTree> valued;
    const size_t firstValued = saved.entries.size();
    for (const auto& child : tree)
        if (child.hasType (kParamType))
        {
            valued.push_back (child);
            saved.entries.push_back ({ child["id"].toString(), vornparams::finiteFloatOrZero (child["value"].toString().toStdString()), true });
        }
    const int found = (int) valued.size();

    const auto migrated = vornstate::migrate (saved, [this] (const juce::String& id) {
        return hostParams.defaultValue (hostParams.indexOf (id));
    });
    for (size_t k = 0; k < valued.size(); ++k)
        valued[k].setProperty ("value", *saved.entries[firstValued + k].number, nullptr);

    // Parameters the state does not hold take their defaults.
    std::set<juce::String> present;
    for (const auto& child : tree)
        if (child.hasProperty ("id"))
            present.insert (child["id"].toString());

    const std::set<juce::String> withoutValue (noValue.begin(), noValue.end());
    juce::StringArray missing;
    for (size_t i = 0; i < hostParams.size(); ++i)
    {
        const auto& id = hostParams.list()[i]->getParameterID();
        if (present.count (id) > 0)
            continue;
        if (withoutValue.count (id) == 0)
            missing.add (id);
        juce::ValueTree child (kParamType);
        child.setProperty ("id", id, nullptr);
        child.setProperty ("value", hostParams.defaultValue (i), nullptr);
        tree.appendChild (child, nullptr);
    }

    // Values older states derive from what they do hold.
    for (const auto& id : migrated.derived)
        tree.getChildWithProperty ("id", id).setProperty ("value", *saved.number (id), nullptr);

    // The report, from the root's attributes as they were saved.
    const auto attribute = [&tree] (const char* name, const char* absent) {
        return tree.hasProperty (name) ? oneLine (tree[name].toString()) : juce::String (absent);
    };
    report << "\n    stateVersion " << attribute ("stateVersion", "none (older)")
           << ", preset \"" << attribute ("presetName", "(none saved)") << "\" program " << attribute ("program", "(none)")
           << ", modified " << attribute ("presetModified", "(not saved)");
    report << "\n    parameters: " << found << " found, " << missing.size() << " missing" << listSuffix (missing)
           << ", " << noValue.size() << " saved without a value (default used)" << listSuffix (noValue)
           << ", " << unknown.size() << " unknown (ignored)" << listSuffix (unknown);
    for (const auto& [words, items] : migrated.rewritten)
        report << ", " << words << listSuffix (items);
    report << "\n    sequencer: "
           << (savedPatterns.isValid() ? juce::String (savedPatterns.getNumChildren()) + " patterns found"
                                       : juce::String ("no PATTERNS block (older project) - its step parameters become A1"));

    // The preset identity, with the names older versions gave factory presets.
    const auto optionalText = [&tree] (const char* name) {
        return tree.hasProperty (name) ? std::optional<juce::String> (tree[name].toString()) : std::nullopt;
    };
    const auto identity = vornpresets::restoredIdentity (tree.hasProperty ("program") ? leadingInt (tree["program"]) : 0,
                                                         optionalText ("presetName"), optionalText ("presetCategory"));
    record.named (identity.program, identity.name, identity.category);

    // View settings; "nan" counts as absent.
    if (tree.hasProperty ("viewScale"))
        if (const auto v = vornparams::finiteFloatOrZero (tree["viewScale"].toString().toStdString()))
            editorScale.store (juce::jlimit (0.6f, 1.6f, *v));
    if (tree.hasProperty ("freeTempo"))
        if (const auto v = vornparams::finiteFloatOrZero (tree["freeTempo"].toString().toStdString()))
            freeTempoBpm.store (juce::jlimit (40.0f, 250.0f, *v));

    // The saved values as the tree now holds them: once it is the parameter
    // state, the message thread's flush may write into it.
    std::vector<std::pair<juce::String, float>> savedValues;
    savedValues.reserve ((size_t) tree.getNumChildren());
    for (const auto& child : tree)
        savedValues.emplace_back (child["id"].toString(), (float) child["value"]);

    // One bulk write: the tree becomes the parameter state, then the bank.
    {
        vornstate::BulkWrite bulk (writes);
        apvts.replaceState (tree);
        bulk.releaseFlag();
        if (savedPatterns.isValid())
            patternsFromTree (savedPatterns);
        else
            resetPatterns();
    }

    // Whether the sound differs from the preset it names.
    const bool modified = tree.hasProperty ("presetModified") ? readBool (tree["presetModified"]) : differsFromPreset();
    record.setModified (modified);

    // Program changes are held off for a while, and the values are looked at again later.
    std::map<juce::String, float> snapshot;
    int differing = 0;
    for (const auto& [id, value] : savedValues)
    {
        const auto index = hostParams.find (id);
        if (! index)
            continue;
        const float live = hostParams.values()[*index]->load();
        snapshot[id] = live;
        if (! (std::abs (live - value) <= std::max (std::abs (value), 1.0f) * 0.001f))
            ++differing;
    }
    record.restored (std::move (snapshot), juce::Time::getMillisecondCounter());

    // The log entry's last line.
    report << "\n    applied: "
           << (differing == 0 ? juce::String ("all values match the saved ones")
                              : juce::String (differing) + " values differ from the saved ones")
           << ", showing \"" << oneLine (identity.name) << "\"" << (modified ? " *" : "");
    writeLoadLog (report);
}

// --- three seconds later ---------------------------------------------------------

void VornSynthProcessor::checkLoadedStateAt (juce::uint32 now)
{
    // A restore on the host's thread may replace the snapshot meanwhile: take it out first.
    const auto taken = record.takeLoadSnapshot (now, 3000u);
    if (! taken)
        return;
    const auto& snapshot = *taken;

    juce::StringArray changed;
    for (const auto& [id, v] : snapshot) // std::map: ascending order of id
    {
        const auto index = hostParams.find (id);
        if (! index)
            continue;
        const float live = hostParams.values()[*index]->load();
        if (std::abs (live - v) > std::max (std::abs (v), 1.0f) * 0.001f)
            changed.add (id + " " + juce::String (v, 3) + " -> " + juce::String (live, 3));
    }

    if (changed.isEmpty())
    {
        writeLoadLog ("    3 s after loading: nothing has changed");
        return;
    }

    juce::StringArray shown;
    for (int i = 0; i < juce::jmin (20, changed.size()); ++i)
        shown.add (changed[i]);
    writeLoadLog ("    3 s after loading: " + juce::String (changed.size()) + " values changed since the load: "
                  + shown.joinIntoString (", ") + (changed.size() > 20 ? ", ..." : ""));
}
