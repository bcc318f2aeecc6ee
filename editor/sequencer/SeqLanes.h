#pragma once

// The two lanes of the sequencer page: the note lane, a read-only picture of
// the pattern being edited, and the modulation lane, in which each step's
// modulation value is drawn and dragged.

#include "editor/look/GraphView.h"
#include "params/Params.h"

#include <functional>
#include <vector>

// The left edge of step i's cell in lane pixels: 58.5 px per step, rounded to
// the nearest pixel with ties to even (0, 58, 117, 176, 234, ...), so a cell
// lines up with its step column on the page.
int seqStepLeft (int step);

// The pattern being edited as a lane: a bar per sounding note at its (scale
// snapped) pitch, ties joining bars, slides as gold lines into the next note,
// accents as gold triangles, rests as dots; the step playing is lit, the
// selected step framed and the steps beyond the pattern length shaded.
class SeqView : public GraphView
{
public:
    using StepSource = std::function<int()>;

    // `currentStep` gives the step the sequencer is on (-1 while stopped),
    // `selectedStep` the page's selected step.
    SeqView (juce::AudioProcessorValueTreeState& state, StepSource currentStep, StepSource selectedStep);

    // The step parameters and the key and scale as a patch record.
    vorn::Params pattern() const;
    double stateHash() override;
    void paint (juce::Graphics&) override;

    // Per step of the pattern: whether it sounds, and whether its sound runs
    // on into the next step (a tie or a slide). A tie at the start continues
    // a note held at the end.
    struct Flow
    {
        bool sounding[16] = {};
        bool connected[16] = {};
        int length = 1;
    };
    static Flow flow (const vorn::Params& p);

    // The y of pitch p (note + 12 octave index + 24) in a lane of height h:
    // 24 on the base line, 60 at the top.
    static float pitchY (float p, float h);

private:
    StepSource currentStep, selectedStep;
};

// Each step's modulation value (-100..100) as a bar up or down from a centre
// line; pressing or dragging writes the step under the pointer, one open
// gesture per touched step until release.
class SeqModLane : public GraphView,
                   public juce::SettableTooltipClient
{
public:
    explicit SeqModLane (juce::AudioProcessorValueTreeState& state);
    ~SeqModLane() override;

    static juce::String id (int step);
    static int stepAt (float x);
    // The value a pointer at y writes in a lane of height h (dead zone ±3 reads 0).
    static int valueAt (float y, float h);

    void write (int step, int value);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    double stateHash() override;
    void paint (juce::Graphics&) override;

    std::function<void (int)> onStep; // a newly entered step
    std::vector<juce::RangedAudioParameter*> gestures;
    int lastStep = -1;

private:
    void touch (const juce::MouseEvent&);
    void endGestures();
};
