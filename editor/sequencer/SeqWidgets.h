#pragma once

// The small widgets of the sequencer page: the pattern and chain slot button,
// the Preview play/stop button, a step's note box, the buttons that cycle a
// step's octave and gate, and the two-octave note picker.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The name of a scale degree, 0..11 semitones above the root ("1", "♭2" ... "7").
juce::String degreeName (int semitones);

// A pattern slot or chain slot: a pill lit coral while it holds the pattern
// shown, with a blinking outline while it holds the pattern that plays next.
// It remembers whether the last click was a popup click (right button or ctrl)
// so a chain slot can offer its menu instead.
class PatternButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;

    void clicked (const juce::ModifierKeys& mods) override;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    bool current = false;    // holds the pattern shown (chain: the position playing)
    bool next = false;       // holds the pattern that plays next
    bool blink = false;      // the lit half of the blink
    bool blank = false;      // blank pattern or empty chain slot
    bool rightClick = false; // the last click was a popup click
};

// Play/stop of the page's preview. It does not toggle by itself: its state
// mirrors the processor's preview flag, which the page sets.
class PreviewButton : public juce::Button
{
public:
    PreviewButton();
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

// A step's note box: the note name with the scale degree beneath. It is on
// while its step is the selected one.
class NoteBox : public juce::TextButton
{
public:
    NoteBox();
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    juce::String degree; // empty: none shown
};

// A button bound to a choice parameter that steps to the next choice on each
// click (wrapping), each click one complete change gesture.
class CycleButton : public juce::TextButton
{
public:
    CycleButton (juce::RangedAudioParameter& parameter, const juce::StringArray& labels);

    void clicked() override;

    const juce::StringArray labels;
    int index = -1; // the value shown

private:
    void valueChanged (float value);

    juce::ParameterAttachment attachment;
};

// Two octaves of keys (25, C to C) on which the selected step's note is
// picked. Keys outside the sequencer's key and scale are greyed and refuse
// clicks; the others show their scale degree. The lower row is the step's
// base octave (-1, or 0 for steps at 0 and +1), the upper row the one above.
class PianoPicker : public juce::Component,
                    public juce::SettableTooltipClient
{
public:
    static constexpr int kKeys = 25;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    juce::String getTooltip() override;

    juce::Rectangle<float> keyBounds (int key) const;
    // The key under a point, black keys first (they lie on top), or -1.
    int keyAt (juce::Point<float> p) const;
    bool inScale (int key) const;
    static bool isBlack (int key);

    // The key name of a note (any octave), sharps as "♯".
    static juce::String noteName (int note);
    // "A Minor": the root's name and the scale's.
    juce::String scaleName() const;

    std::function<void (int)> onPick; // the picked key 0..24
    int selectedKey = -1;
    int lowOctave = 1; // octave index of the lower row: 0 is -1, 1 is 0
    int root = 0;
    int scale = 0;
    juce::Label* hint = nullptr; // the page's line above the keys
};
