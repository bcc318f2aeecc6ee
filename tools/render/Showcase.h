#pragma once

// What the render tool can draw, and the page that shows every kind of control
// the editor framework makes. Each target builds its component for a
// processor; the tool (and the GUI tests) give it the editor's look, a
// backdrop of the editor's background colour and their chosen scale.
//
// Adding a page later is one more entry in targets().

#include "editor/PluginEditor.h"
#include "editor/look/ControlBank.h"
#include "editor/look/GraphView.h"
#include "editor/look/Page.h"
#include "processor/PluginProcessor.h"

#include <functional>
#include <memory>
#include <vector>

namespace showcase {

struct Target
{
    juce::String name; // file name stem and --target argument
    juce::String description;
    std::function<std::unique_ptr<juce::Component> (VornSynthProcessor&)> make; // sized by make()
    // The scale is the processor's view scale: the target is made at that
    // scale, as a host would open the window, and drawn at 100 %.
    bool atViewScale = false;
};

const std::vector<Target>& targets();
const Target* findTarget (const juce::String& name);

// A graph that draws one LFO's rate as a sine: the smallest GraphView.
class RateGraph : public GraphView
{
public:
    explicit RateGraph (juce::AudioProcessorValueTreeState& s);
    double stateHash() override;
    void paint (juce::Graphics&) override;
};

// A tooltip as the tooltip window draws it, sized by the look.
class TipSample : public juce::Component
{
public:
    explicit TipSample (juce::String text);
    void sizeToLook(); // after the look is set
    void paint (juce::Graphics&) override;
    void lookAndFeelChanged() override { sizeToLook(); }

    const juce::String text;
};

// A page of the editor's size holding every control kind: headings, band,
// cards plain, acid and dimmed, card menus (one hovered), knobs plain, gold,
// bipolar, dimmed and modulated, combo boxes plain and accented, toggles,
// text buttons in every style, linear sliders, labels, a link icon, the ACID
// badge, a divider, a note, a graph and tooltips.
class ControlsPage : public Page
{
public:
    explicit ControlsPage (VornSynthProcessor& processor);
    ~ControlsPage() override;

    static constexpr int kWidth = 1000, kHeight = 624;

    // Card indices and the controls the tests look at.
    int oscCard = -1, filterCard = -1, voiceCard = -1, extrasCard = -1;
    juce::Slider* levelKnob = nullptr;  // o1_level, plain
    juce::Slider* semiKnob = nullptr;   // o1_semi, bipolar integer with subtitle
    juce::Slider* panKnob = nullptr;    // o1_pan, bipolar at its centre
    juce::Slider* pwKnob = nullptr;     // o1_pw, teal modulation ring
    juce::Slider* cutoffKnob = nullptr; // f_cutoff, gold with a gold ring
    juce::Slider* resKnob = nullptr;    // f_res, with a link icon
    juce::Slider* envKnob = nullptr;    // f_env, bipolar below 0
    juce::Slider* glideKnob = nullptr;  // glide, dimmed
    juce::Slider* detuneKnob = nullptr; // uni_detune
    juce::ComboBox* waveCombo = nullptr;
    juce::ComboBox* typeCombo = nullptr; // accented
    juce::ComboBox* destCombo = nullptr; // the matrix destinations, with the Effects heading
    juce::ToggleButton* monoToggle = nullptr;
    juce::ToggleButton* slideToggle = nullptr;
    std::vector<std::unique_ptr<juce::TextButton>> buttons; // plain, on, acid off, acid on, warn, lit, note box, small
    std::unique_ptr<juce::Slider> amountSlider, mixSlider;  // linear: bipolar and 0..1
    std::unique_ptr<ControlBank::SliderAttachment> amountAttachment, mixAttachment;
    std::unique_ptr<RateGraph> graph;
    std::unique_ptr<TipSample> titledTip, plainTip;

    ControlBank bank; // last: its controls go before the page's own members
};

// Sets the parameters the showcase shows to values that show each look.
void setShowcaseValues (VornSynthProcessor& processor);

// Puts an acid line into the first patterns and the chain, in A minor.
void setSequencerDemo (VornSynthProcessor& processor);

// Values that show the Voice and Effects pages at work.
void setVoiceShowcaseValues (VornSynthProcessor& processor);
void setEffectsShowcaseValues (VornSynthProcessor& processor);

// Fills the editor's background colour behind a target.
class Backdrop : public juce::Component
{
public:
    explicit Backdrop (std::unique_ptr<juce::Component> content);
    void paint (juce::Graphics&) override;
    juce::Component& content() { return *inner; }

private:
    std::unique_ptr<juce::Component> inner;
};

// Holds the processor's editor window the way a host does: the editor is
// created by the processor at its view scale and told to the processor before
// it goes. `setUp`, when given, is run on the window once it is built.
class EditorHolder : public juce::Component
{
public:
    explicit EditorHolder (VornSynthProcessor& processor,
                           std::function<void (VornSynthEditor&)> setUp = {});
    ~EditorHolder() override;

    VornSynthEditor& window() { return *editor; }

private:
    VornSynthProcessor& processor;
    std::unique_ptr<VornSynthEditor> editor;
};

// Renders `component` (with its children) at `scale` into an image.
juce::Image render (juce::Component& component, float scale);

} // namespace showcase
