#include "PluginProcessor.h"

#include "files/LoadLog.h"

// Two timer steps that exist only for the diagnostic log: whether the host
// keeps calling the audio callback and what its transport does, and what has
// moved three seconds after a state restore (a host overwriting restored values).

void VornSynthProcessor::logTransport() { logTransportAt (juce::Time::getMillisecondCounter()); }
void VornSynthProcessor::checkLoadedState() { checkLoadedStateAt (juce::Time::getMillisecondCounter()); }

void VornSynthProcessor::logTransportAt (juce::uint32 now)
{
    const int count = publishedValues.audioBlockCount();

    if (count != lastBlockCount)
    {
        if (stallLogged)
            writeLoadLog ("    audio: the host is processing again");
        lastBlockCount = count;
        lastBlockChangeMs = now;
        stallLogged = false;
    }
    else if (! stallLogged && (juce::uint32) (now - lastBlockChangeMs) > 1000u)
    {
        writeLoadLog ("    audio: the host hasn't processed this instance for over 1 s ("
                      + juce::String (count) + " blocks so far)");
        stallLogged = true;
    }

    const int seqOn = apvts.getRawParameterValue ("seq_on")->load() > 0.5f ? 1 : 0;
    const int state = publishedValues.transportState();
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

void VornSynthProcessor::checkLoadedStateAt (juce::uint32 now)
{
    // A restore on the host's thread may replace the snapshot meanwhile: take it out first.
    const auto taken = record.takeLoadSnapshot (now, 3000u);
    if (! taken)
        return;
    const auto& snapshot = *taken;

    juce::StringArray changed;
    for (const auto& [id, v] : snapshot) // std::map: ascending order of id
    {
        auto* cell = apvts.getRawParameterValue (id);
        if (cell == nullptr)
            continue;
        const float live = cell->load();
        if (std::abs (live - v) > std::max (std::abs (v), 1.0f) * 0.001f)
            changed.add (id + " " + juce::String (v, 3) + " -> " + juce::String (live, 3));
    }

    if (changed.isEmpty())
    {
        writeLoadLog ("    3 s after loading: nothing has changed");
        return;
    }

    juce::StringArray shown;
    for (int i = 0; i < juce::jmin (20, changed.size()); ++i)
        shown.add (changed[i]);
    writeLoadLog ("    3 s after loading: " + juce::String (changed.size()) + " values changed since the load: "
                  + shown.joinIntoString (", ") + (changed.size() > 20 ? ", ..." : ""));
}
