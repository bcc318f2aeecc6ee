#pragma once

// "Export MIDI" and the file behind the MIDI drag-out: the pattern being
// edited, or the chain, as a Standard MIDI File (the processor writes it,
// through a temporary file and a rename).

#include <juce_core/juce_core.h>

class EditorLink;

namespace exchange {

// " (the chain is empty, so this is the pattern)" when the chain is wanted
// but empty (the edit pattern is exported instead), else "". The WAV render
// ends its status with it too.
juce::String chainNote (const EditorLink& proc, bool chain);

struct ExportMidi
{
    // The file the next export writes: the export name in the pattern folder,
    // numbered "_2", "_3", ... when taken.
    static juce::File nextFile (const EditorLink& proc, bool chain);

    // Writes nextFile; returns the status.
    static juce::String toPatternFolder (EditorLink& proc, bool chain);

    // Writes the drag-out file (the export name in dragFolder(), replaced by
    // every drag) and sets `status`. Returns the file, also after an error; a
    // file that does not exist then starts no drag. `systemTemp` as for dragFolder.
    static juce::File forDrag (EditorLink& proc, bool chain, juce::String& status,
                               const juce::File& systemTemp = juce::File ("/tmp"));

    // The drag-out folder: a host reads the file from it after the drop, so it
    // must outlive the drag and belong to the user alone. It is "VornSynth MIDI"
    // in $XDG_RUNTIME_DIR, else in $TMPDIR, else "VornSynth MIDI-<user id>" in
    // the system's temporary folder `systemTemp` (shared by all users: the user
    // id keeps one folder per user, used again by every run). It is created
    // with mode 0700 and refused when it is a symbolic link, not a folder or
    // someone else's. On refusal the empty file is returned and `error` says
    // which folder and why.
    static juce::File dragFolder (juce::String& error, const juce::File& systemTemp = juce::File ("/tmp"));
};

} // namespace exchange
