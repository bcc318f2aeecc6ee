#pragma once

// A voice's stereo filter section: soft drive -> one of eleven filter types
// -> hard drive.
//
//   "LP 12", "LP 24", "HP 12", "Band Pass", "Notch" (FilterType::lp12 to notch)
//       state-variable filter at the sample rate (FilterSvf)
//   "Ladder 24" (FilterType::ladder24)
//       LadderFilter at twice the rate, or with the high-quality option
//       (latched at note start) LadderHq with the drives inside the loop
//   "Diode 18 (Acid)", "OTA 24 (Poly)", "CEM-Style 24", "SVF 12 Multimode",
//   "Scream 12" (FilterType::diode18 to scream12)
//       AnalogFilter at twice the rate
//
// How a voice drives it:
//   start (p)                    at note start: clears every state, latches the
//                                ladder's high-quality factor and returns the
//                                path's latency for the amplitude fade-in
//   envCutoffOctaves (...)       every sample: the cutoff offsets the voice
//   accentCutoffOctaves (...)    keeps for the engine's readouts
//   update (p, mod, sampleRate)  every 8 samples: cutoff, resonance and drive
//                                under modulation, and all coefficients
//   processStereo (left, right)  every sample, both channels in place
//                                (or process (x, channel) one at a time)
//
// or, a chunk at a time, runChunk (chunk, p, sampleRate) with the settings
// updates the voice recorded for the chunk (FilterChunk); FilterBatch runs
// the chunks of all voices together and gives the same result.
//
// Everything is plain data with fixed-size arrays; nothing allocates. The
// static tables it reads must have been built by prepareFilterTables().

#include "engine/filters/AnalogFilter.h"
#include "engine/filters/DriveStage.h"
#include "engine/filters/FilterKernels.h"
#include "engine/filters/FilterKinds.h"
#include "engine/filters/FilterType.h"
#include "engine/filters/LadderFilter.h"
#include "params/Params.h"

#include <algorithm>
#include <cstdint>

namespace vorn {

struct FilterBatch;

// The state-variable filter of the types up to the notch. State index 2 x channel +
// section (section 1 only for "LP 24").
struct FilterSvf
{
    float g = 0.0f;
    SvfCoefsOf<float> c;
    SvfStateOf<float> st[4];

    void clear() noexcept;
    void set (float cutoffHz, float resonance, float sampleRate) noexcept;
    float process (FilterType type, float x, int channel) noexcept;
};

// The modulation a voice hands the section for one settings update.
struct FilterModulation
{
    float envCutoffOct = 0.0f;    // filter envelope offset, octaves
    float accentCutoffOct = 0.0f; // accent sweep offset, octaves
    float cutoffMod = 0.0f;       // matrix sum of the cutoff destination (x 6 octaves)
    float resonanceMod = 0.0f;    // matrix sum of the resonance destination
    float driveMod = 0.0f;        // matrix sum of the drive destination
    float driftCutoff = 0.0f;     // the voice's smoothed cutoff drift walk, -1..1
    int note = 60;                // MIDI note, for key tracking
};

// One voice's filter work for a chunk, as its oscillator pass leaves it: the
// input of both channels (replaced by the output), and the settings updates
// on the voice's 8-sample grid with the sample each comes before.
//
// Samples before stereoFrom carry the same signal on both channels: the
// section runs the left channel alone and the right is a copy. From
// stereoFrom on both channels run; when parts is set, the left channel's
// states are first copied to the right (the channels part at that sample).
// A chunk marked filtered already holds the section's output (the voice ran
// its section itself, sample by sample): running it changes nothing.
struct FilterChunk
{
    static constexpr int kMaxSamples = 256;
    static constexpr int kMaxUpdates = kMaxSamples / 8;

    float left[kMaxSamples];
    float right[kMaxSamples];
    int count = 0;
    int stereoFrom = 0;
    bool parts = false;
    bool filtered = false;
    int numUpdates = 0;
    std::uint8_t updateAt[kMaxUpdates];
    FilterModulation updates[kMaxUpdates];
};

struct FilterSection
{
    // Whether a FilterBatch holds this section's channel states in its lanes
    // (between its runs too), and which. While one does, the states here are
    // stale: anything but that batch that reads or writes them first has
    // them given back (settle()), a note start drops them, and a copy takes
    // the source's states given back first, never the holding itself. It
    // comes first, so that a copy gives the source's states back before the
    // other members are copied.
    struct Lease
    {
        mutable FilterBatch* holder = nullptr;

        Lease() = default;
        Lease (const Lease& other) noexcept;
        Lease& operator= (const Lease& other) noexcept;
        ~Lease();
    };
    Lease lease;

    FilterSvf svf;
    DriveStage preDrive = DriveStage::make (false);
    DriveStage postDrive = DriveStage::make (true);
    LadderFilter ladder;
    LadderHq ladderHq;
    int ladderHqFactor = 0; // 0 off, 1 twice, 2 four times; latched at start()
    AnalogFilter analog;

    FilterType type = FilterType::lp24; // filter type of the last update
    float cutoff = 0.0f;                // cutoff of the last update, Hz (before each family's limits)

    // Filter-envelope cutoff offset in octaves for an envelope level.
    static float envCutoffOctaves (float envLevel, const Params& p) noexcept
    {
        return envLevel * p.f_env * 6.0f;
    }

    // Accent-sweep cutoff offset in octaves: the sweep value times the note's
    // accent depth (0 for an unaccented note).
    static float accentCutoffOctaves (float accentSweep, float accentDepth) noexcept
    {
        return accentSweep * accentDepth;
    }

    // Modulated cutoff in Hz, and its offset from the patch's cutoff in
    // octaves.
    static float cutoffHz (const Params& p, const FilterModulation& m) noexcept;
    static float cutoffOctaves (const Params& p, const FilterModulation& m) noexcept
    {
        const float keyTrack = float (m.note - 60) * p.f_key / 12.0f;
        return m.envCutoffOct + m.accentCutoffOct + 6.0f * m.cutoffMod + p.drift * m.driftCutoff * 0.25f + keyTrack;
    }

    // Note start. Returns the samples the voice waits before fading in: the
    // path's latency (latencyHalves) with the patch's own drive; with the
    // ladder's four-times option 34, a little longer than its path.
    int start (const Params& p) noexcept;

    // The drive both stages take at an update: the patch's under modulation.
    static float driveOf (const Params& p, const FilterModulation& m) noexcept
    {
        return std::clamp (p.f_drive + m.driveMod, 0.0f, 1.0f);
    }

    // The pure delay of the path after an update with these settings, in
    // half samples: 23 samples for each stage that runs at twice the rate
    // (the drive stages while the drive is above 0, the ladder and the
    // analog models), and with the ladder's high-quality option 23 (twice)
    // or 28.5 (four times) whatever the drive. The filters' own phase is not
    // part of it: a signal mixed around the path is delayed by this much to
    // meet the path's output in time.
    int latencyHalves (const Params& p, const FilterModulation& m) const noexcept;

    // Settings, every 8 samples.
    void update (const Params& p, const FilterModulation& m, float sampleRate) noexcept;

    // The channel states brought back here from a batch's lanes, if one
    // holds them. Every member function that reads or writes them does this
    // first; code that reaches into the members directly calls it.
    void settle() noexcept
    {
        if (lease.holder != nullptr)
            settleHeld();
    }

    // The parts of an update that take an exponential. They follow from the
    // patch, the modulation, the rate and the latched high-quality factor
    // alone, so the updates of a whole chunk can be worked out together, on
    // lanes, instead of one chain of exponentials per update.
    struct UpdateExps
    {
        float cutoff;   // Hz, with the diode's floor
        float toneCoef; // the hard stage's tone one-poles
        LadderFilter::Exps ladder;
    };
    UpdateExps exps (const Params& p, const FilterModulation& m, float sampleRate) const noexcept;

    // exps() of count updates (at most FilterChunk::kMaxUpdates), with the
    // exponentials of all of them taken together by a vector path's array
    // functions (ExactExp.h): the same bits on every path. Both leave the
    // ladder's coefficients 0 for the other types, and its lowCoef 0 where
    // the ladder's current state and the patch keep its low-end restore off
    // (LadderFilter::restoresLowEnd): no update with this patch takes them.
    struct ExpArrays
    {
        void (*exp2) (const float* x, float* y, int n) noexcept;
        void (*exp) (const float* x, float* y, int n) noexcept;
    };
    static const ExpArrays& baselineExpArrays() noexcept;
    void workOutExps (const Params& p, const FilterModulation* m, int count, float sampleRate, UpdateExps* out,
                      const ExpArrays& arrays = baselineExpArrays()) const noexcept;

    // The update with its exponentials worked out already: the same as
    // update (p, m, sampleRate) when x is exps (p, m, sampleRate).
    void update (const Params& p, const FilterModulation& m, float sampleRate, const UpdateExps& x) noexcept
    {
        settle();
        updateSettings (p, m, sampleRate, x);
    }

    // One sample of one channel.
    float process (float x, int channel) noexcept;

    // One stereo frame, in place: the same result as process() on channel 0
    // and then channel 1, with the channels computed side by side (faster).
    void processStereo (float& left, float& right) noexcept;

    // Copies every state of the left channel to the right, for the sample at
    // which a voice's channels part.
    void copyLeftToRight() noexcept;

    // A chunk of samples one at a time, in place, with its settings updates.
    void runChunk (FilterChunk& chunk, const Params& p, float sampleRate) noexcept;

    // ---- For the runner of many sections side by side (FilterBatch) ----

    // update() with the channel states left where they are: a runner that
    // holds them in lanes does to them what the update does (the ladder's
    // options snapped on a note's first update, its full tick switched on),
    // which here reaches only the stale copy.
    void updateSettings (const Params& p, const FilterModulation& m, float sampleRate, const UpdateExps& x) noexcept;

    // process() and processStereo() of a section whose states are here.
    float processHere (float x, int channel) noexcept;
    void processStereoHere (float& left, float& right) noexcept;

    // The path a sample takes, as the runner packs chains: 0 a path it
    // leaves to the section (drives of an unexpected kind), else
    // 4 x family + 2 with the soft stage on + 1 with the hard stage on. The
    // family is its type's, and the ladder's by its high-quality factor
    // (FilterKinds.h); an analog model's, as the model holds its type (before
    // a note's first update, its default).
    int batchPath() const noexcept
    {
        if (preDrive.hard != 0 || postDrive.hard == 0)
            return 0;
        // An analog model's family is the model it last set (ticks follow that).
        const int family = familyOf (isAnalogModel (type) ? analog.type : type, ladderHqFactor);
        return 4 * family + (preDrive.mix > 0.0f ? 2 : 0) + (postDrive.mix > 0.0f ? 1 : 0);
    }

    // One channel's states, as the runner moves them in and out of lanes
    // (stale while a batch holds them: settle() first to read them).
    struct ChannelStates
    {
        HalfBandOversampler& preRing;      // soft stage (twice the rate)
        HalfBandOversampler& ladderRing;   // the ladder at twice the rate
        HalfBandOversampler& postRing;     // hard stage
        HalfBandOversampler& hqOuter;      // high quality: the first doubling
        ShortHalfBandOversampler& hqInner; // and the second
        AnalogFilter::Channel& analog;     // an analog model's ring and states
        SvfStateOf<float>& svf;            // the state-variable filter
        SvfStateOf<float>& svfSecond;      // and its second section ("LP 24")
        LadderState<float>& ladder;
        HardTailState<float>& tail; // the hard stage's base-rate filters
    };
    ChannelStates channelStates (int channel) noexcept;

    // The settings the last update made, as the runner copies them into lanes.
    struct Settings
    {
        SoftCurveCoefs<float> soft;
        float preMix;
        HardCurveCoefs<float> hard;
        HardTailCoefs<float> tail;
        float postMix, postMakeUp;
        LadderCoefs<float> ladder;
        AnalogCoefs<float> analog; // made for an analog model alone
        SvfCoefsOf<float> svf;     // for a state-variable type alone
        int slope;
        bool ladderSet; // the ladder's settings were made (its type was chosen)
        bool fresh;     // its first since the note started: the smoothed options snap to their targets
    };

    // The settings of the last update; fresh tells whether that update was
    // the ladder's first of the note.
    Settings settings (bool fresh) const noexcept
    {
        Settings st;
        writeSettings (st, fresh);
        return st;
    }

    // The same written in place: the runner takes them after every update,
    // and a copy built aside and then moved whole is slower.
    void writeSettings (Settings& st, bool fresh) const noexcept
    {
        st.soft = preDrive.soft;
        st.preMix = preDrive.mix;
        st.hard = postDrive.hardCurveCoefs;
        st.tail = postDrive.tailCoefs;
        st.postMix = postDrive.mix;
        st.postMakeUp = postDrive.makeUp;
        st.ladder = ladder.c;
        if (isAnalogModel (type))
            st.analog = analog.c;
        else if (type != FilterType::ladder24)
            st.svf = svf.c;
        st.slope = ladder.slope;
        st.ladderSet = type == FilterType::ladder24;
        st.fresh = fresh;
    }

    // Whether the next update will be the ladder's first of the note.
    bool ladderStartsFresh() const noexcept { return ladder.fresh != 0; }

private:
    void settleHeld() noexcept;
};

} // namespace vorn
