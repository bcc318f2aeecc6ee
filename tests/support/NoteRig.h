#pragma once

// Plays a vorn::Engine through the note handler and the block renderer, the
// way the audio callback does, without JUCE: MIDI messages as raw bytes at
// sample positions, handled one by one after rendering up to them; the
// sequencer's events of a block, when a test gives them, come first at the
// same sample.

#include "engine/Engine.h"
#include "processor/core/BlockRenderer.h"
#include "processor/core/NoteHandler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace vorntest {

struct NoteRig
{
    struct Message
    {
        std::vector<std::uint8_t> bytes;
        int sample;
    };

    std::unique_ptr<vorn::Engine> owned = std::make_unique<vorn::Engine>();
    vorn::Engine& engine = *owned;
    vorn::Params p;
    vorn::NoteHandler notes { engine, p };
    vorn::BlockRenderer renderer { engine, notes };
    float rate;
    int blockSize;
    std::vector<Message> pending; // for the next block, positions within it
    std::vector<int> cues;        // pattern slots cued so far
    std::vector<float> left, right;

    // The sequencer's events for the next block (and a Trigger-mode stop).
    std::vector<vorn::SeqEvent> seqNotes;
    std::vector<vorn::SeqModEvent> seqMods;
    int stopSample = -1;

    explicit NoteRig (const vorn::Params& patch, float sampleRate = 48000.0f, int block = 512)
        : p (patch), rate (sampleRate), blockSize (block)
    {
        engine.prepare (sampleRate);
    }

    void message (std::vector<std::uint8_t> bytes, int sample) { pending.push_back ({ std::move (bytes), sample }); }
    void noteOn (int note, int velocity, int sample) { message ({ 0x90, std::uint8_t (note), std::uint8_t (velocity) }, sample); }
    void noteOff (int note, int sample) { message ({ 0x80, std::uint8_t (note), 0 }, sample); }
    void controller (int cc, int value, int sample) { message ({ 0xb0, std::uint8_t (cc), std::uint8_t (value) }, sample); }

    // Renders one block with the pending messages and appends its output.
    void block (int n = -1)
    {
        if (n < 0)
            n = blockSize;
        std::vector<float> l (size_t (std::max (n, 1))), r (l.size());
        notes.followModes (p.seq_on != 0, vorn::keyModeFrom (p.seq_keys));
        renderer.begin (l.data(), r.data(), seqNotes.data(), int (seqNotes.size()), seqMods.data(), int (seqMods.size()),
                        stopSample);
        std::stable_sort (pending.begin(), pending.end(), [] (const Message& a, const Message& b) { return a.sample < b.sample; });
        for (const auto& m : pending)
        {
            renderer.renderUpTo (std::clamp (m.sample, 0, n), p);
            const int cue = notes.handle (m.bytes.data(), int (m.bytes.size()));
            if (cue >= 0)
                cues.push_back (cue);
        }
        renderer.renderUpTo (n, p);
        pending.clear();
        seqNotes.clear();
        seqMods.clear();
        stopSample = -1;
        left.insert (left.end(), l.begin(), l.begin() + n);
        right.insert (right.end(), r.begin(), r.begin() + n);
    }

    void run (double seconds)
    {
        const int blocks = int (std::ceil (seconds * rate / blockSize));
        for (int i = 0; i < blocks; ++i)
            block();
    }

    int activeVoices() const
    {
        int n = 0;
        for (const auto& v : engine.voices)
            n += v.active ? 1 : 0;
        return n;
    }

    int gatedVoicesOn (int note) const
    {
        int n = 0;
        for (const auto& v : engine.voices)
            n += (v.active && v.gate && v.note == note) ? 1 : 0;
        return n;
    }
};

} // namespace vorntest
