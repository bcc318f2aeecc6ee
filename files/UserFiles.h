#pragma once

#include <juce_core/juce_core.h>

// Where the plug-in keeps its files on this platform. The user's Music folder
// holds what the user makes (presets, card presets, favourites, pattern banks);
// the application data folder holds the settings; the log sits beside it.
// Everything else asks here, so a platform needs only this one place changed.

namespace vornfiles {

juce::File musicFolder();    // the user's (XDG) Music folder
juce::File userDataFolder(); // <Music>/Plumora/VornSynth
juce::File patternFolder();  // <Music>/Plumora/VornSynth/Patterns: MIDI exports, bank files, renders
juce::File settingsFile();   // <app data>/Plumora/VornSynth/settings.xml
juce::File logFile();        // <system log folder>/Plumora/VornSynth.log

// The file `typedName` names in `folder`, for names the user types (presets,
// card presets): trimmed and made one legal file name, with `extension`
// appended. "." and ".." would step out of the folder, a leading "~" makes
// the framework read a home folder and a leading "." hides the file, so such
// names get a "_" in front. The empty file when nothing usable is left; never
// a file outside `folder`.
juce::File namedFileIn (const juce::File& folder, const juce::String& typedName, const juce::String& extension);

// Writes `text` next to `target` first and then moves it over the target, so a
// failed write never leaves a half-written file. Creates missing folders.
bool replaceFileWithText (const juce::File& target, const juce::String& text);

} // namespace vornfiles
