/*
 * Reads user preset files into presets or reference values, and writes them. Loading and comparing
 * both go through presetValues, so a sound and the reference it is compared with get the same
 * migration, clamping and snapping. The path comes from name and category when writing, and
 * presetReference finds the file again from the same two. Nothing is cached: each request for a
 * file parses it anew.
 */
#include "presets/UserPresets.h"

#include "files/PatternXml.h"
#include "files/UntrustedXml.h"
#include "files/UserFiles.h"
#include "presets/FactoryPatches.h"
#include "presets/Programs.h"
#include "sequencer/PatternCodec.h"
#include "state/Migrations.h"

namespace vornpresets {

namespace {

const char* const kPresetRootTag = "VornSynthPreset";
const char* const kStateTag = "STATE";
const char* const kBankTag = "VornSynthBank";
const char* const kParamTag = "PARAM";

// The values loading a user preset file's root gives: "Init" with what the
// file holds, migrated, clamped and snapped; nothing when it is no preset.
std::optional<std::vector<float>> presetValues (const juce::XmlElement& root, const vornstate::HostParameters& parameters)
{
    if (! root.getTagName().equalsIgnoreCase (kPresetRootTag))
        return std::nullopt;
    const auto* state = firstChildNamed (root, kStateTag);
    if (state == nullptr)
        return std::nullopt;

    // Files without a version are of the first.
    vornstate::SavedValues saved;
    saved.origin = vornstate::Origin::userPreset;
    saved.version = root.hasAttribute ("version") ? vorn::readLeadingInt (root.getStringAttribute ("version").toStdString()) : 1;
    saved.firstCounts = false;
    for (auto* param : state->getChildIterator())
    {
        if (param->isTextElement() || ! param->getTagName().equalsIgnoreCase (kParamTag))
            continue;
        const auto id = param->getStringAttribute ("id");
        // An id the parameter list does not know is dropped here, before migration sees it.
        if (! parameters.find (id))
            continue;
        const bool hasValue = param->hasAttribute ("value");
        // The entry is kept even without a usable number, and hasValue tells the two cases apart:
        // value="nan" gives no number but true, a missing attribute gives no number and false.
        saved.entries.push_back ({ id, hasValue ? finiteValue (*param, "value") : std::nullopt, hasValue });
    }

    // Everything the file does not hold comes from "Init", not from the sound
    // that happens to be loaded.
    auto values = parameters.valuesOf (vorn::initPatch());
    // The lookup must still see plain "Init" values, so the file's numbers are written into values
    // only after this call.
    vornstate::migrate (saved, [&] (const juce::String& id) { return values[parameters.indexOf (id)]; });

    // Each number as its parameter holds it: clamped into the range, snapped to the steps.
    for (const auto& e : saved.entries)
        if (e.number.has_value())
        {
            const auto i = parameters.indexOf (e.id);
            // If an id is still listed twice, the later entry overwrites the earlier one.
            values[i] = parameters.asHeld (i, *e.number);
        }
    return values;
}

} // namespace

std::optional<vornstate::PresetPayload> readUserPreset (const juce::XmlElement& root, const PresetInfo& entry,
                                                        const vornstate::HostParameters& parameters)
{
    auto values = presetValues (root, parameters);
    if (! values)
        return std::nullopt;

    vornstate::PresetPayload preset;
    preset.name = root.hasAttribute ("name") ? root.getStringAttribute ("name") : entry.name;
    preset.category = categoryOrOther (root.hasAttribute ("category") ? root.getStringAttribute ("category") : entry.category);
    preset.values = std::move (*values);

    const auto* bank = firstChildNamed (root, kBankTag);
    // Both the flag and the bank element are needed; with either one missing the preset carries no
    // patterns.
    if (root.getBoolAttribute ("patterns", false) && bank != nullptr)
    {
        // The eight entries must exist before the loop, which assigns by slot instead of
        // appending. A bank holding only slots 0 and 3 leaves the other six as default patterns.
        preset.patterns.assign (8, vorn::SeqPattern());
        for (const auto& [slot, pattern] : readBankXml (*bank).slots)
            preset.patterns[(size_t) slot] = pattern;
    }
    return preset;
}

std::optional<vornstate::PresetPayload> presetFor (const PresetInfo& entry, const vornstate::HostParameters& parameters)
{
    // A factory entry has no file to read. Passing true for fromUi makes the load leave an undo
    // step even for a plain sound.
    if (entry.program >= 0)
        return programPreset (entry.program, parameters, true);
    if (const auto xml = vornxml::parseUntrustedFile (entry.file))
        return readUserPreset (*xml, entry, parameters);
    return std::nullopt;
}

std::map<juce::String, float> userPresetReference (const juce::File& file, const vornstate::HostParameters& parameters)
{
    std::map<juce::String, float> map;
    // userPresetFile gives the empty file for a name with nothing usable in it, so there is
    // nothing to parse.
    if (file == juce::File())
        return map;
    const auto root = vornxml::parseUntrustedFile (file);
    if (root == nullptr)
        return map;

    // The values as loading the file leaves them; the parameters a load keeps
    // are not the preset's.
    if (const auto values = presetValues (*root, parameters))
        for (size_t i = 0; i < values->size(); ++i)
            if (! parameters.keptOnPreset (i))
                map[parameters.list()[i]->getParameterID()] = (*values)[i];
    return map;
}

std::map<juce::String, float> presetReference (const vornstate::PresetIdentity& identity,
                                               const vornstate::HostParameters& parameters)
{
    auto reference = programReference (identity.program, identity.name);
    // Empty covers both a row outside the table and a name that is not the row's. A user preset
    // saved as "My Bass" while the program is 4 therefore gets its reference from its file.
    if (reference.empty())
        reference = userPresetReference (userPresetFile (identity.name, identity.category), parameters);
    return reference;
}

// The checks and the XML come first and the disk is touched last, so a refused name or an
// unreadable state leaves no folder or file behind. A preset already at that path is replaced
// without asking.
juce::Result writeUserPreset (const UserPresetText& text, const juce::ValueTree& state, const juce::String& bankText)
{
    const auto name = text.name.trim();
    const auto category = categoryOrOther (text.category);
    if (name.isEmpty())
        return juce::Result::fail ("Please give the preset a name.");

    if (! state.isValid())
        return juce::Result::fail ("Couldn't read the current settings.");
    auto stateXml = state.createXml();
    if (stateXml == nullptr)
        return juce::Result::fail ("Couldn't read the current settings.");

    // A name of nothing but characters no file name may hold names no file:
    // saving it would make a hidden or nameless file the browser never lists.
    const auto file = userPresetFile (name, category);
    if (file == juce::File())
        return juce::Result::fail ("Please give the preset a name with letters or digits.");

    juce::XmlElement root (kPresetRootTag);
    root.setAttribute ("name", name);
    root.setAttribute ("category", category);
    // Without this attribute presetValues would take the file for version 1 and migrate values
    // that are already current.
    root.setAttribute ("version", juce::String (vornstate::kUserPresetVersion));
    root.setAttribute ("author", text.author.trim().isNotEmpty() ? text.author.trim() : juce::String ("Plumora"));
    if (text.description.trim().isNotEmpty())
        root.setAttribute ("description", text.description.trim());
    // The root takes ownership here, and stateXml is null afterwards. The element's tag is the
    // tree's type, which must match kStateTag, ignoring case, for the file to load again.
    root.addChildElement (stateXml.release());

    if (bankText.isNotEmpty())
    {
        root.setAttribute ("patterns", "1");
        // The text's root tag must match kBankTag, or readUserPreset will not find the bank.
        if (auto bank = juce::parseXML (bankText))
            root.addChildElement (bank.release());
    }

    // Makes missing parent folders too and succeeds when the folder is already there. A failure is
    // returned as it is, with its own message.
    const auto folder = file.getParentDirectory().createDirectory();
    if (folder.failed())
        return folder;
    if (! vornfiles::replaceFileWithText (file, root.toString()))
        return juce::Result::fail ("Couldn't write " + file.getFullPathName());
    return juce::Result::ok();
}

} // namespace vornpresets
