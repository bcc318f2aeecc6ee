#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <optional>
#include <utility>
#include <vector>

// The preset list: the factory rows and the user's preset files as one list
// the browser shows by tab, category, search and favourites, the folders the
// files live in, old factory names, the mod-wheel hint and the favourites
// file. Message thread.

// Old factory preset names and the names those presets carry now. Saved
// projects and favourites may still hold an old name.
const std::map<juce::String, juce::String>& renamedFactoryPresets();

// "Mod wheel moves Cutoff and Drive" from the (destination, amount) pairs of
// the matrix slots the mod wheel drives: slots without an amount or with a
// destination that is Off or not in the list are skipped, each name is listed once.
juce::String modWheelFromMatrix (const std::vector<std::pair<int, float>>& pairs);

namespace vornpresets {

// One browsable preset: a factory row (program >= 0) or a user file.
struct PresetInfo
{
    juce::String name, category;
    juce::File file;        // user presets only
    int program = -1;       // the factory row, -1 for a user preset
    bool isPattern = false; // brings patterns (the PATTERNS tab)
    juce::String description, modWheel;
    juce::String author { "Plumora" };
    juce::String id; // "factory/<name>" or "user/<path below the preset folder>"
};

// The factory rows in table order, then the user's preset files sorted by
// category and name; reads the disk anew on every call.
std::vector<PresetInfo> scanPresets();
// Indices into `list`, in list order, of the entries the browser shows.
std::vector<int> browse (const std::vector<PresetInfo>& list, bool patterns, const juce::String& filter,
                         const juce::String& search, const juce::StringArray& favourites);
// A preset's category as it is filed: trimmed, "Other" when nothing is left.
juce::String categoryOrOther (const juce::String& category);

// The categories the save panel offers.
juce::StringArray presetCategories (bool patterns);
juce::File userPresetFolder(); // <Music>/Plumora/VornSynth/Presets
juce::File favouritesFile();   // <Music>/Plumora/VornSynth/favourites/favourites.txt
// Where the user preset of this name and category lives; always a file
// inside userPresetFolder(), or the empty file when the name has nothing
// usable left after trimming and legalising (the save panel refuses it).
juce::File userPresetFile (const juce::String& name, const juce::String& category);

// A factory description split at its bars into the sound's text and the
// mod-wheel sentences (parts that begin "Mod wheel" or "The mod wheel", in any
// case), each joined again by "  |  "; empty parts are dropped.
struct DescriptionParts
{
    juce::String description, modWheel;
};
DescriptionParts splitDescription (const juce::String& text);

// Tags in files are matched ignoring case; attribute names exactly.
const juce::XmlElement* firstChildNamed (const juce::XmlElement& parent, juce::StringRef tag);
const juce::XmlElement* firstChildElement (const juce::XmlElement& parent);

// A user preset file's "value" attribute as a finite float: "nan", "inf" and
// numbers beyond the float range count as absent, text without a number as 0.
std::optional<float> finiteValue (const juce::XmlElement& element, const juce::String& attribute);

// The list entry of a parsed user preset file (without its place in the list
// sorted), or nothing when the root is no preset: another tag, or no child.
// `folder` is the user preset folder the entry's id is relative to.
struct UserEntryFields
{
    juce::String name, category, description, author, id, modWheel;
    bool isPattern = false;
};
std::optional<UserEntryFields> readUserEntry (const juce::XmlElement& root, const juce::File& file,
                                              const juce::File& folder);

// Every "*.vornpreset" file below `folder`, in the order the file system gives.
// Folders reached through links are walked once each: a link back up the tree
// does not make the walk go round in circles.
juce::Array<juce::File> findUserPresetFiles (const juce::File& folder);

// The favourites file as the browser uses it: one key per line, trimmed,
// blank lines dropped, keys of renamed factory presets under their new names.
// A missing or unreadable file gives no favourites.
juce::StringArray readFavourites (const juce::File& file);

// Writes the keys one per line with CR LF line ends, through a temporary file
// that then replaces the old one, so a failed write never leaves half a file.
bool writeFavourites (const juce::File& file, const juce::StringArray& keys);

} // namespace vornpresets
