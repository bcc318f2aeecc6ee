/*
 * Chooses where a MIDI export goes and has the processor write it there. An export to the pattern
 * folder takes a free name and so adds a file, while a drag reuses one name in a private folder.
 * That folder is picked from the environment or the temporary folder, then created and checked
 * before its path is handed out. Both routes report through a status text, with the note about an
 * empty chain added on success.
 */
#include "MidiExportActions.h"

#include "ExchangeAccess.h"
#include "files/UserFiles.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace exchange {

juce::String chainNote (const EditorLink& proc, bool chain)
{
    if (chain && chainLength (proc) == 0)
        return " (the chain is empty, so this is the pattern)";
    return {};
}

juce::File ExportMidi::nextFile (const EditorLink& proc, bool chain)
{
    // This finds a free name but creates nothing, so the answer changes once a file has been
    // written under it.
    return vornfiles::patternFolder().getNonexistentChildFile (proc.exportName (chain), ".mid", false);
}

juce::String ExportMidi::toPatternFolder (EditorLink& proc, bool chain)
{
    // Asked for once and kept: a second call after the write would name the next free file in the
    // status.
    const auto file = nextFile (proc, chain);
    const auto error = proc.writeMidiFile (chain, file);
    if (error.isNotEmpty())
        return error;
    return "Saved " + file.getFileName() + " in Patterns" + chainNote (proc, chain);
}

namespace {

juce::String envFolder (const char* name)
{
    const char* value = std::getenv (name);
    // An empty or relative value counts as unset: with XDG_RUNTIME_DIR set to "run", the caller
    // goes on to TMPDIR.
    if (value == nullptr || *value != '/')
        return {};
    return juce::String::fromUTF8 (value);
}

// Ours alone: a real folder (not a link to one), owned by this user; group
// and others lose any access they were given. Returns why not, or "".
juce::String privateFolder (const juce::String& path)
{
    const auto p = path.toRawUTF8();
    // Creating first and accepting EEXIST avoids a separate test for existence. What already
    // stands at the path is judged by the checks below.
    if (::mkdir (p, 0700) != 0 && errno != EEXIST)
        return juce::String::fromUTF8 (std::strerror (errno));
    struct stat st
    {};
    // lstat describes the link itself. stat would follow it, and the test for a link below could
    // then never be true.
    if (::lstat (p, &st) != 0)
        return juce::String::fromUTF8 (std::strerror (errno));
    if (S_ISLNK (st.st_mode))
        return "it is a symbolic link";
    if (! S_ISDIR (st.st_mode))
        return "it is not a folder";
    if (st.st_uid != ::geteuid())
        return "it belongs to another user";
    // 077 masks the rights of group and others: mode 0755 leaves 055 and is changed to 0700, while
    // 0700 leaves 0 and needs no chmod.
    if ((st.st_mode & 077) != 0 && ::chmod (p, 0700) != 0)
        return "it cannot be made private (" + juce::String::fromUTF8 (std::strerror (errno)) + ")";
    return {};
}

} // namespace

juce::File ExportMidi::dragFolder (juce::String& error, const juce::File& systemTemp)
{
    juce::File folder;
    for (const char* variable : { "XDG_RUNTIME_DIR", "TMPDIR" })
    {
        const auto base = envFolder (variable);
        if (base.isNotEmpty())
        {
            // The first usable variable settles the folder. If privateFolder refuses it, the error
            // is returned and no other place is tried.
            folder = juce::File (base).getChildFile ("VornSynth MIDI");
            break;
        }
    }
    // A folder everyone writes in: the user id in the name keeps one folder
    // per user, which every run and every drag uses again.
    if (folder == juce::File())
        folder = systemTemp.getChildFile ("VornSynth MIDI-" + juce::String ((juce::int64)::geteuid()));

    const auto path = folder.getFullPathName();
    const auto why = privateFolder (path);
    if (why.isNotEmpty())
    {
        error = "Couldn't use the folder " + path + ": " + why;
        return {};
    }
    error = {};
    return folder;
}

juce::File ExportMidi::forDrag (EditorLink& proc, bool chain, juce::String& status, const juce::File& systemTemp)
{
    juce::String folderError;
    const auto folder = dragFolder (folderError, systemTemp);
    if (folder == juce::File())
    {
        status = folderError;
        return {};
    }

    const auto file = folder.getChildFile (proc.exportName (chain) + ".mid");
    const auto error = proc.writeMidiFile (chain, file);
    status = error.isNotEmpty() ? error : "Drop it on a track: " + file.getFileName() + chainNote (proc, chain);
    return file;
}

} // namespace exchange
