#include "support/ProcessorInternals.h"
#include "support/ProcessorRig.h"
#include "support/Signal.h"

#include <gtest/gtest.h>

#include <limits>

// A NaN or infinity in a parameter, from a host, a wrapper or a corrupt
// project, must never turn into non-finite output: the patch keeps the last
// finite value of that parameter.

namespace {

struct Poison
{
    const char* name;
    float value;
    bool throughTheParameter; // setValue as a host would, or straight into the raw cell
};

void PrintTo (const Poison& p, std::ostream* os) { *os << p.name; }

class NonFiniteParameters : public ::testing::TestWithParam<Poison>
{};

} // namespace

TEST_P (NonFiniteParameters, OutputStaysFiniteAndKeepsPlaying)
{
    const auto poison = GetParam();
    vorntest::Rig rig;
    rig.noteOn (45, 100, 0);
    rig.run (0.2);
    const size_t before = rig.left.size();
    ASSERT_GT (vorntest::rms (rig.left, before / 2, before), 1e-3);

    // The parameters the mutated chunks of a host test made non-finite, and a few more.
    for (const char* id : { "master", "ae_s", "o3_pw", "o1_pan", "o2_pan", "sub_pan", "f_cutoff", "f_res", "o1_semi", "f_type" })
    {
        if (poison.throughTheParameter)
            rig.proc.hostParameters().list()[rig.proc.hostParameters().indexOf (id)]->setValue (poison.value);
        else
            vorntest::setParam (rig.proc, id, poison.value);
    }
    rig.run (0.5);

    EXPECT_TRUE (vorntest::allFinite (rig.left));
    EXPECT_TRUE (vorntest::allFinite (rig.right));
    EXPECT_GT (vorntest::rms (rig.left, before, rig.left.size()), 1e-3) << "the note goes on with the last finite values";
    EXPECT_EQ (vorntest::internals (rig.proc).livePatch().master, 0.702f);
    EXPECT_EQ (vorntest::internals (rig.proc).livePatch().f_type, 5);
}

INSTANTIATE_TEST_SUITE_P (Values, NonFiniteParameters,
                          ::testing::Values (Poison { "RawNaN", std::numeric_limits<float>::quiet_NaN(), false },
                                             Poison { "RawInfinity", std::numeric_limits<float>::infinity(), false },
                                             Poison { "RawMinusInfinity", -std::numeric_limits<float>::infinity(), false },
                                             Poison { "HostNaN", std::numeric_limits<float>::quiet_NaN(), true }),
                          [] (const ::testing::TestParamInfo<Poison>& i) { return std::string (i.param.name); });
