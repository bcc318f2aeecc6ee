/*
 * Turns a run of patterns into a Standard MIDI File and puts it on disk. The played steps of all
 * patterns are joined into one list, exportNotes merges ties and slides into notes timed in beats,
 * and midiFileBytes converts these to ticks and encodes them. writeFileReplacing then stores the
 * bytes through a temporary file. Notes and total length must come from the same run and settings,
 * since the end-of-track event relies on no note ending later.
 */
#include "sequencer/MidiExport.h"

#include "sequencer/Scales.h"
#include "sequencer/Sequencer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace vorn {

namespace {

struct Timing
{
    double stepBeats = 0.25;
    double swingBeats = 0.0;
    double gateBeats = 0.2;

    explicit Timing (const MidiExportSettings& s) noexcept
    {
        stepBeats = kSeqRateBeats[std::clamp (s.rate, 0, kNumSeqRates - 1)];
        // Written so that a NaN fails the comparison and falls to the lower limit, here and for
        // the gate.
        const float swing = s.swing >= 0.0f ? std::min (s.swing, 1.0f) : 0.0f;
        const float gate = s.gate >= 0.1f ? std::min (s.gate, 1.0f) : 0.1f;
        swingBeats = double (swing) * 0.5 * stepBeats;
        gateBeats = double (gate) * stepBeats;
    }

    double start (long long i) const noexcept
    {
        // Only odd steps are delayed: with quarter-beat steps and full swing, step 1 starts at
        // 0.375 instead of 0.25. The index runs over the whole run, so after a pattern of 15 steps
        // the next pattern's first step is the delayed one.
        return double (i) * stepBeats + (i % 2 != 0 ? swingBeats : 0.0);
    }
};

std::vector<SeqStep> playedSteps (const std::vector<SeqPattern>& run)
{
    std::vector<SeqStep> steps;
    for (const auto& p : run)
        steps.insert (steps.end(), p.steps, p.steps + p.effectiveLength());
    return steps;
}

int pitchOf (const SeqStep& st, const MidiExportSettings& s) noexcept
{
    // Octave 1 with note 0 is written pitch 36; transposition and scale are applied to this by
    // scaledPitch.
    const int written = 24 + 12 * std::clamp (st.oct, 0, 2) + std::clamp (st.note, 0, 12);
    return scaledPitch (written, s.transpose, s.root, s.scale, s.chromatic);
}

long long toTicks (double beats) noexcept
{
    return std::llround (beats * kMidiTicksPerQuarter); // halves away from zero
}

struct TimedEvent
{
    long long tick;
    std::vector<std::uint8_t> bytes; // status first
};

void putVarLen (std::vector<std::uint8_t>& out, std::uint32_t value)
{
    // Seven bits per byte, gathered lowest first and then written in reverse, with the top bit set
    // on all but the last byte: 200 becomes 81 48 in hex. Five bytes hold any 32-bit value.
    std::uint8_t buffer[5];
    int n = 0;
    buffer[n++] = std::uint8_t (value & 0x7F);
    while ((value >>= 7) != 0)
        buffer[n++] = std::uint8_t (0x80 | (value & 0x7F));
    while (n > 0)
        out.push_back (buffer[--n]);
}

void putBigEndian (std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back (std::uint8_t ((value >> (8 * i)) & 0xFF));
}

} // namespace

double exportLengthBeats (const std::vector<SeqPattern>& run, const MidiExportSettings& settings) noexcept
{
    long long n = 0;
    for (const auto& p : run)
        n += p.effectiveLength();
    return double (n) * Timing (settings).stepBeats;
}

std::vector<ExportNote> exportNotes (const std::vector<SeqPattern>& run, const MidiExportSettings& settings)
{
    const Timing time (settings);
    const std::vector<SeqStep> steps = playedSteps (run);
    const long long n = (long long) steps.size();
    const double total = double (n) * time.stepBeats;
    // Unaccented notes land in 1..90, clear of both the 127 of an accent and velocity 0, which
    // MIDI reads as a note-off.
    const int plainVelocity = std::clamp (settings.accentVelocity, 2, 91) - 1;

    std::vector<ExportNote> notes;
    long long f = 0;
    while (f < n)
    {
        const SeqStep& first = steps[size_t (f)];
        // A Tie reached here has no note before it to prolong, so it is passed over like a Rest.
        if (first.gate != kGateNote)
        {
            ++f;
            continue;
        }

        const int pitch = pitchOf (first, settings);
        // f is the step that starts the note, h the last step it covers so far and g the step
        // after that. h moves forward until the note ends, and the outer loop resumes at g.
        long long h = f;
        long long g = f + 1;
        double end = total;
        for (;;)
        {
            g = h + 1;
            const SeqStep& here = steps[size_t (h % n)];
            // Past the last step this looks at the first one, as a looping run would, so a final
            // slide or a leading Tie is still noticed.
            const SeqStep& next = steps[size_t (g % n)];
            const bool slidesOn = next.gate == kGateNote && here.slide != 0;

            if (next.gate != kGateTie && ! slidesOn)
            {
                // The gate runs from the last covered step, but never into the next: at full swing
                // and gate 0.8, step 1 would last until 0.575 and is cut at step 2's start, 0.5.
                end = std::min (time.start (g), time.start (h) + time.gateBeats);
                break;
            }
            // A note that would carry on past the end of the run is held to the total length
            // instead of being joined to the beginning.
            if (g >= n)
            {
                end = total;
                break;
            }
            if (next.gate == kGateTie)
            {
                h = g;
                continue;
            }
            if (pitchOf (next, settings) == pitch)
            {
                h = g; // a slide to the same pitch joins the two notes
                continue;
            }
            // The next note starts at g itself, so the two overlap by 60 ticks.
            end = time.start (g) + kSlideOverlapBeats;
            break;
        }

        ExportNote note;
        note.startBeat = time.start (f);
        note.endBeat = std::min (total, end);
        note.pitch = pitch;
        // Only the starting step counts; accents on steps joined by a tie or slide are ignored.
        note.velocity = first.acc != 0 ? 127 : plainVelocity;
        notes.push_back (note);

        f = g;
    }
    return notes;
}

std::vector<std::uint8_t> midiFileBytes (const std::vector<ExportNote>& notes, double totalBeats, double tempo,
                                         const std::string& trackName)
{
    std::vector<TimedEvent> events;

    std::vector<std::uint8_t> name { 0xFF, 0x03 };
    putVarLen (name, std::uint32_t (trackName.size()));
    name.insert (name.end(), trackName.begin(), trackName.end());
    events.push_back ({ 0, name });

    // Microseconds per quarter note; the field has 24 bits, so very slow tempi are capped.
    const double bpm = std::isfinite (tempo) ? std::max (tempo, 1.0) : 120.0;
    // 120 bpm gives 500000, written as 07 A1 20 in hex.
    const auto micros = std::uint32_t (std::clamp<long long> (std::llround (60000000.0 / bpm), 1, 0xFFFFFF));
    std::vector<std::uint8_t> tempoEvent { 0xFF, 0x51, 0x03 };
    putBigEndian (tempoEvent, micros, 3);
    events.push_back ({ 0, tempoEvent });

    // The denominator is stored as a power of two, so 4, 2 means 4/4.
    events.push_back ({ 0, { 0xFF, 0x58, 0x04, 4, 2, 24, 8 } });

    for (const auto& note : notes)
    {
        const auto pitch = std::uint8_t (std::clamp (note.pitch, 0, 127));
        const auto velocity = std::uint8_t (std::clamp (note.velocity, 1, 127));
        events.push_back ({ std::max (0LL, toTicks (note.startBeat)), { 0x90, pitch, velocity } });
        // At full gate a note's end and the next one's start can share a tick. The end was added
        // first and stays first after the stable sort, so a repeated pitch is not cut off by the
        // earlier note's end.
        events.push_back ({ std::max (0LL, toTicks (note.endBeat)), { 0x80, pitch, 0 } });
    }

    // Added last, so it also stays behind note-offs that fall on the final tick.
    events.push_back ({ std::max (0LL, toTicks (totalBeats)), { 0xFF, 0x2F, 0x00 } });

    // Kept in time order; an event added at an existing tick goes after the ones already there.
    std::stable_sort (events.begin(), events.end(),
                      [] (const TimedEvent& a, const TimedEvent& b) { return a.tick < b.tick; });

    std::vector<std::uint8_t> track;
    long long previousTick = 0;
    int runningStatus = -1;
    for (const auto& e : events)
    {
        // Times are stored as the distance from the previous event. 0x0FFFFFFF is the largest
        // value that fits the four bytes the format allows.
        putVarLen (track, std::uint32_t (std::min<long long> (e.tick - previousTick, 0x0FFFFFFF)));
        previousTick = e.tick;
        const std::uint8_t status = e.bytes[0];
        const bool channelMessage = status < 0xF0;
        // Running status: a channel message with the same status as the one before omits that
        // byte, as with the two note-ons in a row of a slide. Meta events reset it, so the next
        // channel message writes its status in full.
        if (channelMessage && status == runningStatus)
            track.insert (track.end(), e.bytes.begin() + 1, e.bytes.end());
        else
            track.insert (track.end(), e.bytes.begin(), e.bytes.end());
        runningStatus = channelMessage ? status : -1;
    }

    std::vector<std::uint8_t> file { 'M', 'T', 'h', 'd' };
    putBigEndian (file, 6, 4);
    putBigEndian (file, 1, 2); // format 1
    putBigEndian (file, 1, 2); // one track
    putBigEndian (file, kMidiTicksPerQuarter, 2);
    file.insert (file.end(), { 'M', 'T', 'r', 'k' });
    // The chunk length precedes the data, which is why the track is built completely first.
    putBigEndian (file, std::uint32_t (track.size()), 4);
    file.insert (file.end(), track.begin(), track.end());
    return file;
}

std::string writeFileReplacing (const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    namespace fs = std::filesystem;
    const fs::path target (path);
    std::error_code ec;

    // A bare file name has no folder to create, and asking for an empty path could fail.
    if (target.has_parent_path())
    {
        fs::create_directories (target.parent_path(), ec);
        if (ec)
            return ec.message();
    }

    const std::string failure = "Couldn't write " + path;
    // Placed in the target's own folder so that the rename normally stays on one file system.
    const fs::path temporary = target.string() + ".partial";

    std::FILE* f = std::fopen (temporary.c_str(), "wb");
    if (f == nullptr)
        return failure;
    const bool written = std::fwrite (bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Buffered data may reach the disk only on closing, so a failure there counts as a failed
    // write.
    const bool closed = std::fclose (f) == 0;
    if (! written || ! closed)
    {
        fs::remove (temporary, ec);
        return failure;
    }

    fs::rename (temporary, target, ec);
    if (ec)
    {
        fs::remove (temporary, ec);
        return failure;
    }
    return {};
}

std::string writeMidiFile (const std::string& path, const std::vector<SeqPattern>& run,
                           const MidiExportSettings& settings, double tempo, const std::string& trackName)
{
    // An empty run still gives a valid file, with name, tempo and time signature but no notes.
    const auto bytes = midiFileBytes (exportNotes (run, settings), exportLengthBeats (run, settings), tempo, trackName);
    return writeFileReplacing (path, bytes);
}

} // namespace vorn
