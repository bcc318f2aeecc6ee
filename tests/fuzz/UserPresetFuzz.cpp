// User preset files: whatever a file holds, the list scan reads an entry or
// skips it, and loading it leaves every parameter finite and inside its range
// and every bank pattern inside its limits.

#include "FuzzHome.h"
#include "presets/PresetList.h"
#include "processor/PluginProcessor.h"
#include "processor/UntrustedXml.h"
#include "sequencer/SeqText.h"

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

} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    vornfuzz::useTemporaryHome();
    vornfuzz::startJuce();
    processor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // As the preset scan and the loader read a file's bytes.
    const auto xml = vornxml::parseUntrusted (data, size);
    if (xml == nullptr)
        return 0;

    auto& proc = processor();
    const auto folder = VornSynthProcessor::userPresetFolder();
    const auto file = folder.getChildFile ("Fuzz").getChildFile ("input.vornpreset");
    if (const auto entry = vornpresets::readUserEntry (*xml, file, folder))
        check (entry->category.isNotEmpty() && entry->id == "user/Fuzz/input.vornpreset");

    VornSynthProcessor::PresetInfo info;
    info.name = "input";
    info.category = "Fuzz";
    info.file = file;
    proc.loadPresetXml (*xml, info);

    for (size_t i = 0; i < proc.paramList().size(); ++i)
    {
        const float v = proc.paramValues()[i]->load();
        const auto& range = proc.paramList()[i]->getNormalisableRange();
        check (std::isfinite (v) && v >= range.start && v <= range.end);
    }

    const auto bank = proc.copyBank();
    for (const auto& p : bank.patterns)
    {
        check (p.len >= 1 && p.len <= vorn::kSeqSteps);
        for (const auto& step : p.steps)
            for (auto field : vorn::kSeqFields)
            {
                const int v = vorn::stepFieldValue (step, field);
                check (v >= vorn::seqFieldMin (field) && v <= vorn::seqFieldMax (field));
            }
    }
    return 0;
}
