/*
 * Checks how a full set of parameter values is gathered, from a patch or from the live cells, and
 * the comparison that decides whether the sound still equals its preset. The tests start from a
 * new processor, which has Twang Bass loaded, and write straight into the raw cells to move live
 * values away from it. Many expected numbers come from the factory patches, so editing a patch can
 * change them.
 */
#include "params/Registry.h"
#include "presets/FactoryPatches.h"
#include "presets/Programs.h"
#include "processor/PluginProcessor.h"
#include "support/ProcessorAccess.h"
#include "support/ProcessorInternals.h"

#include <gtest/gtest.h>

#include <cmath>

using vorntest::raw;

namespace {

// Writes the atomic cell itself, past the parameter's own range and rounding, so a NaN or a choice
// of 2.5 arrives as it is.
void store (VornSynthProcessor& proc, const char* id, float v) { proc.hostParameters().values()[proc.hostParameters().indexOf (id)]->store (v); }

} // namespace

TEST (PatchCollectors, PatchValuesGiveOneValuePerParameterInHostOrder)
{
    VornSynthProcessor proc;
    const auto values = proc.hostParameters().valuesOf (vorn::initPatch());
    ASSERT_EQ (values.size(), 581u);

    // Every slot is the patch's, also for parameters the processor currently has elsewhere.
    store (proc, "master", 0.1f);
    const auto again = proc.hostParameters().valuesOf (vorn::initPatch());
    EXPECT_EQ (again[proc.hostParameters().indexOf ("master")], 0.789f);
    EXPECT_EQ (again[proc.hostParameters().indexOf ("o1_level")], 0.7f);

    for (size_t i = 0; i < values.size(); ++i)
    {
        // A null cast means the parameter isn't a float one, so its value must be whole.
        if (dynamic_cast<juce::AudioParameterFloat*> (proc.hostParameters().list()[i]) == nullptr)
        {
            EXPECT_EQ (values[i], std::round (values[i])) << proc.hostParameters().list()[i]->getParameterID();
        }
    }
}

TEST (PatchCollectors, DiffersFromPresetUsesARelativeTolerance)
{
    // Twang Bass is loaded: its eq_mid_freq is 1000, its f_key 0.
    const struct
    {
        const char* id;
        float live;
        bool differs;
    } cases[] = {
        { "f_key", 0.00005f, false },
        { "f_key", 0.0002f, true },
        { "eq_mid_freq", 1000.05f, false },
        { "eq_mid_freq", 1000.2f, true },
        { "o1_semi", 1.0f, true },
        { "master", std::numeric_limits<float>::quiet_NaN(), true },
    };
    // The limit grows with the preset's value but has a floor: at 1000 a change of 0.05 passes and
    // 0.2 counts, at 0 a change of 0.00005 passes and 0.0002 counts. A purely relative limit would
    // be zero for f_key.
    for (const auto& c : cases)
    {
        VornSynthProcessor proc;
        EXPECT_FALSE (vorntest::internals (proc).differsFromPreset());
        store (proc, c.id, c.live);
        EXPECT_EQ (vorntest::internals (proc).differsFromPreset(), c.differs) << c.id << " " << c.live;
    }

    // A name that differs from the row's only in case is no factory preset.
    VornSynthProcessor proc;
    store (proc, "o1_semi", 5.0f);
    {
        auto in = vorntest::internals (proc);
        const std::lock_guard<std::mutex> lock (in.stateLock());
        in.presetName() = "twang bass";
    }
    EXPECT_TRUE (vornpresets::programReference (0, "twang bass").empty());
    EXPECT_FALSE (vornpresets::programReference (0, "Twang Bass").empty());
}

TEST (PatchCollectors, SnapshotHoldsTheLiveValuesAndTheRuntimeDefaults)
{
    VornSynthProcessor proc;
    store (proc, "f_cutoff", 1234.5f);
    store (proc, "f_type", 2.5f); // a choice reads as the nearest index, halves away from zero
    store (proc, "master", std::numeric_limits<float>::quiet_NaN());

    const auto snap = proc.hostParameters().snapshot();
    EXPECT_EQ (snap.f_cutoff, 1234.5f);
    EXPECT_EQ (snap.f_type, 3);
    EXPECT_EQ (snap.master, vorn::Params().master) << "a non-finite value keeps the record's default";
    // The Init patch has 0.7 here, so 0.5 can't have come from it.
    EXPECT_EQ (snap.osc[0].level, 0.5f) << "Twang Bass is live";
    EXPECT_EQ (snap.tempo, 120.0f);
    EXPECT_EQ (snap.pitch_bend, 0.0f);
    EXPECT_EQ (snap.mod_wheel, 0.0f);
    EXPECT_EQ (snap.pressure, 0.0f);
    EXPECT_EQ (snap.cc74, 0.0f);
}
