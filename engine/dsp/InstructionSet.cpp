/*
 * Picks the lane code's path once, in a static initialiser, from a processor probe and an
 * environment variable; later queries read the stored choice. grantedPath() probes the processor
 * itself and ignores the variable, so it can grant AVX2 where the stored choice is baseline.
 */
#include "engine/dsp/InstructionSet.h"

#include <cstdlib>
#include <cstring>

namespace vorn {

namespace {

// Baseline until the load-time choice below runs: code that asks during
// another file's static initialisation gets the path that runs everywhere.
InstructionSet chosen = InstructionSet::baseline;

const bool choseAtLoad = (chosen = chooseInstructionSet (processorHasAvx2AndFma(), std::getenv ("VORN_INSTRUCTION_SET")), true);

} // namespace

bool processorHasAvx2AndFma() noexcept
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    // This can run during static initialisation, so the data __builtin_cpu_supports reads is
    // filled in first.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#else
    return false;
#endif
}

InstructionSet chooseInstructionSet (bool hasAvx2AndFma, const char* requested) noexcept
{
    // The match is case-sensitive: "Baseline" falls through to the processor's best.
    if (requested != nullptr && std::strcmp (requested, "baseline") == 0)
        return InstructionSet::baseline;
    return hasAvx2AndFma ? InstructionSet::avx2 : InstructionSet::baseline;
}

InstructionSet instructionSet() noexcept
{
    (void) choseAtLoad;
    return chosen;
}

InstructionSet grantedPath (InstructionSet wanted) noexcept
{
    // Unlike the choice made at load, this also requires the build to have the AVX2 path.
    return wanted == InstructionSet::avx2 && VORN_HAS_AVX2_PATH && processorHasAvx2AndFma() ? InstructionSet::avx2
                                                                                            : InstructionSet::baseline;
}

const char* nameOf (InstructionSet set) noexcept
{
    return set == InstructionSet::avx2 ? "avx2" : "baseline";
}

} // namespace vorn
