/*
 * Filters a preset list by tab, category and search text, draws the result and turns clicks and
 * keys into loads or favourite changes. `rebuild` is the centre: it derives the categories, their
 * counts and `shown` from the current state, and drawing, hit tests and key steps then read those
 * results. `shown`, `hover` and `current()` all hold indices into `presets`, so a changed
 * `presets` needs a `rebuild` before the rows are used again. Loading and undoing are left to the
 * owner's hooks, while a star click writes the favourites file here.
 */
#include "PresetBrowser.h"

#include "editor/look/Fonts.h"
#include "editor/look/Overlay.h"
#include "editor/look/Palette.h"
#include "presets/PresetList.h"

#include <cmath>

namespace {

const juce::String kStar = juce::String::fromUTF8 ("\xe2\x98\x85");       // filled star
const juce::String kHollowStar = juce::String::fromUTF8 ("\xe2\x98\x86"); // hollow star

// The categories each tab lists after All, Favourites and the user's own.
const char* const kPatternCategories[] = { "Acid Lines", "Techno", "Basslines" };
const char* const kSoundCategories[] = { "Acid", "Twang to Sub", "Bass", "Dance Bass", "Sub", "Reese", "Wobble",
                                         "Pluck", "Lead", "Pad", "FX", "Drums", "Keys", "Vintage" };

// Categories that only some builds of the factory list fill: listed only while
// a preset of the tab has them.
bool listedOnlyWhenUsed (const juce::String& category)
{
    // "Acid Lines" is not among these, so the patterns tab lists it even with a count of 0.
    return category == "Vintage" || category == "Techno" || category == "Basslines";
}

bool showsEveryCategory (const juce::String& filter)
{
    // Under these filters the rows can come from several categories, so `Rows::paint` adds a
    // category column. The "My " prefix covers both "My presets" and "My patterns".
    return filter == "All" || filter == "Favourites" || filter.startsWith ("My ");
}

// The grid colour lifted towards white, as the idle hollow stars are drawn.
juce::Colour idleStarColour()
{
    // Divides each channel's distance from white by 1.4: a channel of 55 is 200 away, which
    // shrinks to 142, giving 113. A channel of 255 stays as it is.
    auto lift = [] (juce::uint8 v) { return (juce::uint8) (255 - (int) ((255 - v) / 1.4)); };
    return juce::Colour (lift (col::grid.getRed()), lift (col::grid.getGreen()), lift (col::grid.getBlue()));
}

void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, const juce::Font& font,
               juce::Colour colour, juce::Justification justification)
{
    g.setFont (font);
    g.setColour (colour);
    g.drawText (text, area, justification, true);
}

} // namespace

PresetBrowser::PresetBrowser()
{
    // Both tab buttons share one radio group, so switching one on switches the other off. The
    // other half of a tab change, the list itself, is done by `showTab`.
    soundsButton.setRadioGroupId (21);
    soundsButton.setClickingTogglesState (true);
    soundsButton.setTooltip ("Sounds\nPresets that change only the sound, never your patterns.");
    soundsButton.onClick = [this] { showTab (false); };

    patternsButton.setRadioGroupId (21);
    patternsButton.setClickingTogglesState (true);
    patternsButton.setTooltip ("Patterns\nPresets that bring a sequencer pattern: loading one puts it in the bank you're viewing.");
    patternsButton.onClick = [this] { showTab (true); };

    search.setFont (sans (13.0f));
    search.setIndents (10, 7);
    search.setTextToShowWhenEmpty ("Search", col::caption);
    search.addListener (this);
    // As a key listener on the search box the browser sees keys before the box does, so up, down
    // and Esc work while typing. Keys that `handleKey` refuses go on to the box as text.
    search.addKeyListener (this);

    undoButton.onClick = [this] {
        if (onUndo)
            onUndo();
        // An undo can change the loaded preset and the undo label, so everything is derived again;
        // false keeps the list where it was scrolled.
        rebuild (false);
    };
    closeButton.onClick = [this] { close(); };

    viewport.setScrollBarsShown (true, false);
    // False leaves ownership here: `rows` is a member, and a viewport that owned it would delete
    // it a second time.
    viewport.setViewedComponent (&rows, false);

    for (auto* c : std::initializer_list<juce::Component*> { &soundsButton, &patternsButton, &search, &undoButton,
                                                             &closeButton, &viewport })
        addAndMakeVisible (c);

    setWantsKeyboardFocus (true);
}

PresetBrowser::~PresetBrowser()
{
    search.removeKeyListener (this);
    search.removeListener (this);
}

// --- building the lists ------------------------------------------------------

void PresetBrowser::rebuild (bool resetScroll)
{
    (patternsTab ? patternsButton : soundsButton).setToggleState (true, juce::dontSendNotification);

    // These three entries keep their places at 0 to 2. `categoryRowY` and `paint` count on the
    // tab's own categories starting at index 3, where the gap and the divider go.
    categories.clearQuick();
    categories.add ("All");
    categories.add ("Favourites");
    categories.add (patternsTab ? "My patterns" : "My presets");
    auto addCandidate = [this] (const juce::String& category) {
        if (listedOnlyWhenUsed (category))
        {
            // This looks at the whole preset list and not at the search result, so a category does
            // not come and go while the user types.
            const bool used = std::any_of (presets.begin(), presets.end(), [&] (const PresetInfo& e) {
                return e.category == category && e.isPattern == patternsTab;
            });
            if (! used)
                return;
        }
        categories.add (category);
    };
    if (patternsTab)
        for (const char* c : kPatternCategories)
            addCandidate (c);
    else
        for (const char* c : kSoundCategories)
            addCandidate (c);

    // The chosen category can vanish when the list changes. Falling back to "All" keeps one listed
    // category selected.
    if (! categories.contains (filter))
        filter = "All";

    const auto searchText = search.getText();
    counts.clear();
    // `counts[i]` belongs to `categories[i]`. Each count uses the current search text, so it tells
    // how many rows a click on that category would show.
    for (const auto& category : categories)
        counts.push_back ((int) vornpresets::browse (presets, patternsTab, category, searchText, favourites).size());
    // `shown` holds positions in `presets`, not copies, in the order the rows are drawn.
    shown = vornpresets::browse (presets, patternsTab, filter, searchText, favourites);

    // The old hover may mean another preset once the list has changed, so it is dropped until the
    // mouse moves again.
    hover = -1;
    updateUndoButton();
    rebuildRows();
    if (resetScroll)
        viewport.setViewPosition (0, 0);
    repaint();
}

void PresetBrowser::rebuildRows()
{
    // The scroll bar's width is always left free, so the star column at the right edge is not
    // covered when the bar appears. The height is at least the viewport's: 3 rows need 84 pixels,
    // but in a viewport 468 high the component is 468 high. The mouse handlers must therefore
    // check for points below the last row.
    rows.setBounds (rows.getX(), rows.getY(),
                    juce::jmax (1, viewport.getWidth() - viewport.getScrollBarThickness()),
                    juce::jmax (viewport.getHeight(), kRowHeight * (int) shown.size()));
    rows.repaint();
    updateUndoButton();
}

void PresetBrowser::updateUndoButton()
{
    // Without the hook, or with an empty label, there is nothing to undo and the button is dimmed
    // and disabled.
    undoButton.setEnabled (undoLabel && undoLabel().isNotEmpty());
    undoButton.setAlpha (undoButton.isEnabled() ? 1.0f : 0.35f);
}

int PresetBrowser::shownPosition (int index) const
{
    if (index < 0)
        return -1;
    // A preset that the filter or the search hides gives -1, just as a negative index does.
    const auto found = std::find (shown.begin(), shown.end(), index);
    return found != shown.end() ? (int) (found - shown.begin()) : -1;
}

void PresetBrowser::scrollToShow (int position)
{
    if (position < 0)
        return;
    // With a view 200 high at the top of the list, row 10 spans 280 to 308, so the view moves to
    // 108 and the row sits at its lower edge. A row already in full view moves nothing.
    const int top = position * kRowHeight, bottom = top + kRowHeight;
    const int viewTop = viewport.getViewPositionY(), viewHeight = viewport.getViewHeight();
    if (top < viewTop)
        viewport.setViewPosition (viewport.getViewPositionX(), top);
    else if (bottom > viewTop + viewHeight)
        viewport.setViewPosition (viewport.getViewPositionX(), bottom - viewHeight);
}

int PresetBrowser::categoryRowY (int i) const
{
    // Row 2 starts 62 below the area's top and row 3 at 96, not 90: the extra 6 pixels set the
    // tab's own categories apart. Drawing and clicking both use this, so they stay in step.
    return categoryArea.getY() + 6 + kRowHeight * i + (i >= 3 ? 6 : 0);
}

// --- actions -----------------------------------------------------------------

void PresetBrowser::load (const PresetInfo& chosen)
{
    // The hook may rescan the list this entry lives in: work on a copy.
    const PresetInfo info = chosen;
    if (onPick)
        onPick (info);
    // Done before the scroll: the hook may have changed `shown`, and the rows need their new
    // height for the view to reach the right place. It also refreshes the Undo button.
    rebuildRows();

    for (size_t k = 0; k < shown.size(); ++k)
    {
        const auto& e = presets[(size_t) shown[k]];
        // The row is found again by its id and program, since its old position may no longer hold
        // after the hook. If the filter hides the preset, the list does not scroll.
        if (e.id == info.id && e.program == info.program)
        {
            scrollToShow ((int) k);
            break;
        }
    }
    repaint();
}

void PresetBrowser::showTab (bool patterns)
{
    // A click on the tab already open changes nothing, so its category and scroll position
    // survive. A real switch keeps the search text.
    if (patterns == patternsTab)
        return;
    patternsTab = patterns;
    filter = "All";
    rebuild (true);
}

void PresetBrowser::close()
{
    setVisible (false);
    if (onClose)
        onClose();
}

void PresetBrowser::toggleFavourite (const PresetInfo& info)
{
    // The change is made on a copy, and `favourites` takes it over only once the file is written.
    auto wanted = favourites;
    if (wanted.contains (info.id))
        wanted.removeString (info.id);
    else
        wanted.add (info.id);

    const auto file = vornpresets::favouritesFile();
    if (vornpresets::writeFavourites (file, wanted))
    {
        favourites = wanted;
        message.clear();
    }
    else
    {
        // The stars show what the file holds, which is what the next start
        // reads: a star lit by a click that was not saved would be gone then.
        favourites = vornpresets::readFavourites (file);
        message = "Favourites not saved: couldn't write " + file.getFullPathName();
    }
    // The count and the rows of "Favourites" may have changed: with that filter on, a preset whose
    // star is taken away leaves the list at once. The scroll position is kept.
    rebuild (false);
}

void PresetBrowser::setHover (int index)
{
    // Mouse moves within one row stop here, which spares a repaint for each of them.
    if (index == hover)
        return;
    hover = index;
    rows.repaint();
    repaint (detailArea);
}

// --- mouse and keys ----------------------------------------------------------

void PresetBrowser::mouseDown (const juce::MouseEvent& e)
{
    const auto at = e.getPosition();
    // Child components take their own clicks, so what arrives here is the panel's bare surface or
    // the canvas around it; a click on the canvas closes the browser.
    if (! panel.contains (at))
    {
        close();
        return;
    }

    for (int i = 0; i < categories.size(); ++i)
    {
        const int y = categoryRowY (i);
        // The categories are only painted, so clicks are matched by hand. The 6 pixel gap before
        // the fourth row belongs to no row, and a click there does nothing.
        if (at.x >= categoryArea.getX() && at.x < categoryArea.getRight() && at.y >= y && at.y < y + kRowHeight)
        {
            filter = categories[i];
            rebuild (true);
            grabKeyboardFocus();
            return;
        }
    }
}

bool PresetBrowser::keyPressed (const juce::KeyPress& key)
{
    return handleKey (key);
}

bool PresetBrowser::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    return handleKey (key);
}

bool PresetBrowser::handleKey (const juce::KeyPress& key)
{
    // Keys with a modifier are left alone, so Shift with an arrow still selects text in the search
    // box.
    if (key.getModifiers().isAnyModifierKeyDown())
        return false;

    const int code = key.getKeyCode();
    if (code == juce::KeyPress::escapeKey)
    {
        close();
        return true;
    }
    if (code != juce::KeyPress::upKey && code != juce::KeyPress::downKey)
        return false;

    // An empty list gets one fresh try, in case `presets` was filled since the last `rebuild`. If
    // it stays empty, the key is still used up.
    if (shown.empty())
        rebuild (false);
    if (shown.empty())
        return true;

    const bool up = code == juce::KeyPress::upKey;
    const int n = (int) shown.size();
    const int k = shownPosition (current());
    // Steps wrap around: with 5 rows, up from row 0 gives (5 + 0 - 1) % 5 = 4 and down from row 4
    // gives 0. If the loaded preset is not among the rows, down starts at the first and up at the
    // last.
    const int target = k < 0 ? (up ? n - 1 : 0) : (up ? (n + k - 1) % n : (k + 1) % n);
    load (presets[(size_t) shown[(size_t) target]]);
    return true;
}

void PresetBrowser::textEditorTextChanged (juce::TextEditor&)
{
    rebuild (true);
}

void PresetBrowser::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    close();
}

void PresetBrowser::Rows::mouseMove (const juce::MouseEvent& e)
{
    const int y = e.getPosition().y;
    const int row = y / kRowHeight;
    // The sign needs its own test, because integer division turns a y of -5 into row 0. Below the
    // last row the hover is cleared.
    owner.setHover (y >= 0 && row < (int) owner.shown.size() ? owner.shown[(size_t) row] : -1);
}

void PresetBrowser::Rows::mouseExit (const juce::MouseEvent&)
{
    owner.setHover (-1);
}

void PresetBrowser::Rows::mouseDown (const juce::MouseEvent& e)
{
    const auto at = e.getPosition();
    if (at.y < 0 || at.y / kRowHeight >= (int) owner.shown.size())
        return;

    const PresetInfo info = owner.presets[(size_t) owner.shown[(size_t) (at.y / kRowHeight)]];
    const int w = getWidth();
    // The right 40 pixels are the star column, the same width `Rows::paint` gives it: in a row 600
    // wide, x up to 559 loads and from 560 toggles the star. The two widths must change together.
    if (at.x < w - juce::jmin (w, 40))
        owner.load (info);
    else
        owner.toggleFavourite (info);
    owner.grabKeyboardFocus();
}

// --- layout and drawing ------------------------------------------------------

void PresetBrowser::resized()
{
    const int w = getWidth(), h = getHeight();
    // On the 1000 x 790 canvas the panel is 920 x 680 and ends at x 960 and y 764. The limits keep
    // its size from going negative before the browser has its real bounds.
    panel = { 40, 84, juce::jmax (0, w - 80), juce::jmax (110, h) - 110 };
    soundsButton.setBounds (60, 138, 120, 30);
    patternsButton.setBounds (188, 138, 120, 30);
    closeButton.setBounds (panel.getRight() - 90, panel.getY() + 16, 70, 28);
    undoButton.setBounds (closeButton.getX() - 78, panel.getY() + 16, 70, 28);
    search.setBounds (panel.getRight() - 320, 138, 300, 30);
    categoryArea = { 60, 184, 200, panel.getBottom() - 296 };
    // The list is 468 high on that canvas and ends at 652, which leaves 12 pixels above the detail
    // box at 664.
    viewport.setBounds (276, 184, panel.getRight() - 296, panel.getBottom() - 296);
    detailArea = { 60, panel.getBottom() - 100, panel.getWidth() - 40, 84 };
    // Must follow the viewport's new bounds, from which the rows take their width and least
    // height.
    rebuildRows();
}

void PresetBrowser::paint (juce::Graphics& g)
{
    paintOverlayPanel (g, panel, patternsTab ? col::gold : col::lavender);
    const auto card = panel.toFloat();

    drawText (g, "PRESETS", { card.getX() + 20.0f, card.getY() + 22.0f, 200.0f, 22.0f }, sans (16.0f, true),
              col::text, juce::Justification::centredLeft);

    // On the full canvas this is 792 - 40 - 140 = 612, so the text runs from 170 to 782 and stops
    // 10 pixels short of Undo.
    const float hintWidth = (float) (undoButton.getX() - panel.getX() - 140);
    if (message.isNotEmpty())
    {
        // A message names a file: a long path takes a second line rather than
        // losing its end.
        g.setFont (sans (12.0f));
        g.setColour (col::coral);
        g.drawFittedText (message,
                          juce::Rectangle<float> (card.getX() + 130.0f, card.getY() + 12.0f, hintWidth, 42.0f).toNearestInt(),
                          juce::Justification::centredRight, 2, 1.0f);
    }
    else
    {
        const auto label = undoLabel ? undoLabel() : juce::String();
        const auto hint = label.isNotEmpty() ? "Undo goes back to before \"" + label + "\""
                                             : juce::String ("Click to load, up/down to step through, Esc to close");
        drawText (g, hint, { card.getX() + 130.0f, card.getY() + 22.0f, hintWidth, 22.0f }, sans (12.0f), col::desc,
                  juce::Justification::centredRight);
    }

    const auto cats = categoryArea.toFloat();
    g.setColour (col::body);
    g.fillRoundedRectangle (cats, 8.0f);

    const auto selectedBar = patternsTab ? col::gold : col::coral;
    for (int i = 0; i < categories.size(); ++i)
    {
        const float y = (float) categoryRowY (i);
        const bool selected = categories[i] == filter;
        if (selected)
        {
            g.setColour (col::pillFill);
            g.fillRoundedRectangle (cats.getX() + 4.0f, y + 2.0f, juce::jmax (0.0f, cats.getWidth() - 8.0f), 24.0f, 6.0f);
            g.setColour (selectedBar);
            g.fillRoundedRectangle (cats.getX() + 4.0f, y + 7.0f, 3.0f, 14.0f, 1.5f);
        }
        if (i == 3)
        {
            g.setColour (col::divider);
            g.fillRect (cats.getX() + 10.0f, y - 1.0f, cats.getWidth() - 20.0f, 1.0f);
        }
        // The star is added only for drawing. The stored name stays plain because `filter` and the
        // checks on it compare the exact text.
        const auto text = categories[i] == "Favourites" ? kStar + " " + categories[i] : categories[i];
        drawText (g, text, { cats.getX() + 14.0f, y, cats.getWidth() - 60.0f, 28.0f }, sans (13.0f, selected),
                  selected ? col::text : col::desc, juce::Justification::centredLeft);
        const int count = i < (int) counts.size() ? counts[(size_t) i] : 0;
        drawText (g, juce::String (count), { cats.getRight() - 50.0f, y, 38.0f, 28.0f }, sans (11.5f), col::caption,
                  juce::Justification::centredRight);
    }

    g.setColour (col::body);
    g.fillRoundedRectangle (detailArea.toFloat(), 8.0f);
    paintDetail (g);
}

void PresetBrowser::paintDetail (juce::Graphics& g)
{
    // The hovered row wins over the loaded preset. The range check covers an answer from the owner
    // that does not fit the list, and then the box stays empty.
    const int index = hover >= 0 ? hover : current();
    if (index < 0 || index >= (int) presets.size())
        return;
    const auto& e = presets[(size_t) index];

    const auto box = detailArea.toFloat();
    const float x = box.getX() + 14.0f, width = juce::jmax (0.0f, box.getWidth() - 28.0f);
    float y = box.getY() + 10.0f;
    float left = juce::jmax (0.0f, box.getHeight() - 20.0f);
    // Each line takes its height from what is left. The box is 84 high, so 64 remain inside the
    // margins; three lines of 18 use 54 and the last gets 10 instead of 16.
    auto line = [&] (const juce::String& text, const juce::Font& font, juce::Colour colour, float height) {
        const float h = juce::jmin (height, left);
        drawText (g, text, { x, y, width, h }, font, colour, juce::Justification::centredLeft);
        y += h;
        left -= h;
    };

    line (e.name, sans (14.0f, true), col::text, 18.0f);
    line (e.description.isNotEmpty() ? e.description : juce::String ("No description"), sans (12.0f), col::desc, 18.0f);
    if (e.modWheel.isNotEmpty())
        line (e.modWheel, sans (12.0f), col::teal, 18.0f);
    else
        line ("The mod wheel isn't routed: pick it as a source on the Matrix page", sans (12.0f), col::caption, 18.0f);
    // A negative program marks a user preset here, as it does for the USER badge in the rows.
    line ("by " + (e.author.isNotEmpty() ? e.author : juce::String ("you")) + "  |  " + e.category
              + (e.program < 0 ? "  |  your preset" : ""),
          sans (11.0f), col::caption, 16.0f);
}

void PresetBrowser::Rows::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const float wf = (float) w;
    const int cur = owner.current();
    const auto& visible = owner.shown;

    if (visible.empty())
    {
        juce::String message ("Nothing found");
        if (owner.filter == "Favourites")
            message = "No favourites yet: click a preset's star to add it";
        else if (owner.filter.startsWith ("My "))
            message = owner.patternsTab ? "Save a preset with Include patterns ticked to see it here"
                                        : "Your saved presets show here";
        drawText (g, message, { 0.0f, 0.0f, wf, 60.0f }, sans (13.0f), col::caption, juce::Justification::centred);
        return;
    }

    // A search also brings the column in. The text is trimmed first, so blanks alone do not count
    // as a search.
    const bool categoryColumn = showsEveryCategory (owner.filter) || owner.search.getText().trim().isNotEmpty();
    const auto bar = owner.patternsTab ? col::gold : col::coral;
    const float starWidth = (float) juce::jmin (w, 40);
    const auto clip = g.getClipBounds();
    // Only rows touching the area to be redrawn are painted: for y from 60 to 200 that is row 2 up
    // to and including row 7.
    const int first = juce::jmax (0, clip.getY() / kRowHeight);
    const int last = juce::jmin ((int) visible.size(), clip.getBottom() / kRowHeight + 1);

    for (int k = first; k < last; ++k)
    {
        // `k` is the row's place on screen and `j` its index in `presets`; the loaded and the
        // hovered preset are compared with `j`.
        const int j = visible[(size_t) k];
        const auto& e = owner.presets[(size_t) j];
        const float y = (float) (k * kRowHeight);
        const bool isCurrent = j == cur;

        if (isCurrent || j == owner.hover)
        {
            // The cast picks the overload that takes alpha as a byte, where 0x80 is about half;
            // the other one takes a fraction from 0 to 1.
            g.setColour (isCurrent ? col::pillFill : col::pillFill.withAlpha ((juce::uint8) 0x80));
            g.fillRoundedRectangle (2.0f, y + 1.0f, juce::jmax (0.0f, wf - 4.0f), 26.0f, 6.0f);
        }
        if (isCurrent)
        {
            g.setColour (bar);
            g.fillRoundedRectangle (4.0f, y + 7.0f, 3.0f, 14.0f, 1.5f);
        }

        const auto nameFont = sans (13.5f, isCurrent);
        drawText (g, e.name, { 16.0f, y, wf - 200.0f, 28.0f }, nameFont, col::text, juce::Justification::centredLeft);

        if (e.program < 0)
        {
            // The badge starts 10 pixels after the name, which itself starts at 16: a name 100.4
            // wide rounds up to 101 and puts it at 127. The cap at the name's own area holds it in
            // place when a long name is cut short.
            const float x = juce::jmin (wf - 200.0f, std::ceil (textWidth (nameFont, e.name))) + 26.0f;
            g.setColour (col::lavender);
            g.drawRoundedRectangle (x, y + 7.0f, 36.0f, 14.0f, 7.0f, 1.0f);
            drawText (g, "USER", { x, y + 7.0f, 36.0f, 14.0f }, sans (9.5f, true), col::lavender,
                      juce::Justification::centred);
        }

        if (categoryColumn)
            drawText (g, e.category, { wf - 170.0f, y, 120.0f, 28.0f }, sans (11.5f), col::caption,
                      juce::Justification::centredRight);

        // Favourites are kept by id alone, without the program.
        const bool favourite = owner.favourites.contains (e.id);
        const auto starColour = favourite ? col::gold : (j == owner.hover ? col::desc : idleStarColour());
        drawText (g, favourite ? kStar : kHollowStar, { wf - starWidth, y, starWidth, 28.0f }, sans (16.0f),
                  starColour, juce::Justification::centred);
    }
}
