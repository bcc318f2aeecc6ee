#pragma once

#include "CardMenu.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class AcidTag;

// The base of every editor page. Its static furniture (headings, header bands,
// cards, dividers, notes) is data drawn in one pass by paint(); the page owns
// the card menus and ACID badges it creates, and a right-click on a card opens
// that card's menu. Constructors add furniture and make controls through the
// page's ControlBank; later a page dims or highlights a card by writing its
// record and repainting the card's bounds.
class Page : public juce::Component
{
public:
    struct Heading
    {
        int x = 16, y = 0;
        juce::String title, subtitle;
        int gap = 0; // extra space between the title and the subtitle
    };

    struct Card
    {
        juce::Rectangle<int> bounds;
        juce::String title;
        juce::Colour accentColour;
        bool dimmed = false;
        // 0 plain; non-zero draws the gold glow, odd also the acid fill,
        // exactly 1 also the gold outline.
        juce::uint8 highlight = 0;
    };

    struct Divider
    {
        int x = 0, top = 0, bottom = 0;
    };

    struct Note
    {
        juce::Rectangle<int> area;
        juce::String text;
        float fontSize = 12.0f;
    };

    struct MenuArea
    {
        juce::Rectangle<int> card;
        CardMenu* menu = nullptr; // owned by cardMenus
    };

    Page();
    ~Page() override;

    // Returns the x 10 px right of the drawn (upper-case, bold 14) title.
    int addHeading (int x, int y, const juce::String& title, const juce::String& subtitle = {}, int gap = 0);

    // Returns the card's index, its handle for dimming or highlighting later.
    int addCard (juce::Rectangle<int> bounds, const juce::String& title, juce::Colour accent);

    // A card menu for the card at `card`; its button sits at `button`, or at
    // the card's top right when `button` is empty.
    CardMenu* addCardMenu (juce::AudioProcessorValueTreeState& state, juce::Rectangle<int> card,
                           const juce::String& kind, const juce::String& prefix,
                           std::vector<CardMenu::Sibling> siblings, juce::Rectangle<int> button = {});

    AcidTag* addTag (juce::Rectangle<int> bounds);

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

    std::vector<Heading> headings;
    std::vector<juce::Rectangle<int>> bands;
    std::vector<Card> cards;
    std::vector<Divider> dividers;
    std::vector<Note> notes;
    std::vector<MenuArea> menuAreas;
    std::vector<std::unique_ptr<CardMenu>> cardMenus;
    std::vector<std::unique_ptr<AcidTag>> tags;
};
