#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class EditorLink;
class PlumoLook;
class Content;
class HostKeyboard;

// The editor window: the main panel's fixed 1000 x 790 canvas scaled as a
// whole to the window, between 60 % and 160 % at the canvas's aspect ratio.
// The view scale lives in the processor and the settings file: the window
// stores it after every resize, writes the file once a resize has settled,
// and follows a scale that changed elsewhere (a restored project).
class VornSynthEditor : public juce::AudioProcessorEditor,
                        public juce::Timer
{
public:
    static constexpr int kCanvasWidth = 1000, kCanvasHeight = 790;
    static constexpr int kMinWidth = 600, kMinHeight = 474, kMaxWidth = 1600, kMaxHeight = 1264;
    static constexpr int kTickMs = 250;

    explicit VornSynthEditor (EditorLink&);
    ~VornSynthEditor() override;

    void resized() override;
    // The 250 ms tick; public so tests tick it by hand.
    void timerCallback() override;

    Content& panel() noexcept { return *content; }
    int ticksBeforeSave() const noexcept { return pendingSaveTicks; }

private:
    // The window's size for a view-size percentage; it keeps its place.
    void showPercent (int percent);

    EditorLink& processor;
    int pendingSaveTicks = 0;
    double builtAtMs = 0.0;
    std::unique_ptr<PlumoLook> look;
    std::unique_ptr<Content> content;
    juce::ComponentBoundsConstrainer constrainer;
    std::unique_ptr<HostKeyboard> hostKeyboard; // only inside a host's window

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornSynthEditor)
};
