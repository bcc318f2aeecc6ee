// The pages' texts as a musician reads them in the editor a host opens: every
// value box in the look's own face shows its whole value over the whole range
// of its control, and the captions and subtitles beside one another stand
// apart. Measured on the 1000 x 790 canvas, which the window scales as a
// whole, so what fits here fits at every view scale (60 to 160 %).

#include "EditorFixture.h"

#include "editor/look/Fonts.h"
#include "editor/look/HelpTexts.h"
#include "editor/look/Page.h"
#include "editor/sequencer/DragHandle.h"

#include <functional>

using namespace vorngui;

namespace {

// How far the framework may squeeze a text before it ends it with an
// ellipsis is 0.7; a value box may squeeze its text to 0.75 at the most.
constexpr float kMostSqueeze = 0.75f;
// Captions on one line keep at least this much space between their texts:
// two word spaces, so that two captions never read as one.
constexpr float kCaptionGap = 6.0f;

void forEachIn (juce::Component& c, const std::function<void (juce::Component&)>& f)
{
    for (auto* child : c.getChildren())
    {
        f (*child);
        forEachIn (*child, f);
    }
}

juce::String nameOf (juce::Slider& s)
{
    const auto tip = s.getTooltip();
    return tip.isEmpty() ? juce::String ("(no tooltip)") : tip.upToFirstOccurrenceOf ("\n", false, false);
}

// The text's extent on the page, as the label justifies it (squeezed into the
// label when wider).
juce::Rectangle<float> textArea (juce::Component& page, juce::Label& label)
{
    const auto inside = page.getLocalArea (&label, label.getBorderSize().subtractedFrom (label.getLocalBounds())).toFloat();
    const float w = std::min (textWidth (label.getFont(), label.getText()), inside.getWidth());
    const auto j = label.getJustificationType();
    const float x = j.testFlags (juce::Justification::horizontallyCentred) ? inside.getCentreX() - w / 2.0f
        : j.testFlags (juce::Justification::right)                         ? inside.getRight() - w
                                                                           : inside.getX();
    return { x, inside.getY(), w, inside.getHeight() };
}

// Texts of one page (or of a panel built on the page model) stand this far
// from the dividers beside them, a line of text this far from the one above
// or below it, and no text reaches into a control around it. Across, a text
// is measured by its advance (as the captions' gap above); up and down by its
// ink, the outlines its glyphs fill.
constexpr float kDividerGap = 6.0f;
constexpr float kLineGap = 6.0f;
// A text that reaches over another's corner by less than two letters (a
// caption beside the end of a card's title) may come closer.
constexpr float kCornerOverlap = 20.0f;
constexpr float kCornerGap = 4.0f;

// A text the page shows, where its font draws it in the page's coordinates.
struct Text
{
    juce::Rectangle<float> box; // advance across, ink up and down
    juce::String text;
    juce::Component* owner = nullptr; // the component that draws it, or none when the page paints it
    float needed = 0.0f, room = 0.0f; // its width, and the width it may take before it is squeezed or cut
};

float lineTop (juce::Rectangle<float> area, float height, juce::Justification j)
{
    if (j.testFlags (juce::Justification::top))
        return area.getY();
    if (j.testFlags (juce::Justification::bottom))
        return area.getBottom() - height;
    return area.getCentreY() - height / 2.0f;
}

// The ink of `text` in `font`, down from the top of the font's line: the
// top and bottom of what its glyphs fill.
juce::Range<float> inkOf (const juce::String& text, const juce::Font& font)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, font.getAscent());
    juce::Path outlines;
    glyphs.createPath (outlines);
    const auto b = outlines.getBounds();
    return b.isEmpty() ? juce::Range<float> (0.0f, font.getHeight()) : juce::Range<float> (b.getY(), b.getBottom());
}

// A one-line text set in `font` into `area`, as the framework justifies it.
Text placed (const juce::String& text, const juce::Font& font, juce::Rectangle<float> area, juce::Justification j,
             juce::Component* owner)
{
    const float needed = textWidth (font, text);
    const float w = std::min (needed, area.getWidth());
    const float x = j.testFlags (juce::Justification::horizontallyCentred) ? area.getCentreX() - w / 2.0f
        : j.testFlags (juce::Justification::right)                         ? area.getRight() - w
                                                                           : area.getX();
    const auto ink = inkOf (text, font) + lineTop (area, font.getHeight(), j);
    return { { x, ink.getStart(), w, ink.getLength() }, text, owner, needed, area.getWidth() };
}

// Lines `text` takes wrapped at `width`.
int wrappedLines (const juce::String& text, const juce::Font& font, float width)
{
    juce::GlyphArrangement glyphs;
    glyphs.addJustifiedText (font, text, 0.0f, 0.0f, width, juce::Justification::topLeft);
    const auto bounds = glyphs.getBoundingBox (0, -1, true);
    return std::max (1, (int) std::lround (bounds.getHeight() / font.getHeight()));
}

// Every text `page` shows itself: headings, card titles, the labels and
// toggles placed on it, with what it may take.
std::vector<Text> textsOf (Page& page)
{
    std::vector<Text> texts;
    for (const auto& h : page.headings)
    {
        const auto title = h.title.toUpperCase();
        texts.push_back (placed (title, sans (14.0f, true), { (float) h.x, (float) h.y, 400.0f, 18.0f },
                                 juce::Justification::centredLeft, nullptr));
        if (h.subtitle.isNotEmpty())
        {
            const float x = (float) h.x + std::ceil (textWidth (sans (14.0f, true), title)) + (float) h.gap + 24.0f;
            texts.push_back (placed (h.subtitle, sans (12.5f), { x, (float) h.y, 600.0f, 18.0f },
                                     juce::Justification::centredLeft, nullptr));
        }
    }
    for (const auto& card : page.cards)
    {
        const auto& b = card.bounds;
        texts.push_back (placed (card.title.toUpperCase(), sans (16.0f, true),
                                 { (float) b.getX() + 16.0f, (float) b.getY() + 20.0f, (float) b.getWidth() - 32.0f, 22.0f },
                                 juce::Justification::centredLeft, nullptr));
    }
    for (auto* child : page.getChildren())
    {
        if (! child->isVisible())
            continue;
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText().isNotEmpty())
        {
            const auto inside = page.getLocalArea (label, label->getBorderSize().subtractedFrom (label->getLocalBounds())).toFloat();
            const auto font = label->getFont();
            const int lines = std::max (1, (int) (inside.getHeight() / font.getHeight()));
            auto t = placed (label->getText(), font, inside, label->getJustificationType(), label);
            if (lines > 1 && t.needed > inside.getWidth())
            {
                // A label that wraps: the lines it takes, each as wide as the label.
                const int taken = wrappedLines (label->getText(), font, inside.getWidth());
                t.box = { inside.getX(), inside.getY(), inside.getWidth(), (float) taken * font.getHeight() };
                t.needed = taken <= lines ? 0.0f : t.needed;
            }
            texts.push_back (t);
        }
        else if (auto* toggle = dynamic_cast<juce::ToggleButton*> (child); toggle != nullptr && toggle->getButtonText().isNotEmpty())
        {
            // The look sets a toggle's text 28 px in, upper case, 13 bold.
            const auto b = toggle->getBounds().toFloat();
            texts.push_back (placed (toggle->getButtonText().toUpperCase(), sans (13.0f, true),
                                     { b.getX() + 28.0f, b.getY(), std::max (0.0f, b.getWidth() - 28.0f), b.getHeight() },
                                     juce::Justification::centredLeft, toggle));
        }
    }
    return texts;
}

// Every page of the editor, and the panels built on the page model inside
// them (the Ladder options, the four multi-stage envelopes), with a name.
std::vector<std::pair<Page*, juce::String>> allPages (Content& panel)
{
    std::vector<std::pair<Page*, juce::String>> found;
    std::function<void (juce::Component&, const juce::String&)> walk = [&] (juce::Component& c, const juce::String& name) {
        for (auto* child : c.getChildren())
            if (auto* page = dynamic_cast<Page*> (child))
            {
                const auto inner = name + " > " + juce::String (page->cards.empty() ? "panel" : page->cards.front().title);
                found.push_back ({ page, inner });
                walk (*page, inner);
            }
    };
    for (size_t i = 0; i < panel.pages.size(); ++i)
        if (auto* page = dynamic_cast<Page*> (panel.pages[i].get()))
        {
            found.push_back ({ page, panel.tabs[i]->getButtonText() });
            walk (*page, panel.tabs[i]->getButtonText());
        }
    return found;
}

juce::String quoted (const Text& t) { return "\"" + t.text + "\""; }

using PageTexts = EditorTest;

} // namespace

TEST_F (PageTexts, EveryValueBoxShowsItsWholeValueInTheLooksFace)
{
    open (1.0f);
    int boxes = 0;
    for (size_t i = 0; i < panel().pages.size(); ++i)
    {
        auto& page = *panel().pages[i];
        SCOPED_TRACE ("page " + panel().tabs[i]->getButtonText());
        forEachIn (page, [&] (juce::Component& c) {
            auto* slider = dynamic_cast<juce::Slider*> (&c);
            auto* box = slider != nullptr ? findIn<juce::Label> (*slider) : nullptr;
            if (box == nullptr)
                return;
            ++boxes;
            EXPECT_FLOAT_EQ (box->getFont().getHeight(), 13.5f) << nameOf (*slider) << ": the look's value box";
            EXPECT_TRUE (box->getFont().isBold()) << nameOf (*slider);

            const float room = (float) box->getBorderSize().subtractedFrom (box->getLocalBounds()).getWidth();
            juce::String widest;
            float widestWidth = 0.0f;
            for (int k = 0; k <= 2000; ++k)
            {
                const auto text = slider->getTextFromValue (slider->proportionOfLengthToValue (k / 2000.0));
                if (const float w = textWidth (box->getFont(), text); w > widestWidth)
                    widest = text, widestWidth = w;
            }
            EXPECT_LE (widestWidth * kMostSqueeze, room)
                << nameOf (*slider) << ": \"" << widest << "\" is " << widestWidth << " px in " << room << " px";
        });
    }
    EXPECT_GT (boxes, 150) << "every knob and slider of the pages";
}

TEST_F (PageTexts, CaptionsOnOneLineStandApart)
{
    open (1.0f);
    for (size_t i = 0; i < panel().pages.size(); ++i)
    {
        auto& page = *panel().pages[i];
        SCOPED_TRACE ("page " + panel().tabs[i]->getButtonText());
        // The labels the page places itself (captions, subtitles, notes), not
        // the texts inside value boxes and combo boxes; a control hidden for
        // one that shares its place takes its labels along.
        std::vector<std::pair<juce::Rectangle<float>, juce::String>> texts;
        for (auto* child : page.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->isVisible() && label->getText().isNotEmpty())
                texts.push_back ({ textArea (page, *label), label->getText() });

        for (size_t a = 0; a < texts.size(); ++a)
            for (size_t b = a + 1; b < texts.size(); ++b)
            {
                const auto& [first, one] = texts[a];
                const auto& [second, other] = texts[b];
                const bool sameLine = first.getY() < second.getBottom() && second.getY() < first.getBottom();
                if (! sameLine)
                    continue;
                const float gap = std::max (second.getX() - first.getRight(), first.getX() - second.getRight());
                EXPECT_GE (gap, kCaptionGap) << "\"" << one << "\" and \"" << other << "\"";
            }
    }
}

// Texts beside one another, or one above the other, stand apart; a text stands
// clear of the dividers beside it and of every control around it (not of the
// knob its caption or subtitle belongs to, nor of the toggle that draws it).
TEST_F (PageTexts, TextsStandClearOfEachOtherOfDividersAndOfControls)
{
    open (1.0f);
    for (auto& [page, name] : allPages (panel()))
    {
        SCOPED_TRACE ("page " + name);
        const auto texts = textsOf (*page);
        for (size_t a = 0; a < texts.size(); ++a)
            for (size_t b = a + 1; b < texts.size(); ++b)
            {
                const auto &one = texts[a].box, &other = texts[b].box;
                if (one.getY() < other.getBottom() && other.getY() < one.getBottom())
                    EXPECT_GE (std::max (other.getX() - one.getRight(), one.getX() - other.getRight()), kCaptionGap)
                        << quoted (texts[a]) << " and " << quoted (texts[b]) << " on one line";
                else if (one.getX() < other.getRight() && other.getX() < one.getRight())
                    EXPECT_GE (std::max (other.getY() - one.getBottom(), one.getY() - other.getBottom()),
                               one.getIntersection (other.withY (one.getY())).getWidth() < kCornerOverlap ? kCornerGap : kLineGap)
                        << quoted (texts[a]) << " and " << quoted (texts[b]) << " one above the other: " << one.toString()
                        << " and " << other.toString();
            }

        for (const auto& t : texts)
        {
            for (const auto& d : page->dividers)
                if (t.box.getY() < (float) d.bottom && (float) d.top < t.box.getBottom())
                    EXPECT_GE (std::max ((float) d.x - t.box.getRight(), t.box.getX() - (float) (d.x + 1)), kDividerGap)
                        << quoted (t) << " from " << t.box.getX() << " to " << t.box.getRight() << " and the divider at x "
                        << d.x;

            for (auto* child : page->getChildren())
            {
                if (child == t.owner || ! child->isVisible() || dynamic_cast<juce::Label*> (child) != nullptr)
                    continue;
                // A knob's caption above it and subtitle below it share its centre.
                if (dynamic_cast<juce::Slider*> (child) != nullptr && t.owner != nullptr
                    && t.owner->getBounds().getCentreX() == child->getBounds().getCentreX())
                    continue;
                const auto bounds = child->getBounds().toFloat();
                EXPECT_FALSE (bounds.intersects (t.box))
                    << quoted (t) << " at " << t.box.toString() << " and the " << child->getName() << " "
                    << typeid (*child).name() << " at " << child->getBounds().toString();
            }
        }
    }
}

// Every text a page shows is whole: no label, toggle, card title or heading
// is cut or squeezed, and every note fits its area.
TEST_F (PageTexts, EveryTextIsWhole)
{
    open (1.0f);
    for (auto& [page, name] : allPages (panel()))
    {
        SCOPED_TRACE ("page " + name);
        for (const auto& t : textsOf (*page))
            EXPECT_LE (t.needed, t.room) << quoted (t) << " needs " << t.needed << " px";
        for (const auto& note : page->notes)
        {
            const auto font = sans (note.fontSize);
            const int lines = wrappedLines (note.text, font, (float) note.area.getWidth());
            EXPECT_LE ((float) lines * font.getHeight(), (float) note.area.getHeight())
                << "the note \"" << note.text << "\" takes " << lines << " lines";
        }
    }
}

// The help texts and tips speak of the hosts the editor runs in: no host or key
// that only exists on another system, and the two that say what to do in a
// host name ones a Linux user has, in no more words than the texts they replace.
TEST_F (PageTexts, TipsNameHostsThatRunHere)
{
    open (1.0f);
    juce::StringArray tips;
    for (auto* p : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            tips.add (helpFor (withId->paramID));
    forEachIn (panel(), [&] (juce::Component& c) {
        if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (&c))
            tips.add (client->getTooltip());
    });
    tips.removeEmptyStrings();
    EXPECT_GT (tips.size(), 400);
    for (const auto& tip : tips)
        for (const char* elsewhere : { "Logic", "Ableton", "Finder", "Cmd", "Audio Unit" })
            EXPECT_FALSE (tip.contains (elsewhere)) << tip;

    const auto sideChain = helpFor ("pump_src");
    EXPECT_TRUE (sideChain.contains ("side-chain input") && sideChain.contains ("Ardour")) << sideChain;
    EXPECT_LE (sideChain.length(), 310);

    auto* drag = findIn<DragHandle> (panel());
    ASSERT_NE (drag, nullptr);
    const auto dragTip = drag->getTooltip();
    EXPECT_TRUE (dragTip.contains ("MIDI track") && dragTip.contains ("Ardour") && dragTip.contains ("REAPER")) << dragTip;
    EXPECT_LE (dragTip.length(), 72);
}
