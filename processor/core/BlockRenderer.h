#pragma once

// One block rendered in pieces: the engine renders up to each sequencer event
// and each MIDI message, so every event takes effect at its own sample. At one
// sample the sequencer's modulation value comes first, then its note, then
// the MIDI message the caller handles after renderUpTo.

#include "NoteHandler.h"
#include "engine/Engine.h"
#include "sequencer/Sequencer.h"

namespace vorn {

// The sequencer's events of one block as the engine plays them.
struct BlockEvents
{
    SeqEvent notes[kSeqMaxEvents];
    int noteCount = 0;
    SeqModEvent mods[kSeqMaxEvents];
    int modCount = 0;
};

// Copies the sequencer's output for a block. With a stop sample (the Trigger
// mode's last key up, 0 or more) the pattern ends there even within a step:
// the events before it are kept (at most 63 notes), then a note-off and the
// modulation lane back to 0 at it.
void takeBlockEvents (BlockEvents& out, const SeqEvent* notes, int noteCount, const SeqModEvent* mods, int modCount,
                      int stopSample) noexcept;

class BlockRenderer
{
public:
    BlockRenderer (Engine& engine, NoteHandler& notes) noexcept;
    BlockRenderer (const BlockRenderer&) = delete;
    BlockRenderer& operator= (const BlockRenderer&) = delete;

    // Starts a block that writes into left and right (they may be the same
    // channel) with the sequencer's events of the block.
    void begin (float* left, float* right, const SeqEvent* notes, int noteCount, const SeqModEvent* mods, int modCount,
                int stopSample) noexcept;

    // Handles the sequencer's events up to and including `sample` and renders
    // everything before it.
    void renderUpTo (int sample, const Params& params) noexcept;

    const BlockEvents& events() const noexcept { return block; }

private:
    void renderTo (int sample, const Params& params) noexcept;

    Engine& engine;
    NoteHandler& notes;
    BlockEvents block;
    float* left = nullptr;
    float* right = nullptr;
    int renderedTo = 0, noteCursor = 0, modCursor = 0;
};

} // namespace vorn
