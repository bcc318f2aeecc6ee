#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <vector>

namespace vorn {
// The grid steps in beats of each grid choice ("Off", "1/2", ... "1/16 dotted").
constexpr int kNumGridChoices = 11;
constexpr float kGridBeats[kNumGridChoices] = {
    0.0f, 2.0f, 1.0f, 0.5f, 0.25f, 2.0f / 3.0f, 1.0f / 3.0f, 1.0f / 6.0f, 1.5f, 0.75f, 0.375f
};
} // namespace vorn

// The editor of one multi-stage envelope. It keeps no envelope of its own:
// every value is read from the host parameters when it is needed, and every
// edit is a parameter write inside a change gesture, so the audio thread picks
// it up like a knob movement and the host records it as automation.
//
// Mouse: drag the start node or a stage's end node (level, and time between
// its neighbours), drag a stage's diamond to bend it, right-click (or
// Ctrl-click) a node for its menu: free or snapping to the grid. Ctrl pressed
// during a drag moves the node freely.
class MsegGraph : public juce::Component,
                  public juce::Timer
{
public:
    MsegGraph (juce::AudioProcessorValueTreeState& state, int mseg);
    ~MsegGraph() override;

    struct GridLine
    {
        float pos = 0.0f;   // fraction of the envelope's width
        bool major = false; // on a whole beat
    };

    static constexpr int kTimerMs = 50;
    static constexpr int kStartNode = 16; // the start node's index and its bit in the free mask

    // The raw value of "m<n>_" + name, or of `name` itself when it is a whole id.
    float raw (const juce::String& name) const;
    // "m<n>_" + kind + i, kind being "l", "t" or "c".
    juce::String pid (const juce::String& kind, int i) const;

    int stageCount() const;
    juce::Rectangle<float> plotArea() const;
    // The end point of every stage in `area` (the start node is not in the list).
    std::vector<juce::Point<float>> nodes (juce::Rectangle<float> area) const;
    juce::Point<float> startNode (juce::Rectangle<float> area) const;
    // The middle point of stage k (1-based) as drawn: where its diamond sits.
    juce::Point<float> diamond (int k, const std::vector<juce::Point<float>>& points,
                                juce::Point<float> start) const;
    std::vector<GridLine> gridLines() const;

    void showNodeMenu (int index);
    // What the node menu's result does: 1 frees the node, 2 snaps it, 0 nothing.
    void applyNodeMenuResult (int index, int result);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

    int getDragMode() const noexcept { return dragMode; }
    int getDragIndex() const noexcept { return dragIndex; }
    int openGestures() const noexcept { return (int) gestureParams.size(); }

    // The vertical shape of a stage at p (0..1) for curve cv: 0 at its start, 1 at its end.
    static float curveAt (float p, float cv);

private:
    juce::RangedAudioParameter* param (const juce::String& id) const;
    void write (const juce::String& id, float value);
    void beginGesture (const juce::String& id);
    void endGestures();
    int freeMask() const;
    bool snapping (int bit, const juce::ModifierKeys& mods) const;
    void dragStage (int k, juce::Point<float> pointer, bool snap);
    void drawNode (juce::Graphics& g, juce::Point<float> centre, bool free) const;

    // The envelope's raw values, looked up once: the graph reads them on every
    // paint, 20 times a second while it shows.
    struct Values
    {
        std::atomic<float>* stages = nullptr;
        std::atomic<float>* start = nullptr;
        std::atomic<float>* sus = nullptr;
        std::atomic<float>* loop = nullptr;
        std::atomic<float>* sync = nullptr;
        std::atomic<float>* grid = nullptr;
        std::atomic<float>* free = nullptr;
        std::array<std::atomic<float>*, 16> level {}, time {}, curve {};
    };
    static float load (const std::atomic<float>* v) { return v != nullptr ? v->load() : 0.0f; }
    float level (int i) const { return load (values.level[(size_t) i - 1]); }
    float time (int i) const { return load (values.time[(size_t) i - 1]); }
    float curve (int i) const { return load (values.curve[(size_t) i - 1]); }

    juce::AudioProcessorValueTreeState& state;
    int mseg;
    Values values;
    int dragMode = 0; // 0 none, 1 start node, 2 stage node, 3 curve diamond
    int dragIndex = 0;
    float downY = 0.0f;
    float curveAtDown = 0.0f;
    float curveSign = 1.0f;
    std::vector<juce::RangedAudioParameter*> gestureParams;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MsegGraph)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MsegGraph)
};
