// The pages' texts as a musician reads them in the editor a host opens: every
// value box in the look's own face shows its whole value over the whole range
// of its control. Measured on the 1000 x 790 canvas, which the window scales as a
// whole, so what fits here fits at every view scale (60 to 160 %).

#include "EditorFixture.h"

#include "editor/look/Fonts.h"

#include <functional>

using namespace vorngui;

namespace {

// How far the framework may squeeze a text before it ends it with an
// ellipsis is 0.7; a value box may squeeze its text to 0.75 at the most.
constexpr float kMostSqueeze = 0.75f;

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
