// Pattern XML from files, the host and the clipboard: whatever the text, the
// readers give patterns inside their limits, and what they give survives
// being written and read again unchanged.

#include "FuzzSupport.h"
#include "files/PatternXml.h"
#include "files/UntrustedXml.h"
#include "sequencer/SeqText.h"

#include <cstdint>
#include <cstdlib>

namespace {

void checkPattern (const vorn::SeqPattern& p)
{
    vornfuzz::checkPatternInLimits (p);
    vornfuzz::check (readPattern (*patternXml (p, 0)) == p);
}

void checkBank (const vorn::SeqBankRecord& bank)
{
    vornfuzz::check (bank.chainLength >= 0 && bank.chainLength <= vorn::kSeqChainSlots);
    vornfuzz::check (bank.edit >= 0 && bank.edit < vorn::kSeqBankPatterns);
    vornfuzz::check (bank.viewBank >= 0 && bank.viewBank <= 3);
    for (int i = 0; i < bank.chainLength; ++i)
        vornfuzz::check (bank.chain[i] >= 0 && bank.chain[i] < vorn::kSeqBankPatterns);
    for (const auto& p : bank.patterns)
        checkPattern (p);

    const auto again = readPatternsXml (*patternsXml (bank));
    vornfuzz::check (again.chainLength == bank.chainLength && again.edit == bank.edit
                     && again.viewBank == bank.viewBank && again.chainOn == bank.chainOn);
    for (int i = 0; i < bank.chainLength; ++i)
        vornfuzz::check (again.chain[i] == bank.chain[i]);
    for (int i = 0; i < vorn::kSeqBankPatterns; ++i)
        vornfuzz::check (again.patterns[i] == bank.patterns[i]);
}

void checkElement (const juce::XmlElement& e)
{
    checkPattern (readPattern (e));
    checkBank (readPatternsXml (e));
    for (const auto& [slot, p] : readBankXml (e).slots)
    {
        vornfuzz::check (slot >= 0 && slot < 8);
        checkPattern (p);
    }
}

// Seeds the corpus folder named by VORN_FUZZ_SEEDS: a bank with its chain,
// a bank text and a pattern text.
void writeSeeds()
{
    const auto seeds = vornfuzz::seedFolder();
    if (! seeds)
        return;
    const auto& folder = *seeds;

    vorn::SeqBankRecord bank;
    bank.patterns[0] = vorn::seqPattern ("A- = A-~ C A- _ E~ A- G- A- A-! = C~ D C'+ E!", { 0, 0, 0, 40, 0, 0, -80 });
    bank.patterns[0].len = 11;
    bank.patterns[9] = vorn::seqPattern ("C!~ C+!~ C+!~ C+!~ C!~ C");
    bank.chain[0] = 9;
    bank.chain[1] = 0;
    bank.chainLength = 2;
    bank.edit = 9;
    bank.viewBank = 1;
    bank.chainOn = true;
    folder.getChildFile ("bank").replaceWithText (patternsXml (bank)->toString());
    folder.getChildFile ("banktext").replaceWithText (bankText (bank.patterns));
    folder.getChildFile ("patterntext").replaceWithText (patternText (bank.patterns[0]));
}

} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    writeSeeds();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Text as the clipboard and pattern files hand it over: a String of valid UTF-8.
    const auto text = vornxml::untrustedText (data, size);

    if (const auto p = readPatternText (text))
        checkPattern (*p);
    for (const auto& [slot, p] : readBankText (text).slots)
    {
        vornfuzz::check (slot >= 0 && slot < 8);
        checkPattern (p);
    }

    if (const auto xml = vornxml::parseUntrusted (text))
    {
        checkElement (*xml);
        for (auto* child : xml->getChildIterator())
            checkElement (*child);
    }
    return 0;
}
