/*
 * Draws the editor's buttons, toggles, combo boxes, sliders, knobs and tooltips in the palette's
 * colours. Variants are chosen by properties set on the component, such as "acid", "lit" or
 * "modArc", which are read while painting, so code that changes one must also repaint the
 * component. Knob caps are rendered pixel by pixel once per size and finish and kept in
 * knobCapCache, while the arcs around them are drawn afresh on each paint. Tooltip measuring and
 * drawing both go through tooltipLayout, so the box fits its text.
 */
#include "PlumoLook.h"

#include "Fonts.h"
#include "Palette.h"

#include <cmath>

using juce::Colour;
using juce::Rectangle;

namespace {

// The drawn pill of a button or combo box: its bounds less 0.75 px on every side.
Rectangle<float> pillOf (const juce::Component& c)
{
    // The inset keeps a centred stroke of up to 1.5 px inside the component, where it is not
    // clipped.
    return { 0.75f, 0.75f, juce::jmax (0.0f, (float) c.getWidth() - 1.5f),
             juce::jmax (0.0f, (float) c.getHeight() - 1.5f) };
}

// A property that was never set comes back as a void var, which converts to false or 0, so callers
// need no check unless absence itself matters. The reference points into the component's own
// property set; use it at once.
const juce::var& property (const juce::Component& c, const char* name)
{
    return c.getProperties()[juce::Identifier (name)];
}

juce::PathStrokeType roundStroke (float width)
{
    return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

// Angles are in radians, clockwise from the top, as the framework's rotary sliders use them.
juce::Path arc (float cx, float cy, float radius, float from, float to)
{
    juce::Path p;
    p.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
    return p;
}

// Where the value 0 sits on a bipolar control, as a proportion of its travel;
// a control whose range does not straddle 0 starts at its left end.
float originProportion (juce::Slider& s)
{
    // A range of -12 to 12 without skew gives 0.5, and 0 to 1 gives 0. Going through the slider's
    // own conversion keeps the origin right on a skewed range.
    if (s.getMinimum() < 0.0 && s.getMaximum() > 0.0)
        return (float) s.valueToProportionOfLength (0.0);
    return 0.0f;
}

juce::uint8 toByte (double v)
{
    return (juce::uint8) juce::jlimit (0L, 255L, std::lround (v * 255.0));
}

// Renders a round metal cap as an n by n image with a transparent surround. Each pixel gets a
// brightness from its angle and distance to the centre, which is then tinted silver or gold.
juce::Image renderCap (int n, bool gold)
{
    juce::Image image (juce::Image::ARGB, n, n, true);
    const double h = n / 2.0;
    for (int i = 0; i < n; ++i)
    {
        for (int j = 0; j < n; ++j)
        {
            // Samples at pixel centres, scaled so that the rim lies at distance 1. For n = 16, h
            // is 8 and column 0 has nx = -0.9375.
            const double nx = (j + 0.5 - h) / h, ny = (i + 0.5 - h) / h;
            const double e = std::sqrt (nx * nx + ny * ny);
            // Coverage for a smooth edge: (1 - e) * h is the distance to the rim in pixels, so it
            // is 1 from half a pixel inside, 0.5 on the rim and 0 from half a pixel outside.
            const double c = juce::jlimit (0.0, 1.0, (1.0 - e) * h + 0.5);
            if (c <= 0.0)
                continue;
            // Doubling the angle makes two bright sectors opposite each other, with dark ones
            // between. Before the grain, the light runs from 0.56 in the dark sectors at the rim
            // to 1.0 at most, near the centre.
            const double light = 0.56 + 0.34 * (0.5 * std::cos (2.0 * (std::atan2 (ny, nx) + 0.6)) + 0.5)
                + 0.1 * (1.0 - e);
            // Grain that depends only on the distance from the centre: fine concentric rings.
            auto u = (juce::uint32) (juce::int64) (e * h * 1.3);
            // Scrambles the ring number with wrapping 32-bit arithmetic, so neighbouring rings
            // differ without a pattern, yet each render of a size gives the same image. The result
            // shifts the light by at most 0.025 either way.
            u *= 0x9E3779B1u;
            u ^= u >> 13;
            const double grain = ((u % 1000) / 1000.0 - 0.5) * 0.05;
            const double s = juce::jlimit (0.0, 1.0, light + grain);
            double r, g, b;
            if (gold)
            {
                // Light of 0.45 or less gives the darkest gold (0.4, 0.3, 0.17), and 1.0 gives the
                // brightest (0.95, 0.84, 0.63).
                const double t = juce::jlimit (0.0, 1.0, (s - 0.45) / 0.55);
                r = 0.4 + 0.55 * t;
                g = 0.3 + 0.54 * t;
                b = 0.17 + 0.46 * t;
            }
            else
            {
                r = 0.97 * s;
                g = 0.98 * s;
                b = s;
            }
            image.setPixelAt (j, i, Colour (toByte (r), toByte (g), toByte (b), toByte (c)));
        }
    }
    return image;
}

} // namespace

PlumoLook::PlumoLook()
    : juce::LookAndFeel_V4 (juce::LookAndFeel_V4::getDarkColourScheme())
{
    useEditorSansFace (*this);

    using juce::ComboBox;
    using juce::Label;
    using juce::PopupMenu;
    using juce::Slider;
    using juce::TextButton;
    using juce::TextEditor;
    // These replace the values the dark scheme set in the base constructor; ids not listed here
    // keep the scheme's colour.
    const std::pair<int, Colour> editorColours[] = {
        { Slider::textBoxTextColourId, col::text },
        { Slider::textBoxBackgroundColourId, col::body },
        { Slider::textBoxOutlineColourId, col::outline },
        { Slider::textBoxHighlightColourId, col::coral.withAlpha ((juce::uint8) 0x66) },
        { TextEditor::backgroundColourId, col::body },
        { TextEditor::textColourId, col::text },
        { TextEditor::outlineColourId, col::outline },
        { TextEditor::focusedOutlineColourId, col::coral },
        { juce::CaretComponent::caretColourId, col::coral },
        { ComboBox::textColourId, col::text },
        { PopupMenu::backgroundColourId, col::card },
        { PopupMenu::textColourId, col::text },
        { PopupMenu::highlightedBackgroundColourId, col::coral },
        { PopupMenu::highlightedTextColourId, col::body },
        { Label::textColourId, col::text },
        { TextButton::textColourOffId, col::text },
        { TextButton::textColourOnId, col::coral },
        { TextButton::buttonColourId, col::pillFill },
        { TextButton::buttonOnColourId, col::pillFill },
    };
    for (const auto& [id, colour] : editorColours)
        setColour (id, colour);
}

// The properties are tested in the order "acid", "warn", "lit", and the first one found decides
// the look. The background colour passed in is ignored, so setting a button's own buttonColourId
// does not change its pill.
void PlumoLook::drawButtonBackground (juce::Graphics& g, juce::Button& button, const Colour&,
                                      bool highlighted, bool down)
{
    const auto pill = pillOf (button);
    // Without a "radius" the ends are half circles: a button 24 px high has a pill of 22.5 and a
    // corner of 11.25. Presence is tested, so a radius of 0 gives square corners.
    const float corner = button.getProperties().contains ("radius") ? (float) (double) property (button, "radius")
                                                                    : pill.getHeight() * 0.5f;
    const bool on = button.getToggleState();

    if ((bool) property (button, "acid"))
    {
        // The gold toggle: pressing does not change it, only the toggle state does.
        g.setColour (on ? (highlighted ? col::gold.brighter (0.1f) : col::gold)
                        : (highlighted ? col::body.brighter (0.06f) : col::body));
        g.fillRoundedRectangle (pill, corner);
        g.setColour (on ? col::gold : col::gold.withAlpha (0.5f));
        g.drawRoundedRectangle (pill, corner, on ? 1.6f : 1.2f);
        return;
    }

    if ((bool) property (button, "warn"))
    {
        // The pressed state is tested first because a pressed button is normally highlighted too.
        // More mix means more of the warning colour, so pressing dims the button below its resting
        // 0.52.
        const float mix = down ? 0.45f : (highlighted ? 0.62f : 0.52f);
        g.setColour (col::body.interpolatedWith (col::warn, mix));
        g.fillRoundedRectangle (pill, corner);
        g.setColour (highlighted ? col::warn.brighter (0.15f) : col::warn);
        g.drawRoundedRectangle (pill, corner, 1.4f);
        return;
    }

    auto fill = col::pillFill;
    if (highlighted)
        fill = fill.brighter (0.08f);
    // Applies on top of the highlight, so a button pressed under the mouse is brightened first and
    // then darkened.
    if (down)
        fill = fill.darker (0.1f);
    g.setColour (fill);
    g.fillRoundedRectangle (pill, corner);

    // Presence alone lights the button: a value of 0 still takes this branch, so the property must
    // be removed to switch it off. The toggle state does not show while it is set.
    if (button.getProperties().contains ("lit"))
    {
        // Read as 64 bits because an opaque ARGB value exceeds a signed 32-bit int. One stored as
        // a negative int also ends up with the right bits after the cast.
        const Colour lit ((juce::uint32) (juce::int64) property (button, "lit"));
        g.setColour (lit.withAlpha ((juce::uint8) 0x33));
        g.fillRoundedRectangle (pill, corner);
        g.setColour (lit);
        g.drawRoundedRectangle (pill, corner, 1.6f);
        return;
    }

    g.setColour (on ? col::coral : col::outline);
    g.drawRoundedRectangle (pill, corner, on ? 1.6f : 1.2f);
}

juce::Font PlumoLook::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return sans (buttonHeight >= 26 ? 13.0f : 12.0f, true);
}

void PlumoLook::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    // Centres the 18 px box vertically: a button 24 px high puts its top at 3. The label starts at
    // x 28, which leaves 9 px after the box.
    const float top = ((float) button.getHeight() - 18.0f) / 2.0f;
    g.setColour (highlighted ? col::text : col::outline);
    g.drawRoundedRectangle (1.0f, top, 18.0f, 18.0f, 4.0f, 1.4f);

    if (button.getToggleState())
    {
        juce::Path tick;
        tick.startNewSubPath (5.5f, top + 9.5f);
        tick.lineTo (9.0f, top + 13.0f);
        tick.lineTo (15.0f, top + 5.0f);
        g.setColour (col::coral);
        g.strokePath (tick, roundStroke (2.0f));
    }

    g.setColour (col::text);
    g.setFont (sans (13.0f, true));
    g.drawText (button.getButtonText().toUpperCase(), Rectangle<int> (28, 0, juce::jmax (0, button.getWidth() - 28), button.getHeight()),
                juce::Justification::centredLeft, true);
}

juce::Font PlumoLook::getPopupMenuFont()
{
    return sans (13.0f);
}

void PlumoLook::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto pill = pillOf (box);
    g.setColour (col::body);
    g.fillRoundedRectangle (pill, 7.0f);

    // Passing true also counts focus held by a child, such as the text editor of an editable box.
    // Focus takes precedence over the accent.
    const Colour edge = box.hasKeyboardFocus (true) ? col::coral
        : (bool) property (box, "accent")           ? col::menuAccent
                                                    : col::menuEdge;
    g.setColour (edge);
    g.drawRoundedRectangle (pill, 7.0f, 1.5f);

    const float w = (float) width, mid = (float) height / 2.0f;
    juce::Path chevron;
    chevron.startNewSubPath (w - 21.0f, mid - 2.5f);
    chevron.lineTo (w - 16.0f, mid + 2.5f);
    chevron.lineTo (w - 11.0f, mid - 2.5f);
    g.setColour (col::coral);
    g.strokePath (chevron, roundStroke (1.8f));
}

juce::Font PlumoLook::getComboBoxFont (juce::ComboBox& box)
{
    return box.getHeight() >= 26 ? sans (14.0f) : sans (12.5f);
}

void PlumoLook::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label ends at width - 22, just before the chevron that drawComboBox starts at width -
    // 21. Move the two together, or long text runs into the arrow.
    label.setBounds (8, 1, box.getWidth() - 30, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

// Returns the label's own font, so those set in positionComboBoxText and createSliderTextBox take
// effect.
juce::Font PlumoLook::getLabelFont (juce::Label& label)
{
    return label.getFont();
}

void PlumoLook::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                  float sliderPos, float, float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    // Always horizontal, whatever the slider's style.
    const float cy = (float) y + (float) height / 2.0f;
    g.setColour (col::meter);
    g.fillRoundedRectangle ((float) x, cy - 2.5f, (float) width, 5.0f, 2.5f);

    // `sliderPos` is already a pixel position, so the origin is converted to one as well. With x
    // 10, width 200 and a range of -1 to 1 the origin is 110, and a thumb at 60 fills from 60 to
    // 110.
    const float origin = (float) x + originProportion (slider) * (float) width;
    const float left = juce::jmin (origin, sliderPos), right = juce::jmax (origin, sliderPos);
    g.setColour (col::coral);
    g.fillRoundedRectangle (left, cy - 2.5f, right - left, 5.0f, 2.5f);

    // Drawn after the fill and before the thumb, so the tick stays visible on the bar but is
    // hidden when the thumb sits on it.
    g.setColour (col::outline);
    g.fillRect (origin - 0.5f, cy - 6.0f, 1.0f, 12.0f);

    const Rectangle<float> thumb (sliderPos - 7.0f, cy - 7.0f, 14.0f, 14.0f);
    g.setGradientFill (juce::ColourGradient (Colour (0xffe4e6e9), sliderPos - 7.0f, cy - 7.0f,
                                             Colour (0xff8e9399), sliderPos + 7.0f, cy + 7.0f, false));
    g.fillEllipse (thumb);
    g.setColour (Colour (0xff4a4e55));
    g.drawEllipse (thumb, 1.0f);
}

// Three image pixels per unit of the cap's diameter, so the cap keeps its detail when the editor
// is scaled up. A radius of 20 gives 120, and radii beyond about 53 stop at 320.
int PlumoLook::capPixels (float knobRadius)
{
    return juce::jlimit (16, 320, (int) std::lround (3.0 * 2.0 * (double) knobRadius));
}

const juce::Image& PlumoLook::knobCap (int pixels, bool gold)
{
    // The clamp bounds the cache, which is not emptied here: 305 sizes in two finishes make at
    // most 610 images. The key packs both, so size 120 is 240 plain and 241 gold.
    const int n = juce::jlimit (16, 320, pixels);
    const int key = 2 * n + (gold ? 1 : 0);
    auto found = knobCapCache.find (key);
    // Filled during painting and without a lock, so calls must stay on the message thread.
    if (found == knobCapCache.end())
        found = knobCapCache.emplace (key, renderCap (n, gold)).first;
    return found->second;
}

void PlumoLook::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                  float position, float startAngle, float endAngle, juce::Slider& slider)
{
    // Sizes nest from the outside in: an outer ring kept for the modulation arc, then the value
    // arc, a gap and the cap. A 102 px square gives size 100, ring 4.5, inner 91, arcWidth 6.825
    // and radius about 42.1, which leaves a cap radius k of about 31.4.
    const float cx = (float) x + (float) width / 2.0f, cy = (float) y + (float) height / 2.0f;
    const float size = (float) juce::jmin (width, height) - 2.0f;
    const float ring = juce::jmax (0.045f * size, 2.0f);
    const float inner = size - 2.0f * ring;
    const float arcWidth = juce::jmax (0.075f * inner, 3.0f);
    const float radius = inner / 2.0f - arcWidth / 2.0f;
    const bool gold = (bool) property (slider, "gold");

    const float travel = endAngle - startAngle;
    const float value = startAngle + position * travel;
    const float origin = startAngle + originProportion (slider) * travel;

    g.setColour (col::track);
    g.strokePath (arc (cx, cy, radius, startAngle, endAngle), roundStroke (arcWidth));
    g.setColour (gold ? col::gold : col::coral);
    // Ordering the two angles lets the arc grow either way from the origin, so a bipolar knob
    // fills leftwards for values below 0.
    g.strokePath (arc (cx, cy, radius, juce::jmin (value, origin), juce::jmax (value, origin)), roundStroke (arcWidth));

    // 0 or a missing "modArc" draws nothing, 2 is gold and other values are teal. "modPos" is a
    // place along the whole travel, not an offset from the value; the arc joins the two.
    if (const int modArc = (int) property (slider, "modArc"); modArc != 0)
    {
        const float m = juce::jlimit (0.0f, 1.0f, (float) (double) property (slider, "modPos"));
        const float modAngle = startAngle + m * travel;
        // Keeps the stroke inside the outer ring: with ring 4.5 and inner 91, v is 2.7 and the arc
        // covers radii 46.85 to 49.55 of the 50 available.
        const float v = 0.6f * ring, q = inner / 2.0f + v;
        g.setColour (modArc == 2 ? col::gold : col::teal);
        g.strokePath (arc (cx, cy, q, juce::jmin (modAngle, value), juce::jmax (modAngle, value)), roundStroke (v));
        const float dot = 2.6f * v;
        // Angles run clockwise from the top, hence sine for x and minus cosine for y.
        g.fillEllipse (cx + q * std::sin (modAngle) - dot / 2.0f, cy - q * std::cos (modAngle) - dot / 2.0f, dot, dot);
    }

    // The minimum widths can use up a small knob: at 16 px square k is -1, and only the arcs are
    // drawn.
    const float k = radius - arcWidth / 2.0f - juce::jmax (0.08f * inner, 3.0f);
    if (k <= 0.0f)
        return;

    // Two translucent discs, slightly larger than the cap and shifted down by 1 and 2 px, build up
    // a soft shadow at its edge.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x59));
    g.fillEllipse (cx - (k + 2.5f), cy + 1.0f - (k + 2.5f), 2.0f * (k + 2.5f), 2.0f * (k + 2.5f));
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x40));
    g.fillEllipse (cx - (k + 1.0f), cy + 2.0f - (k + 1.0f), 2.0f * (k + 1.0f), 2.0f * (k + 1.0f));

    // drawImage uses the opacity of the current colour, which is still the faint shadow black;
    // without this the cap would be nearly transparent.
    g.setOpacity (1.0f);
    g.drawImage (knobCap (capPixels (k), gold), Rectangle<float> (cx - k, cy - k, 2.0f * k, 2.0f * k));

    const float rimSide = juce::jmax (2.0f * k - 2.0f, 0.0f);
    g.setColour (Colour (gold ? 0xccf4e4bf : 0xccf2f3f5));
    g.drawEllipse (cx - k + 1.0f, cy - k + 1.0f, rimSide, rimSide, 1.2f);
    g.setColour (Colour (gold ? 0xff5c4c30 : 0xff4a4e55));
    g.drawEllipse (cx - k, cy - k, 2.0f * k, 2.0f * k, 1.0f);

    const float sinA = std::sin (value), cosA = std::cos (value);
    g.setColour (Colour (0xff22252b));
    // The pointer runs from 52 to 86 percent of the cap's radius along the value angle, so it
    // turns with the value arc's end.
    g.drawLine (cx + 0.52f * k * sinA, cy - 0.52f * k * cosA, cx + 0.86f * k * sinA, cy - 0.86f * k * cosA,
                juce::jmax (0.2f * k, 3.0f));
}

juce::Label* PlumoLook::createSliderTextBox (juce::Slider& slider)
{
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);
    label->setFont (sans (13.5f, true));
    label->setJustificationType (juce::Justification::centred);
    // The framework's 5 px sides leave a 54 px knob 38 px of text, too
    // little for "1000 ms" or "10.00 kHz" without an ellipsis.
    label->setBorderSize (juce::BorderSize<int> (1, 2, 1, 2));
    // Set on the label itself, these override the colours the base class took from the slider.
    label->setColour (juce::Label::textColourId, col::text);
    label->setColour (juce::Label::backgroundColourId, col::body);
    label->setColour (juce::Label::outlineColourId, col::outline);
    return label;
}

juce::TextLayout PlumoLook::tooltipLayout (const juce::String& text)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::left);
    s.setWordWrap (juce::AttributedString::byWord);
    s.setLineSpacing (2.0f);

    // The text up to the first newline becomes a bold title and the rest a dimmer body; later
    // newlines stay in the body. The newline goes with the title, so the body starts on its own
    // line.
    const int newline = text.indexOfChar ('\n');
    if (newline >= 0)
    {
        s.append (text.substring (0, newline + 1), sans (12.5f, true), col::text);
        s.append (text.substring (newline + 1), sans (12.0f), col::desc);
    }
    else
    {
        s.append (text, sans (12.0f), col::text);
    }

    juce::TextLayout layout;
    layout.createLayout (s, 260.0f);
    return layout;
}

Rectangle<int> PlumoLook::getTooltipBounds (const juce::String& text, juce::Point<int> mouse, Rectangle<int> parentArea)
{
    // The 22 and 16 px added below are the margins of 11 and 8 px on each side that drawTooltip
    // leaves around the text; change them together.
    const auto layout = tooltipLayout (text);
    const int w = (int) std::ceil (layout.getWidth()), h = (int) std::ceil (layout.getHeight());

    // Beside and below the mouse, or on the side of it facing the middle of the area.
    const int x = mouse.x > parentArea.getX() + parentArea.getWidth() / 2 ? mouse.x - (w + 34) : mouse.x + 18;
    const int y = mouse.y > parentArea.getY() + parentArea.getHeight() / 2 ? mouse.y - (h + 24) : mouse.y + 18;
    // With the mouse at x 600 in an area 800 wide and text 100 wide, the box runs from 466 to 588,
    // 12 px left of the mouse. A box that would still stick out is moved back inside the area.
    return Rectangle<int> (x, y, w + 22, h + 16).constrainedWithin (parentArea);
}

void PlumoLook::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.setColour (col::card);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 7.0f);
    g.setColour (col::menuAccent);
    g.drawRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, 7.0f, 1.0f);
    tooltipLayout (text).draw (g, Rectangle<float> (11.0f, 8.0f, juce::jmax (0.0f, (float) width - 22.0f), juce::jmax (0.0f, (float) height - 16.0f)));
}
