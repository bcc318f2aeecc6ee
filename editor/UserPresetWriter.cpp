// The user preset file: what the save panel writes and the preset list reads.
//
//   <VornSynthPreset name category version="2" author [description] [patterns="1"]>
//     <STATE> one PARAM (id, value) per host parameter </STATE>
//     [<VornSynthBank> the eight patterns of the bank being viewed </VornSynthBank>]
//   </VornSynthPreset>

#include "Content.h"

#include "files/UserFiles.h"

juce::Result Content::writeUserPreset (const juce::String& typedName, const juce::String& typedCategory,
                                       bool includePatterns, const juce::String& description,
                                       const juce::String& author)
{
    const auto name = typedName.trim();
    auto category = typedCategory.trim();
    if (category.isEmpty())
        category = "Other";
    if (name.isEmpty())
        return juce::Result::fail ("Please give the preset a name.");

    const auto state = processor.fullState();
    if (! state.isValid())
        return juce::Result::fail ("Couldn't read the current settings.");
    auto stateXml = state.createXml();
    if (stateXml == nullptr)
        return juce::Result::fail ("Couldn't read the current settings.");

    // A name of nothing but characters no file name may hold names no file:
    // saving it would make a hidden or nameless file the browser never lists.
    const auto file = VornSynthProcessor::userPresetFile (name, category);
    if (file == juce::File())
        return juce::Result::fail ("Please give the preset a name with letters or digits.");

    juce::XmlElement root ("VornSynthPreset");
    root.setAttribute ("name", name);
    root.setAttribute ("category", category);
    root.setAttribute ("version", "2");
    root.setAttribute ("author", author.trim().isNotEmpty() ? author.trim() : juce::String ("Plumora"));
    if (description.trim().isNotEmpty())
        root.setAttribute ("description", description.trim());
    root.addChildElement (stateXml.release());

    if (includePatterns)
    {
        root.setAttribute ("patterns", "1");
        if (auto bank = juce::parseXML (processor.bankToText (processor.patternBank().viewBank())))
            root.addChildElement (bank.release());
    }

    const auto folder = file.getParentDirectory().createDirectory();
    if (folder.failed())
        return folder;
    if (! vornfiles::replaceFileWithText (file, root.toString()))
        return juce::Result::fail ("Couldn't write " + file.getFullPathName());

    processor.presetSaved (name, category);
    refreshPresets();
    return juce::Result::ok();
}
