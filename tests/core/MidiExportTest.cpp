/*
 * Checks the export of step patterns to MIDI files at three levels: the list of notes with start
 * and end in beats, the bytes of the file, and the writing to disk. exportNotes() turns patterns
 * and settings into notes, midiFileBytes() turns notes into a file, and writeMidiFile() does both
 * and stores the result. The byte tests read the file back through parse(), a small reader that
 * keeps events in their written order, so that the order at equal ticks can be checked. With the
 * default settings here a step is a quarter of a beat, or 240 ticks.
 */
#include "sequencer/MidiExport.h"

#include "sequencer/SeqText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using vorn::ExportNote;
using vorn::MidiExportSettings;
using vorn::SeqPattern;
using vorn::seqPattern;

namespace {

// One event of the track exactly as written: absolute tick, status (running
// status resolved) and data bytes. Nothing is re-ordered.
struct RawEvent
{
    long long tick;
    int status;
    // For a meta event the first entry is its type and the rest its content. For a note event the
    // entries are pitch and velocity.
    std::vector<int> data;
    bool usedRunningStatus = false;
};

// The -1 values and wellFormed stay as they are when parsing gives up early, so tests check
// wellFormed before they rely on the events.
struct RawFile
{
    int format = -1, tracks = -1, division = -1;
    std::vector<RawEvent> events;
    bool wellFormed = false;
};

// Reads one header and one track that must reach exactly to the end of the bytes. A wrong tag,
// header length or track length returns early with wellFormed still false.
RawFile parse (const std::vector<std::uint8_t>& b)
{
    RawFile f;
    size_t p = 0;
    // Gives -1 past the end instead of reading outside the bytes.
    auto u8 = [&] { return p < b.size() ? int (b[p++]) : -1; };
    // Big-endian, as MIDI files store their numbers: 0x03 0xC0 gives 960.
    auto be = [&] (int n) { long v = 0; for (int i = 0; i < n; ++i) v = (v << 8) | u8(); return v; };
    // Variable-length number: seven bits per byte, highest group first, with the top bit set on
    // all but the last byte. 0x81 0x40 is 1 * 128 + 64 = 192. Four bytes are the most the format
    // allows.
    auto varLen = [&] { long v = 0; for (int i = 0; i < 4; ++i) { const int c = u8(); v = (v << 7) | (c & 0x7F); if (! (c & 0x80)) break; } return v; };

    // p moves past the tag only when the tag matches, and the header length is read right after
    // it. The order inside the condition matters.
    if (std::string (b.begin(), b.begin() + 4) != "MThd" || (p = 4, be (4)) != 6)
        return f;
    f.format = int (be (2));
    f.tracks = int (be (2));
    f.division = int (be (2));
    if (std::string (b.begin() + long (p), b.begin() + long (p) + 4) != "MTrk")
        return f;
    p += 4;
    const long length = be (4);
    // The track's own length must lead to the last byte, so a second track or trailing bytes make
    // the file count as malformed.
    const size_t end = p + size_t (length);
    if (end != b.size())
        return f;

    long long tick = 0;
    int running = -1;
    while (p < end)
    {
        // Deltas count from the previous event, whatever its kind, so the sum is the absolute
        // tick.
        tick += varLen();
        RawEvent e { tick, u8(), {} };
        // A byte below 0x80 is data, not a status: it is given back and the previous event's
        // status applies again.
        if (e.status < 0x80)
        {
            --p;
            e.status = running;
            e.usedRunningStatus = true;
        }
        if (e.status == 0xFF)
        {
            e.data.push_back (u8());
            const long n = varLen();
            for (long i = 0; i < n; ++i)
                e.data.push_back (u8());
            // A meta event ends running status, so the note event after it must write its status
            // again.
            running = -1;
        }
        else
        {
            // Two data bytes is right for note-on and note-off, the only channel events these
            // tests expect.
            e.data.push_back (u8());
            e.data.push_back (u8());
            running = e.status;
        }
        f.events.push_back (e);
    }
    f.wellFormed = p == end;
    return f;
}

// Drops the meta events and keeps the written order, so an index into the result counts note
// events only.
std::vector<RawEvent> notesOf (const RawFile& f)
{
    std::vector<RawEvent> r;
    for (auto& e : f.events)
        if (e.status != 0xFF)
            r.push_back (e);
    return r;
}

// Rate 1 makes a step a quarter of a beat. Accent velocity, scale, root and transposition keep
// their defaults, with which C plays pitch 36.
MidiExportSettings settings (float gate = 0.8f, float swing = 0.0f, int rate = 1)
{
    MidiExportSettings s;
    s.gate = gate;
    s.swing = swing;
    s.rate = rate;
    return s;
}

constexpr const char* kSixteenCs = "C C C C C C C C C C C C C C C C";

} // namespace

// Compares the beginning and the end byte for byte, then the ticks of all the notes through
// parse(). A gate of 0.8 holds each note for 0.8 * 240 = 192 ticks.
TEST (MidiExport, SixteenNotesRawBytes)
{
    const std::vector<SeqPattern> run { seqPattern (kSixteenCs) };
    const auto s = settings();
    const auto notes = vorn::exportNotes (run, s);
    ASSERT_EQ (notes.size(), 16u);
    const auto bytes = vorn::midiFileBytes (notes, vorn::exportLengthBeats (run, s), 120.0, "VornSynth A1");

    // Header: format 1, one track, 960 ticks per quarter note.
    const std::vector<std::uint8_t> header { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0x03, 0xC0, 'M', 'T', 'r', 'k' };
    ASSERT_TRUE (std::equal (header.begin(), header.end(), bytes.begin()));

    // The first events byte for byte: name, tempo 500000 us, 4/4.
    const std::vector<std::uint8_t> start { 0x00, 0xFF, 0x03, 12, 'V', 'o', 'r', 'n', 'S', 'y', 'n', 't', 'h', ' ', 'A', '1',
                                            0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,
                                            0x00, 0xFF, 0x58, 0x04, 4, 2, 24, 8,
                                            0x00, 0x90, 36, 90,      // note-on at tick 0
                                            0x81, 0x40, 0x80, 36, 0, // note-off 192 ticks later
                                            0x30, 0x90, 36, 90 };    // next note-on at 240
    // 22 bytes in: 14 of header chunk, 4 of track tag and 4 of track length. The length is not
    // compared here; parse() checks it against the file's size.
    ASSERT_TRUE (std::equal (start.begin(), start.end(), bytes.begin() + 22));
    // End of track at tick 3840 closes the file.
    const std::vector<std::uint8_t> tail { 0x30, 0xFF, 0x2F, 0x00 };
    // The last note-off is at 3792, so the end of track comes 48 ticks (0x30) later.
    EXPECT_TRUE (std::equal (tail.begin(), tail.end(), bytes.end() - 4));

    const RawFile f = parse (bytes);
    ASSERT_TRUE (f.wellFormed);
    EXPECT_EQ (f.format, 1);
    EXPECT_EQ (f.tracks, 1);
    EXPECT_EQ (f.division, 960);
    const auto n = notesOf (f);
    ASSERT_EQ (n.size(), 32u);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ (n[size_t (2 * i)].tick, 240 * i);
        EXPECT_EQ (n[size_t (2 * i)].status, 0x90);
        EXPECT_EQ (n[size_t (2 * i + 1)].tick, 240 * i + 192);
        EXPECT_EQ (n[size_t (2 * i + 1)].status, 0x80);
    }
    EXPECT_EQ (f.events.back().tick, 3840);
    EXPECT_EQ (f.events.back().data, (std::vector<int> { 0x2F }));
}

// Expected notes are start beat, end beat, pitch and velocity. A plain note lasts its full steps
// up to the last plus the gate's share of that one: C~ C gives 1.8 steps, 0.45 beats. A slide into
// another pitch ends 0.0625 after the next start, at 0.3125. With full swing the second step
// starts at 0.375 and would last to 0.575, but is cut at 0.5.
TEST (MidiExport, NoteLengths)
{
    const struct
    {
        const char* text;
        float gate, swing;
        std::vector<ExportNote> notes;
    } cases[] = {
        // A note over two ties at gate 0.8: 2.8 steps.
        { "C = = _", 0.8f, 0.0f, { { 0.0, 0.7, 36, 90 } } },
        // A slide into another pitch overlaps the next note by a sixty-fourth.
        { "C~ D _ _", 0.8f, 0.0f, { { 0.0, 0.3125, 36, 90 }, { 0.25, 0.45, 38, 90 } } },
        // A slide into the same pitch joins the two; the rule goes on from the second step.
        { "C~ C _ _", 0.8f, 0.0f, { { 0.0, 0.45, 36, 90 } } },
        { "C~ C~ C = _", 0.8f, 0.0f, { { 0.0, 0.95, 36, 90 } } },
        // A slide into a rest or a tie has no effect of its own.
        { "C~ _ C~ =", 0.8f, 0.0f, { { 0.0, 0.2, 36, 90 }, { 0.5, 0.95, 36, 90 } } },
        // The last step slides into the first, or is followed by a tie there: to the end.
        { "C _ _ D~", 0.8f, 0.0f, { { 0.0, 0.2, 36, 90 }, { 0.75, 1.0, 38, 90 } } },
        { "= _ _ D", 0.8f, 0.0f, { { 0.75, 1.0, 38, 90 } } },
        // Full swing: odd steps start 0.125 beats late and are cut at the next step.
        { "C C C _", 0.8f, 1.0f, { { 0.0, 0.2, 36, 90 }, { 0.375, 0.5, 36, 90 }, { 0.5, 0.7, 36, 90 } } },
        // Accents play at 127.
        { "C! D", 0.5f, 0.0f, { { 0.0, 0.125, 36, 127 }, { 0.25, 0.375, 38, 90 } } },
        // Nothing but rests and ties: no notes.
        { "_ = _ =", 0.8f, 0.0f, {} },
    };
    for (const auto& c : cases)
    {
        const auto notes = vorn::exportNotes ({ seqPattern (c.text) }, settings (c.gate, c.swing));
        // Stops the test on a mismatch, since the loop below reads both lists by the same index.
        ASSERT_EQ (notes.size(), c.notes.size()) << c.text;
        for (size_t i = 0; i < notes.size(); ++i)
        {
            // A small tolerance, because a float gate such as 0.8 is not exact.
            EXPECT_NEAR (notes[i].startBeat, c.notes[i].startBeat, 1e-6) << c.text << " note " << i;
            EXPECT_NEAR (notes[i].endBeat, c.notes[i].endBeat, 1e-6) << c.text << " note " << i;
            EXPECT_EQ (notes[i].pitch, c.notes[i].pitch) << c.text << " note " << i;
            EXPECT_EQ (notes[i].velocity, c.notes[i].velocity) << c.text << " note " << i;
        }
    }
}

// In ticks the slide ends at 0.3125 * 960 = 300 and the second note at 0.45 * 960 = 432. The
// overlap has to survive in the written order, as it is what makes a receiving synth glide.
TEST (MidiExport, SlideOverlapTicksAndOrder)
{
    const std::vector<SeqPattern> run { seqPattern ("C~ D _ _") };
    const auto s = settings();
    const RawFile f = parse (vorn::midiFileBytes (vorn::exportNotes (run, s), 1.0, 120.0, "x"));
    ASSERT_TRUE (f.wellFormed);
    const auto n = notesOf (f);
    ASSERT_EQ (n.size(), 4u);
    // The overlapping note-on (tick 240) comes before the first note's note-off (tick 300).
    EXPECT_EQ (n[0].tick, 0);
    EXPECT_EQ (n[0].status, 0x90);
    EXPECT_EQ (n[0].data[0], 36);
    EXPECT_EQ (n[1].tick, 240);
    EXPECT_EQ (n[1].status, 0x90);
    EXPECT_EQ (n[1].data[0], 38);
    // Two note-ons in a row: the second leaves out its status byte.
    EXPECT_TRUE (n[1].usedRunningStatus);
    EXPECT_EQ (n[2].tick, 300);
    EXPECT_EQ (n[2].status, 0x80);
    EXPECT_EQ (n[2].data[0], 36);
    EXPECT_EQ (n[3].tick, 432);
    EXPECT_EQ (n[3].status, 0x80);
    EXPECT_EQ (n[3].data[0], 38);
}

// A gate of 1 ends the first note on the tick where the second starts. The note-off has to be
// written first: with a repeated pitch it would otherwise end the note that has just begun.
TEST (MidiExport, NoteOffBeforeNoteOnAtOneTick)
{
    const auto notes = vorn::exportNotes ({ seqPattern ("C D") }, settings (1.0f));
    const RawFile f = parse (vorn::midiFileBytes (notes, 0.5, 120.0, ""));
    const auto n = notesOf (f);
    ASSERT_EQ (n.size(), 4u);
    EXPECT_EQ (n[1].tick, 240);
    EXPECT_EQ (n[1].status, 0x80);
    EXPECT_EQ (n[2].tick, 240);
    EXPECT_EQ (n[2].status, 0x90);
}

// Accented notes are always 127 here. Plain notes stay one below the accent velocity, held to
// 1..90: 50 gives 49, 127 gives 90, and -5 gives 1.
TEST (MidiExport, Velocities)
{
    const struct
    {
        int accVel;
        int plain;
    } cases[] = { { 110, 90 }, { 1, 1 }, { 2, 1 }, { 50, 49 }, { 91, 90 }, { 127, 90 }, { -5, 1 } };
    for (const auto& c : cases)
    {
        auto s = settings();
        s.accentVelocity = c.accVel;
        const auto notes = vorn::exportNotes ({ seqPattern ("C D!") }, s);
        ASSERT_EQ (notes.size(), 2u);
        EXPECT_EQ (notes[0].velocity, c.plain) << c.accVel;
        EXPECT_EQ (notes[1].velocity, 127) << c.accVel;
    }
}

TEST (MidiExport, PitchesFollowScaleRootAndTransposition)
{
    MidiExportSettings s = settings();
    s.root = 0;
    s.scale = 2;     // Minor
    s.transpose = 2; // a held D
    const auto notes = vorn::exportNotes ({ seqPattern ("C E") }, s);
    ASSERT_EQ (notes.size(), 2u);
    EXPECT_EQ (notes[0].pitch, 38);
    // E is not in C minor and plays as E flat, 39; the transposition of 2 is added after that and
    // gives 41.
    EXPECT_EQ (notes[1].pitch, 41);

    // A slide joins two notes only when they play the same pitch: E and D#
    // differ as written but both play E flat in C minor.
    const auto joined = vorn::exportNotes ({ seqPattern ("E~ D# _ _") }, s);
    ASSERT_EQ (joined.size(), 1u);
    // One note of 1.8 steps: the first step in full and 0.8 of the second.
    EXPECT_NEAR (joined[0].endBeat, 0.45, 1e-6);
}

// 16 + 16 + 8 steps of a quarter beat make 10 beats. Note 32 is the first of the third pattern and
// starts after two patterns of 4 beats.
TEST (MidiExport, ChainRunLength)
{
    SeqPattern a1 = seqPattern (kSixteenCs), b2 = seqPattern ("D D D D D D D D");
    const std::vector<SeqPattern> run { a1, a1, b2 };
    const auto s = settings();
    EXPECT_DOUBLE_EQ (vorn::exportLengthBeats (run, s), 10.0);
    const auto notes = vorn::exportNotes (run, s);
    ASSERT_EQ (notes.size(), 40u);
    EXPECT_EQ (notes[32].pitch, 38);
    EXPECT_DOUBLE_EQ (notes[32].startBeat, 8.0);

    SeqPattern shortLen = seqPattern (kSixteenCs);
    shortLen.len = 0; // plays one step
    EXPECT_DOUBLE_EQ (vorn::exportLengthBeats ({ shortLen }, s), 0.25);
    // At rate 3 a step is a third of a beat, so the length has to follow the rate and not only the
    // step count.
    EXPECT_DOUBLE_EQ (vorn::exportLengthBeats ({ shortLen }, settings (0.8f, 0.0f, 3)), 1.0 / 3.0);
}

// The four events are track name, tempo, time signature and end of track. The end still lies at
// the full length, 960 ticks, so an empty pattern keeps its duration.
TEST (MidiExport, RestsOnlyGiveMetaEventsAndEndOfTrack)
{
    const std::vector<SeqPattern> run { seqPattern ("_ _ _ _") };
    const RawFile f = parse (vorn::midiFileBytes (vorn::exportNotes (run, settings()), 1.0, 120.0, "VornSynth B1"));
    ASSERT_TRUE (f.wellFormed);
    ASSERT_EQ (f.events.size(), 4u);
    EXPECT_EQ (f.events[0].data[0], 0x03);
    EXPECT_EQ (f.events[1].data[0], 0x51);
    EXPECT_EQ (f.events[2].data[0], 0x58);
    EXPECT_EQ (f.events[3].data[0], 0x2F);
    EXPECT_EQ (f.events[3].tick, 960);
}

// The field holds 60000000 / bpm, rounded: 3.6 BPM gives 16666667. 3 BPM would need 20000000, more
// than 24 bits hold, so it is capped at 0xFFFFFF, as are zero and negative tempi.
TEST (MidiExport, TempoField)
{
    const struct
    {
        double bpm;
        long micros;
    } cases[] = {
        { 120.0, 500000 }, { 140.0, 428571 }, { 60.0, 1000000 }, { 3.6, 16666667 }, { 3.0, 0xFFFFFF }, { 1.0, 0xFFFFFF }, { 0.0, 0xFFFFFF }, { -20.0, 0xFFFFFF }, // the field's 24 bits cap slow tempi
    };
    for (const auto& c : cases)
    {
        const RawFile f = parse (vorn::midiFileBytes ({}, 1.0, c.bpm, ""));
        ASSERT_TRUE (f.wellFormed);
        // Event 1 is the tempo, because the track name is written first even when it is empty. The
        // data is the type byte and three bytes of tempo.
        const auto& d = f.events[1].data;
        ASSERT_EQ (d.size(), 4u);
        EXPECT_EQ ((long (d[1]) << 16) | (d[2] << 8) | d[3], c.micros) << c.bpm;
    }
}

// 300 beats are 288000 ticks, which takes three bytes in groups of seven bits: 0x91 0xCA 0x00.
TEST (MidiExport, LongDeltasUseSeveralBytes)
{
    const std::vector<ExportNote> notes { { 0.0, 300.0, 36, 100 } };
    const RawFile f = parse (vorn::midiFileBytes (notes, 400.0, 120.0, ""));
    ASSERT_TRUE (f.wellFormed);
    const auto n = notesOf (f);
    ASSERT_EQ (n.size(), 2u);
    EXPECT_EQ (n[1].tick, 288000);
    EXPECT_EQ (f.events.back().tick, 384000);
}

namespace {

// A fresh folder for one test, removed with its contents by the destructor, also when an ASSERT
// leaves the test early.
struct TempFolder
{
    std::filesystem::path path;
    TempFolder()
    {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char name[] = "/tmp/vorn-midi-XXXXXX";
        path = ::mkdtemp (name);
    }
    ~TempFolder() { std::filesystem::remove_all (path); }
};

// Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty vector.
std::vector<std::uint8_t> readAll (const std::filesystem::path& p)
{
    std::ifstream in (p, std::ios::binary);
    return std::vector<std::uint8_t> (std::istreambuf_iterator<char> (in), {});
}

} // namespace

TEST (MidiExport, WritesAndReplacesFiles)
{
    TempFolder dir;
    const auto target = dir.path / "Plumora" / "VornSynth" / "Patterns" / "VornSynth A1.mid";
    const std::vector<SeqPattern> run { seqPattern (kSixteenCs) };

    // An empty string means success. The folders below the temporary one do not exist yet, so the
    // write has to create them.
    EXPECT_EQ (vorn::writeMidiFile (target.string(), run, settings(), 120.0, "VornSynth A1"), "");
    const auto first = readAll (target);
    EXPECT_EQ (first, vorn::midiFileBytes (vorn::exportNotes (run, settings()), 4.0, 120.0, "VornSynth A1"));

    EXPECT_EQ (vorn::writeMidiFile (target.string(), { seqPattern ("D") }, settings(), 90.0, "VornSynth A1"), "");
    const auto second = readAll (target);
    EXPECT_NE (second, first);
    // The second file is shorter, which shows that nothing of the first is left after its end.
    EXPECT_LT (second.size(), first.size());

    // No temporary file is left behind.
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator (target.parent_path()))
        files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ (files, 1);
}

TEST (MidiExport, FailedWriteKeepsThePreviousFile)
{
    TempFolder dir;
    const auto target = dir.path / "keep.mid";
    ASSERT_EQ (vorn::writeFileReplacing (target.string(), { 1, 2, 3 }), "");

    // The temporary file cannot be made: the previous file stays as it was.
    std::filesystem::create_directory (target.string() + ".partial");
    EXPECT_EQ (vorn::writeFileReplacing (target.string(), { 4, 5, 6, 7 }), "Couldn't write " + target.string());
    EXPECT_EQ (readAll (target), (std::vector<std::uint8_t> { 1, 2, 3 }));

    // A folder that cannot be created (a file is in its place) gives the system's error text.
    const auto blocked = dir.path / "keep.mid" / "inside.mid";
    const std::string error = vorn::writeFileReplacing (blocked.string(), { 1 });
    // The wording depends on the system, so only the presence of an error is checked.
    EXPECT_FALSE (error.empty());
    EXPECT_EQ (readAll (target), (std::vector<std::uint8_t> { 1, 2, 3 }));
}
