#pragma once

// Reads the diagnostic log back as entries, with the time stamps masked, so
// tests compare what was logged and not when.

#include "files/UserFiles.h"

#include <juce_core/juce_core.h>

namespace vorntest {

inline void clearLog() { vornfiles::logFile().deleteFile(); }

// Every entry in order: its lines joined with "\n", the first line without
// its "YYYY-MM-DD HH:MM:SS  " stamp.
inline juce::StringArray logEntries()
{
    juce::StringArray entries;
    const auto lines = juce::StringArray::fromTokens (vornfiles::logFile().loadFileAsString(), "\n", "");
    for (auto line : lines)
    {
        line = line.trimCharactersAtEnd ("\r");
        if (line.isEmpty())
            continue;
        const bool stamped = line.length() > 21 && line[4] == '-' && line[7] == '-' && line[13] == ':' && line[16] == ':'
            && line.substring (19, 21) == "  ";
        if (stamped || entries.isEmpty())
            entries.add (stamped ? line.substring (21) : line);
        else
            entries.getReference (entries.size() - 1) += "\n" + line;
    }
    return entries;
}

inline juce::String lastLogEntry()
{
    const auto entries = logEntries();
    return entries.isEmpty() ? juce::String() : entries[entries.size() - 1];
}

// The entries that contain `text`.
inline juce::StringArray logEntriesContaining (const juce::String& text)
{
    juce::StringArray found;
    for (const auto& e : logEntries())
        if (e.contains (text))
            found.add (e);
    return found;
}

} // namespace vorntest
