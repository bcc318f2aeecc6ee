#pragma once

#include "editor/look/GraphView.h"

#include <atomic>

// The small preview on an oscillator card and on the sub card: two cycles of
// the chosen shape, a square's pulse width, the unison copies as bars spread
// by the detune, and a label with the shape's name, the pulse width and the
// copy count or OFF. It draws the idealised shape from the parameters, not
// the engine's output.
class WaveView : public GraphView
{
public:
    // pwId is empty for the sub, which has no pulse width.
    WaveView (juce::AudioProcessorValueTreeState& state, const juce::String& waveId, const juce::String& pwId,
              const juce::String& levelId);

    // 1 for the sub; for an oscillator the unison copy count, 1 below two.
    int unisonCopies() const;

    // The label drawn under the curve, e.g. "SQUARE  25%  x4".
    juce::String labelText() const;

    double stateHash() override;
    void paint (juce::Graphics&) override;

    const juce::String waveId, pwId, levelId;

private:
    // Looked up once: the hash runs every tick for every view.
    std::atomic<float>* wave = nullptr;
    std::atomic<float>* pulseWidth = nullptr;
    std::atomic<float>* level = nullptr;
    std::atomic<float>* uniVoices = nullptr;
    std::atomic<float>* uniDetune = nullptr;

    static float read (const std::atomic<float>* p) { return p != nullptr ? p->load() : 0.0f; }
    int shape() const { return (int) read (wave); }
    float pw() const { return pwId.isEmpty() ? 0.5f : read (pulseWidth); }
    bool off() const { return level == nullptr || level->load() < 0.001f; }
};
