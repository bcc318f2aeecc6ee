/*
 * Builds the list of presets that can be shown, and filters it. scanPresets turns the factory
 * table into entries in row order, then appends the user files it could read, sorted, so a factory
 * entry's index equals its program number. browse narrows that list to the indices that pass the
 * filter and the search. Entries are tied to stored favourites by an id, "factory/" plus the name
 * or "user/" plus the relative path, and readFavourites brings renamed factory ids up to date
 * before they are compared.
 */
#include "presets/PresetList.h"

#include "engine/modulation/ModSources.h"
#include "files/UntrustedXml.h"
#include "files/UserFiles.h"
#include "params/ChoiceLists.h"
#include "params/NumberText.h"
#include "presets/FactoryPresets.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

namespace {

const char* const kPresetRootTag = "VornSynthPreset";
const char* const kBankTag = "VornSynthBank";
// Credited on the factory rows, and on a user file that has no author attribute.
const char* const kFactoryAuthor = "Plumora";

// A category made one legal folder name (the rest of the rule is in userPresetFile).
juce::String legalName (const juce::String& text)
{
    // The result can still be empty, or a dot name such as "..", so userPresetFile checks it
    // before using it as a folder.
    return juce::File::createLegalFileName (text.trim());
}

// A matrix value rounded to the nearest whole number, halves to even; values
// that cannot be a choice index give -1 instead of an undefined conversion.
int matrixIndex (float v)
{
    // With the default rounding mode 2.5 gives 2 and 3.5 gives 4. NaN fails both comparisons and
    // so gives -1, and the upper bound keeps the cast within the range of int.
    const float r = std::nearbyint (v);
    return (r >= 0.0f && r <= 1000.0f) ? (int) r : -1;
}

} // namespace

// Maps a factory preset's old name to its current one. readFavourites looks a name up once and
// does not follow chains, so when a preset is renamed again, the values that hold its previous
// name must change as well as a new row being added.
const std::map<juce::String, juce::String>& renamedFactoryPresets()
{
    static const std::map<juce::String, juce::String> renamed {
        { "Dorez", "Dorez Wah" },
        { "Acid Pattern 1", "Pattern 001" },
        { "Night Shift Acid", "Pattern 001" },
        { "Rubber Squelch", "Pattern 002" },
        { "Midnight Acid", "Pattern 003" },
        { "Screamer", "Pattern 004" },
        { "Acid Rain", "Pattern 005" },
        { "Snapper", "Pattern 006" },
        { "Liquid Acid", "Pattern 007" },
        { "Scream Machine", "Pattern 008" },
        { "Detuned Acid", "Pattern 009" },
        { "Square Acid", "Pattern 010" },
        { "Pulse Acid", "Pattern 011" },
        { "Octave Hopper", "Pattern 012" },
        { "Warehouse Acid", "Pattern 013" },
        { "Bubble Acid", "Pattern 014" },
        { "Slide Monster", "Pattern 015" },
        { "Seq Mod Wah", "Pattern 016" },
        { "Acid Growl", "Pattern 017" },
        { "Triplet Acid", "Pattern 018" },
        { "Fizz Acid", "Pattern 019" },
        { "Velvet Acid", "Pattern 020" },
        { "Acid Burner", "Pattern 021" },
    };
    return renamed;
}

// Takes (destination, amount) pairs and names the distinct destinations in the order they first
// appear. One name gives "Mod wheel moves A", three give "Mod wheel moves A, B and C". The sign of
// the amount does not show, and the result is empty when no pair counts.
juce::String modWheelFromMatrix (const std::vector<std::pair<int, float>>& pairs)
{
    const auto& destinations = vornparams::dstNames();
    juce::StringArray names;
    for (const auto& [destination, amount] : pairs)
    {
        // The destination list names every destination the registry has.
        if (amount == 0.0f || destination < 1 || destination >= (int) destinations.size())
            continue;
        // Two slots can drive the same destination, so a name already collected is not added
        // again.
        const juce::String name (destinations[(size_t) destination]);
        if (! names.contains (name))
            names.add (name);
    }

    if (names.isEmpty())
        return {};
    if (names.size() == 1)
        return "Mod wheel moves " + names[0];
    // This is a copy, so it outlives the removal on the next line.
    const auto last = names[names.size() - 1];
    names.remove (names.size() - 1);
    return "Mod wheel moves " + names.joinIntoString (", ") + " and " + last;
}

namespace vornpresets {

juce::String categoryOrOther (const juce::String& category)
{
    const auto trimmed = category.trim();
    return trimmed.isEmpty() ? juce::String ("Other") : trimmed;
}

// Sorts the parts of a text into sound and mod wheel by how each begins. "Deep | Mod wheel opens
// it | Warm" gives the description "Deep  |  Warm" and the wheel text "Mod wheel opens it".
DescriptionParts splitDescription (const juce::String& text)
{
    auto append = [] (juce::String& target, const juce::String& part) {
        target = target.isEmpty() ? part : target + "  |  " + part;
    };

    DescriptionParts result;
    juce::StringArray parts;
    // Splitting on the bare bar accepts any spacing around it; the trim and the empty check below
    // clean up what is left.
    parts.addTokens (text, "|", "");
    for (auto part : parts)
    {
        part = part.trim();
        if (part.isEmpty())
            continue;
        if (part.startsWithIgnoreCase ("Mod wheel") || part.startsWithIgnoreCase ("The mod wheel"))
            append (result.modWheel, part);
        else
            append (result.description, part);
    }
    return result;
}

// The tag matches in any letter case. The returned pointer belongs to the parent element and must
// not outlive it.
const juce::XmlElement* firstChildNamed (const juce::XmlElement& parent, juce::StringRef tag)
{
    for (auto* child : parent.getChildIterator())
        if (! child->isTextElement() && child->getTagName().equalsIgnoreCase (tag))
            return child;
    return nullptr;
}

const juce::XmlElement* firstChildElement (const juce::XmlElement& parent)
{
    for (auto* child : parent.getChildIterator())
        if (! child->isTextElement())
            return child;
    return nullptr;
}

// A missing attribute reaches the number parser as an empty string.
std::optional<float> finiteValue (const juce::XmlElement& element, const juce::String& attribute)
{
    return vornparams::finiteFloatOrZero (element.getStringAttribute (attribute).toStdString());
}

// Gives nothing when the root tag is wrong or the root has no child element, and scanPresets then
// leaves the file out. Missing attributes fall back to the file itself: the name to the file name,
// the category to the parent folder's name.
std::optional<UserEntryFields> readUserEntry (const juce::XmlElement& root, const juce::File& file,
                                              const juce::File& folder)
{
    if (! root.getTagName().equalsIgnoreCase (kPresetRootTag))
        return std::nullopt;
    const auto* first = firstChildElement (root);
    if (first == nullptr)
        return std::nullopt;

    UserEntryFields e;
    e.name = root.hasAttribute ("name") ? root.getStringAttribute ("name") : file.getFileNameWithoutExtension();
    e.category = categoryOrOther (root.hasAttribute ("category") ? root.getStringAttribute ("category")
                                                                 : file.getParentDirectory().getFileName());
    // The attribute alone is not enough: a file counts as a pattern preset when it also holds a
    // bank element.
    e.isPattern = root.getBoolAttribute ("patterns", false) && firstChildNamed (root, kBankTag) != nullptr;
    // Kept whole, unlike a factory text: a wheel sentence inside it stays in the description, and
    // the hint below comes from the matrix.
    e.description = root.getStringAttribute ("description");
    e.author = root.hasAttribute ("author") ? root.getStringAttribute ("author") : juce::String (kFactoryAuthor);
    // Forward slashes keep the id the same whichever separator the platform uses. Moving or
    // renaming the file changes the id, so a favourite stored under the old path no longer
    // matches.
    e.id = "user/" + file.getRelativePathFrom (folder).replaceCharacter ('\\', '/');

    // The mod-wheel hint comes from the matrix slots the file stores.
    std::map<juce::String, float> matrix;
    // The parameters are read from the root's first child element. If an id occurs twice, the
    // later value wins.
    for (auto* param : first->getChildIterator())
    {
        if (param->isTextElement() || ! param->getTagName().equalsIgnoreCase ("PARAM"))
            continue;
        const auto id = param->getStringAttribute ("id");
        if (id.startsWith ("x"))
            matrix[id] = finiteValue (*param, "value").value_or (0.0f);
    }
    // A slot value the file does not store counts as 0, so a slot without a destination or an
    // amount is dropped later by modWheelFromMatrix.
    auto value = [&matrix] (const juce::String& id) {
        const auto it = matrix.find (id);
        return it != matrix.end() ? it->second : 0.0f;
    };

    std::vector<std::pair<int, float>> pairs;
    // Slots are numbered from 1 in the file, so the first one is read from x1_src, x1_dst and
    // x1_amt.
    for (int b = 1; b <= vorn::kNumSlots; ++b)
    {
        const juce::String slot = "x" + juce::String (b);
        if (matrixIndex (value (slot + "_src")) == vorn::kSrcModWheel)
            pairs.emplace_back (matrixIndex (value (slot + "_dst")), value (slot + "_amt"));
    }
    e.modWheel = modWheelFromMatrix (pairs);
    return e;
}

namespace {

// Walks one folder and calls itself for its subfolders. The set of real paths is shared by the
// whole walk, so it must start empty and be passed on unchanged, or a link loop would never end.
void collectPresetFiles (const juce::File& dir, std::set<std::string>& walked, juce::Array<juce::File>& found)
{
    // The real path names the folder however it was reached: a folder seen
    // before (through a link back up the tree, or a second link) is skipped.
    char* real = ::realpath (dir.getFullPathName().toRawUTF8(), nullptr);
    // realpath gives null when the path cannot be resolved; such a folder is skipped without an
    // error.
    if (real == nullptr)
        return;
    // The insert copies the path into a std::string, so the buffer realpath allocated can be freed
    // right after, before the early return.
    const bool fresh = walked.insert (real).second;
    std::free (real);
    if (! fresh)
        return;

    const bool ignoreCase = ! juce::File::areFileNamesCaseSensitive();
    for (const auto& entry : juce::RangedDirectoryIterator (dir, false, "*", juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::noCycles))
    {
        const auto& f = entry.getFile();
        if (entry.isDirectory())
            collectPresetFiles (f, walked, found);
        else if (f.getFileName().matchesWildcard ("*.vornpreset", ignoreCase))
            found.add (f);
    }
}

} // namespace

// A missing folder gives an empty array. The files come in directory order, which is not a fixed
// one, so scanPresets sorts the entries itself.
juce::Array<juce::File> findUserPresetFiles (const juce::File& folder)
{
    juce::Array<juce::File> found;
    std::set<std::string> walked;
    if (folder.isDirectory())
        collectPresetFiles (folder, walked, found);
    return found;
}

// Reads one key per line and drops blank lines, such as the one writeFavourites leaves for an
// empty list. The order is kept and the file is not rewritten here.
juce::StringArray readFavourites (const juce::File& file)
{
    juce::StringArray keys;
    if (file.existsAsFile())
        keys.addLines (file.loadFileAsString());

    juce::StringArray result;
    const auto& renamed = renamedFactoryPresets();
    for (auto key : keys)
    {
        key = key.trim();
        if (key.isEmpty())
            continue;
        if (key.startsWith ("factory/"))
        {
            // The prefix "factory/" is 8 characters long, so "factory/Screamer" looks up
            // "Screamer" and becomes "factory/Pattern 004".
            const auto it = renamed.find (key.substring (8));
            if (it != renamed.end())
                key = "factory/" + it->second;
        }
        result.add (key);
    }
    return result;
}

bool writeFavourites (const juce::File& file, const juce::StringArray& keys)
{
    // The keys joined by line ends and one more at the end: an empty list
    // leaves a file holding one line end.
    return vornfiles::replaceFileWithText (file, keys.joinIntoString ("\r\n") + "\r\n");
}

juce::File userPresetFolder()
{
    return vornfiles::userDataFolder().getChildFile ("Presets");
}

juce::File favouritesFile()
{
    return vornfiles::userDataFolder().getChildFile ("favourites").getChildFile ("favourites.txt");
}

// Builds the path Presets/category/name.vornpreset, or returns an empty File when no acceptable
// path results, so callers must check for that before writing.
juce::File userPresetFile (const juce::String& name, const juce::String& category)
{
    auto folderName = legalName (category);
    // getChildFile would resolve "." and ".." to the preset folder itself or its parent, and takes
    // a path starting with a tilde as absolute on Unix-like systems, so these names fall back to
    // "Other".
    if (folderName.trim().isEmpty() || folderName == "." || folderName == ".." || folderName.startsWithChar ('~'))
        folderName = "Other";

    const auto folder = userPresetFolder();
    // The check below wants the file exactly two levels down, with the category folder directly
    // inside the preset folder.
    const auto file = vornfiles::namedFileIn (folder.getChildFile (folderName), name, ".vornpreset");
    // Belt and braces: whatever the rules above missed must not leave the folder.
    if (file == juce::File() || file.getParentDirectory().getParentDirectory() != folder || ! file.isAChildOf (folder))
        return {};
    return file;
}

juce::StringArray presetCategories (bool patterns)
{
    if (patterns)
        return { "Acid Lines", "Techno", "Basslines" };
    return { "Acid", "Twang to Sub", "Bass", "Dance Bass", "Sub", "Reese", "Wobble",
             "Pluck", "Lead", "Pad", "FX", "Drums", "Keys", "Other" };
}

// Does the whole job anew on each call: it builds a patch for every factory row and parses every
// user file found. Files that cannot be parsed or are not presets are left out silently.
std::vector<PresetInfo> scanPresets()
{
    std::vector<PresetInfo> list;
    const auto& rows = vorn::factoryPresets();
    list.reserve (rows.size());

    for (size_t r = 0; r < rows.size(); ++r)
    {
        const auto& row = rows[r];
        // The patch itself supplies the pattern flag, the accent value for the text and the matrix
        // for the wheel hint.
        const vorn::Params p = row.make();

        PresetInfo e;
        e.name = juce::String::fromUTF8 (row.name);
        e.category = juce::String::fromUTF8 (row.category);
        e.program = (int) r;
        e.isPattern = p.seq_on != 0;
        e.author = kFactoryAuthor;
        // The id is built from the name, so renaming a factory row needs an entry in
        // renamedFactoryPresets, or stored favourites lose it.
        e.id = "factory/" + e.name;

        auto text = row.description != nullptr ? juce::String::fromUTF8 (row.description) : juce::String();
        // Filled in from the patch, so the number in the text follows the preset when acc_vel
        // changes.
        text = text.replace ("{acc_vel}", juce::String (p.acc_vel));
        auto parts = splitDescription (text);
        e.description = parts.description;
        e.modWheel = parts.modWheel;

        // A wheel sentence written in the table wins; the matrix is used when there is none. Of
        // the slots snapSubPatch sets, for example, just the fifth has the wheel as its source, so
        // it alone yields a pair.
        if (e.modWheel.isEmpty())
        {
            std::vector<std::pair<int, float>> pairs;
            for (const auto& slot : p.matrix)
                if (slot.src == vorn::kSrcModWheel)
                    pairs.emplace_back (slot.dst, slot.amt);
            e.modWheel = modWheelFromMatrix (pairs);
        }
        list.push_back (std::move (e));
    }

    const auto folder = userPresetFolder();
    std::vector<PresetInfo> user;
    for (const auto& file : findUserPresetFiles (folder))
    {
        const auto xml = vornxml::parseUntrustedFile (file);
        if (xml == nullptr)
            continue;
        const auto fields = readUserEntry (*xml, file, folder);
        if (! fields)
            continue;

        PresetInfo e;
        e.name = fields->name;
        e.category = fields->category;
        e.file = file;
        // A negative program marks a user preset; browse relies on this for its "My " filter.
        e.program = -1;
        e.isPattern = fields->isPattern;
        e.description = fields->description;
        e.modWheel = fields->modWheel;
        e.author = fields->author;
        e.id = fields->id;
        user.push_back (std::move (e));
    }

    // Categories that differ only in letter case count as equal here, so their presets mix and are
    // ordered by name.
    std::sort (user.begin(), user.end(), [] (const PresetInfo& a, const PresetInfo& b) {
        const int byCategory = a.category.compareIgnoreCase (b.category);
        return byCategory != 0 ? byCategory < 0 : a.name.compareIgnoreCase (b.name) < 0;
    });

    list.insert (list.end(), std::make_move_iterator (user.begin()), std::make_move_iterator (user.end()));
    return list;
}

// Returns indices into the list in list order, so they hold only as long as the list is not
// rebuilt or reordered.
std::vector<int> browse (const std::vector<PresetInfo>& list, bool patterns, const juce::String& filter,
                         const juce::String& search, const juce::StringArray& favourites)
{
    juce::StringArray tokens;
    tokens.addTokens (search.trim(), " ", "\"");
    tokens.removeEmptyStrings (true);

    // These filter values are special; anything else must equal the entry's category exactly,
    // including letter case.
    const bool all = filter == "All";
    const bool favouritesOnly = filter == "Favourites";
    const bool userOnly = filter.startsWith ("My ");

    std::vector<int> shown;
    for (size_t i = 0; i < list.size(); ++i)
    {
        const auto& e = list[i];
        // "Init" and the removed row stay programs but are never listed.
        if (e.isPattern != patterns || e.program == vorn::kInitProgram || e.program == vorn::kRemovedProgram)
            continue;

        const bool passes = all || (favouritesOnly ? favourites.contains (e.id) : userOnly ? e.program < 0
                                                                                           : e.category == filter);
        if (! passes)
            continue;

        // Every word must occur in at least one of the three fields, not all in the same one:
        // "deep bass" finds a preset named "Deep One" in the category "Bass". An empty search has
        // no words, so everything passes. The wheel text and the author are not searched.
        const bool found = std::all_of (tokens.begin(), tokens.end(), [&e] (const juce::String& t) {
            return e.name.containsIgnoreCase (t) || e.category.containsIgnoreCase (t)
                || e.description.containsIgnoreCase (t);
        });
        if (found)
            shown.push_back ((int) i);
    }
    return shown;
}

} // namespace vornpresets
