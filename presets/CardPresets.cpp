#include "presets/CardPresets.h"

#include "files/UntrustedXml.h"
#include "files/UserFiles.h"

#include <algorithm>
#include <sys/stat.h>

namespace vornpresets {

namespace {

constexpr const char* kCardTag = "VornSynthCard";
constexpr const char* kCardExtension = ".vorncard";

// Modification time in whole milliseconds; 0 when it cannot be read. (The
// framework's own file time on this platform is whole seconds, which would
// leave two presets saved within one second in name order.)
juce::int64 modifiedMs (const juce::File& file)
{
    struct stat info
    {};
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return 0;
    return (juce::int64) info.st_mtim.tv_sec * 1000 + (juce::int64) info.st_mtim.tv_nsec / 1000000;
}

} // namespace

juce::String cardPresetFolderName (const juce::String& kind)
{
    if (kind == "osc")
        return "Oscillator";
    if (kind == "lfo")
        return "LFO";
    if (kind == "adsr")
        return "Envelope";
    if (kind == "mseg")
        return "MSEG";
    if (kind == "filter")
        return "Filter";
    return {};
}

juce::File cardPresetFolder (const juce::String& kind)
{
    const auto root = vornfiles::userDataFolder().getChildFile ("CardPresets");
    const auto name = cardPresetFolderName (kind);
    return name.isEmpty() ? root : root.getChildFile (name);
}

juce::File cardPresetFile (const juce::String& kind, const juce::String& name)
{
    return vornfiles::namedFileIn (cardPresetFolder (kind), name, kCardExtension);
}

std::unique_ptr<juce::XmlElement> readCardPreset (const juce::File& file, const juce::String& kind)
{
    auto xml = vornxml::parseUntrustedFile (file);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (kCardTag))
        return nullptr;
    if (xml->getStringAttribute ("kind") != kind)
        return nullptr;
    return xml;
}

std::vector<juce::File> cardPresets (const juce::String& kind)
{
    struct Entry
    {
        juce::File file;
        juce::int64 modified;
    };

    // Every file is parsed once, and its time read once before sorting: a
    // comparison that read the disk could see a time change mid-sort, which
    // breaks the ordering std::sort relies on.
    std::vector<Entry> entries;
    for (const auto& file : cardPresetFolder (kind).findChildFiles (juce::File::findFiles, false, juce::String ("*") + kCardExtension))
        if (readCardPreset (file, kind) != nullptr)
            entries.push_back ({ file, modifiedMs (file) });

    std::sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b) {
        if (a.modified != b.modified)
            return a.modified > b.modified;
        return a.file.getFileName().compareIgnoreCase (b.file.getFileName()) < 0;
    });

    std::vector<juce::File> files;
    files.reserve (entries.size());
    for (const auto& e : entries)
        files.push_back (e.file);
    return files;
}

} // namespace vornpresets
