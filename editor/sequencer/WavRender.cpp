/*
 * Renders the edited pattern or the chain to a WAV file, split by thread. The calling thread
 * gathers everything the render needs into a Job; the worker then renders and writes from that Job
 * and the stop flag alone, without going back to the processor. The outcome returns to the message
 * thread as a status text, and a stopped render reports nothing.
 */
#include "WavRender.h"

#include "ExchangeAccess.h"
#include "MidiExportActions.h"
#include "files/UserFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace exchange {

juce::File RenderWav::fileFor (const juce::String& exportName, double tempo)
{
    // A tempo of 120.5 becomes 120 and 121.5 becomes 122.
    const auto bpm = (juce::int64) std::nearbyint (tempo); // the default rounding: ties to even
    return vornfiles::patternFolder().getNonexistentChildFile (
        exportName + " " + juce::String (bpm) + " BPM", ".wav", false);
}

RenderWav::Job RenderWav::makeJob (EditorLink& proc, bool chain)
{
    Job job;
    job.render.sound = proc.hostParameters().snapshot();
    job.render.patterns = proc.exportRun (chain);
    job.render.tempo = proc.exportTempo();
    const double rate = proc.audioProcessor().getSampleRate();
    job.render.sampleRate = rate > 0.0 ? rate : 48000.0;
    job.render.transpose = keyTranspose (proc);
    job.file = fileFor (proc.exportName (chain), job.render.tempo);
    job.note = chainNote (proc, chain);
    return job;
}

bool RenderWav::renderToFile (const Job& job, const std::atomic<bool>& stop, juce::String& error)
{
    error = {};
    const auto audio = vorn::renderOffline (job.render, &stop);
    if (audio.cancelled)
        return false;

    const auto& file = job.file;
    const auto folder = file.getParentDirectory().createDirectory();
    if (folder.failed())
    {
        error = folder.getErrorMessage();
        // Failures return true with the error set, because false is reserved for a stop, after
        // which start sends no status.
        return true;
    }

    // JUCE's FileOutputStream continues at the end of an existing file, so old contents must go
    // first.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
    {
        error = "Couldn't write " + file.getFullPathName();
        return true;
    }

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), job.render.sampleRate, 2, 24, {}, 0));
    // On failure the stream still belongs to the unique_ptr, which closes it; that is why it is
    // released only after this check.
    if (writer == nullptr)
    {
        error = "Couldn't create the WAV file.";
        return true;
    }
    stream.release(); // the writer owns it now

    // Written in pieces so that a stop request during a long write is heard.
    const int total = (int) audio.left.size();
    // 65536 frames, about 1.4 s of audio at 48 kHz.
    constexpr int kPiece = 1 << 16;
    bool written = true;
    for (int pos = 0; pos < total && written; pos += kPiece)
    {
        if (stop.load())
        {
            // The writer holds the file open, and some platforms refuse to delete an open file.
            writer.reset();
            file.deleteFile();
            return false;
        }
        const float* channels[] = { audio.left.data() + pos, audio.right.data() + pos };
        written = writer->writeFromFloatArrays (channels, 2, juce::jmin (kPiece, total - pos));
    }
    // Destroying the writer completes the WAV header and closes the file, so this comes before
    // success is reported.
    writer.reset();
    if (! written)
        error = "Couldn't write the WAV file.";
    return true;
}

juce::String RenderWav::start (EditorLink& proc, bool chain, juce::Component& owner,
                               std::function<void (const juce::String&)> done)
{
    auto job = makeJob (proc, chain);
    const auto rendering = "Rendering " + job.file.getFileName() + "...";

    // The completion reaches the page only through this weak reference.
    auto finish = [page = juce::Component::SafePointer<juce::Component> (&owner), done] (const juce::String& status) {
        // The weak pointer is tested inside the message-thread call, where components are deleted,
        // so the page cannot vanish between the test and the use.
        juce::MessageManager::callAsync ([page, done, status] {
            if (page != nullptr && done)
                done (status);
        });
    };

    const bool started = proc.backgroundJobs().start ([job, finish] (const std::atomic<bool>& stop) {
        juce::String error;
        if (! renderToFile (job, stop, error))
            return; // stopped while the processor goes away: no file, no completion
        finish (error.isNotEmpty() ? error : "Saved " + job.file.getFileName() + " in Patterns" + job.note);
    });
    // The failure is posted too, so it arrives after the caller has received the "Rendering" text
    // and replaces it.
    if (! started)
        finish ("Couldn't write " + job.file.getFullPathName());
    return rendering;
}

} // namespace exchange
