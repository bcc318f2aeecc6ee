#include "presets/PresetList.h"

#include "files/PatternXml.h"
#include "files/UntrustedXml.h"
#include "files/UserFiles.h"
#include "presets/FactoryPatches.h"
#include "processor/PluginProcessor.h"
#include "sequencer/PatternCodec.h"
#include "state/Migrations.h"

namespace {

const char* const kPresetRootTag = "VornSynthPreset";
const char* const kBankTag = "VornSynthBank";
const char* const kParamTag = "PARAM";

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

std::optional<std::vector<float>> VornSynthProcessor::userPresetValues (const juce::XmlElement& root) const
{
    if (! root.getTagName().equalsIgnoreCase (kPresetRootTag))
        return std::nullopt;
    const auto* state = vornpresets::firstChildNamed (root, apvts.state.getType().toString());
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
        if (! hostParams.find (id))
            continue;
        const bool hasValue = param->hasAttribute ("value");
        saved.entries.push_back ({ id, hasValue ? vornpresets::finiteValue (*param, "value") : std::nullopt, hasValue });
    }

    // Everything the file does not hold comes from "Init", not from the sound
    // that happens to be loaded.
    auto values = hostParams.valuesOf (vorn::initPatch());
    vornstate::migrate (saved, [&] (const juce::String& id) { return values[hostParams.indexOf (id)]; });

    // Each number as its parameter holds it: clamped into the range, snapped to the steps.
    for (const auto& e : saved.entries)
        if (e.number.has_value())
        {
            const auto i = hostParams.indexOf (e.id);
            values[i] = hostParams.asHeld (i, *e.number);
        }
    return values;
}

bool VornSynthProcessor::loadPresetXml (const juce::XmlElement& root, const PresetInfo& entry)
{
    auto values = userPresetValues (root);
    if (! values)
        return false;

    const double startMs = juce::Time::getMillisecondCounterHiRes();
    const auto* bankXml = vornpresets::firstChildNamed (root, kBankTag);
    const bool withPatterns = root.getBoolAttribute ("patterns", false) && bankXml != nullptr;

    pushUndo (root.hasAttribute ("name") ? root.getStringAttribute ("name") : entry.name);
    saveBack();

    auto indexOf = [this] (const juce::String& id) { return hostParams.indexOf (id); };

    std::vector<vorn::SeqPattern> bankPatterns;
    if (withPatterns)
    {
        bankPatterns.assign (8, vorn::SeqPattern());
        for (const auto& [slot, pattern] : readBankXml (*bankXml).slots)
            bankPatterns[(size_t) slot] = pattern;
    }

    const auto category = (root.hasAttribute ("category") ? root.getStringAttribute ("category")
                                                          : entry.category)
                              .trim();
    record.loaded (std::nullopt, root.hasAttribute ("name") ? root.getStringAttribute ("name") : entry.name,
                   category.isEmpty() ? juce::String ("Other") : category);

    applyPreset (*values, bankPatterns, (*values)[indexOf ("seq_rate")], (*values)[indexOf ("seq_swing")], startMs);
    record.setModified (false);
    return true;
}

std::map<juce::String, float> VornSynthProcessor::userPresetReference (const juce::File& file) const
{
    std::map<juce::String, float> map;
    if (file == juce::File())
        return map;
    const auto root = vornxml::parseUntrustedFile (file);
    if (root == nullptr)
        return map;

    // The values as loading the file leaves them; the parameters a load keeps
    // are not the preset's.
    if (const auto values = userPresetValues (*root))
        for (size_t i = 0; i < values->size(); ++i)
            if (! hostParams.keptOnPreset (i))
                map[hostParams.list()[i]->getParameterID()] = (*values)[i];
    return map;
}

void VornSynthProcessor::presetSaved (const juce::String& name, const juce::String& category)
{
    record.saved (name, category);
}
