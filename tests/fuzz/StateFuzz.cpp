// State chunks as a host hands them back: whatever the bytes, a restore
// leaves every parameter finite and inside its range, every bank pattern
// inside its limits, and the audio that follows finite; a chunk written
// afterwards is well-formed.

#include "FuzzHome.h"
#include "processor/PluginProcessor.h"
#include "presets/FactoryPresets.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

void check (bool ok)
{
    if (! ok)
        std::abort();
}

VornSynthProcessor& processor()
{
    static auto* proc = new VornSynthProcessor();
    return *proc;
}

void writeSeed (const juce::File& folder, const char* name, const juce::MemoryBlock& block)
{
    folder.getChildFile (name).replaceWithData (block.getData(), block.getSize());
}

juce::MemoryBlock frame (const juce::String& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return block;
}

// Seeds the corpus folder named by VORN_FUZZ_SEEDS: chunks of this version
// (plain, and with a pattern preset's bank) and an older state.
void writeSeeds()
{
    const char* folderName = std::getenv ("VORN_FUZZ_SEEDS");
    if (folderName == nullptr || *folderName == 0)
        return;
    const juce::File folder (folderName);
    folder.createDirectory();

    VornSynthProcessor source;
    juce::MemoryBlock block;
    source.getStateInformation (block);
    writeSeed (folder, "fresh", block);

    source.applyProgram (26, true);
    source.setChainOn (true);
    source.writeBank ([] (VornSynthProcessor::Bank& bank) { bank.chain[0] = 1; bank.chain[1] = 0; bank.chainLength = 2; });
    source.getStateInformation (block);
    writeSeed (folder, "pattern-preset", block);

    writeSeed (folder, "older", frame ("<STATE stateVersion=\"2\" program=\"4\" presetName=\"Acid Line 303\">"
                                       "<PARAM id=\"l1_sync\" value=\"1\"/><PARAM id=\"chorus_2\" value=\"1\"/>"
                                       "<PARAM id=\"glide\" value=\"0.2\"/><PARAM id=\"master\" value=\"nan\"/></STATE>"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    vornfuzz::useTemporaryHome();
    vornfuzz::startJuce();
    writeSeeds();
    processor().prepareToPlay (48000.0, 64);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& proc = processor();
    proc.setStateInformation (data, (int) std::min<std::size_t> (size, 1 << 30));

    for (auto* param : proc.paramList())
    {
        const float v = proc.paramValues()[proc.paramIndex (param->getParameterID())]->load();
        const auto& range = param->getNormalisableRange();
        check (std::isfinite (v) && v >= range.start && v <= range.end);
    }

    const auto bank = proc.copyBank();
    for (const auto& p : bank.patterns)
    {
        check (p.len >= 1 && p.len <= vorn::kSeqSteps);
        for (const auto& s : p.steps)
            check (s.note >= 0 && s.note <= 12 && s.oct >= 0 && s.oct <= 2 && s.gate >= 0 && s.gate <= 2
                   && (s.acc == 0 || s.acc == 1) && (s.slide == 0 || s.slide == 1) && s.mod >= -100 && s.mod <= 100);
    }
    check (bank.chainLength >= 0 && bank.chainLength <= VornSynthProcessor::kChainSize);
    for (int i = 0; i < bank.chainLength; ++i)
        check (bank.chain[i] >= 0 && bank.chain[i] < VornSynthProcessor::kNumPatterns);
    const auto identity = proc.presetIdentity();
    check (identity.program >= 0 && identity.program < vorn::kNumFactoryPresets);
    check (proc.viewScale() >= 0.6f && proc.viewScale() <= 1.6f);
    check (proc.freeTempo() >= 40.0f && proc.freeTempo() <= 250.0f);

    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 0);
    proc.processBlock (buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            check (std::isfinite (buffer.getSample (ch, i)));

    // Writing a chunk costs more than the rest: one input in eight does it.
    if (size == 0 || (data[0] & 7) != 0)
        return 0;
    juce::MemoryBlock written;
    proc.getStateInformation (written);
    check (written.getSize() > 9);
    const auto* bytes = static_cast<const juce::uint8*> (written.getData());
    check (juce::ByteOrder::littleEndianInt (bytes) == 0x21324356);
    check (juce::ByteOrder::littleEndianInt (bytes + 4) == written.getSize() - 9);
    return 0;
}
