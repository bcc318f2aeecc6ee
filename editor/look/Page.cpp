/*
 * Stores a page's static drawing as records and paints them back to front: headings, header bands,
 * cards, dividers, then notes. The add methods append a record or create a child component that
 * the page owns. A card's index stays valid while cards are only appended. Popup clicks that land
 * on the page itself are looked up in menuAreas to find the menu to open.
 */
#include "Page.h"

#include "Badges.h"
#include "Fonts.h"
#include "Mouse.h"
#include "Palette.h"

#include <cmath>

namespace {

// Multiplies the alpha the colour already has: an opaque 255 at 0.35 gives 89.
juce::Colour scaledAlpha (juce::Colour c, float factor)
{
    return c.withAlpha ((juce::uint8) juce::jmin (255L, std::lround (c.getAlpha() * factor)));
}

juce::Rectangle<float> grown (juce::Rectangle<int> r, float by)
{
    return { (float) r.getX() - by, (float) r.getY() - by,
             juce::jmax (0.0f, (float) r.getWidth() + 2.0f * by), juce::jmax (0.0f, (float) r.getHeight() + 2.0f * by) };
}

// Must use the same font and upper-casing as paint() uses for titles, or whatever is placed after
// a title would overlap it or drift away.
int titleWidth (const juce::String& title)
{
    return (int) std::ceil (textWidth (sans (14.0f, true), title.toUpperCase()));
}

} // namespace

Page::Page()
{
    // A click on the page's empty space leaves no control focused (KeyFocus.h).
    setWantsKeyboardFocus (true);
}

// Defined here, where AcidTag is a complete type: the header only forward-declares it, and
// deleting through unique_ptr needs the full type.
Page::~Page() = default;

int Page::addHeading (int x, int y, const juce::String& title, const juce::String& subtitle, int gap)
{
    headings.push_back ({ x, y, title, subtitle, gap });
    return x + titleWidth (title) + 10;
}

int Page::addCard (juce::Rectangle<int> bounds, const juce::String& title, juce::Colour accent)
{
    cards.push_back ({ bounds, title, accent, false, 0 });
    return (int) cards.size() - 1;
}

CardMenu* Page::addCardMenu (juce::AudioProcessorValueTreeState& state, juce::Rectangle<int> card,
                             const juce::String& kind, const juce::String& prefix,
                             std::vector<CardMenu::Sibling> siblings, juce::Rectangle<int> button)
{
    auto menu = std::make_unique<CardMenu> (state, kind, prefix, std::move (siblings));
    menu->setName ("Card menu");
    menu->setTooltip ("Copy, paste or reset (or right-click the card)");
    // The default button ends 8 px short of the card's right edge: for a card at x 16 and 300 wide
    // it runs from 286 to 308, and the card ends at 316.
    menu->setBounds (button.getWidth() > 0 && button.getHeight() > 0
                         ? button
                         : juce::Rectangle<int> (card.getX() + card.getWidth() - 30, card.getY() + 4, 22, 13));
    // Keeps the button above controls the page adds later, which could otherwise cover it.
    menu->setAlwaysOnTop (true);
    addAndMakeVisible (*menu);
    // The raw pointer stays valid after the move below, since moving a unique_ptr leaves the menu
    // itself in place.
    menuAreas.push_back ({ card, menu.get() });
    cardMenus.push_back (std::move (menu));
    return cardMenus.back().get();
}

AcidTag* Page::addTag (juce::Rectangle<int> bounds)
{
    auto tag = std::make_unique<AcidTag>();
    tag->setBounds (bounds);
    addAndMakeVisible (*tag);
    tags.push_back (std::move (tag));
    return tags.back().get();
}

void Page::paint (juce::Graphics& g)
{
    for (const auto& h : headings)
    {
        const auto title = h.title.toUpperCase();
        g.setColour (col::text);
        g.setFont (sans (14.0f, true));
        g.drawText (title, juce::Rectangle<int> (h.x, h.y, 400, 18), juce::Justification::centredLeft, true);

        if (h.subtitle.isNotEmpty())
        {
            g.setColour (col::desc);
            g.setFont (sans (12.5f));
            // Starts 14 px right of the x that addHeading returned, plus the heading's gap.
            g.drawText (h.subtitle, juce::Rectangle<int> (h.x + titleWidth (h.title) + h.gap + 24, h.y, 600, 18),
                        juce::Justification::centredLeft, true);
        }
    }

    g.setColour (col::header);
    for (const auto& band : bands)
        g.fillRoundedRectangle (band.toFloat(), 12.0f);

    for (const auto& card : cards)
    {
        const auto b = card.bounds;
        if (card.highlight != 0)
        {
            const struct
            {
                juce::uint8 alpha;
                float grow, corner;
            } rings[] = {
                { 0x0e, 0.5f, 13.0f }, { 0x0a, 1.5f, 14.0f }, { 0x06, 2.5f, 15.0f }, { 0x03, 3.5f, 16.0f }
            };
            for (const auto& ring : rings)
            {
                g.setColour (col::gold.withAlpha (ring.alpha));
                g.drawRoundedRectangle (grown (b, ring.grow), ring.corner, 1.2f);
            }
        }

        // Bit 0 picks the fill, so a highlight of 2 has the glow with the plain fill, and 3 has
        // the glow and the acid fill but no outline.
        g.setColour ((card.highlight & 1) != 0 ? col::acidCard : col::card);
        g.fillRoundedRectangle (b.toFloat(), 12.0f);

        if (card.highlight == 1)
        {
            g.setColour (col::gold.withAlpha ((juce::uint8) 0x47));
            g.drawRoundedRectangle (grown (b, -0.5f), 12.0f, 1.0f);
        }

        // A dimmed card fades only its accent bar and title; its controls are
        // faded by the page.
        const float f = card.dimmed ? 0.35f : 1.0f;
        g.setColour (scaledAlpha (card.accentColour, f));
        g.fillRoundedRectangle ((float) b.getX() + 16.0f, (float) b.getY() + 12.0f, 26.0f, 3.0f, 1.5f);

        g.setColour (scaledAlpha (col::text, f));
        g.setFont (sans (16.0f, true));
        g.drawText (card.title.toUpperCase(), juce::Rectangle<int> (b.getX() + 16, b.getY() + 20, b.getWidth() - 32, 22),
                    juce::Justification::centredLeft, true);
    }

    g.setColour (col::divider);
    for (const auto& d : dividers)
        g.fillRect (juce::Rectangle<int> (d.x, d.top, 1, d.bottom - d.top));

    g.setColour (col::desc);
    for (const auto& note : notes)
    {
        g.setFont (sans (note.fontSize));
        g.drawFittedText (note.text, note.area, juce::Justification::topLeft, 10, 1.0f);
    }
}

void Page::mouseDown (const juce::MouseEvent& e)
{
    if (! isPopupClick (e.mods))
        return;

    const auto where = e.getPosition();
    // Where card areas overlap, the menu added first wins.
    for (const auto& area : menuAreas)
    {
        if (area.card.contains (where))
        {
            area.menu->showMenu();
            return;
        }
    }
}
