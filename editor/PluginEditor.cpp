#include "PluginEditor.h"

#include "processor/LoadLog.h"
#include "processor/PluginProcessor.h"

#include <cmath>

VornSynthEditor::VornSynthEditor (VornSynthProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    const auto t0 = juce::Time::getMillisecondCounterHiRes();
    const float scale = p.viewScale();
    setSize ((int) std::lround (kCanvasWidth * scale), (int) std::lround (kCanvasHeight * scale));

    const auto now = juce::Time::getMillisecondCounterHiRes();
    writeLoadLog ("    editor: window built in " + juce::String (now - t0, 1) + " ms, "
                  + juce::String ((now - p.builtAtMs()) / 1000.0, 2) + " s after the instance was built");
}

VornSynthEditor::~VornSynthEditor() = default;

void VornSynthEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff15171c));
    g.setColour (juce::Colours::white.withAlpha (0.6f));
    g.setFont (18.0f);
    g.drawText ("VornSynth", getLocalBounds(), juce::Justification::centred);
}
