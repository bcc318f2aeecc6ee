#include "sequencer/Sequencer.h"

#include "sequencer/Scales.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorn {

namespace {

// Positions and tempi beyond these are not a timeline any host plays; they
// would only overflow the step and sample arithmetic, or give a block more
// steps than can be walked in its time.
constexpr double kMaxPpq = kMaxPlayableBeats;
constexpr double kMaxSamplesPerBeat = 1.0e8;
constexpr double kMinSamplesPerBeat = 1.0;

// A position that moves further than this from where the last block ended is
// a jump (a locate, a loop); less is the host's rounding.
constexpr double kJumpSamples = 2.0;
constexpr double kCatchUpSamples = kSeqCatchUpSamples;

// Samples per beat at `bpm`, taken within 1 BPM .. the fastest playable
// tempo (NaN for a tempo that is no number), and whether a timeline at `ppq`
// with them is one the step and sample arithmetic can follow.
double samplesPerBeatAt (float sampleRate, double bpm) noexcept
{
    if (! std::isfinite (bpm))
        return std::numeric_limits<double>::quiet_NaN();
    return double (sampleRate) * 60.0 / std::clamp (bpm, 1.0, kMaxPlayableBpm);
}

bool followable (double samplesPerBeat, double ppq) noexcept
{
    return std::isfinite (samplesPerBeat) && samplesPerBeat >= kMinSamplesPerBeat
        && samplesPerBeat < kMaxSamplesPerBeat && std::isfinite (ppq) && std::abs (ppq) < kMaxPpq;
}

float clampFloat (float x, float lo, float hi) noexcept
{
    return x >= lo ? (x <= hi ? x : hi) : lo; // NaN reads as lo
}

std::int64_t floorToInt (double x) noexcept
{
    return std::int64_t (std::floor (x));
}

int clampPattern (const SeqSong& song, int index) noexcept
{
    return std::clamp (index, 0, song.count - 1);
}

int lengthOf (const SeqSong& song, int index) noexcept
{
    return song.patterns[clampPattern (song, index)].effectiveLength();
}

int chainLengthOf (const SeqSong& song) noexcept
{
    return std::clamp (song.chainLength, 0, kSeqChainSlots);
}

int chainPattern (const SeqSong& song, int entry) noexcept
{
    return clampPattern (song, song.chain[std::clamp (entry, 0, kSeqChainSlots - 1)]);
}

} // namespace

double Sequencer::stepTime (std::int64_t step) const noexcept
{
    return double (step) * stepBeats + ((step & 1) != 0 ? swingBeats : 0.0);
}

std::int64_t Sequencer::roundSamples (double beats) const noexcept
{
    return std::llround (beats * samplesPerBeat); // halves away from zero
}

bool Sequencer::chainInUse (const SeqSong& song) const noexcept
{
    return song.chainOn && chainLengthOf (song) > 0;
}

int Sequencer::nextChainEntry (const SeqSong& song) const noexcept
{
    const int n = chainLengthOf (song);
    return n > 0 ? (((chainIndex + 1) % n) + n) % n : 0;
}

int Sequencer::followingPattern (const SeqSong& song) const noexcept
{
    if (nextPattern >= 0)
        return clampPattern (song, nextPattern);
    if (chainInUse (song))
        return chainPattern (song, nextChainEntry (song));
    return clampPattern (song, song.current);
}

SeqStep Sequencer::stepAt (const SeqSong& song, std::int64_t g) const noexcept
{
    if (song.patterns == nullptr || song.count <= 0)
        return SeqStep();

    const int cur = clampPattern (song, currentPattern);
    const std::int64_t len = song.patterns[cur].effectiveLength();
    const std::int64_t end = patternStart + len;

    if (g >= patternStart && g < end)
        return song.patterns[cur].steps[g - patternStart];

    if (g >= end)
    {
        const SeqPattern& next = song.patterns[followingPattern (song)];
        return next.steps[(g - end) % next.effectiveLength()];
    }

    const SeqPattern& prev = song.patterns[clampPattern (song, prevPattern)];
    const std::int64_t prevLen = prev.effectiveLength();
    return prev.steps[(((g - prevPatternStart) % prevLen) + prevLen) % prevLen];
}

bool Sequencer::sounding (const SeqSong& song, std::int64_t g) const noexcept
{
    for (int back = 0; back <= 32; ++back)
    {
        const SeqStep st = stepAt (song, g - back);
        if (st.gate == kGateTie)
            continue;
        return st.gate == kGateNote;
    }
    return false;
}

bool Sequencer::soundingNow() const noexcept
{
    // Inside a block (at a loop wrap) the state at the jump is the latest event
    // emitted so far; noteSounding only describes the end of the previous block.
    if (events == nullptr || eventCount == 0)
        return noteSounding;

    int latest = 0;
    for (int j = 1; j < eventCount; ++j)
    {
        const SeqEvent& e = events[j];
        const SeqEvent& l = events[latest];
        if (e.sample > l.sample || (e.sample == l.sample && (e.on || ! l.on)))
            latest = j;
    }
    return events[latest].on;
}

int Sequencer::squeezed (int sample) const noexcept
{
    return sample >= squeezeFrom && sample < squeezeTo ? squeezeFrom : sample;
}

void Sequencer::emitNoteOn (int sample, const Params& params, const SeqStep& step, int transpose, bool slide) noexcept
{
    if (events == nullptr || eventCount >= kSeqMaxEvents)
        return;
    sample = squeezed (sample);
    const int written = 24 + 12 * std::clamp (step.oct, 0, 2) + std::clamp (step.note, 0, 12);
    SeqEvent& e = events[eventCount++];
    e.sample = sample;
    e.on = true;
    e.note = scaledPitch (written, transpose, params.seq_root, params.seq_scale, params.seq_chrom != 0);
    e.accent = step.acc != 0;
    e.slide = slide;
}

void Sequencer::emitNoteOff (int sample) noexcept
{
    if (events == nullptr || eventCount >= kSeqMaxEvents)
        return;
    sample = squeezed (sample);
    events[eventCount++] = SeqEvent { sample, false, 0, false, false };
}

void Sequencer::appendMod (int sample, float value, float position) noexcept
{
    if (modCount >= kSeqMaxEvents)
        return;
    modEvents[modCount++] = SeqModEvent { squeezed (sample), value, position };
}

void Sequencer::appendStepMod (int sample, const SeqSong& song, const SeqStep& step, std::int64_t indexInPattern) noexcept
{
    const int len = lengthOf (song, currentPattern);
    const float position = len > 1 ? float (indexInPattern) / float (len - 1) : 0.0f;
    appendMod (sample, float (std::clamp (step.mod, -100, 100)) / 100.0f, position);
}

void Sequencer::stopAt (int sample) noexcept
{
    if (soundingNow())
        emitNoteOff (sample);
    if (stepInPattern >= 0)
        appendMod (sample, 0.0f, 0.0f);
    running = false;
    noteSounding = false;
    stepInPattern = -1;
    currentPattern = -1;
    chainIndex = -1;
}

bool Sequencer::catchUp (const Params& params, const SeqSong& song, double from, double to, int sample,
                         int transpose) noexcept
{
    const std::int64_t gap = roundSamples (to) - roundSamples (from);
    if (gap <= 0 || double (gap) > kCatchUpSamples)
        return false;
    // The span passed over, its events all at `sample`.
    squeezeFrom = sample;
    squeezeTo = sample + int (gap);
    playSpan (params, song, from, sample, squeezeTo, transpose);
    squeezeFrom = squeezeTo = 0;
    return true;
}

void Sequencer::beginPlaying (const Params& params, const SeqSong& song, double ppq, int sample, bool jumped,
                              int transpose) noexcept
{
    stepBeats = kSeqRateBeats[std::clamp (params.seq_rate, 0, kNumSeqRates - 1)];
    swingBeats = double (clampFloat (params.seq_swing, 0.0f, 1.0f)) * 0.5 * stepBeats;

    // Switching the chain on or off lets the current pattern end first.
    const bool inUse = chainInUse (song);
    if (running && ! jumped && inUse != chainActive)
    {
        chainIndex = -1;
        nextPattern = -1;
    }
    if (inUse && chainIndex >= chainLengthOf (song))
        chainIndex = chainLengthOf (song) - 1;
    chainActive = inUse;

    if (! running || jumped)
        jumpTo (params, song, ppq, sample, transpose);
    running = true;
}

double Sequencer::playRange (const Params& params, const SeqSong& song, double ppq, int from, int to, int transpose,
                             const HostLoop& loop) noexcept
{
    if (to <= from)
        return ppq;
    // A loop shorter than one sample is no loop: it could never advance.
    const double loopLength = loop.ppqEnd - loop.ppqStart;
    const bool loopPresent = loop.active && std::isfinite (loop.ppqStart) && std::isfinite (loop.ppqEnd)
        && std::abs (loop.ppqStart) < kMaxPpq && std::abs (loop.ppqEnd) < kMaxPpq && loopLength > 1.0e-6
        && loopLength * samplesPerBeat >= 1.0;
    int t = from;
    for (;;)
    {
        if (loopPresent && loop.ppqEnd > ppq)
        {
            const std::int64_t v = std::llround ((loop.ppqEnd - ppq) * samplesPerBeat);
            const int w = v < 0 ? t : int (std::min<std::int64_t> (t + v, to));
            playSpan (params, song, ppq, t, w, transpose);
            if (w >= to)
                return ppq + double (to - t) / samplesPerBeat;
            ppq = loop.ppqStart;
            jumpTo (params, song, ppq, w, transpose);
            t = w;
            continue;
        }
        playSpan (params, song, ppq, t, to, transpose);
        return ppq + double (to - t) / samplesPerBeat;
    }
}

int Sequencer::process (const Params& params, const SeqSong& song, bool playing, double ppq, double bpm,
                        int numSamples, float sampleRate, int transpose, SeqEvent* out, const HostLoop& loop,
                        const SeqAnchor* anchors, int anchorCount) noexcept
{
    eventCount = 0;
    modCount = 0;
    events = out;
    const bool soundingAtStart = noteSounding;

    samplesPerBeat = samplesPerBeatAt (sampleRate, bpm);
    const bool timelineValid = followable (samplesPerBeat, ppq);
    if (! timelineValid)
        samplesPerBeat = 1.0;

    bool jumped = running && samplesPerBeat * std::abs (ppq - lastEndPpq) > kJumpSamples;
    const bool catchesUp = jumped && ppq > lastEndPpq && samplesPerBeat * (ppq - lastEndPpq) <= kCatchUpSamples;
    if (catchesUp)
        jumped = false;

    const bool playable = params.seq_on != 0 && song.patterns != nullptr && song.count > 0;
    const int anchored = playable && anchors != nullptr ? std::max (0, anchorCount) : 0;
    if (! playing || ! playable || ! timelineValid)
    {
        stopAt (0);
        if (anchored == 0)
            return eventCount;
    }
    else
    {
        beginPlaying (params, song, ppq, 0, jumped, transpose);
        if (catchesUp)
            catchUp (params, song, lastEndPpq, ppq, 0, transpose);
    }

    // The block in ranges between the host's anchors, each from its own
    // position at its own tempo; an anchor that does not continue where the
    // range before it ended is a jump, one that stops or starts the host
    // stops or starts the sequence at its sample.
    int t = 0;
    for (int a = 0;; ++a)
    {
        const int end = a < anchored ? std::clamp (anchors[a].sample, t, std::max (t, numSamples)) : numSamples;
        if (running)
            ppq = playRange (params, song, ppq, t, end, transpose, loop);
        t = end;
        if (a >= anchored)
            break;
        const SeqAnchor& at = anchors[a];
        if (! at.playing)
        {
            stopAt (t);
            continue;
        }
        const double anchorSamplesPerBeat = samplesPerBeatAt (sampleRate, at.bpm);
        if (! followable (anchorSamplesPerBeat, at.ppq))
            continue;
        samplesPerBeat = anchorSamplesPerBeat;
        if (! running)
            beginPlaying (params, song, at.ppq, t, false, transpose);
        else if (samplesPerBeat * std::abs (at.ppq - ppq) > kJumpSamples
                 && ! (at.ppq > ppq && catchUp (params, song, ppq, at.ppq, t, transpose)))
            jumpTo (params, song, at.ppq, t, transpose);
        ppq = at.ppq;
    }

    if (running)
        lastEndPpq = ppq;

    // Stable insertion sort by sample, note-offs before note-ons at the same sample.
    for (int j = 1; j < eventCount; ++j)
    {
        const SeqEvent e = events[j];
        int m = j;
        while (m > 0 && (events[m - 1].sample > e.sample || (events[m - 1].sample == e.sample && events[m - 1].on && ! e.on)))
        {
            events[m] = events[m - 1];
            --m;
        }
        events[m] = e;
    }

    // A slide needs a sounding note to glide from.
    bool prev = soundingAtStart;
    for (int j = 0; j < eventCount; ++j)
    {
        if (! prev)
            events[j].slide = false;
        prev = events[j].on;
    }
    if (eventCount > 0)
        noteSounding = prev;

    return eventCount;
}

void Sequencer::jumpTo (const Params& params, const SeqSong& song, double ppq, int sampleOffset, int transpose) noexcept
{
    // The last step that has started at ppq, swing included. Before beat 0
    // (pre-roll, count-in) the walk starts at step 0.
    std::int64_t k = std::max<std::int64_t> (floorToInt (ppq / stepBeats), 0);
    while (k > 0 && stepTime (k) > ppq + 1.0e-9)
        --k;

    const int oldStep = stepInPattern;
    const int oldPattern = currentPattern;
    nextPattern = -1;

    if (chainInUse (song))
    {
        const int entries = chainLengthOf (song);
        std::int64_t cycle = 0;
        for (int e = 0; e < entries; ++e)
            cycle += lengthOf (song, song.chain[e]);

        patternStart = k - k % cycle;
        int entry = 0;
        for (; entry < entries - 1; ++entry)
        {
            const int len = lengthOf (song, song.chain[entry]);
            if (k < patternStart + len)
                break;
            patternStart += len;
        }
        chainIndex = entry;
        currentPattern = chainPattern (song, entry);
        prevPattern = chainPattern (song, entry > 0 ? entry - 1 : entries - 1);
        prevPatternStart = patternStart - lengthOf (song, prevPattern);
    }
    else
    {
        chainIndex = -1;
        currentPattern = prevPattern = clampPattern (song, song.current);
        const int len = lengthOf (song, currentPattern);
        patternStart = k - k % len;
        prevPatternStart = patternStart - len;
    }

    // Chase the step when its first sample lies before this position's sample
    // (so the span that follows will not play it) and ppq is within its first half.
    const double start = stepTime (k);
    const bool chased = ppq >= 0.0 && roundSamples (start) < roundSamples (ppq) && ppq - start < 0.5 * stepBeats;

    if (chased && oldStep >= 0 && oldStep == k - patternStart && oldPattern == currentPattern)
        return;

    if (soundingNow())
        emitNoteOff (sampleOffset);
    noteSounding = false;

    const double off = std::min (stepTime (k + 1), start + double (clampFloat (params.seq_gate, 0.1f, 1.0f)) * stepBeats);
    if (! (chased && ppq < off))
        return;

    stepInPattern = int (k - patternStart);
    const SeqStep st = stepAt (song, k);
    appendStepMod (sampleOffset, song, st, k - patternStart);
    if (st.gate == kGateNote)
        emitNoteOn (sampleOffset, params, st, transpose, false);
}

void Sequencer::playSpan (const Params& params, const SeqSong& song, double ppq, int a, int b, int transpose) noexcept
{
    if (b <= a)
        return;

    const std::int64_t base = roundSamples (ppq);
    const std::int64_t last = floorToInt ((double (b - a) / samplesPerBeat + ppq) / stepBeats);
    std::int64_t i = std::max<std::int64_t> (floorToInt (ppq / stepBeats), 1) - 1;
    if (i > last + 1)
        return;

    const double gateBeats = double (clampFloat (params.seq_gate, 0.1f, 1.0f)) * stepBeats;

    for (;; ++i)
    {
        const std::int64_t s = roundSamples (stepTime (i)) - base + a;
        if (s >= b)
            break;

        while (i >= patternStart + lengthOf (song, currentPattern))
        {
            const int next = followingPattern (song);
            prevPattern = currentPattern;
            prevPatternStart = patternStart;
            patternStart += lengthOf (song, currentPattern);
            currentPattern = next;
            chainIndex = chainInUse (song) ? nextChainEntry (song) : -1;
            nextPattern = -1;
        }

        // The follower is decided when the last step of a pattern is reached,
        // so a cue arriving later waits one more pattern.
        if (i == patternStart + lengthOf (song, currentPattern) - 1 && nextPattern < 0)
            nextPattern = chainInUse (song) ? chainPattern (song, nextChainEntry (song)) : clampPattern (song, song.current);

        const SeqStep st = stepAt (song, i);
        if (s >= a)
        {
            if (i >= patternStart)
            {
                stepInPattern = int (i - patternStart);
                appendStepMod (int (s), song, st, i - patternStart);
            }
            if (st.gate == kGateNote)
            {
                const bool slide = sounding (song, i - 1) && stepAt (song, i - 1).slide != 0;
                emitNoteOn (int (s), params, st, transpose, slide);
            }
        }

        // Every step recomputes its note-off, so one that falls into the next
        // span is emitted there. Ties carry the note on; a slide into a note glides.
        if (sounding (song, i))
        {
            const SeqStep next = stepAt (song, i + 1);
            if (next.gate != kGateTie && ! (next.gate == kGateNote && st.slide != 0))
            {
                const double off = std::min (stepTime (i + 1), stepTime (i) + gateBeats);
                const std::int64_t offSample = roundSamples (off) - base + a;
                if (offSample >= a && offSample < b)
                    emitNoteOff (int (offSample));
            }
        }

        if (i >= last)
            break;
    }
}

} // namespace vorn
