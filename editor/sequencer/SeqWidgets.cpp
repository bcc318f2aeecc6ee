/*
 * Paints the sequencer page's small controls and turns clicks into parameter changes or callbacks.
 * Apart from the cycling button, which follows its parameter, the widgets show plain public fields
 * and the toggle state; changing a field here triggers no repaint, so whoever sets it must ask for
 * one. In the note picker, painting, hit testing and the tooltip share keyBounds and inScale, so
 * what looks clickable and what accepts a click come from the same rules. Pitch arithmetic wraps
 * modulo 12 with C as 0, so notes and differences may be negative where it is used.
 */
#include "SeqWidgets.h"

#include "editor/look/Fonts.h"
#include "editor/look/Palette.h"
#include "params/ChoiceLists.h"
#include "sequencer/Scales.h"

juce::String degreeName (int semitones)
{
    // The flat sign's bytes stand in a literal apart from the digit after them because a hex
    // escape swallows every hex digit that follows: joined, the "2" would become part of the
    // escape.
    static const char* const names[] = { "1", "\xe2\x99\xad"
                                              "2",
                                         "2", "\xe2\x99\xad"
                                              "3",
                                         "3", "4",
                                         "\xe2\x99\xad"
                                         "5",
                                         "5", "\xe2\x99\xad"
                                              "6",
                                         "6", "\xe2\x99\xad"
                                              "7",
                                         "7" };
    // C++ keeps the sign of a remainder, hence the second wrap: key 0 over root 9 gives -9, which
    // becomes 3 and picks the flat third.
    return juce::String::fromUTF8 (names[((semitones % 12) + 12) % 12]);
}

namespace {

juce::Colour shaded (juce::Colour base, bool highlighted, bool down)
{
    if (highlighted)
        base = base.brighter (0.08f);
    if (down)
        base = base.darker (0.1f);
    return base;
}

} // namespace

// --- PatternButton -----------------------------------------------------------

void PatternButton::clicked (const juce::ModifierKeys& mods)
{
    // Stored before the base call because JUCE runs this method ahead of the listeners and
    // onClick, so those handlers already see the flag of the current click.
    rightClick = mods.isRightButtonDown() || mods.isCtrlDown();
    juce::TextButton::clicked (mods);
}

void PatternButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // The outline is stroked centred on the pill's edge, so the 1 px inset gives its outer half
    // room. The jmax calls keep the size from going negative while the button has no area.
    const auto pill = juce::Rectangle<float> (1.0f, 1.0f, juce::jmax ((float) getWidth() - 2.0f, 0.0f),
                                              juce::jmax ((float) getHeight() - 2.0f, 0.0f));
    const float corner = pill.getHeight() / 2.0f;

    g.setColour (shaded (current ? col::coral : col::pillFill, highlighted, down));
    g.fillRoundedRectangle (pill, corner);

    // A slot that is both current and next keeps its coral fill but takes the blinking outline. In
    // the unlit half the outline fades to 76 of 255, about 30 percent, instead of vanishing.
    if (next)
    {
        g.setColour (col::coral.withAlpha (blink ? (juce::uint8) 255 : (juce::uint8) 76));
        g.drawRoundedRectangle (pill, corner, 2.2f);
    }
    else
    {
        g.setColour (current ? col::coral : col::outline);
        g.drawRoundedRectangle (pill, corner, 1.2f);
    }

    // Being current outranks being blank, since the dark text is needed for contrast on the coral
    // fill.
    g.setColour (current ? col::body : (blank ? col::caption : col::text));
    g.setFont (sans (12.5f, true));
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, true);
}

// --- PreviewButton -----------------------------------------------------------

PreviewButton::PreviewButton() : juce::Button ("Preview")
{
    setClickingTogglesState (false);
}

void PreviewButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const bool on = getToggleState();
    const auto pill = juce::Rectangle<float> (0.75f, 0.75f, juce::jmax ((float) getWidth() - 1.5f, 0.0f),
                                              juce::jmax ((float) getHeight() - 1.5f, 0.0f));
    const float corner = pill.getHeight() / 2.0f;

    g.setColour (shaded (on ? col::coral : col::pillFill, highlighted, down));
    g.fillRoundedRectangle (pill, corner);
    g.setColour (on ? col::coral : col::outline);
    g.drawRoundedRectangle (pill, corner, on ? 1.6f : 1.2f);

    const float cx = pill.getWidth() / 2.0f + 0.75f, cy = pill.getHeight() / 2.0f + 0.75f;
    if (on)
    {
        g.setColour (col::body);
        g.fillRoundedRectangle (cx - 4.5f, cy - 4.5f, 9.0f, 9.0f, 1.5f);
    }
    else
    {
        juce::Path play;
        // The x offsets -3.5, -3.5 and 6.5 average about -0.2, which puts the triangle's centroid,
        // not its bounding box, on the button's centre.
        play.addTriangle (cx - 3.5f, cy - 6.0f, cx - 3.5f, cy + 6.0f, cx + 6.5f, cy);
        g.setColour (col::text);
        g.fillPath (play);
    }
}

// --- NoteBox -----------------------------------------------------------------

NoteBox::NoteBox()
{
    getProperties().set ("radius", 9.0);
}

void NoteBox::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const bool on = getToggleState();
    // Only the background comes from the look-and-feel; the text is drawn here because it can be
    // two lines of different size and colour.
    getLookAndFeel().drawButtonBackground (g, *this,
                                           findColour (on ? juce::TextButton::buttonOnColourId
                                                          : juce::TextButton::buttonColourId),
                                           highlighted, down);

    const auto t = findColour (on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);
    const float w = juce::jmax ((float) getWidth() - 4.0f, 0.0f), h = juce::jmax ((float) getHeight() - 4.0f, 0.0f);
    // The name gets at most 16 px and the degree the rest: a box 34 px high has h = 30, split into
    // 16 and 14. The jmin keeps the degree's height from going negative in a very low box.
    const float a = degree.isNotEmpty() ? juce::jmin (h, 16.0f) : h;

    g.setColour (t);
    g.setFont (sans (12.5f, true));
    g.drawText (getButtonText(), juce::Rectangle<float> (2.0f, 2.0f, w, a),
                juce::Justification::centredBottom, true);

    if (degree.isNotEmpty())
    {
        // Only the presence of "lit" counts, so setting it to false would still select this
        // colour; it has to be removed.
        g.setColour (getProperties().contains ("lit") ? t.withAlpha ((juce::uint8) 0xCC) : col::gold);
        g.setFont (sans (10.0f, true));
        g.drawText (degree, juce::Rectangle<float> (2.0f, 2.0f + a, w, h - a), juce::Justification::centredTop, true);
    }
}

// --- CycleButton -------------------------------------------------------------

CycleButton::CycleButton (juce::RangedAudioParameter& parameter, const juce::StringArray& labelTexts)
    : labels (labelTexts), attachment (
                               parameter, [this] (float v) { valueChanged (v); }, nullptr)
{
    // The attachment calls back on later changes only, so without this the button would stay blank
    // at index -1. The callback uses labels and index, which are declared before the attachment
    // and so are ready by now.
    attachment.sendInitialUpdate();
}

void CycleButton::valueChanged (float value)
{
    index = juce::roundToInt (value);
    // A value without a label shows an empty button, yet index still records it for the next
    // click.
    const auto shown = juce::isPositiveAndBelow (index, labels.size()) ? labels[index] : juce::String();
    if (shown != getButtonText())
        setButtonText (shown);
}

void CycleButton::clicked()
{
    // An empty list would make the modulo below divide by zero.
    if (labels.isEmpty())
        return;
    // With three labels, index 2 goes to 3 % 3 = 0, and the initial -1 also goes to 0. The index
    // is not changed here; it follows when the parameter reports its new value to valueChanged.
    attachment.setValueAsCompleteGesture ((float) ((juce::jmax (index, -1) + 1) % labels.size()));
}

// --- PianoPicker -------------------------------------------------------------

bool PianoPicker::isBlack (int key)
{
    // The mask has bits 1, 3, 6, 8 and 10 set, the black keys counted from C; key 13 wraps to 1
    // and is black.
    return ((0x54A >> (((key % 12) + 12) % 12)) & 1) != 0;
}

juce::Rectangle<float> PianoPicker::keyBounds (int key) const
{
    // For a black key the table gives the white key to its left, and the black key is centred on
    // that key's right edge. At a width of 600, W is 40: key 13 has wi = 7 and spans 307.2 to
    // 332.8 around the edge at 320. Key 24 has wi = 14, the last of the 15 white keys. The key
    // must not be negative, as key % 12 indexes the table unwrapped.
    static const int whiteIndex[] = { 0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6 };
    const float W = (float) getWidth() / 15.0f, H = (float) getHeight();
    const int o = key / 12, s = key % 12;
    const int wi = 7 * o + whiteIndex[s];
    if (isBlack (key))
        return { ((float) wi + 1.0f) * W - 0.32f * W, 0.0f, 0.64f * W, 0.58f * H };
    return { (float) wi * W, 0.0f, W, H };
}

int PianoPicker::keyAt (juce::Point<float> p) const
{
    // The right and bottom edges are excluded, so a point on the border of two white keys belongs
    // to the right one alone.
    auto hits = [&] (int k) {
        const auto r = keyBounds (k);
        return r.getX() <= p.x && p.x < r.getRight() && 0.0f <= p.y && p.y < r.getBottom();
    };
    for (int k = 0; k < kKeys; ++k)
        if (isBlack (k) && hits (k))
            return k;
    for (int k = 0; k < kKeys; ++k)
        if (! isBlack (k) && hits (k))
            return k;
    return -1;
}

bool PianoPicker::inScale (int key) const
{
    // The mask is relative to the root: with root 9, key 4 gives -5, which wraps to 7, so bit 7
    // decides.
    const int degree = (((key - root) % 12) + 12) % 12;
    return ((vorn::scaleMask (scale) >> degree) & 1u) != 0;
}

juce::String PianoPicker::noteName (int note)
{
    const auto& names = vornparams::keyNames();
    return juce::String (names[(size_t) (((note % 12) + 12) % 12)])
        .replace ("#", juce::String::fromUTF8 ("\xe2\x99\xaf"));
}

juce::String PianoPicker::scaleName() const
{
    const auto& scales = vornparams::seqScaleNames();
    // The clamp keeps the index within ten entries, which the list must therefore have.
    return noteName (root) + " " + juce::String (scales[(size_t) juce::jlimit (0, 9, scale)]);
}

void PianoPicker::mouseDown (const juce::MouseEvent& e)
{
    // The pick is only reported; selectedKey stays as it is until the owner changes it.
    const int k = keyAt (e.position);
    if (k >= 0 && inScale (k) && onPick)
        onPick (k);
}

juce::String PianoPicker::getTooltip()
{
    // JUCE asks for a tooltip without passing a position, so the mouse is looked up at that
    // moment.
    const auto mouse = getMouseXYRelative().toFloat();
    const int k = keyAt (mouse);
    if (k < 0 || inScale (k))
        return juce::SettableTooltipClient::getTooltip();
    return noteName (k) + " isn't in " + scaleName() + ". Set Scale to Chromatic to use every note.";
}

void PianoPicker::paint (juce::Graphics& g)
{
    const float height = (float) getHeight();
    static const char* const octaveNames[] = { "-1", "0", "+1" };

    // White keys go first and black keys second, because the black ones overlap them.
    for (int pass = 0; pass < 2; ++pass)
        for (int k = 0; k < kKeys; ++k)
        {
            const bool black = isBlack (k);
            if (black != (pass == 1))
                continue;

            const auto R = keyBounds (k);
            const bool sel = k == selectedKey;
            // The selected key is drawn lit even when the scale excludes it, although mouseDown
            // still refuses it.
            const bool out = ! inScale (k) && ! sel;

            if (out)
            {
                g.setColour (black ? col::body : col::card);
                g.fillRoundedRectangle (R, 3.0f);
                g.setColour (black ? col::caption.withAlpha ((juce::uint8) 0x8C) : col::pillFill);
                g.drawRoundedRectangle (R.getX() + 0.5f, 0.5f, juce::jmax (R.getWidth() - 1.0f, 0.0f),
                                        juce::jmax (R.getHeight() - 1.0f, 0.0f), 3.0f, 1.0f);
            }
            else
            {
                g.setColour (sel ? col::coral : (black ? col::pillFill : col::text.withAlpha ((juce::uint8) 0xD9)));
                g.fillRoundedRectangle (R, 3.0f);
                g.setColour (col::body);
                g.drawRoundedRectangle (R, 3.0f, 1.0f);
            }

            // Black keys use their whole height for text, white keys only the part below the black
            // ones. At a height of 100 a white key's text starts at 60 and is 38 high, 19 each for
            // name and degree.
            const auto T = black
                ? juce::Rectangle<float> (R.getX() + 1.0f, 3.0f, juce::jmax (R.getWidth() - 2.0f, 0.0f),
                                          juce::jmax (R.getHeight() - 6.0f, 0.0f))
                : juce::Rectangle<float> (R.getX() + 1.0f, 0.58f * height + 2.0f, juce::jmax (R.getWidth() - 2.0f, 0.0f),
                                          juce::jmax (juce::jmax (R.getHeight() - 0.58f * height, 0.0f) - 4.0f, 0.0f));
            const auto upper = T.withHeight (T.getHeight() / 2.0f);
            const auto lower = upper.withY (T.getY() + T.getHeight() / 2.0f);

            g.setFont (sans (black ? 9.0f : 10.0f, true));
            g.setColour (out ? col::caption.withAlpha ((juce::uint8) 0x99)
                             : (black && ! sel ? col::text : col::body));
            g.drawText (noteName (k + 24 + 12 * lowOctave), upper, juce::Justification::centredBottom, true);

            g.setFont (sans (black ? 8.5f : 9.5f, true));
            if (out)
            {
                g.setColour (col::caption.withAlpha ((juce::uint8) 0x80));
                g.drawText ("off", lower, juce::Justification::centredTop, true);
            }
            else
            {
                g.setColour (sel ? col::body : (black ? col::gold : col::gold.darker (0.45f)));
                g.drawText (degreeName (k - root), lower, juce::Justification::centredTop, true);
            }

            if (k == 0 || k == 12)
            {
                g.setColour (out ? col::caption : col::body.withAlpha ((juce::uint8) 0xB2));
                g.setFont (sans (8.5f, true));
                // Each C that starts a row carries its octave: lowOctave 1 labels them "0" and
                // "+1". The clamp keeps the index inside the three names.
                const int octave = juce::jlimit (0, 2, lowOctave + (k == 12 ? 1 : 0));
                g.drawText (octaveNames[octave], juce::Rectangle<float> ((float) (int) (R.getX() + 3.0f), 3.0f, 16.0f, 10.0f),
                            juce::Justification::left, true);
            }
        }
}
