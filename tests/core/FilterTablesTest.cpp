#include "engine/dsp/FilterTables.h"
#include "engine/dsp/Oversampling.h"
#include "engine/effects/RatDistortion.h"
#include "engine/filters/AnalogFilter.h"
#include "engine/filters/DriveStage.h"
#include "engine/filters/FilterSection.h"
#include "engine/filters/LadderFilter.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST (FilterTables, TablesAreReadyBeforeAnyPreparation)
{
    // No prepare call in this test: a filter used before any engine is
    // prepared (the editor's plot, a render on a worker) finds every table
    // built, because they are built when the library loads.
    EXPECT_EQ (vorn::filterTableBuilds(), vorn::kFilterTableCount);
    EXPECT_NEAR (vorn::HalfBand::get()[vorn::HalfBand::kCentre], 0.5f, 0.01f);
    EXPECT_NEAR (vorn::ShortHalfBand::get()[vorn::ShortHalfBand::kCentre], 0.5f, 0.02f);
    EXPECT_EQ (vorn::LadderFilter::outputMatch (0.0f, 0.0f), 1.0f);
    EXPECT_GT (vorn::DriveStage::postMakeUp (0.5f), 1.0f / 32.0f);
    EXPECT_NEAR (vorn::DiodeLadder::shape().first, 1.02183, 1.0e-5);
}

TEST (FilterTables, EveryTableIsBuiltOnceByPreparation)
{
    // Several preparations at once, as an engine and the editor's render
    // engine might: every table is built exactly once in the process.
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back ([] { vorn::prepareFilterTables(); });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ (vorn::filterTableBuilds(), vorn::kFilterTableCount);

    vorn::prepareFilterTables();
    EXPECT_EQ (vorn::filterTableBuilds(), vorn::kFilterTableCount);
}

TEST (FilterTables, VoicesAndTheirFiltersOnlyReadTheTables)
{
    vorn::prepareFilterTables();
    const int before = vorn::filterTableBuilds();
    const float* taps = vorn::HalfBand::get().data();

    // A voice's whole filter section in every type, with drive and the HQ
    // options, plus the distortion and the look-ups.
    for (int type = 0; type < vorn::kNumFilterTypes; ++type)
        for (const int hq : { 0, 1, 2 })
        {
            vorn::Params p;
            p.f_type = type;
            p.f_drive = 0.5f;
            p.f_hq = hq;
            p.f_input = 6.0f;
            p.f_stage_sat = 0.3f;
            vorn::FilterSection s;
            s.start (p);
            s.update (p, vorn::FilterModulation {}, 48000.0f);
            for (int i = 0; i < 64; ++i)
                s.process (0.1f, i & 1);
        }
    vorn::RatDistortion d;
    d.setParams (0.5f, 0.5f, 48000.0f);
    d.process (0.2f, 0);
    (void) vorn::RatDistortion::makeUp (0.3f, 0.6f);
    (void) vorn::DriveStage::postMakeUp (0.7f);
    (void) vorn::LadderFilter::outputMatch (3.0f, 0.2f);
    (void) vorn::AnalogFilter::model (vorn::FilterType::diode18);

    EXPECT_EQ (vorn::filterTableBuilds(), before);
    EXPECT_EQ (vorn::HalfBand::get().data(), taps);
}

TEST (FilterTables, DiodeLadderTuning)
{
    // The diode ladder's phase reaches 180 degrees near w = 1.02183, where its
    // loop gain is 1/19.1286: the feedback at which it oscillates.
    const auto [w180, kCrit] = vorn::DiodeLadder::shape();
    EXPECT_NEAR (w180, 1.02183, 1.0e-5);
    EXPECT_NEAR (kCrit, 19.1286, 1.0e-4);
    const auto atW180 = vorn::DiodeLadder::loop (w180);
    EXPECT_NEAR (atW180.imag(), 0.0, 1.0e-12);
    EXPECT_NEAR (atW180.real(), -1.0 / kCrit, 1.0e-12);
    EXPECT_NEAR (std::abs (vorn::DiodeLadder::loop (0.0)), 1.0, 1.0e-12); // unity at DC

    const auto model = vorn::AnalogFilter::model (vorn::FilterType::diode18);
    EXPECT_NEAR (model.fcScale, 1.0 / w180, 1.0e-6);
    EXPECT_NEAR (model.kMax, 0.97 * kCrit, 1.0e-4);
    EXPECT_EQ (vorn::AnalogFilter::model (static_cast<vorn::FilterType> (42)).kMax,
               vorn::AnalogFilter::model (vorn::FilterType::scream12).kMax);
}

TEST (FilterTables, CompensationLookupsAtTheirFixedPoints)
{
    vorn::prepareFilterTables();
    EXPECT_EQ (vorn::LadderFilter::outputMatch (0.0f, 0.0f), 1.0f);
    EXPECT_EQ (vorn::LadderFilter::outputMatch (-20.0f, 0.5f), vorn::LadderFilter::outputMatch (-12.0f, 0.5f));
    EXPECT_EQ (vorn::LadderFilter::outputMatch (30.0f, 3.0f), vorn::LadderFilter::outputMatch (18.0f, 1.0f));
    // More drive needs less make-up; the hard stage's never leaves its clamps.
    EXPECT_GT (vorn::DriveStage::postMakeUp (0.2f), vorn::DriveStage::postMakeUp (1.0f));
    for (float d = 0.0f; d <= 1.0f; d += 0.01f)
    {
        EXPECT_GE (vorn::DriveStage::postMakeUp (d), 1.0f / 32.0f);
        EXPECT_LE (vorn::DriveStage::postMakeUp (d), 2.0f);
    }
    EXPECT_GT (vorn::RatDistortion::makeUp (0.0f, 0.0f), vorn::RatDistortion::makeUp (1.0f, 0.0f));
}
