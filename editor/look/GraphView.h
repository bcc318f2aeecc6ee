#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The base of the parameter-driven graphs. Every 66 ms it asks the graph for a
// cheap hash of what it draws and repaints only when that hash has changed and
// the graph is on screen. A hidden graph keeps its old hash, so it repaints on
// the first tick after it shows again if anything moved meanwhile.
class GraphView : public juce::Component,
                  public juce::Timer
{
public:
    explicit GraphView (juce::AudioProcessorValueTreeState& state);

    // A cheap mix of the drawn values (a weighted sum or similar), not the
    // drawing itself: it runs every tick for every graph, shown or not.
    virtual double stateHash() = 0;

    // Public so a test can tick the graph by hand; subclasses leave it alone.
    void timerCallback() override;

    static constexpr int kTickMs = 66;

protected:
    juce::AudioProcessorValueTreeState* state;
    double lastHash = -1.0; // the hash of the last repaint
};
