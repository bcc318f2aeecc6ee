#pragma once

// "Render WAV" (standalone app): the pattern being edited, or the chain,
// rendered offline with an engine of its own into a 24-bit stereo WAV in the
// pattern folder, named after the export name and the tempo. The render runs
// on a worker thread that the processor owns: closing the editor lets it
// finish and write its file; destroying the processor waits for it up to
// 10 s, then stops it and deletes the unfinished file.

#include "processor/core/OfflineRender.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

class EditorLink;

namespace exchange {

struct RenderWav
{
    // The render's inputs: the sound, the patterns, the tempo (the host's,
    // else the free tempo: EditorLink::exportTempo), the processor's
    // sample rate (48000 before it has one) and the key transposition; the
    // target file and the status note.
    struct Job
    {
        vorn::OfflineRenderJob render;
        juce::File file;
        juce::String note;
    };

    static Job makeJob (EditorLink& proc, bool chain);

    // "<export name> <tempo rounded, ties to even> BPM.wav" in the pattern
    // folder, numbered "2", "3", ... when taken.
    static juce::File fileFor (const juce::String& exportName, double tempo);

    // Renders and writes the file on the calling thread, setting `error` ("" on
    // success). False when `stop` was raised midway: then no file is left.
    static bool renderToFile (const Job& job, const std::atomic<bool>& stop, juce::String& error);

    // The click: starts the render on the processor's worker and returns the
    // status "Rendering <file>...". When the render ends, `done` gets the final
    // status on the message thread, unless `owner` is gone by then.
    static juce::String start (EditorLink& proc, bool chain, juce::Component& owner,
                               std::function<void (const juce::String& status)> done);
};

} // namespace exchange
