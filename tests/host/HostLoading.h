#pragma once

// Loading the built bundles as a host does, through JUCE's own hosting classes.

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace vornhost {

struct Loaded
{
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::String error;
};

inline Loaded load (juce::AudioPluginFormat& format, const juce::String& fileOrId)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, fileOrId);
    Loaded result;
    if (found.isEmpty())
    {
        result.error = "no plug-in found in " + fileOrId;
        return result;
    }
    result.instance = format.createInstanceFromDescription (*found[0], 48000.0, 512, result.error);
    return result;
}

inline juce::File lv2BundleInHome()
{
    // JUCE's LV2 host looks only in ~/.lv2 and the system folders; HOME is a
    // temporary folder here, so link the built bundle into it.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto link = home.getChildFile (".lv2").getChildFile ("VornSynth.lv2");
    link.getParentDirectory().createDirectory();
    if (! link.exists())
        juce::File (VORN_LV2_BUNDLE).createSymbolicLink (link, true);
    return link;
}

} // namespace vornhost
