#pragma once

#include "Confirmation.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <utility>
#include <vector>

// The menu button in a card's top-right corner (a right-click on the card opens
// the same menu): copy the card to the clipboard, paste it into any card of
// the same kind, reset it, copy it to all its siblings or swap it with one, and
// for some kinds save and load card preset files.
//
// A card is its kind (which cards are interchangeable, "osc") and its
// parameter prefix (which parameters are its own, "o3_"). Its parameters are
// keyed by id less prefix ("o3_semi" -> "semi"), so settings move between the
// cards of one kind. The settings travel as one element:
//
//   <VornSynthCard kind="osc" wave="1" level="0.8" ... [name="..."]/>
//
// on the clipboard as one line, in a card preset file as a document with a
// trailing "name" attribute (informational: loading never reads it).
class CardMenu : public juce::Button
{
public:
    struct Sibling
    {
        juce::String prefix; // "o5_"
        juce::String name;   // "Osc 5", as the Swap with menu shows it
    };

    // (parameter, real value) pairs written as one edit.
    using WritePlan = std::vector<std::pair<juce::RangedAudioParameter*, float>>;

    CardMenu (juce::AudioProcessorValueTreeState& state, const juce::String& kind,
              const juce::String& prefix, std::vector<Sibling> siblings);

    // The processor's parameters, in host order, whose ids start with `prefix`.
    std::vector<juce::RangedAudioParameter*> params (const juce::String& prefix) const;

    // The card's current values.
    std::unique_ptr<juce::XmlElement> cardXml() const;

    // The card on the clipboard when it is one of this kind, else nothing.
    std::unique_ptr<juce::XmlElement> clipboard() const;

    // Applies card XML: every parameter with a matching attribute takes its
    // value (clamped and snapped into the parameter's range); the others keep
    // theirs. A value that is not a finite number is ignored.
    void setFrom (const juce::XmlElement& xml);

    void copyToClipboard();
    void pasteFromClipboard();
    void resetToDefaults();
    void copyToAll();
    void swapWith (const Sibling& other);

    // The menu as it opens now; showMenu() shows it.
    juce::PopupMenu buildMenu();
    void showMenu();

    // Opens the save dialog, which ends in saveCardPreset().
    void savePreset();

    // Saves the card under `typedName`; returns the error to show, or an empty
    // string on success.
    juce::String saveCardPreset (const juce::String& typedName);

    // Shows a failed save's message in the editor's look.
    void showSaveError (const juce::String& error);

    // Begins a gesture on every parameter, sets every value, ends every gesture:
    // the host sees one gesture per parameter and all values arrive together.
    static void apply (const WritePlan& plan);

    const juce::String& getKind() const noexcept { return kind; }
    const juce::String& getPrefix() const noexcept { return prefix; }
    const std::vector<Sibling>& getSiblings() const noexcept { return siblings; }

    using juce::Button::clicked;
    void clicked() override;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    juce::AudioProcessorValueTreeState* state;
    juce::String kind, prefix;
    std::vector<Sibling> siblings;
    // The save dialog, then a failed save's message; closed with the card.
    OwnedDialog dialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CardMenu)
};

// {prefix + i + "_", name + " " + i} for i = 1 … n: ("o", "Osc", 8) gives the eight oscillators.
std::vector<CardMenu::Sibling> siblingsOf (const juce::String& prefix, const juce::String& name, int n);
