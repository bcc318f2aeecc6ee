/*
 * Remembers which preset is loaded, whether it was modified, and how to step back from loads and
 * pattern edits. One mutex guards the identity, the restore data and both undo stacks. restored()
 * starts a period in which programChange() reports repeated or early program changes; loaded() and
 * undone() end it. The snapshot given to restored() waits until takeLoadSnapshot() hands it out
 * once.
 */
#include "state/PresetRecord.h"

namespace vornstate {

namespace {

// A stack that keeps its newest `limit` entries.
template <typename T>
void pushCapped (std::vector<T>& stack, T entry, size_t limit)
{
    // Added first, then trimmed from the front: with a limit of 3, pushing D onto A, B, C leaves
    // B, C, D.
    stack.push_back (std::move (entry));
    if (stack.size() > limit)
        stack.erase (stack.begin());
}

template <typename T>
std::optional<T> popNewest (std::vector<T>& stack)
{
    // back() on an empty vector is undefined, so this case has to leave first.
    if (stack.empty())
        return std::nullopt;
    auto entry = std::move (stack.back());
    stack.pop_back();
    return entry;
}

} // namespace

PresetIdentity PresetRecord::identity() const
{
    const std::lock_guard<std::mutex> hold (lock);
    return { currentProgram, presetName, presetCategory, modifiedSinceLoad.load() };
}

int PresetRecord::program() const
{
    const std::lock_guard<std::mutex> hold (lock);
    return currentProgram;
}

void PresetRecord::loaded (std::optional<int> program, const juce::String& name, const juce::String& category)
{
    const std::lock_guard<std::mutex> hold (lock);
    // From here programChange() reports neither a repeat nor a change that came too soon. The
    // modified mark is not touched.
    stateRestored = false;
    if (program)
        currentProgram = *program;
    presetName = name;
    presetCategory = category;
}

// Unlike loaded(), this leaves the restore mark standing, so programChange() goes on judging
// against the last restore.
void PresetRecord::named (int program, const juce::String& name, const juce::String& category)
{
    const std::lock_guard<std::mutex> hold (lock);
    currentProgram = program;
    presetName = name;
    presetCategory = category;
}

// The program number and the restore mark stay as they are.
void PresetRecord::saved (const juce::String& name, const juce::String& category)
{
    {
        const std::lock_guard<std::mutex> hold (lock);
        presetName = name;
        presetCategory = category;
    }
    modifiedSinceLoad.exchange (false);
}

void PresetRecord::restored (std::map<juce::String, float> snapshot, juce::uint32 nowMs)
{
    const std::lock_guard<std::mutex> hold (lock);
    stateRestored = true;
    restoreTimeMs = nowMs;
    // Replaces a snapshot nobody has taken yet, and its waiting time starts over with the new
    // restore time.
    loadSnapshot = std::move (snapshot);
}

PresetRecord::ProgramChange PresetRecord::programChange (int index, juce::uint32 nowMs, juce::uint32 quietMs) const
{
    const std::lock_guard<std::mutex> hold (lock);
    ProgramChange change;
    change.restored = stateRestored;
    change.repeat = stateRestored && index == currentProgram;
    // Unsigned subtraction survives the wrap of the millisecond counter: restored at 4294967290
    // and asked at 10, the difference is 16. A change exactly quietMs later is no longer too soon.
    change.tooSoon = stateRestored && (juce::uint32) (nowMs - restoreTimeMs) < quietMs;
    return change;
}

std::optional<std::map<juce::String, float>> PresetRecord::takeLoadSnapshot (juce::uint32 nowMs, juce::uint32 afterMs)
{
    std::map<juce::String, float> snapshot;
    const std::lock_guard<std::mutex> hold (lock);
    // An empty snapshot counts as none; exactly afterMs after the restore is late enough.
    if (loadSnapshot.empty() || (juce::uint32) (nowMs - restoreTimeMs) < afterMs)
        return std::nullopt;
    // The swap empties the member, so later calls return nothing until restored() supplies another
    // snapshot.
    snapshot.swap (loadSnapshot);
    return snapshot;
}

void PresetRecord::pushUndo (UndoStep step)
{
    const std::lock_guard<std::mutex> hold (lock);
    // The identity standing now overwrites whatever the caller put in the step. Push before
    // loaded() changes the name, or undoing would bring back the new preset's name.
    step.program = currentProgram;
    step.presetName = presetName;
    step.presetCategory = presetCategory;
    step.presetModified = modifiedSinceLoad.load();
    pushCapped (steps, std::move (step), kMaxUndoSteps);
}

// Taking a step off changes no identity; undone() writes it back.
std::optional<UndoStep> PresetRecord::popUndo()
{
    const std::lock_guard<std::mutex> hold (lock);
    return popNewest (steps);
}

void PresetRecord::undone (const UndoStep& step)
{
    const std::lock_guard<std::mutex> hold (lock);
    currentProgram = step.program;
    presetName = step.presetName;
    presetCategory = step.presetCategory;
    modifiedSinceLoad.store (step.presetModified);
    stateRestored = false;
}

void PresetRecord::pushPatternUndo (PatternUndo step)
{
    const std::lock_guard<std::mutex> hold (lock);
    // Stored as given: a pattern step gets no preset identity, and its stack has its own limit.
    pushCapped (patternSteps, std::move (step), kMaxPatternUndos);
}

std::optional<PatternUndo> PresetRecord::popPatternUndo()
{
    const std::lock_guard<std::mutex> hold (lock);
    return popNewest (patternSteps);
}

juce::String PresetRecord::undoLabel() const
{
    const std::lock_guard<std::mutex> hold (lock);
    // The label of the step popUndo() would return next, or an empty string when there is none.
    return steps.empty() ? juce::String() : steps.back().label;
}

bool PresetRecord::hasPatternUndo() const
{
    const std::lock_guard<std::mutex> hold (lock);
    return ! patternSteps.empty();
}

size_t PresetRecord::undoDepth() const
{
    const std::lock_guard<std::mutex> hold (lock);
    return steps.size();
}

size_t PresetRecord::patternUndoDepth() const
{
    const std::lock_guard<std::mutex> hold (lock);
    return patternSteps.size();
}

// Returns a copy, so the caller can walk the steps without holding the lock.
std::vector<UndoStep> PresetRecord::undoSteps() const
{
    const std::lock_guard<std::mutex> hold (lock);
    return steps;
}

std::vector<PatternUndo> PresetRecord::patternUndos() const
{
    const std::lock_guard<std::mutex> hold (lock);
    return patternSteps;
}

void PresetRecord::clearUndo()
{
    // One lock spans both clears, so no other locked call sees one stack emptied and the other
    // still full.
    const std::lock_guard<std::mutex> hold (lock);
    steps.clear();
    patternSteps.clear();
}

} // namespace vornstate
