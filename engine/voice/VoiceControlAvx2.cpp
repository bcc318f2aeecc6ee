// The control of five to eight voices in one eight-float register, for
// processors with AVX2 and FMA. The build compiles this file alone with
// -mavx2 -mfma, without contracting a multiply and an add into one rounding
// (the control stays bit for bit a lone voice's); what it defines is in
// namespace vorn::avx2 or an instance on that path's tag, which the source
// pass runs only where the processor has both (onPath, InstructionSet.h).
// Its oscillator pass is VoiceSourcesAvx2.cpp's.

#include "engine/voice/VoiceControl.h"

#if ! VORN_NATIVE_F8
#error "VoiceControlAvx2.cpp must be compiled for AVX2 and FMA"
#endif

namespace vorn {

template void eightVoiceStretches<avx2::Isa> (Voice* const*, VoiceChunk* const*, SourceWork::Run* const*, int, int, int,
                                              const Params&, const VoiceInputs&, const SharedSetup&, SourceWork&) noexcept;

} // namespace vorn
