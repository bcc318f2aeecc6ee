#include "editor/sequencer/MidiExportActions.h"
#include "editor/sequencer/WavRender.h"
#include "files/UserFiles.h"
#include "processor/PluginProcessor.h"
#include "sequencer/SeqText.h"
#include "support/CaseName.h"
#include "support/ExchangeRig.h"
#include "support/MessagePump.h"
#include "support/ProcessorAccess.h"
#include "support/ProcessorRig.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <chrono>
#include <cmath>

using namespace vorntest;
using exchange::RenderWav;
using vorntest::Rig;

namespace {

// A WAV file read by walking its chunks, as any reader must: JUCE puts a
// "JUNK" chunk before "fmt ".
struct Wav
{
    juce::StringArray chunks;
    int formatTag = 0, channels = 0, bits = 0, blockAlign = 0;
    juce::uint32 rate = 0;
    std::vector<float> left, right;
    bool ok = false;
};

juce::uint32 le32 (const juce::uint8* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((juce::uint32) p[3] << 24); }
int le16 (const juce::uint8* p) { return p[0] | (p[1] << 8); }

Wav readWav (const juce::File& f)
{
    Wav w;
    juce::MemoryBlock m;
    if (! f.loadFileAsData (m) || m.getSize() < 12)
        return w;
    const auto* b = static_cast<const juce::uint8*> (m.getData());
    if (std::memcmp (b, "RIFF", 4) != 0 || std::memcmp (b + 8, "WAVE", 4) != 0 || le32 (b + 4) != m.getSize() - 8)
        return w;
    size_t pos = 12;
    while (pos + 8 <= m.getSize())
    {
        const juce::String id (reinterpret_cast<const char*> (b + pos), 4);
        const size_t size = le32 (b + pos + 4);
        const auto* body = b + pos + 8;
        if (pos + 8 + size > m.getSize())
            return w;
        w.chunks.add (id + ":" + juce::String ((int) size));
        if (id == "fmt ")
        {
            w.formatTag = le16 (body);
            w.channels = le16 (body + 2);
            w.rate = le32 (body + 4);
            w.blockAlign = le16 (body + 12);
            w.bits = le16 (body + 14);
        }
        else if (id == "data" && w.channels == 2 && w.bits == 24)
        {
            for (size_t i = 0; i + 6 <= size; i += 6)
                for (int c = 0; c < 2; ++c)
                {
                    const auto* s = body + i + 3 * (size_t) c;
                    const int v = (int) ((juce::uint32) s[0] << 8 | (juce::uint32) s[1] << 16 | (juce::uint32) s[2] << 24) >> 8;
                    (c == 0 ? w.left : w.right).push_back ((float) v / 8388608.0f);
                }
        }
        pos += 8 + size + (size & 1);
    }
    w.ok = pos == m.getSize();
    return w;
}

float peak (const std::vector<float>& v, size_t from = 0, size_t to = SIZE_MAX)
{
    float p = 0.0f;
    for (size_t i = from; i < std::min (to, v.size()); ++i)
        p = std::max (p, std::abs (v[i]));
    return p;
}

// A processor as the standalone app has it after its audio device started.
std::unique_ptr<VornSynthProcessor> preparedStandalone (double rate)
{
    auto p = standaloneProcessor();
    p->setRateAndBufferSizeDetails (rate, 256);
    p->prepareToPlay (rate, 256);
    return p;
}

struct Done
{
    bool called = false;
    juce::String status;
};

} // namespace

// One 16-step pattern at 120 BPM and 44.1 kHz: 88200 samples of pattern and
// a tail that stops after 0.1 s of silence, in a 24-bit stereo WAV named
// after the pattern and the tempo.
TEST (WavRender, LengthFormatAndLevel)
{
    auto p = preparedStandalone (44100.0);
    edit (*p, "seq_rate", 1);
    p->setPattern (0, vorn::seqPattern ("C _ C+ _ C _ D# _ C _ G _ C _ A# C!"));
    setEdit (*p, 0);
    setTempo (*p, 120.0);

    const auto job = RenderWav::makeJob (*p, false);
    EXPECT_EQ (job.file, vornfiles::patternFolder().getChildFile ("VornSynth A1 120 BPM.wav"));
    EXPECT_EQ (job.render.sampleRate, 44100.0);
    std::atomic<bool> stop { false };
    juce::String error;
    ASSERT_TRUE (RenderWav::renderToFile (job, stop, error));
    EXPECT_EQ (error, "");

    const auto wav = readWav (job.file);
    ASSERT_TRUE (wav.ok) << wav.chunks.joinIntoString (" ");
    EXPECT_EQ (wav.chunks[0], "JUNK:52");
    EXPECT_EQ (wav.chunks[1], "fmt :16");
    EXPECT_EQ (wav.formatTag, 1);
    EXPECT_EQ (wav.channels, 2);
    EXPECT_EQ (wav.rate, 44100u);
    EXPECT_EQ (wav.bits, 24);
    EXPECT_EQ (wav.blockAlign, 6);
    EXPECT_FALSE (wav.chunks.joinIntoString (" ").contains ("LIST")); // no metadata

    // The pattern part, then a tail of whole blocks ending in 18 quiet ones.
    const size_t frames = wav.left.size();
    ASSERT_GE (frames, 88200u + 18 * 256);
    EXPECT_LE (frames, 88200u + 176400u + 255u);
    EXPECT_EQ ((frames - 88200) % 256, 0u);
    EXPECT_LT (peak (wav.left, frames - 18 * 256), 3.0e-5f + 1.0f / 8388608.0f);

    // The pattern sounds, at a sane level, in both channels.
    EXPECT_GT (peak (wav.left, 0, 88200), 0.05f);
    EXPECT_GT (peak (wav.right, 0, 88200), 0.05f);
    EXPECT_LE (peak (wav.left), 1.0f);
    double sum = 0.0;
    for (size_t i = 0; i < 88200; ++i)
        sum += (double) wav.left[i] * wav.left[i];
    EXPECT_GT (std::sqrt (sum / 88200.0), 0.01);

    job.file.getParentDirectory().deleteRecursively();
}

// The name carries the tempo rounded to the nearest whole number (ties to
// even); a taken name gets a number right after "BPM".
TEST (WavRender, FileNames)
{
    const auto folder = vornfiles::patternFolder();
    EXPECT_EQ (RenderWav::fileFor ("VornSynth A1", 127.6).getFileName(), "VornSynth A1 128 BPM.wav");
    EXPECT_EQ (RenderWav::fileFor ("VornSynth A1", 126.5).getFileName(), "VornSynth A1 126 BPM.wav");
    EXPECT_EQ (RenderWav::fileFor ("VornSynth A1", 127.5).getFileName(), "VornSynth A1 128 BPM.wav");

    folder.createDirectory();
    folder.getChildFile ("VornSynth Chain A1-B2 90 BPM.wav").create();
    EXPECT_EQ (RenderWav::fileFor ("VornSynth Chain A1-B2", 90.0).getFileName(), "VornSynth Chain A1-B2 90 BPM2.wav");
    folder.deleteRecursively();
}

// No audio yet: 48 kHz. A chain renders each of its patterns once.
TEST (WavRender, RateWithoutAudioAndChainLength)
{
    auto p = standaloneProcessor();
    edit (*p, "seq_rate", 1);
    p->setPattern (0, vorn::seqPattern ("C C C C C C C C C C C C C C C C"));
    p->setPattern (9, vorn::seqPattern ("_ _ _ _ _ _ _ C"));
    setChain (*p, { 0, 9 });
    setTempo (*p, 120.0);

    auto job = RenderWav::makeJob (*p, true);
    EXPECT_EQ (job.render.sampleRate, 48000.0);
    EXPECT_EQ (job.file.getFileName(), "VornSynth Chain A1-B2 120 BPM.wav");
    EXPECT_EQ (job.render.patterns.size(), 2u);
    EXPECT_EQ (vorn::planOfflineRender (job.render).patternSamples, 24 * 6000); // 24 steps of 6000 samples

    std::atomic<bool> stop { false };
    juce::String error;
    ASSERT_TRUE (RenderWav::renderToFile (job, stop, error));
    const auto wav = readWav (job.file);
    EXPECT_EQ (wav.rate, 48000u);
    // B2's single note on its 8th step: 23 steps in, after A1's notes have died down.
    EXPECT_GT (peak (wav.left, 23 * 6000, 24 * 6000), 0.05f);
    job.file.getParentDirectory().deleteRecursively();
}

TEST (WavRender, WriteFailuresAreReported)
{
    auto p = standaloneProcessor();
    auto job = RenderWav::makeJob (*p, false);
    job.render.patterns = { vorn::seqPattern ("C") };
    std::atomic<bool> stop { false };
    juce::String error;

    Scratch scratch;
    scratch.dir.getChildFile ("file").replaceWithText ("x");
    job.file = scratch.dir.getChildFile ("file").getChildFile ("a.wav"); // its folder cannot exist
    ASSERT_TRUE (RenderWav::renderToFile (job, stop, error));
    EXPECT_TRUE (error.isNotEmpty());

    job.file = scratch.dir.getChildFile ("folder.wav"); // a folder with files in it where the file goes
    job.file.createDirectory();
    job.file.getChildFile ("inside").replaceWithText ("x");
    ASSERT_TRUE (RenderWav::renderToFile (job, stop, error));
    EXPECT_EQ (error, "Couldn't write " + job.file.getFullPathName());
}

// The click: the status while rendering, the final one on the message
// thread, the chain note when an empty chain renders the pattern.
TEST (WavRender, StartReportsWhenDone)
{
    auto p = preparedStandalone (44100.0);
    p->setPattern (0, vorn::seqPattern ("C D"));
    setEdit (*p, 0);
    setTempo (*p, 120.0);
    juce::Component page;
    Done done;
    const auto status = RenderWav::start (*p, true, page, [&] (const juce::String& s) { done = { true, s }; });
    EXPECT_EQ (status, "Rendering VornSynth A1 120 BPM.wav...");

    vorntest::pumpUntil ([&] { return done.called; }, 20000);
    ASSERT_TRUE (done.called);
    EXPECT_EQ (done.status, "Saved VornSynth A1 120 BPM.wav in Patterns (the chain is empty, so this is the pattern)");
    EXPECT_TRUE (vornfiles::patternFolder().getChildFile ("VornSynth A1 120 BPM.wav").existsAsFile());
    vornfiles::patternFolder().deleteRecursively();
}

// The page closing does not stop the render: the file is written, and the
// completion finds no page. The processor's end waits for the render.
TEST (WavRender, ClosingThePageLetsTheRenderFinish)
{
    const auto file = vornfiles::patternFolder().getChildFile ("VornSynth A1 120 BPM.wav");
    Done done;
    {
        auto p = preparedStandalone (44100.0);
        p->setPattern (0, vorn::seqPattern ("C D E F G A B C'"));
        setEdit (*p, 0);
        setTempo (*p, 120.0);
        auto page = std::make_unique<juce::Component>();
        RenderWav::start (*p, false, *page, [&] (const juce::String& s) { done = { true, s }; });
        page.reset();
        // The processor goes: its destructor waits for the render to end.
    }
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_TRUE (readWav (file).ok);
    vorntest::pumpUntil ([] { return false; }, 50);
    EXPECT_FALSE (done.called);
    vornfiles::patternFolder().deleteRecursively();
}

// A render that outlasts the grace is stopped: no file, no completion.
TEST (WavRender, AStoppedRenderLeavesNoFile)
{
    auto p = preparedStandalone (96000.0);
    // A long render: sixteen 16-step patterns at 40 BPM, 96 s of audio.
    for (int i = 0; i < 16; ++i)
        p->setPattern (i, vorn::seqPattern ("C C C C C C C C C C C C C C C C"));
    setChain (*p, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 });
    setTempo (*p, 40.0);
    juce::Component page;
    Done done;
    RenderWav::start (*p, true, page, [&] (const juce::String& s) { done = { true, s }; });
    EXPECT_EQ (p->backgroundJobs().running(), 1);

    const auto before = std::chrono::steady_clock::now();
    p->backgroundJobs().finishAll (std::chrono::milliseconds (50));
    EXPECT_LT (std::chrono::steady_clock::now() - before, std::chrono::seconds (5));
    EXPECT_EQ (p->backgroundJobs().running(), 0);

    const auto folder = vornfiles::patternFolder();
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*.wav"), 0);
    vorntest::pumpUntil ([] { return false; }, 50);
    EXPECT_FALSE (done.called);
    folder.deleteRecursively();
}

// --- the tempo of exports and renders --------------------------------------------

namespace {

// The tempo of a Standard MIDI File's first tempo event, in BPM (0 without one).
double midiFileTempo (const juce::File& f)
{
    juce::FileInputStream in (f);
    juce::MidiFile midi;
    if (! in.openedOk() || ! midi.readFrom (in, false) || midi.getNumTracks() < 1)
        return 0.0;
    const auto& track = *midi.getTrack (0);
    for (int i = 0; i < track.getNumEvents(); ++i)
        if (const auto& m = track.getEventPointer (i)->message; m.isTempoMetaEvent())
            return 60.0 / m.getTempoSecondsPerQuarterNote();
    return 0.0;
}

// The first sample louder than the faintest 24-bit steps, or -1.
long firstSound (const std::vector<float>& x)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (std::abs (x[i]) > 1.0e-4f)
            return (long) i;
    return -1;
}

// What has happened to the processor before the export: its kind, the
// play head its blocks saw (none for the standalone app), the blocks that
// ran, and the free tempo set on the page afterwards.
struct TempoCase
{
    const char* name;
    bool standalone;
    bool playHead;     // blocks ran with a host play head
    bool hostGivesBpm; // ... that tells a tempo
    double hostBpm;
    int blocks;
    double expected; // the free tempo is 100
};

void PrintTo (const TempoCase& c, std::ostream* os) { *os << c.name; }

class ExportTempo : public ::testing::TestWithParam<TempoCase>
{
};

} // namespace

// Exports and renders play at the host's tempo when the last audio block had
// one, and at the tempo the page shows (the free tempo) otherwise: before any
// block ran, in the standalone app, whose audio device may be stopped, and
// under a host that tells no tempo or a nonsensical one.
TEST_P (ExportTempo, RenderAndMidiFollowIt)
{
    const auto& c = GetParam();
    if (c.standalone)
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    auto rig = std::make_unique<Rig> (48000.0, 512, c.playHead);
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    auto& p = rig->proc;
    rig->head.hasTempo = c.hostGivesBpm;
    rig->head.bpm = c.hostBpm;
    for (int b = 0; b < c.blocks; ++b)
        rig->block();
    p.setFreeTempo (100.0f); // the page's TEMPO knob, turned after the last block

    // One note, on the 16th step of a 16-step pattern at 1/16: 3.75 beats in.
    edit (p, "seq_rate", 1);
    p.setPattern (0, vorn::seqPattern ("_ _ _ _ _ _ _ _ _ _ _ _ _ _ _ C"));
    setEdit (p, 0);

    const auto bpm = juce::String (juce::roundToInt (c.expected));
    auto job = RenderWav::makeJob (p, false);
    EXPECT_EQ (job.file.getFileName(), "VornSynth A1 " + bpm + " BPM.wav");
    EXPECT_EQ (job.render.tempo, c.expected);

    std::atomic<bool> stop { false };
    juce::String error;
    ASSERT_TRUE (RenderWav::renderToFile (job, stop, error));
    const auto wav = readWav (job.file);
    ASSERT_TRUE (wav.ok);
    ASSERT_EQ (wav.rate, 48000u);
    const double samplesPerBeat = 60.0 * 48000.0 / c.expected;
    const auto patternPart = (size_t) std::ceil (4.0 * samplesPerBeat);
    EXPECT_GE (wav.left.size(), patternPart);
    if (wav.left.size() >= patternPart)
        EXPECT_EQ ((wav.left.size() - patternPart) % 256, 0u) << "the tail runs in whole blocks after the pattern";
    // The note on the last step, within the first 5 ms of its step (the sound
    // takes a moment to rise above the faintest steps); a step is 150 ms at 100 BPM.
    const double onset = 3.75 * samplesPerBeat;
    EXPECT_GE ((double) firstSound (wav.left), onset);
    EXPECT_LT ((double) firstSound (wav.left), onset + 240.0);

    EXPECT_EQ (exchange::ExportMidi::toPatternFolder (p, false), "Saved VornSynth A1.mid in Patterns");
    EXPECT_NEAR (midiFileTempo (vornfiles::patternFolder().getChildFile ("VornSynth A1.mid")), c.expected, 1e-3);

    vornfiles::patternFolder().deleteRecursively();
}

INSTANTIATE_TEST_SUITE_P (
    Cases, ExportTempo,
    ::testing::Values (
        TempoCase { "StandaloneBeforeAnyBlock", true, false, false, 0.0, 0, 100.0 },
        TempoCase { "StandaloneAfterItsAudioStopped", true, false, false, 0.0, 20, 100.0 },
        TempoCase { "PluginBeforeAnyBlock", false, true, true, 90.0, 0, 100.0 },
        TempoCase { "HostTempoWins", false, true, true, 90.0, 4, 90.0 },
        TempoCase { "HostWithoutTempo", false, true, false, 90.0, 4, 100.0 },
        TempoCase { "HostTempoZero", false, true, true, 0.0, 4, 100.0 }),
    [] (const auto& c) { return vorntest::caseName (c.param.name); });
