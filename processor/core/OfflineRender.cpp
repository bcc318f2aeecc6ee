/*
 * Renders patterns offline through an engine of its own and collects both channels in memory.
 * planOfflineRender turns steps and tempo into sample lengths; renderOffline then runs block by
 * block through the patterns and on into the release tail, until that has been quiet long enough,
 * reaches its limit or is cancelled. In each block the sequencer makes its events first, the
 * renderer plays them, and the pump works on the finished audio before it is stored.
 */
#include "OfflineRender.h"

#include "BlockRenderer.h"
#include "NoteHandler.h"
#include "engine/Engine.h"
#include "sequencer/Sequencer.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace vorn {

namespace {

int playedSteps (const SeqPattern& p) noexcept
{
    // A length below 1 still counts as one step, and one above kSeqSteps as kSeqSteps.
    if (p.len < 1)
        return 1;
    return p.len > kSeqSteps ? kSeqSteps : p.len;
}

} // namespace

OfflineRenderPlan planOfflineRender (const OfflineRenderJob& job) noexcept
{
    OfflineRenderPlan plan;
    std::int64_t steps = 0;
    for (const auto& p : job.patterns)
        steps += playedSteps (p);

    const int rate = std::clamp (job.sound.seq_rate, 0, kNumSeqRates - 1);
    const double beats = (double) steps * kSeqRateBeats[rate];
    // A tempo of at least 1 keeps the division below from meeting 0.
    const double tempo = std::isfinite (job.tempo) ? std::max (1.0, job.tempo) : 120.0;
    plan.samplesPerBeat = 60.0 * job.sampleRate / tempo;
    // Rounding up keeps the last step whole. Four beats at 120 BPM and 48 kHz are 4 x 24000 =
    // 96000 samples.
    plan.patternSamples = (std::int64_t) std::ceil (beats * plan.samplesPerBeat);
    plan.tailLimit = (std::int64_t) (4.0 * job.sampleRate);
    plan.silenceLimit = (std::int64_t) (0.1 * job.sampleRate);
    return plan;
}

OfflineRenderResult renderOffline (const OfflineRenderJob& job, const std::atomic<bool>* cancel)
{
    OfflineRenderResult result;
    const auto plan = planOfflineRender (job);
    const std::int64_t g = plan.patternSamples;
    const std::int64_t total = g + plan.tailLimit;
    if (total <= 0 || job.patterns.empty() || ! (job.sampleRate > 0.0))
        return result;

    SeqSong song;
    song.patterns = job.patterns.data();
    song.count = (int) job.patterns.size();
    song.current = 0;
    song.chainOn = song.count > 1;
    song.chainLength = std::min (song.count, kSeqChainSlots);
    for (int i = 0; i < song.chainLength; ++i)
        song.chain[i] = i;

    // The note handler keeps a reference to this copy and writes controller values into it, so it
    // must outlive the handler.
    Params sound = job.sound;
    sound.seq_on = 1;
    sound.tempo = (float) job.tempo;

    // The engine is large (eight voices, effects): it lives on the heap, not
    // on the worker's stack.
    auto engine = std::make_unique<Engine>();
    engine->prepare ((float) job.sampleRate);
    auto sequencer = std::make_unique<Sequencer>();
    auto notes = std::make_unique<NoteHandler> (*engine, sound);
    notes->followModes (true, keyModeFrom (sound.seq_keys));
    auto renderer = std::make_unique<BlockRenderer> (*engine, *notes);

    const HostLoop noLoop;
    SeqEvent events[kSeqMaxEvents];
    float left[kOfflineBlock], right[kOfflineBlock];
    const double beatsPerSample = 1.0 / plan.samplesPerBeat;

    // Room for the patterns and eight blocks of tail; a longer tail makes the vectors grow.
    result.left.reserve ((size_t) std::min<std::int64_t> (total, g + 8 * kOfflineBlock));
    result.right.reserve (result.left.capacity());

    std::int64_t pos = 0, silentRun = 0;
    while (pos < total)
    {
        if (cancel != nullptr && cancel->load())
        {
            result.cancelled = true;
            break;
        }

        // The last block of the patterns ends exactly where they end.
        const int n = pos < g ? (int) std::min<std::int64_t> (kOfflineBlock, g - pos) : kOfflineBlock;
        // Derived from the sample count each time, so rounding errors do not add up over a long
        // render.
        const double ppq = (double) pos / plan.samplesPerBeat;
        // pos < g turns false exactly at a block's start, because the last pattern block is cut
        // short: 1000 samples run as 256, 256, 256 and 232.
        const int count = sequencer->process (sound, song, pos < g, ppq, job.tempo, n, (float) job.sampleRate,
                                              job.transpose, events, noLoop);
        renderer->begin (left, right, events, count, sequencer->modEvents, sequencer->modCount, -1);
        renderer->renderUpTo (n, sound);
        engine->applyPump (left, right, n, ppq, beatsPerSample, sound, nullptr, 0, nullptr, nullptr, 0);

        float peak = 0.0f;
        for (int i = 0; i < n; ++i)
            peak = std::max (peak, std::max (std::abs (left[i]), std::abs (right[i])));
        result.left.insert (result.left.end(), left, left + n);
        result.right.insert (result.right.end(), right, right + n);

        if (pos >= g)
        {
            // One louder block starts the count again. At 48 kHz the limit is 4800 samples, so the
            // 19th quiet block in a row, at 4864, ends the render; those blocks stay in the
            // result.
            silentRun = peak < kOfflineQuietPeak ? silentRun + n : 0;
            if (silentRun > plan.silenceLimit)
                break;
        }
        pos += n;
    }
    return result;
}

} // namespace vorn
