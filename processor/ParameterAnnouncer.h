#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// Tells the host, and every other listener, of parameter values the plug-in
// set itself (a program, a preset, an undo), always from the message thread.
//
// On the message thread the change is told at once. A change made on another
// thread is a host's own program change: JUCE's VST3 wrapper would hand it to
// the host only with the next audio block, and hosts that replay a project's
// program before restoring its state (headless Ardour does, from a thread of
// its own) would get the program's values after the restore and adopt them.
// Such a change is therefore told from the message thread once the host has
// been quiet for a moment (a state restore counts as the host's doing), with
// the value each parameter holds by then.
class ParameterAnnouncer final : private juce::AsyncUpdater
{
public:
    // `quietly` runs its argument so that the values it announces do not
    // count as the user's edits.
    using Quietly = std::function<void (const std::function<void()>&)>;

    static constexpr juce::uint32 kQuietMs = 150;

    // `cells` are the values the plug-in reads, one per parameter.
    // `toldEverything`: the host knows no value it has not been told, not
    // even a default (an LV2 host), so after a write the host caused it hears
    // them all.
    ParameterAnnouncer (const std::vector<juce::RangedAudioParameter*>& parameters,
                        const std::vector<std::atomic<float>*>& cells, Quietly quietly, bool toldEverything);
    ~ParameterAnnouncer() override;

    // Parameter `index` now holds `normalised`: told at once on the message
    // thread, else its value cell takes the value now and the rest is noted
    // for tick().
    void announce (size_t index, float normalised, juce::uint32 nowMs);

    // Every parameter's value once more, soon, from the message thread.
    void announceAll();

    // A write the host caused (the first prepare, a state restore, a host
    // program change) has been made: a host that must be told everything
    // hears every value; others heard what moved.
    void afterHostWrite();

    // A state restore: what was noted waits another quiet moment, so that it
    // is told after the restore, with the restored values.
    void holdNoted (juce::uint32 nowMs);

    // The message thread's timer: tells what was noted once nothing new has
    // been noted for kQuietMs.
    void tick (juce::uint32 nowMs);

private:
    void handleAsyncUpdate() override;
    void tellPending();

    const std::vector<juce::RangedAudioParameter*>& params;
    const std::vector<std::atomic<float>*>& values;
    Quietly quietly;
    std::unique_ptr<std::atomic<bool>[]> pending;
    const bool tellEverything;
    std::atomic<bool> noted { false };
    std::atomic<juce::uint32> notedAtMs { 0 };
};
