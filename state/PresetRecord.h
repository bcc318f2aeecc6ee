#pragma once

#include <juce_core/juce_core.h>

#include "sequencer/PatternCodec.h"
#include "sequencer/SeqRecords.h"

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace vorntest {
struct ProcessorInternals;
}

namespace vornstate {

// The loaded preset as one consistent copy.
struct PresetIdentity
{
    int program = 0; // the factory row, also while a user preset is loaded
    juce::String name, category;
    bool modified = false;
};

// One whole-state undo step: everything a preset load replaces.
struct UndoStep
{
    juce::String label;
    std::vector<float> values; // raw value of every host parameter, host order
    vorn::SeqBankRecord bank;  // with the edit pattern, the bank shown and chain mode
    int cued = 0;
    int program = 0;
    bool presetModified = false;
    juce::String presetName, presetCategory;
};

// One pattern as it was before a generator run changed it.
struct PatternUndo
{
    int index = 0;
    vorn::SeqPattern pattern;
    juce::String label;
};

// The loaded preset (the host's program, its name and category, whether it
// was changed since), the two undo stacks (whole-state steps taken before
// preset loads, pattern steps taken before generator runs; no redo), and
// what a restore leaves for later: whether the state was restored and when,
// and the values right after it, looked at again 3 s later.
//
// The host may restore state or change programs on its own thread while the
// editor and the timer read these: one lock guards them all, held only while
// they are copied or replaced, never across a parameter write or a call into
// the host, and never on the audio thread. The modified flag is an atomic of
// its own, set on whatever thread changes a parameter.
class PresetRecord
{
public:
    static constexpr size_t kMaxUndoSteps = 10;
    static constexpr size_t kMaxPatternUndos = 20;

    PresetIdentity identity() const;
    int program() const;

    // --- whether the sound was changed since the preset was loaded ----------
    void setModified (bool modified) noexcept { modifiedSinceLoad.store (modified); }
    void markEdited() noexcept { modifiedSinceLoad.exchange (true); }

    // --- who is loaded ----------------------------------------------------------
    // A preset load: the program (a factory row; nothing keeps it for a user
    // preset), name and category; the load is no restore.
    void loaded (std::optional<int> program, const juce::String& name, const juce::String& category);
    // A restore: the program, name and category the state names.
    void named (int program, const juce::String& name, const juce::String& category);
    // The sound was just saved as the user preset `name` in `category`: that
    // is now the loaded preset, unmodified.
    void saved (const juce::String& name, const juce::String& category);

    // --- the restore's bookkeeping ----------------------------------------------
    // The restore is done at `nowMs`; `snapshot` holds the values it left.
    void restored (std::map<juce::String, float> snapshot, juce::uint32 nowMs);
    // How a host's program change to `index` at `nowMs` meets the last restore.
    struct ProgramChange
    {
        bool restored = false; // the last load was a restore
        bool repeat = false;   // ... and names this program
        bool tooSoon = false;  // ... and ended less than `quietMs` ago
    };
    ProgramChange programChange (int index, juce::uint32 nowMs, juce::uint32 quietMs) const;
    // The values the last restore left, once `afterMs` have passed since it
    // (then only once); nothing before.
    std::optional<std::map<juce::String, float>> takeLoadSnapshot (juce::uint32 nowMs, juce::uint32 afterMs);

    // --- undo --------------------------------------------------------------------------
    // Takes the identity into the step and pushes it; the oldest step beyond
    // kMaxUndoSteps goes.
    void pushUndo (UndoStep step);
    std::optional<UndoStep> popUndo();
    // An undo step was applied: its identity is the loaded preset's again.
    void undone (const UndoStep& step);
    void pushPatternUndo (PatternUndo step);
    std::optional<PatternUndo> popPatternUndo();
    juce::String undoLabel() const; // the newest whole-state step's label, or empty
    bool hasPatternUndo() const;
    size_t undoDepth() const;
    size_t patternUndoDepth() const;
    std::vector<UndoStep> undoSteps() const;
    std::vector<PatternUndo> patternUndos() const;
    // Both stacks emptied at once (a state chunk replaced everything).
    void clearUndo();

private:
    friend struct vorntest::ProcessorInternals;

    mutable std::mutex lock;
    int currentProgram = 0;
    juce::String presetName { "Twang Bass" }, presetCategory { "Bass" };
    bool stateRestored = false;
    juce::uint32 restoreTimeMs = 0; // the last restore's, which its load snapshot is of
    std::vector<UndoStep> steps;
    std::vector<PatternUndo> patternSteps;
    std::map<juce::String, float> loadSnapshot;

    std::atomic<bool> modifiedSinceLoad { false };
};

} // namespace vornstate
