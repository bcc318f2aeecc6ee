#pragma once

#include "Pages.h"
#include "PresetBox.h"
#include "PresetBrowser.h"
#include "SavePanel.h"
#include "editor/look/Confirmation.h"
#include "editor/look/HelpTexts.h"
#include "processor/EditorLink.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// The main panel: the one component on the editor's fixed 1000 x 790 canvas.
// It draws the header (logo, titles, the output meter) and the footer (a hint
// about the loaded preset, the sequencer's key mode, the note or key being
// played), holds the header controls, the eight tabs and their pages, the
// preset browser and the save panel, and owns the info pop-up window. A 33 ms
// timer keeps the meter, the footer, the preset name and the knobs'
// modulation rings current. Every child's bounds are set once, on the canvas;
// the editor window scales the whole panel.
class Content : public juce::Component,
                public juce::Timer
{
public:
    // A knob that shows how its parameter is being modulated.
    struct ModKnob
    {
        juce::Slider* slider = nullptr; // owned by its page
        juce::RangedAudioParameter* param = nullptr;
        int modView = 0; // index into the processor's modulation readout
        int hold = 0;    // ticks the ring stays after meeting the knob's value
    };

    static constexpr int kTickMs = 33;
    static constexpr int kWidth = 1000, kHeight = 790;
    static const juce::Rectangle<int> kPageArea;
    static const juce::Rectangle<int> kMeterArea, kFooterArea, kReadoutArea; // what a tick repaints

    // `viewSizeCallback` sets the window's size for a percentage. `pageList`
    // is the editor's pages unless a test brings its own.
    Content (EditorLink&, std::function<void (int)> viewSizeCallback,
             const std::vector<TabPage>& pageList = editorPages());
    ~Content() override;

    void paint (juce::Graphics&) override;
    // The 33 ms tick (public so tests tick by hand), and the same at a given
    // 32-bit millisecond counter.
    void timerCallback() override;
    void tickAt (juce::uint32 nowMs);

    // Ticks the view-size item of the window's scale, or shows the percentage.
    void showViewSize (float scale);
    void updateModArcs();
    // Shows the loaded preset's name and finds it in the list; with
    // `refreshIfMissing` a preset missing from the list makes it rescan once.
    void showCurrentPreset (bool refreshIfMissing);
    void refreshPresets();
    // The footer's label and text, at a 32-bit millisecond counter.
    std::pair<juce::String, juce::String> footerWithSeqHint (juce::uint32 nowMs) const;
    // The note or key readout: label and text.
    std::pair<juce::String, juce::String> readout() const;
    // Where the footer's text is drawn, after its label and up to the readout
    // (while one shows) or the version; where the version's text begins.
    juce::Rectangle<float> footerTextArea() const;
    static float versionLeft();
    // `text` when it fits `width` in `font`, else as many whole words as fit
    // before an ellipsis.
    static juce::String fitToWidth (const juce::String& text, const juce::Font& font, float width);
    static constexpr float kFooterGap = 10.0f;
    // The meter's level in dB (-100 for silence) and its text ("-6.0 dBFS").
    static float meterDb (float level);
    static juce::String peakText (float level);
    // A factory description's first sentence, as the footer shows it.
    static juce::String firstSentence (const juce::String& description);

    // Actions of the header and the browser.
    void showPage (int index);
    void openBrowser();
    void stepPreset (bool forward);
    // Loads a list entry's preset, when it can be read.
    void load (const vornpresets::PresetInfo& entry);
    void undo();
    void confirmInit();
    void chooseViewSize();
    void toggleInfo();
    void openSavePanel();
    // Writes the current sound (and with `includePatterns` the bank being
    // viewed) as a user preset; the error says what to correct.
    juce::Result writeUserPreset (const juce::String& name, const juce::String& category, bool includePatterns,
                                  const juce::String& description, const juce::String& author);

    EditorLink& processor;
    std::function<void (int)> viewSizeCallback;
    int lastPatternLoads = 0;
    std::vector<ModKnob> modKnobs;
    int lastBlockCount = -1;
    int staleTicks = 0;
    juce::uint32 patternNoticeMs = 0;
    // The undo step the patterns-loaded notice tells of: the newest when the
    // load was seen. The notice ends once another step is the newest (the
    // load was undone, or another preset loaded after it).
    size_t patternNoticeDepth = 0;
    juce::String patternNoticeLabel;
    juce::uint32 lastTickMs = 0;
    juce::Image logo;
    float meterLevel = 0.0f;
    std::vector<std::unique_ptr<juce::Component>> pages;
    std::vector<std::unique_ptr<juce::TextButton>> tabs;
    PresetBox presetBox;
    juce::ComboBox viewSize;
    juce::TextButton prevButton { "<" }, nextButton { ">" }, saveButton { "Save" }, infoButton { "Info" },
        initButton { "Init" };
    SavePanel savePanel;
    PresetBrowser browser;
    std::vector<vornpresets::PresetInfo> presets;
    juce::String shownName, shownCategory;
    juce::String footerText, footerLabel;
    juce::String readoutText, readoutLabel;
    int currentIndex = -1;
    bool shownModified = false;
    InfoTooltips tooltips { this };
    // Init's question: a window of its own, closed unanswered with the panel.
    Confirmation initQuestion;

private:
    void collectModKnobs (juce::Component& parent);
    void meterTick();
    void footerTick (juce::uint32 nowMs);
    void readoutTick();
    void paintHeader (juce::Graphics&);
    void paintFooter (juce::Graphics&);
    void repaintArea (juce::Rectangle<int> area);
    float rawValue (const char* id) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Content)
};
