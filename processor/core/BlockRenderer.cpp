/*
 * Splits a block at its sequencer events and renders the stretches between them. begin copies the
 * events and resets the cursors; each renderUpTo then merges the two event lists by sample,
 * rendering up to an event before applying it. The target samples should rise within a block,
 * since audio already rendered is not revisited.
 */
#include "BlockRenderer.h"

#include <algorithm>

namespace vorn {

void takeBlockEvents (BlockEvents& out, const SeqEvent* notes, int noteCount, const SeqModEvent* mods, int modCount,
                      int stopSample) noexcept
{
    out.noteCount = std::clamp (noteCount, 0, kSeqMaxEvents);
    out.modCount = std::clamp (modCount, 0, kSeqMaxEvents);
    std::copy (notes, notes + out.noteCount, out.notes);
    std::copy (mods, mods + out.modCount, out.mods);
    if (stopSample < 0)
        return;

    int kept = 0;
    // Relies on the notes being in sample order. One slot stays free for the note-off: with notes
    // at 0, 100 and 200 and a stop at 150, two are kept and the note-off becomes the third.
    while (kept < out.noteCount && kept < kSeqMaxEvents - 1 && out.notes[kept].sample < stopSample)
        ++kept;
    out.notes[kept] = SeqEvent { stopSample, false, 0, false, false };
    out.noteCount = kept + 1;

    // Values at the stop sample itself go too, so none of them competes with the reset to 0.
    while (out.modCount > 0 && out.mods[out.modCount - 1].sample >= stopSample)
        --out.modCount;
    if (out.modCount <= kSeqMaxEvents - 1)
        out.mods[out.modCount++] = SeqModEvent { stopSample, 0.0f, 0.0f };
}

BlockRenderer::BlockRenderer (Engine& e, NoteHandler& n) noexcept : engine (e), notes (n) {}

void BlockRenderer::begin (float* l, float* r, const SeqEvent* seqNotes, int noteCount, const SeqModEvent* mods,
                           int modCount, int stopSample) noexcept
{
    takeBlockEvents (block, seqNotes, noteCount, mods, modCount, stopSample);
    left = l;
    right = r;
    renderedTo = noteCursor = modCursor = 0;
}

void BlockRenderer::renderTo (int sample, const Params& params) noexcept
{
    // Events that share a sample land here: the first one rendered up to it, the next has nothing
    // left to render.
    if (sample <= renderedTo)
        return;
    const int n = sample - renderedTo;
    engine.render (left + renderedTo, right + renderedTo, n, params);
    // Gets the same count as the engine, so both move on by equal time.
    notes.advance (n);
    renderedTo = sample;
}

void BlockRenderer::renderUpTo (int t, const Params& params) noexcept
{
    for (;;)
    {
        const bool modPending = modCursor < block.modCount && block.mods[modCursor].sample <= t;
        const bool notePending = noteCursor < block.noteCount && block.notes[noteCursor].sample <= t;
        if (! modPending && ! notePending)
            break;

        // The earlier one first; at the same sample the modulation value first.
        const bool takeMod = modPending && (! notePending || block.mods[modCursor].sample <= block.notes[noteCursor].sample);
        // Audio before the event must be rendered with the old state. From 0 with t = 100 and a
        // modulation value and a note both at 64: samples 0 to 63, the value, the note, then 64 to
        // 99 after the loop.
        renderTo (takeMod ? block.mods[modCursor].sample : block.notes[noteCursor].sample, params);

        if (takeMod)
        {
            const auto& e = block.mods[modCursor++];
            engine.seqMod = std::clamp (e.value, -1.0f, 1.0f);
            engine.seqStep = std::clamp (e.position, -1.0f, 1.0f);
        }
        else
        {
            const auto& e = block.notes[noteCursor++];
            if (e.on)
                notes.sequencerNoteOn (e.note, e.accent, e.slide);
            else
                notes.sequencerNoteOff();
        }
    }
    renderTo (t, params);
}

} // namespace vorn
