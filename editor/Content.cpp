/*
 * Lays out the synth editor's main view: a header with preset, save and view-size controls, a row
 * of tabbed pages, a footer, and two full-window overlays for browsing and saving presets. A timer
 * polls the state the processor publishes, compares it with the copies kept from the last tick and
 * repaints just the areas that differ; the painting code draws from those copies rather than
 * asking the processor again. Loading, stepping, undo and init all change the sound through the
 * processor and then call showCurrentPreset, which finds the current entry again and updates the
 * preset box and browser.
 */
#include "Content.h"

#include "BinaryData.h"
#include "editor/look/Fonts.h"
#include "editor/look/KeyFocus.h"
#include "editor/look/NoteLabel.h"
#include "editor/look/Palette.h"
#include "files/LoadLog.h"
#include "files/Settings.h"
#include "params/ChoiceLists.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetList.h"
#include "presets/Programs.h"
#include "presets/UserPresets.h"

#include <cmath>
#include <tuple>

// Fixed areas in unscaled editor pixels. The readout lies inside the footer (x 640 to 880 of 0 to
// 1000), so a changed note can repaint that part alone; paintFooter's own coordinates have to stay
// within these areas or stale pixels remain.
const juce::Rectangle<int> Content::kPageArea { 0, 132, 1000, 624 };
const juce::Rectangle<int> Content::kMeterArea { 830, 14, 160, 56 };
const juce::Rectangle<int> Content::kFooterArea { 0, 760, 1000, 22 };
const juce::Rectangle<int> Content::kReadoutArea { 640, 760, 240, 22 };

namespace {

// The combo box item ids are the index in this table plus 1, because JUCE keeps id 0 for "nothing
// selected".
constexpr int kViewPercents[] = { 70, 85, 100, 125, 150 };
constexpr int kStallMs = 250;
constexpr juce::uint32 kPatternNoticeMs = 11999;
// Counted in timer ticks: at 33 ms a tick, modulation rings go out after about a third of a second
// without a new audio block.
constexpr int kStaleTicks = 10;
constexpr int kArcHoldTicks = 8;

void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, const juce::Font& font,
               juce::Colour colour, juce::Justification justification)
{
    g.setFont (font);
    g.setColour (colour);
    g.drawText (text, area, justification, true);
}

bool isPatternCategory (const juce::String& category)
{
    return vornpresets::presetCategories (true).contains (category);
}

} // namespace

// Up to and including the first ". ", cut before the first "  |", trimmed.
juce::String Content::firstSentence (const juce::String& description)
{
    // "Deep bass. Play it low.  |  Wheel opens the filter" becomes "Deep bass."; a text without a
    // full stop, "Warm pad  |  hold chords", becomes "Warm pad". The substring keeps the space
    // after the full stop, which the final trim removes.
    auto text = description;
    const int stop = text.indexOf (". ");
    if (stop >= 0)
        text = text.substring (0, stop + 2);
    const int bar = text.indexOf ("  |");
    if (bar >= 0)
        text = text.substring (0, bar);
    return text.trim();
}

float Content::meterDb (float level)
{
    // 1.0 gives 0 dB and 0.5 about -6 dB. The floor keeps log10 away from zero. Levels just above
    // it give values below -100 (2e-6 is about -114 dB), so callers test against a threshold, as
    // peakText does with -99, and not for equality with -100.
    return level > 1e-6f ? 20.0f * std::log10 (level) : -100.0f;
}

juce::String Content::peakText (float level)
{
    const float db = meterDb (level);
    return db > -99.0f ? juce::String (db, 1) + " dBFS" : juce::String ("-inf dBFS");
}

// The pattern load count is taken over as it stands, so patterns loaded before the editor was
// opened neither raise the footer notice nor switch the page on the first tick.
Content::Content (EditorLink& p, std::function<void (int)> callback, const std::vector<TabPage>& pageList)
    : processor (p), viewSizeCallback (std::move (callback)), lastPatternLoads (p.published().patternLoadCount())
{
    // An opaque component promises JUCE that paint covers its whole area, since nothing behind it
    // is drawn; the fillAll at the start of paint keeps that promise.
    setOpaque (true);
    setSize (kWidth, kHeight);

    logo = juce::ImageFileFormat::loadFrom (BinaryData::logo_jpg, (size_t) BinaryData::logo_jpgSize);

    // Pages and tabs are filled in step, because the same index addresses both vectors in showPage
    // and in the click handler. Pages are added hidden and showPage reveals one of them. Tabs are
    // 115 px wide on a 121 px pitch: the first starts at x 16, the second at 137.
    for (size_t i = 0; i < pageList.size(); ++i)
    {
        auto page = pageList[i].make (processor);
        page->setBounds (kPageArea);
        addChildComponent (*page);
        pages.push_back (std::move (page));

        auto tab = std::make_unique<juce::TextButton> (pageList[i].text);
        tab->setRadioGroupId (11);
        tab->setClickingTogglesState (true);
        tab->setBounds (16 + 121 * (int) i, 96, 115, 30);
        tab->setTooltip (pageList[i].tooltip);
        // A radio click also "clicks" the tab it turns off: only the one turned on acts.
        tab->onClick = [this, i] {
            if (tabs[i]->getToggleState())
                showPage ((int) i);
        };
        addAndMakeVisible (*tab);
        tabs.push_back (std::move (tab));
    }
    showPage (0);

    browser.onPick = [this] (const vornpresets::PresetInfo& info) {
        load (info);
        showCurrentPreset (false);
    };
    browser.onUndo = [this] { undo(); };
    browser.onClose = [this] { presetBox.hidePopup(); };
    browser.undoLabel = [this] { return processor.undoLabel(); };
    browser.currentIndex = [this] { return currentIndex; };
    refreshPresets();

    presetBox.onOpen = [this] { openBrowser(); };
    presetBox.getProperties().set ("accent", true);
    presetBox.setBounds (420, 38, 160, 34);
    presetBox.setTooltip ("Preset\nClick to open the preset browser: SOUNDS and PATTERNS, categories, search and favourites.");

    prevButton.setBounds (586, 40, 32, 30);
    prevButton.setTooltip ("Previous preset\nIn the browser's list (its tab, category and search).");
    prevButton.onClick = [this] { stepPreset (false); };
    nextButton.setBounds (622, 40, 32, 30);
    nextButton.setTooltip ("Next preset\nIn the browser's list (its tab, category and search).");
    nextButton.onClick = [this] { stepPreset (true); };
    saveButton.setBounds (658, 40, 52, 30);
    saveButton.setTooltip ("Save\nSaves the current sound as your own preset.");
    saveButton.onClick = [this] { openSavePanel(); };

    for (int i = 0; i < (int) std::size (kViewPercents); ++i)
        viewSize.addItem (juce::String (kViewPercents[i]) + "%", i + 1);
    // Set without a notification and before onChange is assigned, so showing the stored scale does
    // not count as the user choosing a size.
    showViewSize (processor.viewScale());
    viewSize.onChange = [this] { chooseViewSize(); };
    viewSize.getProperties().set ("accent", true);
    viewSize.setBounds (716, 38, 100, 34);
    viewSize.setTooltip ("View size\nMakes the whole window bigger or smaller. You can also drag the bottom-right corner.");

    infoButton.setClickingTogglesState (true);
    infoButton.setToggleState (infoPopupsOn(), juce::dontSendNotification);
    infoButton.setBounds (346, 40, 58, 30);
    infoButton.setTooltip ("Info pop-ups\nRest the mouse on any control to see what it does. Click to turn these off.");
    infoButton.onClick = [this] { toggleInfo(); };

    initButton.getProperties().set ("warn", true);
    initButton.setColour (juce::TextButton::textColourOffId, col::text);
    initButton.setBounds (280, 40, 58, 30);
    initButton.setTooltip ("Init\nResets the sound to a blank start: one saw through a plain filter. Your patterns and "
                           "sequencer settings stay. Undo it in the preset browser.");
    initButton.onClick = [this] { confirmInit(); };

    for (auto* c : std::initializer_list<juce::Component*> { &presetBox, &prevButton, &nextButton, &saveButton,
                                                             &viewSize, &infoButton, &initButton })
        addAndMakeVisible (c);

    savePanel.onSave = [this] (const juce::String& name, const juce::String& category, bool withPatterns,
                               const juce::String& description, const juce::String& author) {
        return writeUserPreset (name, category, withPatterns, description, author);
    };
    // Both overlays cover the whole editor and are added after the other children, which puts them
    // on top. They stay hidden until openSavePanel or openBrowser shows them.
    savePanel.setBounds (0, 0, kWidth, kHeight);
    addChildComponent (savePanel);
    browser.setBounds (0, 0, kWidth, kHeight);
    addChildComponent (browser);

    // Keys act only on a control that shows its focus (KeyFocus.h).
    setWantsKeyboardFocus (true);
    keyfocus::keepButtonsOffTheKeyboard (*this);

    // Has to follow the page loop, as it searches the finished component tree. The list is built
    // once and holds plain pointers, so a page must keep its tagged sliders for as long as it
    // lives.
    collectModKnobs (*this);
    updateModArcs();
    // Fills the texts before the timer starts, so the first paint has a footer to draw and the
    // first tick has something to compare with.
    std::tie (footerLabel, footerText) = footerWithSeqHint (juce::Time::getMillisecondCounter());
    std::tie (readoutLabel, readoutText) = readout();
    startTimer (kTickMs);
}

Content::~Content() = default;

float Content::rawValue (const char* id) const
{
    // The raw value is the parameter's plain value, not the normalised 0..1 one. An unknown id
    // reads as 0, which the callers here treat as off or as the first choice.
    const auto* value = processor.parameterState().getRawParameterValue (id);
    return value != nullptr ? value->load() : 0.0f;
}

void Content::repaintArea (juce::Rectangle<int> area)
{
    repaint (area.getIntersection (getLocalBounds()));
}

// --- pages -------------------------------------------------------------------

void Content::showPage (int index)
{
    // An index outside the list is ignored, which also covers the -1 that a pattern load would
    // pass if there were no pages. Setting the tab without a notification keeps its click handler
    // from calling back into this method.
    if (index < 0 || index >= (int) pages.size())
        return;
    tabs[(size_t) index]->setToggleState (true, juce::dontSendNotification);
    for (size_t j = 0; j < pages.size(); ++j)
        pages[j]->setVisible ((int) j == index);
}

// --- the 33 ms tick ----------------------------------------------------------

void Content::timerCallback()
{
    tickAt (juce::Time::getMillisecondCounter());
}

// One round of polling, with the time passed in. The pattern notice is recorded before footerTick
// runs, so the footer shows it on the same tick that noticed the load.
void Content::tickAt (juce::uint32 nowMs)
{
    // The subtraction is unsigned, so it stays right when the millisecond counter wraps: from
    // 4294967290 to 10 is 16 ms. A last tick of 0 means there has been none yet, so there is no
    // gap to measure.
    if (lastTickMs != 0 && (juce::uint32) (nowMs - lastTickMs) > (juce::uint32) kStallMs)
        writeLoadLog ("    editor: no screen updates for " + juce::String ((juce::uint32) (nowMs - lastTickMs)) + " ms");
    lastTickMs = nowMs;

    updateModArcs();
    meterTick();

    const int loads = processor.published().patternLoadCount();
    if (loads != lastPatternLoads)
    {
        // Several loads between two ticks raise one notice. The undo depth and label are stored
        // with it, so footerWithSeqHint can tell when an undo or a later load has made the notice
        // out of date. The page switched to is the last one in the page list, which makes the
        // order of that list matter.
        lastPatternLoads = loads;
        patternNoticeMs = nowMs != 0 ? nowMs : 1; // 0 means "never"
        patternNoticeDepth = processor.undoDepth();
        patternNoticeLabel = processor.undoLabel();
        showPage ((int) pages.size() - 1);
    }

    // A new name or category may belong to a preset saved since the last scan, so a miss is
    // allowed to rescan. A change of the modified flag alone is not. showCurrentPreset stores the
    // identity even when no entry matches, so an unlisted preset does not cause a rescan on each
    // tick.
    const auto identity = processor.presetIdentity();
    if (identity.name != shownName || identity.category != shownCategory)
        showCurrentPreset (true);
    else if (identity.modified != shownModified)
        showCurrentPreset (false);

    footerTick (nowMs);
    readoutTick();
}

void Content::meterTick()
{
    // Infinity is clamped to 1000 and, with silence after it, is back below 1.0 after 46 ticks,
    // about one and a half seconds.
    float peak = processor.published().outputPeak.take();
    // A broken value must not stick: NaN reads as silence, infinity as a
    // clipped peak that falls away like any other.
    peak = std::isnan (peak) ? 0.0f : juce::jlimit (0.0f, 1000.0f, peak);

    // A falling level keeps falling until it is exactly 0: a step smaller
    // than 1e-5 alone would leave the meter standing near -83 dB for good.
    const float shown = juce::jmax (0.86f * meterLevel, peak);
    // A rise is instant; a fall loses 14 % a tick, about 1.3 dB. From full level into silence the
    // value drops below 1e-6 after 92 ticks, roughly three seconds, and is then set to exactly 0,
    // which makes both conditions false and ends the repaints.
    if (std::abs (shown - meterLevel) > 1e-5f || (meterLevel > 0.0f && shown < meterLevel))
    {
        meterLevel = shown < 1e-6f ? 0.0f : shown;
        repaintArea (kMeterArea);
    }
}

void Content::footerTick (juce::uint32 nowMs)
{
    const auto [label, text] = footerWithSeqHint (nowMs);
    if (text != footerText || label != footerLabel)
    {
        footerText = text;
        footerLabel = label;
        repaintArea (kFooterArea);
    }
}

void Content::readoutTick()
{
    const auto [label, text] = readout();
    if (text != readoutText || label != readoutLabel)
    {
        // A readout that comes or goes moves the end of the footer's text too.
        const bool whole = text.isEmpty() != readoutText.isEmpty();
        // The test above needs the old readout text, so it has to come before this assignment.
        readoutLabel = label;
        readoutText = text;
        repaintArea (whole ? kFooterArea : kReadoutArea);
    }
}

// Picks the footer's label and text by priority: a fresh pattern notice first, then the factory
// preset's description or the general mod wheel tip, with the sequencer hint put in front while
// the sequencer is on.
std::pair<juce::String, juce::String> Content::footerWithSeqHint (juce::uint32 nowMs) const
{
    // The notice lasts just under 12 seconds, and less if the undo stack changes: it offers an
    // undo, so the load it names must still be the top entry. The elapsed time is unsigned and
    // survives a counter wrap.
    if (patternNoticeMs != 0 && (juce::uint32) (nowMs - patternNoticeMs) <= kPatternNoticeMs
        && patternNoticeDepth > 0 && processor.undoDepth() == patternNoticeDepth
        && processor.undoLabel() == patternNoticeLabel)
    {
        const auto bank = processor.patternBank().viewBank();
        return { "PATTERNS LOADED",
                 "\"" + patternNoticeLabel + "\" is in bank " + juce::String::charToString ((juce::juce_wchar) ('A' + bank))
                     + " from slot 1  |  Undo it in the preset browser" };
    }

    juce::String label ("MOD WHEEL"), text ("Pick Mod Wheel as a source on the Matrix page to play any destination");
    const auto identity = processor.presetIdentity();
    const auto& table = vorn::factoryPresets();
    // The program number alone is not enough: name and category must match the table row too, so a
    // sound saved under another name does not show the factory description.
    if (identity.program >= 0 && identity.program < (int) table.size())
    {
        const auto& row = table[(size_t) identity.program];
        if (row.description != nullptr && identity.name == juce::String::fromUTF8 (row.name)
            && identity.category == juce::String::fromUTF8 (row.category))
        {
            label = identity.name.toUpperCase();
            text = firstSentence (juce::String::fromUTF8 (row.description));
        }
    }

    if (rawValue ("seq_on") < 0.5f)
        return { label, text };

    const int keys = juce::roundToInt (rawValue ("seq_keys"));
    const juce::String hint = keys == 2 ? "keys play notes over the pattern"
        : keys == 1                     ? "keys transpose the pattern (C3 = as written)"
                                        : "keys trigger the pattern (C3 = as written)";
    // The label doubles as a flag. If it is still the default, no description was found and the
    // hint stands alone instead of being followed by the general tip.
    return { "SEQ ON", label == "MOD WHEEL" ? hint : hint + "  |  " + text };
}

// With no note to display this falls back to the chosen key and scale. With no scale either it
// returns two empty strings, which lets the footer text run on up to the version number.
std::pair<juce::String, juce::String> Content::readout() const
{
    const int note = processor.published().displayNote();
    if (note < 0)
    {
        const int scale = juce::roundToInt (rawValue ("key_scale"));
        if (scale < 1)
            return {};
        const int root = juce::roundToInt (rawValue ("key_root"));
        return { "KEY", juce::String (vornparams::nameAt (vornparams::keyNames(), root)) + " " + juce::String (vornparams::nameAt (vornparams::seqScaleNames(), scale)) };
    }

    auto text = noteLabel (note);
    const float hz = processor.published().displayPitchHz();
    if (hz > 0.0f && std::isfinite (hz))
    {
        // Converts the frequency to a fractional MIDI note number, with 440 Hz as 69. For 56 Hz
        // that is 33.31: the nearest note is 33 and the rest is +31 cents. The check for a
        // positive, finite value keeps the logarithm defined.
        const double semis = 12.0 * std::log2 (hz / 440.0) + 69.0;
        const int nearest = juce::roundToInt (semis);
        const int cents = juce::roundToInt ((semis - nearest) * 100.0);
        text << "   SUB " << noteLabel (nearest) << " " << (hz < 100.0f ? juce::String (hz, 1) : juce::String (hz))
             << " Hz " << (cents >= 0 ? "+" : "") << juce::String (cents) << " c";
    }
    return { "NOTE", text };
}

// --- modulation rings --------------------------------------------------------

void Content::collectModKnobs (juce::Component& parent)
{
    // Walks the tree depth first and picks up sliders carrying a modView property. An unknown
    // parameter or a view number out of range is dropped here, so updateModArcs can use the
    // entries without checking them again.
    for (auto* child : parent.getChildren())
    {
        if (auto* slider = dynamic_cast<juce::Slider*> (child))
        {
            const auto& props = slider->getProperties();
            if (props.contains ("modView"))
                if (auto* param = processor.parameterState().getParameter (props["modParam"].toString()))
                {
                    const int view = (int) props["modView"];
                    if (view >= 0 && view < vorn::kNumReadouts)
                        modKnobs.push_back ({ slider, param, view, 0 });
                }
        }
        collectModKnobs (*child);
    }
}

void Content::updateModArcs()
{
    // A single tick without a new block is normal with large buffers: 2048 samples at 44.1 kHz
    // last 46 ms, longer than a tick. Only after kStaleTicks such ticks in a row is the audio
    // taken as stopped and the rings switched off.
    const int blocks = processor.published().audioBlockCount();
    staleTicks = blocks == lastBlockCount ? staleTicks + 1 : 0;
    lastBlockCount = blocks;

    for (auto& knob : modKnobs)
    {
        int kind = staleTicks >= kStaleTicks ? 0 : processor.published().modViewKind (knob.modView);
        const float value = processor.published().modViewValue (knob.modView);
        // The published value is in the parameter's own units and is normalised to match the knob.
        // A value that is not finite falls back to the knob's own position, so it reads as no
        // modulation.
        const double pos = std::isfinite (value) ? (double) knob.param->convertTo0to1 (value) : (double) knob.param->getValue();

        if (kind != 0)
        {
            // A ring appears once the modulated position is more than 0.004 from the knob's. An
            // LFO crossing the knob's own value comes closer than that for a moment, so the hold
            // keeps the ring lit: after the last clear difference it stays for seven ticks and
            // goes out on the eighth.
            if (std::abs (pos - (double) knob.param->getValue()) > 0.004)
                knob.hold = kArcHoldTicks;
            else if (knob.hold <= 0)
                kind = 0;
            else if (--knob.hold == 0)
                kind = 0;
        }
        else
        {
            knob.hold = 0;
        }

        auto& props = knob.slider->getProperties();
        const int shownKind = props.contains ("modArc") ? (int) props["modArc"] : 0;
        // The comparison is with the position last handed to the slider, not last tick's, so a
        // slow drift adds up until it passes 0.001 and is drawn. While no ring is shown, the
        // position does not matter.
        if (shownKind == kind && (kind == 0 || std::abs ((double) props["modPos"] - pos) < 0.001))
            continue;
        props.set ("modArc", kind);
        props.set ("modPos", pos);
        knob.slider->repaint();
    }
}

// --- the view size -----------------------------------------------------------

void Content::showViewSize (float scale)
{
    // A scale of 0.85 selects the 85% item. A size reached by dragging, such as 0.93, matches no
    // item and is shown as the plain text "93%".
    const int percent = juce::roundToInt (scale * 100.0f);
    for (int i = 0; i < (int) std::size (kViewPercents); ++i)
        if (kViewPercents[i] == percent)
        {
            viewSize.setSelectedId (i + 1, juce::dontSendNotification);
            return;
        }
    viewSize.setText (juce::String (percent) + "%", juce::dontSendNotification);
}

void Content::chooseViewSize()
{
    // Item ids start at 1. With nothing selected the id is 0, and the clamp turns the resulting -1
    // into the first entry instead of reading before the table.
    const int index = juce::jlimit (0, (int) std::size (kViewPercents) - 1, viewSize.getSelectedId() - 1);
    if (viewSizeCallback)
        viewSizeCallback (kViewPercents[index]);
}

void Content::toggleInfo()
{
    const bool on = infoButton.getToggleState();
    infoPopupsOn() = on;
    vornsettings::saveShowInfo (on);
    // Turning the pop-ups off also takes away one that is already on screen.
    if (! on)
        tooltips.hideTip();
}

// --- presets -----------------------------------------------------------------

void Content::refreshPresets()
{
    // The browser gets the same list in the same order, so currentIndex and the browser's indices
    // refer to the same entries. Any index held from before a rescan is out of date, which is why
    // the current preset is looked up again at the end. Passing false there stops the two methods
    // from calling each other endlessly.
    presets = vornpresets::scanPresets();
    browser.presets = presets;
    browser.favourites = vornpresets::readFavourites (vornpresets::favouritesFile());
    browser.rebuild (false);
    showCurrentPreset (false);
}

void Content::showCurrentPreset (bool refreshIfMissing)
{
    const auto identity = processor.presetIdentity();
    shownName = identity.name;
    shownCategory = identity.category;
    shownModified = identity.modified;
    currentIndex = -1;

    for (size_t i = 0; i < presets.size(); ++i)
    {
        const auto& e = presets[i];
        // A factory entry has a program number and must match in number and name. A user preset
        // has a negative one and is known by name and category, ignoring the category's case, so
        // two with the same name in different categories stay apart.
        const bool match = e.program >= 0 ? e.program == identity.program && e.name == shownName
                                          : e.name == shownName && e.category.equalsIgnoreCase (shownCategory);
        if (match)
        {
            currentIndex = (int) i;
            break;
        }
    }

    // refreshPresets ends by calling this method again with false, and that call has already
    // updated the box and the browser, hence the return.
    if (currentIndex < 0 && refreshIfMissing)
    {
        refreshPresets();
        return;
    }

    presetBox.setText (shownName + (shownModified ? " *" : ""), juce::dontSendNotification);
    browser.rebuildRows();
    browser.repaint();
}

void Content::openBrowser()
{
    browser.message.clear();
    // The rescan can move entries, so it comes before the current index is read.
    refreshPresets();
    const int i = browser.current();
    if (i < 0 || i >= (int) browser.presets.size())
    {
        browser.rebuild (true);
    }
    else
    {
        const bool isPattern = browser.presets[(size_t) i].isPattern;
        if (isPattern != browser.patternsTab)
        {
            // The category filter belongs to the tab being left, so it goes back to "All" along
            // with the switch.
            browser.patternsTab = isPattern;
            browser.filter = "All";
        }
        browser.rebuild (true);
        // The current preset may still be hidden by a category or search left from last time. Both
        // are cleared and the list rebuilt, since scrolling needs a position in the shown list.
        if (browser.shownPosition (i) < 0)
        {
            browser.filter = "All";
            browser.search.clear();
            browser.rebuild (true);
        }
        browser.scrollToShow (browser.shownPosition (i));
    }

    browser.setVisible (true);
    browser.toFront (true);
    browser.focus.take();
}

void Content::stepPreset (bool forward)
{
    // Stepping follows the browser's filtered list, which may not have been built yet. If it is
    // still empty after a rebuild, the search or category matches nothing and the sound stays as
    // it is.
    if (browser.shown.empty())
        browser.rebuild (false);
    if (browser.shown.empty())
        return;

    const int n = (int) browser.shown.size();
    const int k = browser.shownPosition (browser.current());
    // Wraps at both ends: with 5 entries, next from 4 gives 0 and previous from 0 gives 4. If the
    // current preset is not in the list, next starts at the first entry and previous at the last.
    // The shown list holds indices into presets, hence the double lookup below.
    const int target = k < 0 ? (forward ? 0 : n - 1) : (forward ? (n + k + 1) % n : (n + k - 1) % n);
    const auto entry = browser.presets[(size_t) browser.shown[(size_t) target]];
    load (entry);
    showCurrentPreset (false);
    browser.rebuildRows();
    browser.repaint();
}

void Content::load (const vornpresets::PresetInfo& entry)
{
    // If no preset comes back for the entry, nothing is applied and the current sound stays.
    if (const auto preset = vornpresets::presetFor (entry, processor.hostParameters()))
        processor.applyPreset (*preset);
}

void Content::undo()
{
    processor.undoLastLoad();
    // The preset that undo brings back may be missing from the last scan, so a rescan is allowed.
    showCurrentPreset (true);
}

void Content::confirmInit()
{
    // The answer arrives in a callback, and the editor may be gone by then. The safe pointer turns
    // null in that case and the callback does nothing.
    juce::Component::SafePointer<Content> self (this);
    initQuestion.ask (*this, "Reset the sound?",
                      "Init replaces \"" + processor.presetIdentity().name
                          + "\" with a blank start. Your patterns and sequencer settings stay, "
                            "and Undo in the preset browser brings the sound back.",
                      "Reset", [self] (bool confirmed) {
                          if (! confirmed || self == nullptr)
                              return;
                          if (const auto init = vornpresets::programPreset (vorn::kInitProgram, self->processor.hostParameters(), true))
                              self->processor.applyPreset (*init);
                          self->showCurrentPreset (false);
                      });
}

void Content::openSavePanel()
{
    const auto identity = processor.presetIdentity();
    const bool userPreset = currentIndex >= 0 && currentIndex < (int) presets.size()
        && presets[(size_t) currentIndex].program < 0;

    savePanel.bankLetter = juce::String::charToString ((juce::juce_wchar) ('A' + processor.patternBank().viewBank()));
    savePanel.includePatterns.setToggleState (false, juce::dontSendNotification);
    // The name is filled in just for a user preset, for saving it again; a factory sound or an
    // unlisted one starts with an empty name.
    savePanel.nameEditor.setText (userPreset ? identity.name : juce::String(), false);
    savePanel.descriptionEditor.clear();
    savePanel.authorEditor.setText ("Plumora", false);
    savePanel.showCategories();

    // A pattern category does not carry over to a sound.
    const auto& category = identity.category;
    // A category that sounds use is kept, and so is one found in neither list, such as a user's
    // own. One that belongs to patterns alone leaves the box as showCategories set it.
    if (vornpresets::presetCategories (false).contains (category) || ! isPatternCategory (category))
        savePanel.categoryBox.setText (category, juce::dontSendNotification);

    savePanel.message.clear();
    savePanel.updateSaveLabel();
    savePanel.setVisible (true);
    savePanel.toFront (true);
    if (savePanel.focus.take())
        savePanel.nameEditor.selectAll();
}

// --- painting ----------------------------------------------------------------

void Content::paint (juce::Graphics& g)
{
    g.fillAll (col::body);
    g.setColour (col::header);
    g.fillRect (0, 0, kWidth, 86);
    paintHeader (g);
    paintFooter (g);
}

void Content::paintHeader (juce::Graphics& g)
{
    g.setColour (juce::Colours::black);
    g.fillRect (16, 12, 62, 62);
    if (logo.isValid())
    {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImageWithin (logo, 18, 14, 58, 58, juce::RectanglePlacement::centred);
    }

    const struct
    {
        const char* text;
        juce::Colour colour;
        float size;
        bool bold;
        juce::Rectangle<float> area;
    } texts[] = {
        { "PLUMORA", col::coral, 10.5f, true, { 92, 16, 200, 13 } },
        { "VORNSYNTH", col::text, 27.0f, true, { 90, 29, 320, 32 } },
        { "8-OSC SYNTH", col::lavender, 10.5f, true, { 92, 62, 300, 13 } },
        { "PRESET", col::caption, 10.5f, true, { 420, 19, 120, 13 } },
        { "INFO", col::caption, 10.5f, true, { 346, 19, 58, 13 } },
        { "INIT", col::caption, 10.5f, true, { 280, 19, 58, 13 } },
        { "VIEW SIZE", col::caption, 10.5f, true, { 716, 19, 120, 13 } },
        { "OUTPUT PEAK", col::caption, 10.5f, true, { 838, 19, 100, 13 } },
    };
    for (const auto& t : texts)
        drawText (g, t.text, t.area, sans (t.size, t.bold), t.colour, juce::Justification::centredLeft);

    g.setColour (col::meter);
    g.fillRoundedRectangle (838.0f, 40.0f, 146.0f, 9.0f, 4.5f);
    const float db = meterDb (meterLevel);
    // Maps -60..0 dB onto the 146 px bar: -30 dB fills half, 73 px, which is where the "-30" label
    // is centred. Louder peaks fill the bar and no more, while the number beside it still shows
    // the real value.
    const float fill = juce::jlimit (0.0f, 1.0f, (db + 60.0f) / 60.0f);
    if (fill > 0.0f)
    {
        g.setColour (db > -0.5f ? col::coral : col::green);
        g.fillRoundedRectangle (838.0f, 40.0f, fill * 146.0f, 9.0f, 4.5f);
    }
    drawText (g, peakText (meterLevel), { 884, 19, 100, 13 },
              sans (10.5f), col::green, juce::Justification::centredRight);

    drawText (g, "-60", { 838, 54, 30, 12 }, sans (9.5f), col::caption, juce::Justification::centredLeft);
    drawText (g, "-30", { 896, 54, 30, 12 }, sans (9.5f), col::caption, juce::Justification::centred);
    drawText (g, "0", { 954, 54, 30, 12 }, sans (9.5f), col::caption, juce::Justification::centredRight);
}

juce::Rectangle<float> Content::footerTextArea() const
{
    // The text starts after the label and runs up to the readout while one is
    // shown, else up to the version, 10 px short of either: the description
    // is cut only where the room ends, not 300 px before it.
    const float left = std::ceil (textWidth (sans (10.5f, true), footerLabel)) + 30.0f;
    const float right = readoutText.isNotEmpty() ? kReadoutArea.toFloat().getX() - kFooterGap
                                                 : versionLeft() - kFooterGap;
    // The label starts at x 16, so the text begins 14 px after its end. A long label could leave
    // less than no room; the width then becomes 0 instead of negative.
    return { left, 764.0f, juce::jmax (0.0f, right - left), 14.0f };
}

juce::String Content::fitToWidth (const juce::String& text, const juce::Font& font, float width)
{
    if (textWidth (font, text) <= width)
        return text;
    // Whole words and an ellipsis, never a word cut in two.
    const juce::String ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");
    auto shown = text;
    while (shown.isNotEmpty())
    {
        // Each pass drops the last word, so the loop always ends: once one word is left, the text
        // becomes empty and the result is an empty string. "Deep bass, slow" is cut to "Deep
        // bass," and then loses the comma, giving "Deep bass" and the ellipsis.
        const int space = shown.trimEnd().lastIndexOfChar (' ');
        shown = space > 0 ? shown.substring (0, space).trimEnd() : juce::String();
        // A cut after a separator ends with the word before it.
        while (shown.endsWithChar ('|') || shown.endsWithChar (',') || shown.endsWithChar (';') || shown.endsWithChar (':'))
            shown = shown.dropLastCharacters (1).trimEnd();
        if (shown.isNotEmpty() && textWidth (font, shown + ellipsis) <= width)
            return shown + ellipsis;
    }
    return {};
}

float Content::versionLeft()
{
    // 984 is the right edge of the box paintFooter draws the version in (884 + 100), and the font
    // is the same; change them together or the description may run into the version.
    return 984.0f - std::ceil (textWidth (sans (11.5f), "v" JucePlugin_VersionString));
}

void Content::paintFooter (juce::Graphics& g)
{
    // What the last tick found: the footer shows the same texts the tick compared.
    const auto labelFont = sans (10.5f, true);
    const float w = std::ceil (textWidth (labelFont, footerLabel));
    drawText (g, footerLabel, { 16.0f, 764.0f, w, 14.0f }, labelFont, col::coral, juce::Justification::centredLeft);
    const auto area = footerTextArea();
    drawText (g, fitToWidth (footerText, sans (11.5f), area.getWidth()), area, sans (11.5f), col::desc,
              juce::Justification::centredLeft);
    drawText (g, "v" JucePlugin_VersionString, { 884.0f, 764.0f, 100.0f, 14.0f }, sans (11.5f), col::desc,
              juce::Justification::centredRight);

    if (readoutText.isEmpty())
        return;
    drawText (g, readoutLabel, { 640.0f, 764.0f, 40.0f, 14.0f }, sans (10.5f, true),
              readoutLabel == "NOTE" ? col::teal : col::caption, juce::Justification::centredLeft);
    drawText (g, readoutText, { 680.0f, 764.0f, 200.0f, 14.0f },
              juce::Font (juce::Font::getDefaultMonospacedFontName(), 11.0f, juce::Font::plain), col::text,
              juce::Justification::centredLeft);
}
