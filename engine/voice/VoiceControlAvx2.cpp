// The control of five to eight voices in one eight-float register, for
// processors with AVX2 and FMA. The build compiles this file alone with
// -mavx2 -mfma, without contracting a multiply and an add into one rounding
// (the control stays bit for bit a lone voice's), and everything in it is in
// namespace vorn::avx2; the source pass runs it only where the processor has
// both (InstructionSet.h). Its oscillator pass is VoiceSourcesAvx2.cpp's.

#include "engine/voice/VoiceControl.h"

#if ! VORN_NATIVE_F8
#error "VoiceControlAvx2.cpp must be compiled for AVX2 and FMA"
#endif

namespace vorn::avx2 {

void eightVoiceStretches (Voice* const* voices, VoiceChunk* const* chunks, SourceWork::Run* const* runs, int numVoices,
                          int count, int stretch, const Params& p, const VoiceInputs& in,
                          const SharedSetup& sh, SourceWork& w) noexcept
{
    voicecontrol::runStretches<F8> (voices, chunks, runs, numVoices, count, stretch, p, in, sh, w);
}

} // namespace vorn::avx2
