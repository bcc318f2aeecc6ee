#include "MidiExportActions.h"

#include "ExchangeAccess.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace exchange {

juce::String chainNote (const VornSynthProcessor& proc, bool chain)
{
    if (chain && chainLength (proc) == 0)
        return " (the chain is empty, so this is the pattern)";
    return {};
}

juce::File ExportMidi::nextFile (const VornSynthProcessor& proc, bool chain)
{
    return VornSynthProcessor::patternFolder().getNonexistentChildFile (proc.exportName (chain), ".mid", false);
}

juce::String ExportMidi::toPatternFolder (VornSynthProcessor& proc, bool chain)
{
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
    if (value == nullptr || *value != '/')
        return {};
    return juce::String::fromUTF8 (value);
}

// Ours alone: a real folder (not a link to one), owned by this user; group
// and others lose any access they were given.
bool privateFolder (const juce::String& path)
{
    const auto p = path.toRawUTF8();
    if (::mkdir (p, 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st
    {};
    if (::lstat (p, &st) != 0 || S_ISLNK (st.st_mode) || ! S_ISDIR (st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if ((st.st_mode & 077) != 0 && ::chmod (p, 0700) != 0)
        return false;
    return true;
}

// Without either variable: one folder per process with a name nobody can
// guess beforehand, kept for the process's life so every drag replaces the
// same file.
juce::String processFolder()
{
    static const juce::String path = [] {
        char name[] = "/tmp/VornSynth MIDI-XXXXXX";
        return ::mkdtemp (name) != nullptr ? juce::String::fromUTF8 (name) : juce::String();
    }();
    return path;
}

} // namespace

juce::File ExportMidi::dragFolder (juce::String& error)
{
    juce::String path;
    for (const char* variable : { "XDG_RUNTIME_DIR", "TMPDIR" })
    {
        const auto base = envFolder (variable);
        if (base.isNotEmpty())
        {
            path = juce::File (base).getChildFile ("VornSynth MIDI").getFullPathName();
            break;
        }
    }
    if (path.isEmpty())
        path = processFolder();

    if (path.isEmpty() || ! privateFolder (path))
    {
        error = "Couldn't use the folder " + (path.isEmpty() ? juce::String ("VornSynth MIDI") : path);
        return {};
    }
    error = {};
    return juce::File (path);
}

juce::File ExportMidi::forDrag (VornSynthProcessor& proc, bool chain, juce::String& status)
{
    juce::String folderError;
    const auto folder = dragFolder (folderError);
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
