#include "presets/PresetList.h"

#include "files/PatternXml.h"
#include "files/UntrustedXml.h"
#include "files/UserFiles.h"
#include "presets/FactoryPatches.h"
#include "processor/PluginProcessor.h"
#include "sequencer/PatternCodec.h"

namespace {

const char* const kPresetRootTag = "VornSynthPreset";
const char* const kBankTag = "VornSynthBank";
const char* const kParamTag = "PARAM";

// The first "PARAM" of a state element whose id is exactly `id`; later ones
// with the same id are not looked at.
const juce::XmlElement* firstParam (const juce::XmlElement& state, const juce::String& id)
{
    for (auto* child : state.getChildIterator())
        if (! child->isTextElement() && child->getTagName().equalsIgnoreCase (kParamTag)
            && child->getStringAttribute ("id") == id)
            return child;
    return nullptr;
}

// Whether a file saved a value for `id` at all: files from before a parameter
// existed lack it, and the loader then derives it from what they do hold.
bool hasSavedValue (const juce::XmlElement& state, const juce::String& id)
{
    const auto* param = firstParam (state, id);
    return param != nullptr && param->hasAttribute ("value");
}

// The raw text of a saved switch, before any clamping or migration.
bool savedOn (const juce::XmlElement& state, const juce::String& id)
{
    const auto* param = firstParam (state, id);
    if (param == nullptr || ! param->hasAttribute ("value"))
        return false;
    const auto v = vornpresets::finiteValue (*param, "value");
    return v.has_value() && *v >= 0.5f;
}

// A category made one legal folder name (the rest of the rule is in userPresetFile).
juce::String legalName (const juce::String& text)
{
    return juce::File::createLegalFileName (text.trim());
}

} // namespace

juce::File VornSynthProcessor::userPresetFile (const juce::String& name, const juce::String& category)
{
    auto folderName = legalName (category);
    if (folderName.trim().isEmpty() || folderName == "." || folderName == ".." || folderName.startsWithChar ('~'))
        folderName = "Other";

    const auto folder = userPresetFolder();
    const auto file = vornfiles::namedFileIn (folder.getChildFile (folderName), name, ".vornpreset");
    // Belt and braces: whatever the rules above missed must not leave the folder.
    if (file == juce::File() || file.getParentDirectory().getParentDirectory() != folder || ! file.isAChildOf (folder))
        return {};
    return file;
}

void VornSynthProcessor::loadPreset (const PresetInfo& entry)
{
    if (entry.program >= 0)
    {
        applyProgram (entry.program, true);
        return;
    }

    if (const auto xml = vornxml::parseUntrustedFile (entry.file))
        loadPresetXml (*xml, entry);
}

bool VornSynthProcessor::loadPresetXml (const juce::XmlElement& root, const PresetInfo& entry)
{
    if (! root.getTagName().equalsIgnoreCase (kPresetRootTag))
        return false;
    const auto* state = vornpresets::firstChildNamed (root, apvts.state.getType().toString());
    if (state == nullptr)
        return false;

    const double startMs = juce::Time::getMillisecondCounterHiRes();
    const auto* bank = vornpresets::firstChildNamed (root, kBankTag);
    const bool withPatterns = root.getBoolAttribute ("patterns", false) && bank != nullptr;

    pushUndo (root.hasAttribute ("name") ? root.getStringAttribute ("name") : entry.name);
    saveBack();

    // Everything the file does not hold comes from "Init", not from the sound
    // that happens to be loaded.
    auto values = patchValues (vorn::initPatch());
    auto indexOf = [this] (const juce::String& id) { return hostParams.index.at (id); };

    const bool old = ! root.hasAttribute ("version")
        || vorn::readLeadingInt (root.getStringAttribute ("version").toStdString()) < 2;

    for (auto* param : state->getChildIterator())
    {
        if (param->isTextElement() || ! param->getTagName().equalsIgnoreCase (kParamTag))
            continue;
        const auto id = param->getStringAttribute ("id");
        const auto found = hostParams.index.find (id);
        if (found == hostParams.index.end() || ! param->hasAttribute ("value"))
            continue;
        const auto read = vornpresets::finiteValue (*param, "value");
        if (! read)
            continue;

        float v = *read;
        // Older files counted the LFO and envelope sync choices without the two
        // entries added at the front of the list.
        if (old && id.endsWith ("_sync") && (id.startsWith ("l") || id.startsWith ("m")) && v >= 0.5f)
            v += 2.0f;

        const auto* target = hostParams.list[found->second];
        values[found->second] = target->convertFrom0to1 (target->convertTo0to1 (v));
    }

    // Values older files lack, derived from what they hold.
    if (! hasSavedValue (*state, "slide_time"))
        values[indexOf ("slide_time")] = values[indexOf ("glide")];
    if (! hasSavedValue (*state, "chorus_on"))
        values[indexOf ("chorus_on")] = (savedOn (*state, "chorus_1") || savedOn (*state, "chorus_2")) ? 1.0f : 0.0f;
    if (! hasSavedValue (*state, "ph_stereo") && savedOn (*state, "ph_on"))
        values[indexOf ("ph_stereo")] = 0.5f;

    std::vector<vorn::SeqPattern> bankPatterns;
    if (withPatterns)
    {
        bankPatterns.assign (8, vorn::SeqPattern());
        for (const auto& [slot, pattern] : readBankXml (*bank).slots)
            bankPatterns[(size_t) slot] = pattern;
    }

    {
        const std::lock_guard<std::mutex> identity (stateLock);
        presetName = root.hasAttribute ("name") ? root.getStringAttribute ("name") : entry.name;
        const auto category = (root.hasAttribute ("category") ? root.getStringAttribute ("category")
                                                              : entry.category)
                                  .trim();
        presetCategory = category.isEmpty() ? juce::String ("Other") : category;
    }

    applyPreset (values, bankPatterns, values[indexOf ("seq_rate")], values[indexOf ("seq_swing")], startMs);

    {
        const std::lock_guard<std::mutex> identity (stateLock);
        stateRestored = false;
    }
    modifiedSinceLoad.store (false);
    return true;
}

void VornSynthProcessor::presetSaved (const juce::String& name, const juce::String& category)
{
    {
        const std::lock_guard<std::mutex> identity (stateLock);
        presetName = name;
        presetCategory = category;
    }
    modifiedSinceLoad.exchange (false);
}
