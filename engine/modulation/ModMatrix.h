#pragma once

// The 16-slot modulation matrix, set up once per render call.
//
// Use:
//   - once per render call: set() walks the patch's slots in order and keeps
//     the active ones (source 1..24, destination 1..80, amount not 0), each
//     with amount x |amount| (the sign kept, so the knob acts on a square law),
//     marks the sources they use and clears the destination sums;
//   - per sample: firstPass() before the LFOs and multi-stage envelopes step
//     (only destinations from 25 on, from the sources' previous values), then
//     secondPass() after the envelopes and the velocity source (all active
//     slots). Each pass starts from cleared sums; sum[d] is destination d.
//
// A NaN amount still makes its slot active and its source used (it is "not 0"),
// but contributes nothing: one NaN would otherwise spread through the voice's
// pitch, filter and level into every later sample, and through the effect
// destinations into the whole output. Amounts beyond -1..1 count as the ends.

#include "engine/modulation/ControlLanes.h"
#include "engine/modulation/ModSources.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vorn {

struct ModMatrix
{
    struct Slot
    {
        int src = 0;
        int dst = 0;
        float amount = 0.0f; // the slot's amount, squared with its sign kept
        bool opens = true;   // the first active slot on its destination: its pass starts the sum from 0
    };

    Slot slots[kNumSlots]; // the active slots in slot order
    int numSlots = 0;
    int firstPassSlots[kNumSlots] = {}; // indices into slots of those the first pass sums
    int numFirstPass = 0;
    int laterDsts[kNumSlots] = {}; // the destinations only the second pass sums, each once: the first clears them
    int numLaterDsts = 0;
    bool used[kNumModSources] = {};
    float sum[kNumModDsts] = {};

    // Each pass's slots as it runs them: those that open their destination
    // first, then those that add to it, each group in slot order. A pass
    // reads sources only, so a destination still takes its terms in slot
    // order, and the loops need no test of whether a slot opens.
    Slot firstOps[kNumSlots];
    int numFirstOpens = 0;
    Slot secondOps[kNumSlots];
    int numSecondOpens = 0;

    // For a run of samples whose block sources hold still (a render call):
    // the destinations that only such sources reach keep one sum, worked out
    // once (constOps, in slot order); the passes of each sample need only the
    // others' slots (the two Varying lists, ordered as the Ops lists above).
    Slot constOps[kNumSlots];
    int numConstOps = 0;
    Slot firstVarying[kNumSlots];
    int numFirstVarying = 0, numFirstVaryingOpens = 0;
    Slot secondVarying[kNumSlots];
    int numSecondVarying = 0, numSecondVaryingOpens = 0;
    bool varies[kNumModDsts] = {}; // the destinations these lists reach

    // The second varying list in two: the destinations a voice reads at
    // every sample (pitch, levels, amplitude, pulse width) and the others,
    // read only where the voice takes its filter settings or pans and at
    // the end of a run (the LFO and envelope-speed ones are summed again by
    // the next first pass before they are read). Each destination's terms
    // stay in one list, in their order, so the two passes together leave
    // the sums secondVaryingPassOf leaves.
    Slot secondEachSample[kNumSlots];
    int numSecondEachSample = 0, numSecondEachSampleOpens = 0;
    Slot secondSettled[kNumSlots];
    int numSecondSettled = 0, numSecondSettledOpens = 0;

    static constexpr bool readEverySample (int dst) noexcept
    {
        return dst <= kDstSubLevel || dst == kDstAmp || dst == kDstPulseWidth;
    }

    // The sources that change only between render calls (note, controllers,
    // the sequencer's values); the others move sample by sample.
    static constexpr bool holdsForTheCall (int source) noexcept
    {
        return source == kSrcKey || source == kSrcModWheel || source == kSrcPitchBend || source == kSrcRandom
            || source == kSrcAftertouch || source == kSrcCc74 || source == kSrcSeqMod || source == kSrcSeqStep;
    }

    static bool isActive (const ModSlot& s) noexcept
    {
        return s.src >= 1 && s.src < kNumModSources && s.dst >= 1 && s.dst <= kLastModDst && s.amt != 0.0f;
    }

    // The slot's weight: amount x |amount|, non-finite or out-of-range amounts made safe.
    static float weight (float amount) noexcept
    {
        if (std::isnan (amount))
            return 0.0f;
        const float a = std::clamp (amount, -1.0f, 1.0f);
        return a * std::abs (a);
    }

    void set (const ModSlot (&matrix)[kNumSlots]) noexcept
    {
        numSlots = 0;
        numFirstPass = 0;
        numLaterDsts = 0;
        std::fill (std::begin (used), std::end (used), false);
        std::fill (std::begin (sum), std::end (sum), 0.0f);
        bool reached[kNumModDsts] = {};
        for (const ModSlot& s : matrix)
        {
            if (! isActive (s))
                continue;
            const bool opens = ! reached[s.dst];
            reached[s.dst] = true;
            if (s.dst >= kFirstPassDst)
                firstPassSlots[numFirstPass++] = numSlots;
            else if (opens)
                laterDsts[numLaterDsts++] = s.dst;
            slots[numSlots++] = { s.src, s.dst, weight (s.amt), opens };
            used[s.src] = true;
        }
        int first = 0, second = 0;
        numFirstOpens = numSecondOpens = 0;
        for (int pass = 0; pass < 2; ++pass)
            for (int k = 0; k < numSlots; ++k)
            {
                const Slot& slot = slots[k];
                if (slot.opens != (pass == 0))
                    continue;
                if (slot.dst >= kFirstPassDst)
                    firstOps[first++] = slot;
                secondOps[second++] = slot;
            }
        for (int k = 0; k < numFirstPass; ++k)
            numFirstOpens += slots[firstPassSlots[k]].opens ? 1 : 0;
        for (int k = 0; k < numSlots; ++k)
            numSecondOpens += slots[k].opens ? 1 : 0;

        bool moves[kNumModDsts] = {};
        for (int k = 0; k < numSlots; ++k)
            moves[slots[k].dst] = moves[slots[k].dst] || ! holdsForTheCall (slots[k].src);
        std::copy (std::begin (moves), std::end (moves), std::begin (varies));
        numConstOps = numFirstVarying = numFirstVaryingOpens = numSecondVarying = numSecondVaryingOpens = 0;
        for (int k = 0; k < numSlots; ++k)
            if (! moves[slots[k].dst])
                constOps[numConstOps++] = slots[k];
        for (int k = 0; k < numSlots; ++k)
        {
            const Slot& slot = secondOps[k];
            if (! moves[slot.dst])
                continue;
            numSecondVaryingOpens += slot.opens ? 1 : 0;
            secondVarying[numSecondVarying++] = slot;
            if (slot.dst >= kFirstPassDst)
            {
                numFirstVaryingOpens += slot.opens ? 1 : 0;
                firstVarying[numFirstVarying++] = slot;
            }
        }
        numSecondEachSample = numSecondEachSampleOpens = numSecondSettled = numSecondSettledOpens = 0;
        for (int k = 0; k < numSecondVarying; ++k)
        {
            const Slot& slot = secondVarying[k];
            if (readEverySample (slot.dst))
            {
                numSecondEachSampleOpens += slot.opens ? 1 : 0;
                secondEachSample[numSecondEachSample++] = slot;
            }
            else
            {
                numSecondSettledOpens += slot.opens ? 1 : 0;
                secondSettled[numSecondSettled++] = slot;
            }
        }
    }

    void set (const Params& p) noexcept { set (p.matrix); }

    // One list's slots onto the sums: the opening ones from 0, then the rest.
    template <typename V>
    static VORN_LANE_INLINE void passOver (const Slot* ops, int opens, int count, const V* src, V* sums) noexcept
    {
        const V zero = splat<V> (0.0f);
        int k = 0;
        for (; k < opens; ++k)
            sums[ops[k].dst] = zero + splat<V> (ops[k].amount) * src[ops[k].src];
        for (; k < count; ++k)
            sums[ops[k].dst] = sums[ops[k].dst] + splat<V> (ops[k].amount) * src[ops[k].src];
    }

    bool isUsed (int source) const noexcept { return source >= 0 && source < kNumModSources && used[source]; }

    // The passes on any lane type: src[s] and sum[d] hold one value per lane
    // (float for one voice, F4 or F8 for voices side by side, all under this
    // one patch's slots). Only destinations of active slots are ever
    // written, so clearing those clears the sums. The sums add the slots'
    // products in slot order onto 0: a destination's first slot takes
    // 0 + its product (which turns a -0 product into +0, as adding onto a
    // cleared sum does), each later one adds onto what is there.
    template <typename V>
    void clearSumsOf (V* sums) const noexcept
    {
        for (int k = 0; k < numSlots; ++k)
            sums[slots[k].dst] = splat<V> (0.0f);
    }

    template <typename V>
    VORN_LANE_INLINE void firstPassOf (const V* src, V* sums) const noexcept
    {
        const V zero = splat<V> (0.0f);
        for (int k = 0; k < numLaterDsts; ++k)
            sums[laterDsts[k]] = zero;
        passOver (firstOps, numFirstOpens, numFirstPass, src, sums);
    }

    template <typename V>
    VORN_LANE_INLINE void secondPassOf (const V* src, V* sums) const noexcept
    {
        passOver (secondOps, numSecondOpens, numSlots, src, sums);
    }

    // The per-call form of the passes, for a run of samples over which the
    // block sources hold still. constantSumsOf once at its start gives the
    // destinations that only those sources reach; then per sample the
    // passes below leave every sum as firstPassOf and secondPassOf would,
    // except that between them (after firstVaryingPassOf) the destinations
    // only the second pass sums hold their last values, where firstPassOf
    // clears them: clearLaterDstsOf does that for whoever looks there.
    template <typename V>
    void constantSumsOf (const V* src, V* sums) const noexcept
    {
        const V zero = splat<V> (0.0f);
        for (int k = 0; k < numConstOps; ++k)
        {
            const Slot& s = constOps[k];
            sums[s.dst] = (s.opens ? zero : sums[s.dst]) + splat<V> (s.amount) * src[s.src];
        }
    }

    template <typename V>
    void clearLaterDstsOf (V* sums) const noexcept
    {
        for (int k = 0; k < numLaterDsts; ++k)
            sums[laterDsts[k]] = splat<V> (0.0f);
    }

    template <typename V>
    VORN_LANE_INLINE void firstVaryingPassOf (const V* src, V* sums) const noexcept
    {
        passOver (firstVarying, numFirstVaryingOpens, numFirstVarying, src, sums);
    }

    template <typename V>
    VORN_LANE_INLINE void secondVaryingPassOf (const V* src, V* sums) const noexcept
    {
        passOver (secondVarying, numSecondVaryingOpens, numSecondVarying, src, sums);
    }

    template <typename V>
    VORN_LANE_INLINE void secondEachSamplePassOf (const V* src, V* sums) const noexcept
    {
        passOver (secondEachSample, numSecondEachSampleOpens, numSecondEachSample, src, sums);
    }

    template <typename V>
    VORN_LANE_INLINE void secondSettledPassOf (const V* src, V* sums) const noexcept
    {
        passOver (secondSettled, numSecondSettledOpens, numSecondSettled, src, sums);
    }

    bool hasSettledTerms() const noexcept { return numSecondSettled > 0; }

    void clearSums() noexcept { clearSumsOf (sum); }
    void firstPass (const float (&src)[kNumModSources]) noexcept { firstPassOf (src, sum); }
    void secondPass (const float (&src)[kNumModSources]) noexcept { secondPassOf (src, sum); }
};

} // namespace vorn
