// The voices' oscillator pass for processors with AVX2 and FMA: eight voices
// in one register. The build compiles this file alone with -mavx2 -mfma and
// puts everything in it in namespace vorn::avx2; the source pass runs it only
// where the processor has both (InstructionSet.h).

#include "engine/voice/VoiceSources.h"

#if ! VORN_NATIVE_F8
#error "VoiceSourcesAvx2.cpp must be compiled for AVX2 and FMA"
#endif

namespace vorn::avx2 {

void eightVoiceSources (Voice* const* voices, SourceWork::Run* const* runs, int length, int from, const SharedSetup& sh,
                        SourceWork& w) noexcept
{
    packedSources<F8> (voices, runs, length, from, sh, w);
}

} // namespace vorn::avx2
