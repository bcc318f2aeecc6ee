/*
 * Turns the audio side's published counters into log lines, writing on a change and not on each
 * call, so a frequent timer does not flood the log. Two independent checks run per call: one on
 * whether the block count still moves, one on the transport state together with the sequencer
 * switch.
 */
#include "processor/TransportWatch.h"

#include "files/LoadLog.h"

void TransportWatch::log (juce::uint32 now, const vorn::PublishedValues& publishedValues, bool seqOnNow)
{
    const int count = publishedValues.audioBlockCount();

    if (count != lastBlockCount)
    {
        if (stallLogged)
            writeLoadLog ("    audio: the host is processing again");
        lastBlockCount = count;
        // Stamped anew whenever the count moves. The unsigned subtraction below survives the
        // counter's wrap: stamped at 4294967000 and read at 800, it gives 1096 ms.
        lastBlockChangeMs = now;
        stallLogged = false;
    }
    else if (! stallLogged && (juce::uint32) (now - lastBlockChangeMs) > 1000u)
    {
        writeLoadLog ("    audio: the host hasn't processed this instance for over 1 s ("
                      + juce::String (count) + " blocks so far)");
        // Holds the stall to one line until the count moves.
        stallLogged = true;
    }

    const int seqOn = seqOnNow ? 1 : 0;
    const int state = publishedValues.transportState();
    // loggedSeqOn starts at -1, which neither switch value matches, so the first call logs a line.
    if (state != loggedTransportState || seqOn != loggedSeqOn)
    {
        loggedTransportState = state;
        loggedSeqOn = seqOn;
        const juce::String stateText = state == -1 ? "no position from the host" : (state == 0 ? "stopped" : "playing");
        writeLoadLog ("    transport: " + stateText + " at beat " + juce::String (publishedValues.hostPpq(), 2)
                      + ", Seq " + (seqOn != 0 ? "on" : "off") + ", " + juce::String (publishedValues.blockSize())
                      + "-sample blocks, " + juce::String (count) + " blocks so far"
                      + (publishedValues.seqRunning() ? ", sequencer running" : ""));
    }
}
