// The main panel's tick: the output meter, the footer's hint and readout, the
// jump to the Sequencer after a pattern load, the preset name with its
// modified mark, the stall log and the knobs' modulation rings.

#include "EditorFixture.h"

#include "editor/look/ControlBank.h"
#include "editor/look/Fonts.h"
#include "editor/look/Page.h"
#include "editor/look/Palette.h"
#include "support/ProcessorAccess.h"
#include "support/ProcessorInternals.h"

#include <cmath>
#include <limits>
#include <set>

using namespace vorngui;

namespace {

// A panel on its own, at the canvas size, with the editor's look.
class MainPanel : public EditorTest
{
protected:
    // The callback stands in for the window: it records each percentage that the size box asks
    // for, without resizing anything.
    MainPanel()
    {
        content = std::make_unique<Content> (processor, [this] (int p) { percents.push_back (p); });
        content->setLookAndFeel (&look);
    }
    ~MainPanel() override
    {
        // The panel is still alive here, since members are destroyed only after this body, so it
        // lets go of the look first. The check allows for a test that has already dropped the
        // panel.
        if (content != nullptr)
            content->setLookAndFeel (nullptr);
    }

    // One tick at `ms` after a new audio block.
    void tick (juce::uint32 ms)
    {
        // The new block marks the audio as running. The time is passed in, so the tests do not
        // depend on a real clock and can jump by seconds.
        vorntest::internals (processor).published().audioBlockCount.increment();
        content->tickAt (ms);
    }

    // Asks for the footer as it would read at `ms`, label first, without a tick. This is separate
    // from footerLabel and footerText, which the panel fills in on its tick.
    std::pair<juce::String, juce::String> footer (juce::uint32 ms = 1000) { return content->footerWithSeqHint (ms); }

    std::unique_ptr<Content> content;
    std::vector<int> percents;
};

// The description of the preset that a fresh processor starts with, Twang Bass, as far as the
// footer shows it.
const juce::String kTwangSentence = "Warm saws on a driven Ladder, each note twanging down in pitch as the filter snaps.";
const juce::String kModWheelHint = "Pick Mod Wheel as a source on the Matrix page to play any destination";

} // namespace

TEST_F (MainPanel, MeterJumpsToEachPeakAndFallsToExactlyZero)
{
    // The peak is held until somebody takes it. The panel's tick does so and moves the meter
    // straight up to 0.5, with no ramp.
    vorntest::internals (processor).published().outputPeak.raise (0.5f);
    tick (1000);
    EXPECT_FLOAT_EQ (content->meterLevel, 0.5f);
    EXPECT_FLOAT_EQ (vorntest::internals (processor).published().outputPeak.take(), 0.0f) << "the panel takes the peak and resets the hold";
    tick (1033);
    // Without a new peak each tick keeps 86 % of the level: 0.5, 0.43, 0.3698.
    EXPECT_FLOAT_EQ (content->meterLevel, 0.43f);
    tick (1066);
    EXPECT_NEAR (content->meterLevel, 0.3698f, 1e-6f);

    vorntest::internals (processor).published().outputPeak.raise (0.2f); // below the falling level: the level keeps falling
    tick (1099);
    EXPECT_NEAR (content->meterLevel, 0.3698f * 0.86f, 1e-6f);

    // From about 0.318 it takes some 85 steps of 0.86 to get below 1e-6, hence the bound of 100.
    // The limit of 200 only ends the loop if the level never reaches 0.
    int ticks = 0;
    for (juce::uint32 t = 1132; content->meterLevel > 0.0f && ticks < 200; t += 33, ++ticks)
        tick (t);
    EXPECT_EQ (content->meterLevel, 0.0f) << "exactly 0 once below 1e-6, not standing just above it";
    EXPECT_LT (ticks, 100);
    // The text depends on a true zero: any small remainder would still have a finite value in dB.
    EXPECT_EQ (Content::peakText (content->meterLevel), "-inf dBFS");

    // Values that are no level do not stick.
    vorntest::internals (processor).published().outputPeak.raise (std::numeric_limits<float>::quiet_NaN());
    // NaN fails every comparison, and once stored it would survive each multiplication by 0.86, so
    // it has to be turned away when the peak is taken.
    tick (5000);
    EXPECT_EQ (content->meterLevel, 0.0f);
    vorntest::internals (processor).published().outputPeak.raise (std::numeric_limits<float>::infinity());
    tick (5033);
    // Infinity times 0.86 is still infinity, so the meter could never fall again. It must become a
    // finite level, which 300 ticks then bring back to 0, shrinking it by a factor of about 2e-20.
    EXPECT_TRUE (std::isfinite (content->meterLevel));
    for (juce::uint32 t = 5066; t < 5066 + 300 * 33; t += 33)
        tick (t);
    EXPECT_EQ (content->meterLevel, 0.0f);
}

TEST_F (MainPanel, MeterBarAndText)
{
    struct Case
    {
        float level;
        const char* text;
        // The filled part of the bar on a scale from -60 to 0 dB: 0.5 is about -6 dB, so roughly
        // 54 / 60 = 0.9 is filled, while 0.001 is -60 dB and fills nothing.
        float filled;
        juce::Colour colour;
    };
    const Case cases[] = {
        { 0.0f, "-inf dBFS", 0.0f, col::meter },
        { 1.0f, "0.0 dBFS", 1.0f, col::coral },
        { 0.5f, "-6.0 dBFS", 0.8995f, col::green },
        { 0.001f, "-60.0 dBFS", 0.0f, col::meter },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (Content::peakText (c.level), c.text);
        // Written directly, with no tick in between, because a tick would let the level fall
        // before the picture is taken.
        content->meterLevel = c.level;
        const auto image = snapshot (*content);
        // Just inside the filled end, and just past it on the track.
        if (c.filled > 0.05f)
        {
            // The bar starts at x = 838 and is 146 px wide. For 0.5 the fill ends near 969, so
            // this samples about 963 and the check below about 975. The 6 px on either side keep
            // both samples off the blended edge.
            EXPECT_TRUE (near (pixelAt (image, 838.0f + 146.0f * c.filled - 6.0f, 44.0f), c.colour));
        }
        // A full bar has no track left to sample, so the row at 0 dBFS skips this part.
        if (c.filled < 0.95f)
        {
            EXPECT_TRUE (near (pixelAt (image, 838.0f + 146.0f * c.filled + 6.0f, 44.0f), col::meter));
        }
    }
}

TEST_F (MainPanel, FooterNamesThePresetOrTheSequencersKeyMode)
{
    struct Case
    {
        const char* name;
        // seq_keys is 0 for trigger, 1 for transpose and 2 for play. It shows in the footer only
        // while seq_on is 1; otherwise the label is the preset's name in capitals.
        float seqOn, keys;
        const char* label;
        juce::String text;
    };
    const Case cases[] = {
        { "factory, sequencer off", 0, 0, "TWANG BASS", kTwangSentence },
        { "factory, trigger", 1, 0, "SEQ ON", "keys trigger the pattern (C3 = as written)  |  " + kTwangSentence },
        { "factory, transpose", 1, 1, "SEQ ON", "keys transpose the pattern (C3 = as written)  |  " + kTwangSentence },
        { "factory, play", 1, 2, "SEQ ON", "keys play notes over the pattern  |  " + kTwangSentence },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        set ("seq_on", c.seqOn);
        set ("seq_keys", c.keys);
        EXPECT_EQ (footer(), std::make_pair (juce::String (c.label), c.text));
    }

    // A user preset, and a factory row without a description, offer the mod wheel.
    processor.presetSaved ("Mine", "Bass");
    // The last row left the sequencer on, so it is switched off to reach the footer of the preset
    // itself.
    set ("seq_on", 0);
    EXPECT_EQ (footer(), std::make_pair (juce::String ("MOD WHEEL"), kModWheelHint));
    set ("seq_on", 1);
    set ("seq_keys", 1);
    // Without a description the hint stands alone, with no separator trailing after it.
    EXPECT_EQ (footer(), std::make_pair (juce::String ("SEQ ON"), juce::String ("keys transpose the pattern (C3 = as written)")));
    set ("seq_on", 0);
    vorntest::loadProgram (processor, vorn::kInitProgram);
    EXPECT_EQ (footer().first, "MOD WHEEL");

    // The footer row follows on the tick.
    vorntest::loadProgram (processor, row ("Fat Bass"));
    // The stored label and text are refreshed here; the checks before this one went through
    // footer() and did not need a tick.
    tick (2000);
    EXPECT_EQ (content->footerLabel, "FAT BASS");
    EXPECT_EQ (content->footerText, "Thick detuned saws and a square over a clean sine; the filter closes in 280 ms.");
}

// The footer's text runs up to the readout while one shows, else up to the
// version, and is cut only where that room ends, after a whole word. Drawn:
// "Fat Bass" with its patterns playing shows the key mode's hint and its whole
// sentence, which reaches past where the readout would begin.
TEST_F (MainPanel, FooterTextUsesTheRoomThereIs)
{
    // At the canvas size one image pixel is one canvas unit, so the fixed columns and rows below
    // hold.
    content->setBounds (0, 0, Content::kWidth, Content::kHeight);
    vorntest::loadProgram (processor, row ("Fat Bass"));
    // Set after the load, so that values from the preset cannot replace them.
    set ("seq_on", 1.0f);
    set ("seq_keys", 0.0f);
    tick (2000);
    // A readout would shorten the room and cut the sentence, and the pixel checks below would then
    // look for a word that is not drawn.
    ASSERT_TRUE (content->readoutText.isEmpty());
    const auto font = sans (11.5f);
    const auto text = content->footerText;
    const float left = content->footerTextArea().getX();
    ASSERT_GT (left + textWidth (font, text), 660.0f) << "the sentence reaches past the readout's place";

    const auto image = snapshot (*content);
    // Light text pixels of the footer row in a column range.
    const auto textPixels = [&] (int from, int to) {
        // Each comparison adds 0 or 1, so n is the number of bright pixels in rows 764 to 777. The
        // end column is not included.
        int n = 0;
        for (int y = 764; y < 778; ++y)
            for (int x = from; x < to; ++x)
                n += image.getPixelAt (x, y).getBrightness() > 0.45f;
        return n;
    };
    // Rounded up to the first column after the text. The last word is looked for in the 24 columns
    // before it, and the empty stretch starts 2 px later to leave out blended glyph edges.
    const int end = (int) std::ceil (left + textWidth (font, text));
    EXPECT_GT (textPixels (end - 24, end), 10) << "the sentence's last word is drawn";
    EXPECT_EQ (textPixels (end + 2, (int) Content::versionLeft() - 2), 0) << "and nothing after it";

    // The room, with and without a readout, for every factory sound.
    const auto& table = vorn::factoryPresets();
    // Counts the shortened texts, indexed by sequencer off or on and then by silent or playing.
    // The counts are only printed at the end and decide nothing.
    int cut[2][2] = {};
    for (int r = 0; r < (int) table.size(); ++r)
    {
        if (table[(size_t) r].description == nullptr)
            continue;
        vorntest::loadProgram (processor, r);
        for (float seq : { 0.0f, 1.0f })
        {
            set ("seq_on", seq);
            for (int note : { -1, 48 })
            {
                // -1 stands for no note. It is stored before the tick because the tick turns it
                // into the readout, and the readout decides where the text area ends.
                vorntest::internals (processor).published().displayNote.store (note);
                tick (3000);
                SCOPED_TRACE (juce::String (table[(size_t) r].name) + (seq > 0 ? ", sequencer on" : "")
                              + (note >= 0 ? ", a note playing" : ""));
                const auto area = content->footerTextArea();
                // With a note playing the text must stop before the readout's box, otherwise
                // before the version; kFooterGap is kept free in both cases.
                const float limit = note >= 0 ? (float) Content::kReadoutArea.getX() : Content::versionLeft();
                EXPECT_FLOAT_EQ (area.getRight(), limit - Content::kFooterGap) << "up to the readout or the version";
                const auto shown = Content::fitToWidth (content->footerText, font, area.getWidth());
                EXPECT_LE (textWidth (font, shown), area.getWidth());
                if (shown != content->footerText)
                {
                    ++cut[seq > 0][note >= 0];
                    EXPECT_TRUE (shown.endsWith (juce::String::fromUTF8 ("\xe2\x80\xa6")));
                    // The ellipsis is one character, so dropping one gives back the part that was
                    // kept. In the full text the next character must not be a letter or digit, or
                    // the cut would have split a word. The startsWith check rules out text that
                    // was altered rather than shortened.
                    const auto kept = shown.dropLastCharacters (1);
                    const auto& whole = content->footerText;
                    EXPECT_TRUE (whole.startsWith (kept) && ! juce::CharacterFunctions::isLetterOrDigit (whole[kept.length()]))
                        << "cut after a whole word: " << shown;
                }
            }
        }
    }
    vorntest::internals (processor).published().displayNote.store (-1);
    std::cout << "footer texts cut, sequencer off / on: " << cut[0][0] << " / " << cut[1][0] << "; with a note playing: "
              << cut[0][1] << " / " << cut[1][1] << std::endl;
}

TEST_F (MainPanel, FooterCutsAfterAWholeWord)
{
    const auto font = sans (11.5f);
    const juce::String text ("Thick detuned saws; the filter closes in 280 ms.");
    const auto ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");
    EXPECT_EQ (Content::fitToWidth (text, font, 1000.0f), text);
    // The width given ends inside "closes", so that word goes and the ellipsis takes the space
    // after "filter".
    EXPECT_EQ (Content::fitToWidth (text, font, textWidth (font, "Thick detuned saws; the filter clo")),
               "Thick detuned saws; the filter" + ellipsis);
    EXPECT_EQ (Content::fitToWidth (text, font, textWidth (font, "Thick detuned saws; the filt")),
               "Thick detuned saws; the" + ellipsis);
    // "the" fits exactly but leaves no room for the ellipsis, so the cut moves back to "saws;",
    // and the semicolon is dropped too.
    EXPECT_EQ (Content::fitToWidth (text, font, textWidth (font, "Thick detuned saws; the")), "Thick detuned saws" + ellipsis)
        << "no separator before the ellipsis";
    // The same happens across a section mark: "Warm" gives way to the ellipsis, and the bar before
    // it goes with its spaces.
    EXPECT_EQ (Content::fitToWidth ("keys play  |  Warm saws", font, textWidth (font, "keys play  |  Warm")),
               "keys play" + ellipsis);
    // Not even one word with an ellipsis fits into 5 px, so the result is empty rather than a lone
    // ellipsis.
    EXPECT_EQ (Content::fitToWidth (text, font, 5.0f), "");
}

// The sentence ends at its full stop or at the section bar, whichever comes first, and otherwise
// at the end of the text. Spaces around it are trimmed, and an empty description gives an empty
// sentence.
TEST_F (MainPanel, FirstSentenceOfADescription)
{
    const std::pair<const char*, const char*> cases[] = {
        { "One. Two.", "One." },
        { "One. Two.  |  Mod wheel opens it", "One." },
        { "No stop  |  Mod wheel opens it", "No stop" },
        { "No stop at all", "No stop at all" },
        { "Ends on a stop.", "Ends on a stop." },
        { "  Padded. ", "Padded." },
        { "", "" },
    };
    for (const auto& [description, sentence] : cases)
        EXPECT_EQ (Content::firstSentence (description), sentence) << description;
}

TEST_F (MainPanel, PatternsLoadedJumpsToTheSequencerAndNamesTheBankForTwelveSeconds)
{
    // View banks count from 0, so 2 is bank C, the letter the notice has to show.
    processor.patternBank().setViewBank (2);
    vorntest::loadProgram (processor, row ("Pattern 001"));
    // The jump happens on this tick, and its time, 5000, is where the notice's twelve seconds
    // start.
    tick (5000);
    EXPECT_TRUE (content->pages.back()->isVisible());
    EXPECT_FALSE (content->pages.front()->isVisible());
    EXPECT_TRUE (content->tabs.back()->getToggleState());
    EXPECT_FALSE (content->tabs.front()->getToggleState());

    const std::pair<juce::String, juce::String> notice {
        "PATTERNS LOADED", "\"Pattern 001\" is in bank C from slot 1  |  Undo it in the preset browser"
    };
    EXPECT_EQ (footer (5000), notice);
    // The last millisecond of the notice; at exactly 12000 ms it is over.
    EXPECT_EQ (footer (5000 + 11999), notice);
    EXPECT_EQ (footer (5000 + 12000).first, "SEQ ON") << "then the sequencer's hint";

    // With nothing to undo, no notice names a step.
    while (processor.undoDepth() > 0)
        processor.undoLastLoad();
    // 5100 is well within the twelve seconds and no tick has run since the undo, so the footer has
    // to look at the undo steps itself on each call.
    EXPECT_NE (footer (5100).first, "PATTERNS LOADED");

    // A panel opened after the load stays on its first page.
    vorntest::loadProgram (processor, row ("Pattern 002"));
    // A new panel takes the loads before its construction as already seen. If it did not, opening
    // the editor would jump to the Sequencer for an old load.
    Content later (processor, {});
    later.tickAt (6000);
    EXPECT_TRUE (later.pages.front()->isVisible());
    EXPECT_NE (later.footerWithSeqHint (6000).first, "PATTERNS LOADED");
}

// The notice tells of one load: once that load is undone in the browser, or
// another preset has loaded after it, it ends, and it never names that other
// undo step ("Soaring Saw" is a sound, not patterns in bank A).
TEST_F (MainPanel, PatternsLoadedNoticeEndsWithItsLoad)
{
    const juce::String notice = "\"Pattern 001\" is in bank A from slot 1  |  Undo it in the preset browser";
    // Loaded first so that an undo step remains below the patterns. Checking only that something
    // can be undone would then keep the notice up after the patterns are gone.
    vorntest::loadProgram (processor, row ("Soaring Saw"));
    vorntest::loadProgram (processor, row ("Pattern 001"));
    tick (5000);
    EXPECT_EQ (footer (5033).second, notice);

    // Goes through the browser's own callback, the way the notice tells the user to take.
    content->browser.onUndo();
    tick (5066);
    EXPECT_EQ (processor.undoLabel(), "Soaring Saw") << "the step before the patterns is the newest now";
    EXPECT_NE (footer (5099).first, "PATTERNS LOADED");
    EXPECT_FALSE (footer (5099).second.contains ("bank A")) << footer (5099).second;

    vorntest::loadProgram (processor, row ("Pattern 001"));
    tick (6000);
    EXPECT_EQ (footer (6033).second, notice) << "a new load, a new notice";
    // Here the patterns' undo step still exists but is no longer the newest, so the undo that the
    // notice offers would take back the sound instead.
    vorntest::loadProgram (processor, row ("Soaring Saw"));
    tick (6066);
    EXPECT_NE (footer (6099).first, "PATTERNS LOADED") << "a sound loaded after the patterns";
}

TEST_F (MainPanel, ReadoutShowsTheNoteAndSubOrTheKey)
{
    struct Case
    {
        const char* name;
        int note;
        // hz is the pitch of the sub, with 0 for none. scale and root are key_scale and key_root:
        // scale 0 shows no key, and roots count semitones from C, so 9 is A and 6 is F#.
        float hz, scale, root;
        const char* label;
        const char* text;
    };
    const Case cases[] = {
        { "silent, no scale", -1, 0.0f, 0, 9, "", "" },
        { "silent, A minor", -1, 0.0f, 2, 9, "KEY", "A Minor" },
        { "silent, F# blues", -1, 0.0f, 9, 6, "KEY", "F# Blues" },
        { "a note without sub", 60, 0.0f, 0, 0, "NOTE", "C3" },
        { "a sub on its note", 45, 55.0f, 0, 0, "NOTE", "A1   SUB A0 55.0 Hz +0 c" },
        { "above 100 Hz", 50, 146.832f, 0, 0, "NOTE", "D2   SUB D2 146.832 Hz +0 c" },
        { "sharp", 69, 450.0f, 0, 0, "NOTE", "A3   SUB A3 450 Hz +39 c" },
        { "flat", 69, 430.0f, 0, 0, "NOTE", "A3   SUB A3 430 Hz -40 c" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        vorntest::internals (processor).published().displayNote.store (c.note);
        vorntest::internals (processor).published().displayPitchHz.store (c.hz);
        set ("key_scale", c.scale);
        set ("key_root", c.root);
        EXPECT_EQ (content->readout(), std::make_pair (juce::String (c.label), juce::String (c.text)));
    }

    vorntest::internals (processor).published().displayNote.store (57);
    vorntest::internals (processor).published().displayPitchHz.store (0.0f);
    // The rows above called readout() directly; this checks that the tick stores the same pair for
    // painting.
    tick (1000);
    EXPECT_EQ (content->readoutLabel, "NOTE");
    EXPECT_EQ (content->readoutText, "A2");
}

TEST_F (MainPanel, ShowsTheLoadedPresetAndItsModifiedMark)
{
    // Read before any tick, so the constructor must already have filled in the name.
    EXPECT_EQ (content->presetBox.getText(), "Twang Bass");
    vorntest::edit (processor, "f_cutoff", 500.0f);
    // The edit alone does not touch the box: the mark is added on the tick after it, and the tick
    // after a load takes it away again.
    tick (1000);
    EXPECT_EQ (content->presetBox.getText(), "Twang Bass *");
    vorntest::loadProgram (processor, row ("Fat Bass"));
    tick (1033);
    EXPECT_EQ (content->presetBox.getText(), "Fat Bass");
    const auto& list = content->presets;
    // Stops here on a negative index, which would turn into a huge number in the cast below.
    ASSERT_GE (content->currentIndex, 0);
    EXPECT_EQ (list[(size_t) content->currentIndex].name, "Fat Bass");
}

TEST_F (MainPanel, LogsATickThatCameLate)
{
    // The first tick has nothing to be late against, so it must not log a gap of 1000 ms. The gaps
    // after it are 300, 150 and 250 ms, and only the first of these is logged.
    content->tickAt (1000);
    content->tickAt (1300);
    content->tickAt (1450);
    content->tickAt (1700);
    const auto stalls = vorntest::logEntriesContaining ("editor: no screen updates");
    ASSERT_EQ (stalls.size(), 1);
    EXPECT_EQ (stalls[0], "    editor: no screen updates for 300 ms");
}

TEST_F (MainPanel, ViewSizeBoxAsksTheWindowForAPercentage)
{
    // Sent synchronously, so the callback has run before percents is compared. Item 4 asks for 125
    // % and item 1 for 70 %, in the order they were chosen.
    content->viewSize.setSelectedId (4, juce::sendNotificationSync);
    content->viewSize.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (percents, (std::vector<int> { 125, 70 }));
}

namespace {

// A page with two knobs of modulation targets, one of them inside a panel of
// its own, and one whose parameter id names nothing.
class KnobPage : public Page
{
public:
    // inner is handed box, and bank the page itself. This gives one knob that is a grandchild of
    // the page and two that belong to it directly, so a search of the direct children alone would
    // not find drive.
    explicit KnobPage (juce::AudioProcessorValueTreeState& state) : inner (state, box), bank (state, *this)
    {
        setSize (1000, 624);
        box.setBounds (400, 0, 300, 200);
        addAndMakeVisible (box);
        cutoff = bank.knob ("f_cutoff", "Cutoff", 20, 20, 64);
        stray = bank.knob ("f_res", "Res", 120, 20, 64);
        // The knob is made with a real id and gets the unknown one afterwards, so only the lookup
        // for its ring fails.
        stray->getProperties().set ("modParam", "no_such_parameter");
        drive = inner.knob ("f_drive", "Drive", 20, 20, 64);
    }

    // Has to stay above inner: members are built in this order and inner's constructor takes box.
    // They are destroyed in reverse, so the banks go before the component they were given.
    juce::Component box;
    ControlBank inner, bank;
    juce::Slider* cutoff = nullptr;
    juce::Slider* stray = nullptr;
    juce::Slider* drive = nullptr;
};

class ModulationRings : public EditorTest
{
protected:
    ModulationRings()
    {
        const std::vector<TabPage> pages { { "Knobs", "Knobs", [] (EditorLink& p) -> std::unique_ptr<juce::Component> { return std::make_unique<KnobPage> (p.parameterState()); } } };
        // Set before the panel is built, so the cutoff knob starts at 1000, the value that the
        // tests below compare the modulation with.
        set ("f_cutoff", 1000.0f);
        // Replaces the editor's pages with the single test page and passes an empty callback, as
        // no test here changes the view size.
        content = std::make_unique<Content> (processor, std::function<void (int)>(), pages);
        page = dynamic_cast<KnobPage*> (content->pages[0].get());
    }

    // Calls updateModArcs directly, so the rings are counted in ticks and no time is needed. With
    // false no audio block has passed since the last tick, as if the audio had stopped.
    void tick (bool newBlock = true)
    {
        if (newBlock)
            vorntest::internals (processor).published().audioBlockCount.increment();
        content->updateModArcs();
    }

    // -1 means that the panel never wrote the property, which differs from 0, a ring that was
    // taken away. Reading an absent property as an int would give 0 for both.
    int arc (juce::Slider* s) { return s->getProperties().contains ("modArc") ? (int) s->getProperties()["modArc"] : -1; }
    double pos (juce::Slider* s) { return (double) s->getProperties()["modPos"]; }

    // Publishes what the audio side would: the kind of source and the modulated value in the
    // parameter's own unit, such as 4000 for cutoff. Both stay in place until they are
    // overwritten, and the next tick picks them up.
    void modulate (int view, int kind, float value)
    {
        vorntest::internals (processor).published().modViewKind.store (view, kind);
        vorntest::internals (processor).published().modViewValue.store (view, value);
    }

    std::unique_ptr<Content> content;
    KnobPage* page = nullptr;
};

} // namespace

TEST_F (ModulationRings, CollectsTheTargetKnobsOfEveryPage)
{
    // Must hold before the entries are indexed below. The sliders are then compared as a set, so
    // the order in which the pages are searched does not matter.
    ASSERT_EQ (content->modKnobs.size(), 2u) << "cutoff and the nested drive; the stray id is skipped";
    std::set<juce::Slider*> sliders { content->modKnobs[0].slider, content->modKnobs[1].slider };
    EXPECT_EQ (sliders, (std::set<juce::Slider*> { page->cutoff, page->drive }));
    for (const auto& k : content->modKnobs)
        EXPECT_EQ (k.modView, k.slider == page->cutoff ? 33 : 35);
}

TEST_F (ModulationRings, RingFollowsTheModulatedValueAndItsSource)
{
    auto& cutoff = param ("f_cutoff");
    modulate (33, 1, 4000.0f);
    tick();
    EXPECT_EQ (arc (page->cutoff), 1) << "a voice source: teal";
    // modPos is a place on the knob's travel from 0 to 1, so the value goes through the
    // parameter's own range, which need not be linear.
    EXPECT_NEAR (pos (page->cutoff), cutoff.convertTo0to1 (4000.0f), 1e-6);

    modulate (33, 2, 300.0f);
    tick();
    EXPECT_EQ (arc (page->cutoff), 2) << "a sequencer-type source: gold";
    EXPECT_NEAR (pos (page->cutoff), cutoff.convertTo0to1 (300.0f), 1e-6);
    EXPECT_EQ (arc (page->stray), -1) << "a knob whose id names nothing is never touched";

    // Back on the knob's own value: the ring stays seven ticks and goes on the eighth.
    modulate (33, 2, 1000.0f);
    // A modulation passing through the knob's value would make the ring flicker if it went at
    // once, so it keeps its colour for seven ticks.
    for (int i = 1; i <= 7; ++i)
    {
        tick();
        EXPECT_EQ (arc (page->cutoff), 2) << "tick " << i;
    }
    tick();
    // Taking the ring away writes 0 and leaves the property in place, so arc gives 0 and not -1.
    EXPECT_EQ (arc (page->cutoff), 0);
}

TEST_F (ModulationRings, RingsGoWhenTheAudioStopsAndComeBackWithIt)
{
    modulate (33, 1, 4000.0f);
    modulate (35, 1, 0.9f);
    tick();
    EXPECT_EQ (arc (page->cutoff), 1);
    EXPECT_EQ (arc (page->drive), 1);
    // The tick that drew the rings had a block. Nine more without one leave them standing, and the
    // tenth clears both knobs.
    for (int i = 1; i < 10; ++i)
        tick (false);
    EXPECT_EQ (arc (page->cutoff), 1) << "nine ticks without a block";
    tick (false);
    EXPECT_EQ (arc (page->cutoff), 0);
    EXPECT_EQ (arc (page->drive), 0);
    // The published kind and value were never cleared, so one new block is enough to bring the
    // ring back.
    tick();
    EXPECT_EQ (arc (page->cutoff), 1);
}

TEST_F (ModulationRings, NoRingWhileTheModulationStaysOnTheKnobsValue)
{
    // The knob stands at 1000 from the fixture's constructor. A ring needs the modulation to move
    // further than the threshold, so this tiny offset draws none.
    modulate (33, 1, 1001.0f); // within 0.004 of the knob's travel
    tick();
    EXPECT_EQ (arc (page->cutoff), -1) << "not even written";
    // A NaN in modPos would end up in the drawing code, so neither property may be written for it.
    modulate (33, 1, std::numeric_limits<float>::quiet_NaN());
    tick();
    EXPECT_EQ (arc (page->cutoff), -1) << "a value that is no number moves no ring";
}
