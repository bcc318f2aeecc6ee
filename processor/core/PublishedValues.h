#pragma once

// What the audio thread, the tuner thread and the preset apply publish for
// the editor, which polls it on its timers without locks. The processor hands
// it out by const reference: a reader can load every value and take the
// max-hold meters, and nothing else. Each value is one atomic word, so a
// reader may see a value one block old, or ring elements from two successive
// blocks; everything here is for display and logging only.

#include "engine/Readouts.h"

#include <atomic>

namespace vorn {

// One value a single thread publishes. Readers call it: `published().currentStep()`.
template <typename T>
class Published
{
public:
    constexpr explicit Published (T initial = T {}) noexcept : value (initial) {}

    T operator()() const noexcept { return value.load (std::memory_order_relaxed); }

    // A plain store for display values; `exchange` where a reader acts on the
    // value (the pattern bank follows what plays, an export reads the tempo).
    void store (T v) noexcept { value.store (v, std::memory_order_relaxed); }
    void exchange (T v) noexcept { value.exchange (v); }
    void increment() noexcept { ++value; }

private:
    std::atomic<T> value;
};

// A fixed row of published values, element by element.
template <typename T, int N>
class PublishedArray
{
public:
    static constexpr int size = N;

    T operator() (int i) const noexcept { return cells[(size_t) i].load (std::memory_order_relaxed); }
    void store (int i, T v) noexcept { cells[(size_t) i].store (v, std::memory_order_relaxed); }
    void fill (T v) noexcept
    {
        for (auto& c : cells)
            c.store (v, std::memory_order_relaxed);
    }

private:
    std::atomic<T> cells[(size_t) N] {};
};

// A max-hold meter: the audio thread raises it every block, its one reader
// takes it (the peak since the last take) and so resets it to 0. A raise that
// overlaps a take can drop one candidate below what was just taken.
class MaxHold
{
public:
    void raise (float candidate) noexcept
    {
        if (candidate > value.load (std::memory_order_relaxed))
            value.store (candidate, std::memory_order_relaxed);
    }

    float take() const noexcept { return value.exchange (0.0f); }

private:
    mutable std::atomic<float> value { 0.0f };
};

// The last two seconds of the Duck & Pump stage, one column at a time: the
// lowest pump gain of each column (1 = no ducking) and the highest absolute
// side-chain sample. writeIndex() is the column written next.
class PumpScope
{
public:
    static constexpr int kColumns = 256;

    float gain (int column) const noexcept { return gains (column); }
    float sideChainPeak (int column) const noexcept { return peaks (column); }
    int writeIndex() const noexcept { return index(); }

    // Both rings first, then the index, so a reader never sees the new index
    // before its column.
    void pushColumn (float minGain, float peak) noexcept
    {
        const int w = index();
        gains.store (w, minGain);
        peaks.store (w, peak);
        index.store ((w + 1) % kColumns);
    }

    // No ducking shown (before the first block at a new rate).
    void clearGains() noexcept { gains.fill (1.0f); }

private:
    PublishedArray<float, kColumns> gains, peaks;
    Published<int> index { 0 };
};

struct PublishedValues
{
    // --- audio thread, every block, right after the host position is read ---
    Published<int> audioBlockCount { 0 }; // counts every callback, empty blocks too
    Published<int> transportState { -1 }; // -1 no position from the host, 0 stopped, 1 playing
    Published<double> hostPpq { 0.0 };    // the host's position in quarter notes, 0 without one
    Published<int> blockSize { 0 };
    Published<double> hostTempo { 120.0 };    // BPM used in the block: the host's, or the free tempo
    Published<double> hostGivenTempo { 0.0 }; // the host's own BPM in the block, 0 when it gave none

    // --- audio thread, during the side-chain analysis ---
    Published<bool> sidechainActive { false }; // the host delivers side-chain channels
    MaxHold duckMeters[2];                     // side-chain input peak, duck follower level

    // --- audio thread, after the sequencer ran ---
    Published<int> playingPattern { -1 }; // the pattern being played, -1 while stopped
    Published<int> chainPosition { -1 };  // its entry in the chain, -1 without chain
    Published<int> currentStep { -1 };    // the step of that pattern, -1 while stopped
    Published<bool> seqRunning { false }; // seq_on and the sequence runs in this block
    Published<int> keyTranspose { 0 };    // the held key - 60 applied to the sequencer

    // --- audio thread, after rendering: the knobs' modulation arcs ---
    PublishedArray<float, kNumReadouts> modViewValue; // the modulated value in the target's own units
    PublishedArray<int, kNumReadouts> modViewKind;    // 0 none, 1 voice source, 2 sequencer-type source

    // --- audio thread, after the pump ---
    Published<float> pumpPhase { 0.0f }; // 0..1, the pump's place in its cycle
    PumpScope pumpScope;

    // --- audio thread, last ---
    Published<int> displayNote { -1 };        // the note of the voice shown, -1 without one
    Published<float> displayPitchHz { 0.0f }; // its sub oscillator's frequency, 0 without one
    MaxHold compMeters[2];                    // compressor gain reduction (dB), its input level
    MaxHold outputPeak;

    // --- tuner thread ---
    Published<float> kickPitch { 0.0f }; // Hz, the median of the last three kicks; 0 until one is measured

    // --- message thread: a preset that brings patterns (the editor shows the sequencer) ---
    Published<int> patternLoadCount { 0 };
};

} // namespace vorn
