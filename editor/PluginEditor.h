#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

class VornSynthProcessor;

// The editor window: the 1000 x 790 canvas scaled by the view scale.
class VornSynthEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int kCanvasWidth = 1000;
    static constexpr int kCanvasHeight = 790;

    explicit VornSynthEditor (VornSynthProcessor&);
    ~VornSynthEditor() override;

    void paint (juce::Graphics&) override;

private:
    VornSynthProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornSynthEditor)
};
