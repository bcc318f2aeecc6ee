// State chunks as a host hands them back: whatever the bytes, a restore
// leaves every parameter finite and inside its range, every bank pattern
// inside its limits, and the audio that follows finite; a chunk written
// afterwards is well-formed.

#include "FuzzSupport.h"
#include "presets/FactoryPresets.h"
#include "processor/PluginProcessor.h"
#include "support/ProcessorAccess.h"
#include "support/StateChunks.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

void writeSeed (const juce::File& folder, const char* name, const juce::MemoryBlock& block)
{
    folder.getChildFile (name).replaceWithData (block.getData(), block.getSize());
}

// Seeds the corpus folder named by VORN_FUZZ_SEEDS: chunks of this version
// (plain, and with a pattern preset's bank) and an older state.
void writeSeeds()
{
    const auto seeds = vornfuzz::seedFolder();
    if (! seeds)
        return;
    const auto& folder = *seeds;

    VornSynthProcessor source;
    juce::MemoryBlock block;
    source.getStateInformation (block);
    writeSeed (folder, "fresh", block);

    vorntest::loadProgram (source, 26);
    source.patternBank().setChainOn (true);
    source.patternBank().write ([] (vornstate::Bank& bank) { bank.chain[0] = 1; bank.chain[1] = 0; bank.chainLength = 2; });
    source.getStateInformation (block);
    writeSeed (folder, "pattern-preset", block);

    writeSeed (folder, "older", vorntest::frame ("<STATE stateVersion=\"2\" program=\"4\" presetName=\"Acid Line 303\">"
                                                 "<PARAM id=\"l1_sync\" value=\"1\"/><PARAM id=\"chorus_2\" value=\"1\"/>"
                                                 "<PARAM id=\"glide\" value=\"0.2\"/><PARAM id=\"master\" value=\"nan\"/></STATE>"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    vornfuzz::useTemporaryHome();
    vornfuzz::startJuce();
    writeSeeds();
    vornfuzz::processor().prepareToPlay (48000.0, 64);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& proc = vornfuzz::processor();
    proc.setStateInformation (data, (int) std::min<std::size_t> (size, 1 << 30));

    vornfuzz::checkParametersInRange (proc);

    const auto bank = proc.patternBank().copy();
    for (const auto& p : bank.patterns)
        vornfuzz::checkPatternInLimits (p);
    vornfuzz::check (bank.chainLength >= 0 && bank.chainLength <= vornstate::PatternBank::kChainSize);
    for (int i = 0; i < bank.chainLength; ++i)
        vornfuzz::check (bank.chain[i] >= 0 && bank.chain[i] < vornstate::PatternBank::kNumPatterns);
    const auto identity = proc.presetIdentity();
    vornfuzz::check (identity.program >= 0 && identity.program < vorn::kNumFactoryPresets);
    vornfuzz::check (proc.viewScale() >= 0.6f && proc.viewScale() <= 1.6f);
    vornfuzz::check (proc.freeTempo() >= 40.0f && proc.freeTempo() <= 250.0f);

    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 0);
    proc.processBlock (buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            vornfuzz::check (std::isfinite (buffer.getSample (ch, i)));

    // Writing a chunk costs more than the rest: one input in eight does it.
    if (size == 0 || (data[0] & 7) != 0)
        return 0;
    juce::MemoryBlock written;
    proc.getStateInformation (written);
    vornfuzz::check (written.getSize() > 9);
    const auto* bytes = static_cast<const juce::uint8*> (written.getData());
    vornfuzz::check (juce::ByteOrder::littleEndianInt (bytes) == 0x21324356);
    vornfuzz::check (juce::ByteOrder::littleEndianInt (bytes + 4) == written.getSize() - 9);
    return 0;
}
