#include "processor/AudioCallback.h"

#include "params/Registry.h"
#include "presets/FactoryPatches.h"
#include "processor/core/AudioThread.h"

#include <algorithm>
#include <cmath>

namespace {

// Pairs every registry entry with the raw value cell of its host parameter.
template <typename Binding>
class Binder final : public vornparams::ParamVisitor
{
public:
    explicit Binder (juce::AudioProcessorValueTreeState& s) : state (s) {}

    void flt (const std::string& id, const std::string&, float, float, float, vornparams::Unit, float* field) override
    {
        items.push_back ({ state.getRawParameterValue (juce::String (id)), field, nullptr });
    }
    void choice (const std::string& id, const std::string&, const vornparams::ChoiceList&, int* field) override
    {
        items.push_back ({ state.getRawParameterValue (juce::String (id)), nullptr, field });
    }
    void integer (const std::string& id, const std::string&, int, int, int* field) override
    {
        items.push_back ({ state.getRawParameterValue (juce::String (id)), nullptr, field });
    }

    juce::AudioProcessorValueTreeState& state;
    std::vector<Binding> items;
};

} // namespace

AudioCallback::AudioCallback (const Shared& s) : shared (s), params (vorn::twangBassPatch())
{
    Binder<Binding> binder (shared.parameters);
    vornparams::visitAll (params, binder);
    bindings = std::move (binder.items);
}

AudioCallback::~AudioCallback()
{
    release();
}

void AudioCallback::prepare (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    engine.prepare ((float) newSampleRate);
    sampleRate = newSampleRate;

    resetSideChain (newSampleRate, maximumExpectedSamplesPerBlock);
    notes.forgetKeys();

    // The pump's gain curve, as long as the side chain's work buffers.
    pumpGainCurve.assign ((size_t) sideChain.monoSize(), 1.0f);

    shared.published.pumpScope.clearGains();
    scopeColumnMin = 1.0f;
    scopeColumnPeak = 0.0f;
    scopeColumnCount = 0;

    hostTimeline.reset();
    transportClock = {};
    sequencer = {};
    bypassed = false;
}

void AudioCallback::release()
{
    tunerThread.stopThread (2000);
}

void AudioCallback::applyBindings() noexcept
{
    for (const auto& b : bindings)
    {
        const float v = b.source->load (std::memory_order_relaxed);
        // A NaN or infinity can reach a parameter from a host, a wrapper or a
        // corrupt project; the patch keeps its last finite value instead, so
        // nothing non-finite ever reaches the engine.
        if (! std::isfinite (v))
            continue;
        if (b.floatTarget != nullptr)
            *b.floatTarget = v;
        else
            *b.intTarget = vorn::wholeHalfAway (v); // halves away from zero
    }
}

void AudioCallback::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals; // the previous mode comes back on every path
    const int n = buffer.getNumSamples();
    bypassed = false;

    refreshLivePatch();
    const auto host = readHostPosition (n);
    analyseSideChain (buffer, n); // before the buffer is cleared for output

    buffer.clear();
    if (n == 0 || buffer.getNumChannels() == 0)
        return;
    float* left = buffer.getWritePointer (0);
    float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : left;

    notes.followModes (params.seq_on != 0, vorn::keyModeFrom (params.seq_keys));
    const auto transport = advanceTransport (host, n, midi);
    runSequencer (transport, left, right, n);
    renderBetweenEvents (midi, n);
    publishModulation();
    applyPump (transport, left, right, n);
    publishPumpScope (n);
    publishDisplayVoice();
    publishMeters (buffer, n);
}

// While the host bypasses the plug-in its output is silent, but the host's
// time is followed all the same: a host sends its position only when it
// changes, so a start, stop or locate during the bypass would otherwise be
// missed, and enabling the plug-in again would leave the sequencer silent or
// playing on with the host stopped. The bypass ends what sounds (the notes
// held, the sequencer's) and lets it ring out unheard for the tail's length,
// so the plug-in comes back from silence instead of resuming a frozen tail;
// after that it renders nothing. Enabled again, the sequencer picks up the
// host's place at once.
void AudioCallback::processBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();

    refreshLivePatch();
    readHostPosition (n);
    buffer.clear();

    if (! bypassed)
    {
        bypassed = true;
        ringOut = (int) (shared.processor.getTailLengthSeconds() * sampleRate);
        notes.allNotesOff();
        sequencer = {};
        shared.published.currentStep.store (-1);
        shared.published.playingPattern.exchange (-1);
        shared.published.chainPosition.exchange (-1);
        shared.published.seqRunning.exchange (false);
    }
    if (n == 0 || buffer.getNumChannels() == 0 || ringOut <= 0)
        return;

    float* left = buffer.getWritePointer (0);
    float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : left;
    renderer.begin (left, right, nullptr, 0, nullptr, 0, -1);
    renderer.renderUpTo (n, params);
    buffer.clear();
    ringOut -= n;
}

// The host parameters, the pattern bank and the step parameters of the
// pattern being edited, as this block plays them.
void AudioCallback::refreshLivePatch() noexcept
{
    const int g1 = shared.writes.generation();
    applyBindings();
    const int e = juce::jlimit (0, vornstate::PatternBank::kNumPatterns - 1, shared.bank.editPattern());
    const int d = shared.writes.depth();
    const int g2 = shared.writes.generation();
    shared.bank.refresh (bankCopy);
    if (g1 == g2 && d <= 0)
    {
        // Step edits sound in the very next block, before the save-back reaches the bank.
        std::copy (std::begin (params.steps), std::end (params.steps), std::begin (bankCopy.patterns[e].steps));
        bankCopy.patterns[e].len = params.seq_len;
    }
}

// What the play head says of this block, as one report at its start.
int AudioCallback::reportFromPlayHead (vorn::HostReport& report) const noexcept
{
    auto* head = shared.processor.getPlayHead();
    if (head == nullptr)
        return 0;
    const auto pos = head->getPosition();
    if (! pos)
        return 0;
    if (const auto bpm = pos->getBpm())
        report.bpm = *bpm;
    if (const auto points = pos->getLoopPoints(); points && pos->getIsLooping())
    {
        report.loop.active = true;
        report.loop.ppqStart = points->ppqStart;
        report.loop.ppqEnd = points->ppqEnd;
    }
    report.playing = pos->getIsPlaying();
    if (const auto ppq = pos->getPpqPosition())
    {
        report.hasBeat = true;
        report.beat = *ppq;
    }
    if (const auto frame = pos->getTimeInSamples())
    {
        report.hasFrame = true;
        report.frame = *frame;
    }
    if (const auto bar = pos->getBarCount())
    {
        report.hasBar = true;
        report.bar = *bar;
    }
    if (const auto meter = pos->getTimeSignature())
    {
        report.beatsPerBar = meter->numerator;
        report.beatUnit = meter->denominator;
    }
    return 1;
}

// The host's tempo, loop and position; the tempo of the free clock when the
// host gives none (or nonsense). Published for the transport log and the editor.
vorn::HostPosition AudioCallback::readHostPosition (int n) noexcept
{
    vorn::HostReport fromHead;
    const vorn::HostReport* reports = &fromHead;
    int count = 0;
    if (reportFeed != nullptr)
    {
        reports = reportFeed->reports;
        count = reportFeed->count;
    }
    else
        count = reportFromPlayHead (fromHead);
    timelineCount = hostTimeline.next (reports, count, n, sampleRate, timeline, vorn::HostTimeline::kMaxSegments);

    const vorn::HostPosition host = timeline[0].position;
    // A tempo that is no positive finite float is no tempo.
    const double bpm = timeline[0].bpm;
    const bool hostTempo = bpm > 0.0 && (float) bpm > 0.0f && std::isfinite ((float) bpm);
    params.tempo = hostTempo ? (float) bpm : shared.freeTempoBpm.load();

    shared.published.transportState.store (host.hasPosition ? (host.playing ? 1 : 0) : -1);
    shared.published.hostPpq.store (host.ppq);
    shared.published.audioBlockCount.increment();
    shared.published.blockSize.store (n);
    shared.published.hostTempo.exchange ((double) params.tempo);
    shared.published.hostGivenTempo.exchange (hostTempo ? (double) params.tempo : 0.0);
    return host;
}

double AudioCallback::beatsPerSample() const noexcept
{
    return (double) params.tempo / (60.0 * sampleRate);
}

vorn::TransportDecision AudioCallback::advanceTransport (const vorn::HostPosition& host, int n,
                                                         const juce::MidiBuffer& midi) noexcept
{
    vorn::TransportInputs in;
    in.host = host;
    in.seqOn = params.seq_on != 0;
    in.keys = vorn::keyModeFrom (params.seq_keys);
    in.previewPlaying = shared.previewOn.load();
    in.numSamples = n;
    in.beatsPerSample = beatsPerSample();
    in.heldKeys = notes.heldKeys();
    in.heldKeyCount = notes.heldKeyCount();

    const auto decision = vorn::decideTransport (transportClock, in, midi);
    transportClock = decision.clock;
    if (decision.endPreview && shared.previewOn.load())
        shared.previewOn.exchange (false);
    return decision;
}

// The block's sequencer events, handed to the renderer, and what plays
// published for the step parameters and the editor.
void AudioCallback::runSequencer (const vorn::TransportDecision& transport, float* left, float* right,
                                  int n) noexcept
{
    vorn::SeqSong song;
    song.patterns = bankCopy.patterns;
    song.count = vornstate::PatternBank::kNumPatterns;
    song.current = juce::jlimit (0, vornstate::PatternBank::kNumPatterns - 1, shared.bank.cuedPattern());
    song.chainOn = shared.bank.chainOn();
    std::copy (std::begin (bankCopy.chain), std::end (bankCopy.chain), std::begin (song.chain));
    song.chainLength = bankCopy.chainLength;

    // A tempo or meter change the host reports within the block places the
    // timeline anew from its sample; a start or a stop there starts or stops
    // the sequence at that sample. The host's timeline moves at its tempo
    // times its speed.
    vorn::SeqAnchor anchors[vorn::HostTimeline::kMaxSegments];
    const int anchorCount = vorn::sequencerAnchors (timeline, timelineCount, (double) params.tempo, anchors,
                                                    vorn::HostTimeline::kMaxSegments);
    const auto& first = timeline[0];
    const bool hostPlays = first.position.hasPosition && first.position.playing;
    const double bpm = hostPlays && first.rate() > 0.0 ? first.rate() : (double) params.tempo;

    vorn::SeqEvent events[vorn::kSeqMaxEvents];
    const int count = sequencer.process (params, song, transport.running, transport.ppq, bpm, n, (float) sampleRate,
                                         transport.transpose, events, transport.loop, anchors, anchorCount);
    renderer.begin (left, right, events, count, sequencer.modEvents, sequencer.modCount, transport.stopSample);

    shared.published.playingPattern.exchange (sequencer.currentPattern);
    shared.published.chainPosition.exchange (sequencer.chainIndex);
    shared.published.currentStep.store (sequencer.stepInPattern);
    shared.published.seqRunning.exchange (params.seq_on != 0 && transport.running);
    shared.published.keyTranspose.exchange (transport.transpose);
}

// Each MIDI message at its sample: the engine renders up to it first, so the
// sequencer's events at the same sample come before it.
void AudioCallback::renderBetweenEvents (const juce::MidiBuffer& midi, int n) noexcept
{
    for (const auto meta : midi)
    {
        renderer.renderUpTo (juce::jlimit (0, n, meta.samplePosition), params);
        const int cue = notes.handle (meta.data, meta.numBytes);
        if (cue >= 0)
            shared.bank.cuePattern (shared.bank.viewBank() * vorn::kSeqSlotsPerBank + cue);
    }
    renderer.renderUpTo (n, params);
}

// The modulation readouts for the knobs' arcs.
void AudioCallback::publishModulation() noexcept
{
    engine.updateReadouts (params);
    for (int k = 0; k < vorn::kNumReadouts; ++k)
    {
        shared.published.modViewValue.store (k, engine.modViewValue[k]);
        shared.published.modViewKind.store (k, (int) engine.modViewKind[k]);
    }
}

void AudioCallback::applyPump (const vorn::TransportDecision& transport, float* left, float* right, int n) noexcept
{
    // Before the first prepareToPlay, or in a block longer than promised, the
    // pump runs without its gain curve and without kick onsets.
    const bool curveFits = (int) pumpGainCurve.size() >= n;
    engine.applyPump (left, right, n, transport.pumpPpq, beatsPerSample(), params, sideChain.onsets(),
                      curveFits ? sideChain.onsetCount() : 0, curveFits ? pumpGainCurve.data() : nullptr,
                      sideChain.duckCurve(), sideChain.count());
    shared.published.pumpPhase.store (engine.pump.phase);
}

namespace {

// The smallest of x[0..n) and m, the way std::min (m, x[i]) folds them (a NaN
// never wins), four running minima side by side.
float lowestOf (const float* x, int n, float m) noexcept
{
    float a[4] = { m, m, m, m };
    int i = 0;
    for (; i + 4 <= n; i += 4)
        for (int k = 0; k < 4; ++k)
            a[k] = x[i + k] < a[k] ? x[i + k] : a[k];
    for (; i < n; ++i)
        a[0] = x[i] < a[0] ? x[i] : a[0];
    for (int k = 1; k < 4; ++k)
        a[0] = a[k] < a[0] ? a[k] : a[0];
    return a[0];
}

// The largest of |x[0..n)| and m, as std::max (m, std::abs (x[i])) folds them.
float loudestOf (const float* x, int n, float m) noexcept
{
    float a[4] = { m, m, m, m };
    int i = 0;
    for (; i + 4 <= n; i += 4)
        for (int k = 0; k < 4; ++k)
        {
            const float v = std::abs (x[i + k]);
            a[k] = a[k] < v ? v : a[k];
        }
    for (; i < n; ++i)
    {
        const float v = std::abs (x[i]);
        a[0] = a[0] < v ? v : a[0];
    }
    for (int k = 1; k < 4; ++k)
        a[0] = a[0] < a[k] ? a[k] : a[0];
    return a[0];
}

} // namespace

// The pump scope: 128 columns a second, the last two seconds. Each column's
// share of the block is folded at once.
void AudioCallback::publishPumpScope (int n) noexcept
{
    if ((int) pumpGainCurve.size() < n)
        return;
    const int column = std::max (1, (int) (sampleRate / 128.0));
    const float* mono = sideChain.mono();
    const int monoSize = sideChain.monoSize();
    for (int i = 0; i < n;)
    {
        const int take = std::min (n - i, std::max (1, column - scopeColumnCount));
        scopeColumnMin = lowestOf (pumpGainCurve.data() + i, take, scopeColumnMin);
        scopeColumnPeak = loudestOf (mono + std::min (i, monoSize), std::clamp (monoSize - i, 0, take), scopeColumnPeak);
        i += take;
        scopeColumnCount += take;
        if (scopeColumnCount >= column)
        {
            shared.published.pumpScope.pushColumn (scopeColumnMin, scopeColumnPeak);
            scopeColumnMin = 1.0f;
            scopeColumnPeak = 0.0f;
            scopeColumnCount = 0;
        }
    }
}

// The voice the editor shows: gated before released, then the newest.
void AudioCallback::publishDisplayVoice() noexcept
{
    const vorn::Voice* shown = nullptr;
    for (const auto& v : engine.voices)
    {
        if (! v.active)
            continue;
        if (shown == nullptr || (v.gate && ! shown->gate) || (v.gate == shown->gate && v.startStamp > shown->startStamp))
            shown = &v;
    }
    shared.published.displayNote.store (shown != nullptr ? shown->note : -1);
    shared.published.displayPitchHz.store (shown != nullptr ? shown->subFrequency : 0.0f);
}

void AudioCallback::publishMeters (const juce::AudioBuffer<float>& buffer, int n) noexcept
{
    shared.published.compMeters[0].raise (engine.compMeter[0]);
    shared.published.compMeters[1].raise (engine.compMeter[1]);
    float peakOut = 0.0f;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        peakOut = std::max (peakOut, buffer.getMagnitude (c, 0, n));
    shared.published.outputPeak.raise (peakOut);
}
