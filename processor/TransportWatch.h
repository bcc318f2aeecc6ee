#pragma once

#include <juce_core/juce_core.h>

#include "processor/core/PublishedValues.h"

// A timer step that exists only for the diagnostic log: whether the host
// keeps calling the audio callback (a line when it has not for over a second,
// and one when it does again) and what its transport does. Message thread.
class TransportWatch
{
public:
    // The step at the 32-bit millisecond counter `nowMs` (differences wrap),
    // with the sequencer's switch as it is now.
    void log (juce::uint32 nowMs, const vorn::PublishedValues& published, bool seqOn);

private:
    int loggedTransportState = -2, loggedSeqOn = -1, lastBlockCount = 0;
    juce::uint32 lastBlockChangeMs = juce::Time::getMillisecondCounter();
    bool stallLogged = false;
};
