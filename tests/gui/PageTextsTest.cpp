// The pages' texts as a musician reads them in the editor a host opens: every
// value box in the look's own face shows its whole value over the whole range
// of its control, and the captions and subtitles beside one another stand
// apart. Measured on the 1000 x 790 canvas, which the window scales as a
// whole, so what fits here fits at every view scale (60 to 160 %).

#include "EditorFixture.h"

#include "editor/look/Fonts.h"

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
