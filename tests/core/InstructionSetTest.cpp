// The vector path is chosen once at load from the processor and the
// VORN_INSTRUCTION_SET switch.

#include "engine/dsp/InstructionSet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST (InstructionSet, ChoiceFollowsTheProcessorAndTheSwitch)
{
    using vorn::InstructionSet;
    struct Case
    {
        bool hasAvx2;
        const char* requested;
        InstructionSet expected;
    } cases[] = {
        { true, nullptr, InstructionSet::avx2 },        // the best the processor has
        { false, nullptr, InstructionSet::baseline },   // any x86-64
        { true, "baseline", InstructionSet::baseline }, // forced, as the second test run does
        { false, "baseline", InstructionSet::baseline },
        { true, "avx2", InstructionSet::avx2 },
        { false, "avx2", InstructionSet::baseline }, // asked for, but not there: never granted
        { true, "", InstructionSet::avx2 },          // unknown values change nothing
        { true, "Baseline", InstructionSet::avx2 },
    };
    for (const Case& c : cases)
        EXPECT_EQ (vorn::chooseInstructionSet (c.hasAvx2, c.requested), c.expected)
            << (c.hasAvx2 ? "avx2 processor, " : "baseline processor, ") << (c.requested != nullptr ? c.requested : "(unset)");
}

TEST (InstructionSet, TheLoadTimeChoiceHonoursThisProcessAndItsEnvironment)
{
    const char* requested = std::getenv ("VORN_INSTRUCTION_SET");
    const vorn::InstructionSet chosen = vorn::instructionSet();
    EXPECT_EQ (chosen, vorn::chooseInstructionSet (vorn::processorHasAvx2AndFma(), requested));
    if (requested != nullptr && std::string (requested) == "baseline")
        EXPECT_EQ (chosen, vorn::InstructionSet::baseline);
    EXPECT_EQ (std::string (vorn::nameOf (chosen)), chosen == vorn::InstructionSet::avx2 ? "avx2" : "baseline");
}
