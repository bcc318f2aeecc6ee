#include "PluginProcessor.h"

#include "AudioThread.h"

#include <algorithm>
#include <cmath>

// The audio callback: refresh the live patch, take over bank changes, read the
// host's tempo and position, analyse the side chain, decide whether and where
// the sequencer runs, render the engine between MIDI and sequencer events,
// apply the pump and publish meters and readouts. It never waits and never
// allocates.

namespace {

bool isNoteOn (const juce::uint8* d, int size) noexcept { return size >= 3 && (d[0] & 0xf0) == 0x90 && d[2] > 0; }
bool isNoteOff (const juce::uint8* d, int size) noexcept
{
    return size >= 3 && ((d[0] & 0xf0) == 0x80 || ((d[0] & 0xf0) == 0x90 && d[2] == 0));
}

} // namespace

void VornSynthProcessor::takeBankSnapshot() noexcept
{
    if (! patternLock.tryEnter())
        return; // a writer holds it: keep the previous copy for this block

    const int version = bankVersion.load();
    if (audioBankVersion != version)
    {
        std::copy (std::begin (patterns), std::end (patterns), std::begin (audioPatterns));
        std::copy (std::begin (chain), std::end (chain), std::begin (audioChain));
        audioChainLength = chainLength;
        audioBankVersion = version;
    }
    patternLock.exit();
}

void VornSynthProcessor::renderUpTo (int t, RenderCursor& c) noexcept
{
    for (;;)
    {
        const bool modPending = c.modCursor < sequencer.modCount && sequencer.modEvents[c.modCursor].sample <= t;
        const bool notePending = c.eventCursor < c.eventCount && c.events[c.eventCursor].sample <= t;
        if (! modPending && ! notePending)
            break;

        // The earlier one first; at the same sample the modulation value first.
        const bool takeMod = modPending && (! notePending || sequencer.modEvents[c.modCursor].sample <= c.events[c.eventCursor].sample);
        const int sample = takeMod ? sequencer.modEvents[c.modCursor].sample : c.events[c.eventCursor].sample;

        if (sample > c.renderedTo)
        {
            engine.render (c.left + c.renderedTo, c.right + c.renderedTo, sample - c.renderedTo, params);
            c.renderedTo = sample;
        }

        if (takeMod)
        {
            const auto& e = sequencer.modEvents[c.modCursor++];
            engine.seqMod = juce::jlimit (-1.0f, 1.0f, e.value);
            engine.seqStep = juce::jlimit (-1.0f, 1.0f, e.position);
        }
        else
        {
            const auto& e = c.events[c.eventCursor++];
            if (e.on)
                engine.seqNoteOn (e.note, e.accent, e.slide, params);
            else
            {
                auto& v = engine.voices[0];
                if (v.active && v.gate)
                {
                    v.release();
                    engine.samplesSinceRelease = 0;
                }
            }
        }
    }

    if (t > c.renderedTo)
    {
        engine.render (c.left + c.renderedTo, c.right + c.renderedTo, t - c.renderedTo, params);
        c.renderedTo = t;
    }
}

void VornSynthProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // 1. Denormals flushed for the whole call, the mode restored on every path.
    juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();

    // 2-3. The live patch, the bank snapshot and the live step mirror.
    const int g1 = paramWriteGeneration.load();
    applyBindings();
    const int e = juce::jlimit (0, kNumPatterns - 1, editPattern.load());
    const int d = bulkWriteDepth.load();
    const int g2 = paramWriteGeneration.load();
    takeBankSnapshot();
    if (g1 == g2 && d <= 0)
    {
        // Step edits sound in the very next block, before the save-back reaches the bank.
        std::copy (std::begin (params.steps), std::end (params.steps), std::begin (audioPatterns[e].steps));
        audioPatterns[e].len = params.seq_len;
    }

    // 4. Host position and tempo.
    vorn::HostLoop loop {};
    bool hasPosition = false, hostPlaying = false;
    double positionPpq = 0.0;
    bool tempoFromHost = false;
    if (auto* head = getPlayHead())
    {
        if (const auto pos = head->getPosition())
        {
            if (const auto bpm = pos->getBpm())
            {
                params.tempo = (float) *bpm;
                tempoFromHost = true;
            }
            if (const auto points = pos->getLoopPoints(); points && pos->getIsLooping())
            {
                loop.active = true;
                loop.ppqStart = points->ppqStart;
                loop.ppqEnd = points->ppqEnd;
            }
            if (const auto ppq = pos->getPpqPosition())
            {
                hasPosition = true;
                hostPlaying = pos->getIsPlaying();
                positionPpq = *ppq;
            }
        }
    }
    if (! (params.tempo > 0.0f) || ! std::isfinite (params.tempo))
        tempoFromHost = false;
    if (! tempoFromHost)
        params.tempo = freeTempo.load();
    transportState.store (hasPosition ? (hostPlaying ? 1 : 0) : -1, std::memory_order_relaxed);
    hostPpq.store (positionPpq, std::memory_order_relaxed);
    ++audioBlockCount;
    blockSize.store (n, std::memory_order_relaxed);
    hostTempo.exchange ((double) params.tempo);

    // 5. The side chain, read before the buffer is cleared for output.
    analyseSideChain (buffer, n);
    engine.kickCurve = duckCurve.data();
    engine.kickRemaining = std::min (n, (int) duckCurve.size());

    // 6-8.
    buffer.clear();
    if (n == 0 || buffer.getNumChannels() == 0)
        return;
    float* left = buffer.getWritePointer (0);
    float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : left;

    // 9. A change of seq_on or seq_keys ends every sounding note and forgets held keys.
    const bool seqOn = params.seq_on != 0;
    const int keyMode = juce::jlimit (0, 2, params.seq_keys);
    if (seqOn != lastSeqOn || keyMode != lastKeyMode)
    {
        engine.allNotesOff();
        std::fill (std::begin (keyNote), std::end (keyNote), (juce::int8) -1);
        std::fill (std::begin (noteHolds), std::end (noteHolds), (juce::uint8) 0);
        heldKeyCount = 0;
        lastSeqOn = seqOn;
        lastKeyMode = keyMode;
    }

    // 10. Transport: whether the timeline moves and where it stands.
    const double beatsPerSample = (double) params.tempo / (60.0 * sampleRate);
    bool running = false;
    double ppq = 0.0;
    if (hasPosition && hostPlaying)
    {
        running = true;
        ppq = positionPpq;
        if (previewPlaying.load())
            previewPlaying.exchange (false);
        previewPpq = 0.0;
    }
    else if (hasPosition && seqOn && previewPlaying.load())
    {
        running = true;
        ppq = previewPpq;
        loop = {};
        previewPpq += n * beatsPerSample;
    }
    else if (hasPosition)
    {
        ppq = positionPpq;
        previewPpq = 0.0;
    }
    else if (keyMode >= 1)
    {
        loop = {};
        ppq = freeRunPpq;
        if (seqOn)
        {
            running = true;
            freeRunPpq += n * beatsPerSample;
        }
        else
            freeRunPpq = 0.0;
    }

    // 11. Transposition by the newest held key.
    int transpose = heldKeyCount > 0 ? heldKeys[heldKeyCount - 1] - 60 : 0;

    // 12. Trigger mode: held keys start and stop the pattern while the host does not play.
    int stopSample = -1;
    if (seqOn && keyMode == 0 && ! running && ! hostPlaying)
    {
        int stack[kHeldKeys];
        int stackCount = heldKeyCount;
        std::copy (heldKeys, heldKeys + heldKeyCount, stack);
        const bool startable = ! triggerPlaying && heldKeyCount == 0;
        int startKey = heldKeyCount > 0 ? heldKeys[heldKeyCount - 1] : -1;
        int startSample = -1;

        for (const auto meta : midi)
        {
            const auto* data = meta.data;
            const bool on = isNoteOn (data, meta.numBytes), off = isNoteOff (data, meta.numBytes);
            if (! (on || off) || data[1] < 8)
                continue;
            const int pos = juce::jlimit (0, n, meta.samplePosition);
            const int note = data[1];
            if (on)
            {
                vornaudio::pushOnStack (stack, stackCount, kHeldKeys, note);
                if (startable && startSample < 0)
                {
                    startSample = pos;
                    startKey = note;
                }
            }
            else
            {
                vornaudio::removeFromStack (stack, stackCount, note);
                if (stackCount == 0 && stopSample < 0 && (startSample >= 0 || ! startable))
                    stopSample = pos;
            }
        }

        if (startable && startSample < 0)
        {
            triggerPlaying = false;
        }
        else
        {
            if (triggerPlaying)
                ppq = triggerPpq;
            else
            {
                // Beat 0 falls on the sample of the starting key.
                const int s = std::max (0, startSample);
                triggerPpq = -s * beatsPerSample;
                transpose = startKey - 60;
                ppq = triggerPpq;
            }
            loop = {};
            triggerPpq = ppq + n * beatsPerSample;
            running = true;
            triggerPlaying = stopSample < 0;
        }
    }
    else
    {
        triggerPlaying = false;
    }

    // 13. The block's sequencer events.
    vorn::SeqSong song;
    song.patterns = audioPatterns;
    song.count = kNumPatterns;
    song.current = juce::jlimit (0, kNumPatterns - 1, cuedPattern.load());
    song.chainOn = chainOn.load();
    std::copy (std::begin (audioChain), std::end (audioChain), std::begin (song.chain));
    song.chainLength = audioChainLength;

    RenderCursor cursor;
    cursor.left = left;
    cursor.right = right;
    cursor.eventCount = sequencer.process (params, song, running, ppq, (double) params.tempo, n, (float) sampleRate,
                                           transpose, cursor.events, loop);

    // 14. The Trigger mode stops the pattern where the last key went up, even within a step.
    if (stopSample >= 0)
    {
        int kept = 0;
        while (kept < cursor.eventCount && kept < vorn::kSeqMaxEvents - 1 && cursor.events[kept].sample < stopSample)
            ++kept;
        cursor.events[kept] = vorn::SeqEvent { stopSample, false, 0, false, false };
        cursor.eventCount = kept + 1;

        while (sequencer.modCount > 0 && sequencer.modEvents[sequencer.modCount - 1].sample >= stopSample)
            --sequencer.modCount;
        if (sequencer.modCount <= vorn::kSeqMaxEvents - 1)
            sequencer.modEvents[sequencer.modCount++] = vorn::SeqModEvent { stopSample, 0.0f, 0.0f };
    }

    // 15. What plays, for the step parameters and the editor.
    playingPattern.exchange (sequencer.currentPattern);
    chainPosition.exchange (sequencer.chainIndex);
    seqRunning.exchange (seqOn && running);
    keyTranspose.exchange (transpose);

    // 16-17. Render between the MIDI events, handling each at its sample.
    for (const auto meta : midi)
    {
        renderUpTo (juce::jlimit (0, n, meta.samplePosition), cursor);
        handleMidiMessage (meta.data, meta.numBytes, seqOn, keyMode);
    }
    renderUpTo (n, cursor);

    // 18. The modulation readouts for the knobs' arcs.
    for (int k = 0; k < kNumModViews; ++k)
    {
        modViewValue[k].store (engine.modViewValue[k], std::memory_order_relaxed);
        modViewKind[k].store ((int) engine.modViewKind[k], std::memory_order_relaxed);
    }

    // 19. The pump: the block's position while the timeline runs, its own clock otherwise.
    if (! running)
        ppq = pumpClockPpq;
    pumpClockPpq = ppq + n * beatsPerSample;
    const bool curveFits = (int) pumpGainCurve.size() >= n;
    const float savedDepth = params.pump_depth;
    params.pump_depth = engine.fxValue[vorn::kNumFxDsts - 1];
    pump.apply (left, right, n, ppq, beatsPerSample, params, (float) sampleRate, blockOnsets,
                curveFits ? blockOnsetCount : 0, curveFits ? pumpGainCurve.data() : nullptr,
                duckCurve.data(), std::min (n, (int) duckCurve.size()));
    params.pump_depth = savedDepth;
    pumpPhase.store (pump.phase, std::memory_order_relaxed);

    // 20. The pump scope: 128 columns a second, the last two seconds.
    if (curveFits)
    {
        const int column = std::max (1, (int) (sampleRate / 128.0));
        for (int i = 0; i < n; ++i)
        {
            scopeColumnMin = std::min (scopeColumnMin, pumpGainCurve[(size_t) i]);
            if (i < (int) sideChainMono.size())
                scopeColumnPeak = std::max (scopeColumnPeak, std::abs (sideChainMono[(size_t) i]));
            if (++scopeColumnCount >= column)
            {
                const int w = pumpScopeIndex.load (std::memory_order_relaxed);
                pumpScopeMin[w].store (scopeColumnMin, std::memory_order_relaxed);
                pumpScopePeak[w].store (scopeColumnPeak, std::memory_order_relaxed);
                pumpScopeIndex.store ((w + 1) % kScopeColumns, std::memory_order_relaxed);
                scopeColumnMin = 1.0f;
                scopeColumnPeak = 0.0f;
                scopeColumnCount = 0;
            }
        }
    }

    // 21. The display voice: gated before released, then the newest.
    const vorn::Voice* shown = nullptr;
    for (const auto& v : engine.voices)
    {
        if (! v.active)
            continue;
        if (shown == nullptr || (v.gate && ! shown->gate) || (v.gate == shown->gate && v.startStamp > shown->startStamp))
            shown = &v;
    }
    displayNote.store (shown != nullptr ? shown->note : -1, std::memory_order_relaxed);
    displayPitchHz.store (shown != nullptr ? shown->subFrequency : 0.0f, std::memory_order_relaxed);

    // 22-23. Meters.
    vornaudio::raiseMeter (compMeters[0], engine.compMeter[0]);
    vornaudio::raiseMeter (compMeters[1], engine.compMeter[1]);
    float peakOut = 0.0f;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        peakOut = std::max (peakOut, buffer.getMagnitude (c, 0, n));
    vornaudio::raiseMeter (outputPeak, peakOut);
}
