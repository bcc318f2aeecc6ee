#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <optional>
#include <utility>
#include <vector>

// Pieces of the preset list that the state restore and the editor share with
// the processor's scan: old factory names, the mod-wheel hint, the reading of
// one user preset file's list entry, and the favourites file.

// Old factory preset names and the names those presets carry now. Saved
// projects and favourites may still hold an old name.
const std::map<juce::String, juce::String>& renamedFactoryPresets();

// "Mod wheel moves Cutoff and Drive" from the (destination, amount) pairs of
// the matrix slots the mod wheel drives: slots without an amount or with a
// destination outside 1..80 are skipped, each name is listed once.
juce::String modWheelFromMatrix (const std::vector<std::pair<int, float>>& pairs);

namespace vornpresets {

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
