/*
 * Drives the processor's two log-writing checks by hand, handing them the time in milliseconds so
 * that no test has to wait. Each test deletes the log, sets published audio state or the load
 * snapshot through the internals accessor, calls a check at chosen times and reads the lines it
 * wrote. The order of calls matters, since a check compares with what was seen or stored before.
 */
#include "files/LoadLog.h"
#include "files/UserFiles.h"
#include "processor/PluginProcessor.h"
#include "support/ProcessorInternals.h"

#include <gtest/gtest.h>

namespace {

// A missing log loads as empty text and gives no lines. Dropping empty lines keeps the break at
// the end of the file from counting as the last line.
juce::StringArray logLines()
{
    auto lines = juce::StringArray::fromLines (vornfiles::logFile().loadFileAsString());
    lines.removeEmptyStrings();
    return lines;
}

// With no lines the index is -1, for which StringArray returns an empty string, so a check fails
// instead of crashing.
juce::String lastLine() { return logLines()[logLines().size() - 1]; }

} // namespace

TEST (TransportWatch, StallAndTransportLines)
{
    VornSynthProcessor proc;
    vornfiles::logFile().deleteFile();

    const juce::uint32 t0 = juce::Time::getMillisecondCounter();
    vorntest::internals (proc).logTransportAt (t0);
    EXPECT_TRUE (lastLine().endsWith ("    transport: no position from the host at beat 0.00, Seq off, 0-sample blocks, 0 blocks so far"))
        << lastLine();
    const int afterFirst = logLines().size();

    vorntest::internals (proc).logTransportAt (t0 + 500);
    EXPECT_EQ (logLines().size(), afterFirst) << "nothing changed, nothing written";

    // 1200 ms have passed with the block count still 0, which is over the 1 s limit; the call at
    // 500 ms was under it.
    vorntest::internals (proc).logTransportAt (t0 + 1200);
    EXPECT_TRUE (lastLine().endsWith ("    audio: the host hasn't processed this instance for over 1 s (0 blocks so far)"));
    vorntest::internals (proc).logTransportAt (t0 + 5000);
    EXPECT_EQ (logLines().size(), afterFirst + 1) << "one stall line per stall";

    // Blocks come back, the host plays at beat 12.5 with the sequencer running.
    vorntest::internals (proc).published().audioBlockCount.store (7);
    vorntest::internals (proc).published().transportState.store (1);
    vorntest::internals (proc).published().hostPpq.store (12.5);
    vorntest::internals (proc).published().blockSize.store (256);
    vorntest::internals (proc).published().seqRunning.store (true);
    // The count going from 0 to 7 ends the stall, and the changed transport adds a second line
    // after that one.
    vorntest::internals (proc).logTransportAt (t0 + 5050);
    const auto lines = logLines();
    EXPECT_TRUE (lines[lines.size() - 2].endsWith ("    audio: the host is processing again"));
    EXPECT_TRUE (lines[lines.size() - 1].endsWith (
        "    transport: playing at beat 12.50, Seq off, 256-sample blocks, 7 blocks so far, sequencer running"));

    // A change of position alone writes nothing; the counter may wrap.
    vorntest::internals (proc).published().hostPpq.store (40.0);
    vorntest::internals (proc).published().audioBlockCount.store (8);
    vorntest::internals (proc).logTransportAt (t0 + 5100);
    EXPECT_EQ (logLines().size(), lines.size());
}

TEST (TransportWatch, LooksAgainThreeSecondsAfterARestore)
{
    VornSynthProcessor proc;
    vornfiles::logFile().deleteFile();

    const juce::uint32 t0 = 0xfffff000u; // just before the counter wraps
    vorntest::internals (proc).loadSnapshotMs() = t0;
    vorntest::internals (proc).loadSnapshot()["o1_level"] = 0.0f;
    // 1 + 16 + 9 known values differ, hence 26 in the line; unknown_id isn't counted. In string
    // order the m1 and m2 ids come before o1_level and fill the 20 listed places.
    for (int i = 1; i <= 16; ++i)
        vorntest::internals (proc).loadSnapshot()["m1_l" + juce::String (i)] = 0.0f; // the live stage levels are 0.5
    for (int i = 1; i <= 9; ++i)
        vorntest::internals (proc).loadSnapshot()["m2_l" + juce::String (i)] = 0.0f;
    vorntest::internals (proc).loadSnapshot()["unknown_id"] = 3.0f;

    vorntest::internals (proc).checkLoadedStateAt (t0 + 2999);
    EXPECT_FALSE (vornfiles::logFile().existsAsFile());

    vorntest::internals (proc).checkLoadedStateAt (t0 + 3000);
    const auto line = lastLine();
    EXPECT_TRUE (line.contains ("    3 s after loading: 26 values changed since the load: ")) << line;
    EXPECT_TRUE (line.contains ("since the load: m1_l1 0.000 -> 0.500, m1_l10 0.000 -> 0.500, ")) << "ascending order of id";
    EXPECT_FALSE (line.contains ("o1_level")) << "only the first 20 are listed";
    EXPECT_TRUE (line.endsWith (", ...")) << line;
    EXPECT_TRUE (vorntest::internals (proc).loadSnapshot().empty());

    vorntest::internals (proc).loadSnapshot()["f_cutoff"] = 200.1f; // within 0.001 relative of the live 200 Hz
    // t0 + 7000 has wrapped round to 2904, so only an unsigned difference still gives the 7000 ms
    // that have passed.
    vorntest::internals (proc).checkLoadedStateAt (t0 + 7000);
    EXPECT_TRUE (lastLine().endsWith ("    3 s after loading: nothing has changed"));
}
