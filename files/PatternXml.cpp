/*
 * Turns sequencer patterns into XML and back, for a whole bank record, for one bank's slots and
 * for a single pattern. All three forms share patternXml and readPattern for the pattern itself
 * and differ in the root element and in how they treat the index. The text readers parse first and
 * treat text that doesn't parse like a wrong root: nothing recognised.
 */
#include "files/PatternXml.h"
#include "files/UntrustedXml.h"

#include <algorithm>

namespace {

const char* const kPatternTag = "PATTERN";
const char* const kBankTag = "VornSynthBank";
const char* const kPatternTextTag = "VornSynthPattern";

// The fallback serves only a missing attribute; one that is present goes through readLeadingInt
// whatever it holds. The result has no range check, so callers clamp or test it.
int intAttribute (const juce::XmlElement& e, const char* name, int fallback)
{
    if (! e.hasAttribute (name))
        return fallback;
    return vorn::readLeadingInt (e.getStringAttribute (name).toStdString());
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    return vornxml::parseUntrusted (text);
}

} // namespace

std::unique_ptr<juce::XmlElement> patternXml (const vorn::SeqPattern& pattern, int index)
{
    auto e = std::make_unique<juce::XmlElement> (kPatternTag);
    e->setAttribute ("index", index);
    // Clamped on writing as well as on reading: a length of 0 is written as 1.
    e->setAttribute ("len", std::clamp (pattern.len, 1, vorn::kSeqSteps));
    for (auto field : vorn::kSeqFields)
        e->setAttribute (vorn::seqFieldWord (field), juce::String (vorn::stepField (pattern, field)));
    return e;
}

vorn::SeqPattern readPattern (const juce::XmlElement& element)
{
    vorn::SeqPattern p;
    p.len = std::clamp (intAttribute (element, "len", vorn::kSeqSteps), 1, vorn::kSeqSteps);
    for (auto field : vorn::kSeqFields)
    {
        const char* name = vorn::seqFieldWord (field);
        if (element.hasAttribute (name))
            vorn::readStepField (p, element.getStringAttribute (name).toStdString(), field);
    }
    return p;
}

std::unique_ptr<juce::XmlElement> patternsXml (const vorn::SeqBankRecord& bank)
{
    // The edit and viewBank values are written as they stand; readPatternsXml brings them into
    // range.
    auto e = std::make_unique<juce::XmlElement> ("PATTERNS");
    e->setAttribute ("edit", bank.edit);
    e->setAttribute ("viewBank", bank.viewBank);
    e->setAttribute ("chainOn", bank.chainOn ? 1 : 0);
    // The clamp keeps chainText from being given a length beyond the chain's slots.
    e->setAttribute ("chain", juce::String (vorn::chainText (bank.chain, std::clamp (bank.chainLength, 0, vorn::kSeqChainSlots))));
    // The parent element takes ownership of each child, hence the release.
    for (int i = 0; i < vorn::kSeqBankPatterns; ++i)
        e->addChildElement (patternXml (bank.patterns[i], i).release());
    return e;
}

vorn::SeqBankRecord readPatternsXml (const juce::XmlElement& element)
{
    vorn::SeqBankRecord bank;
    bank.chainLength = vorn::readChainText (element.getStringAttribute ("chain").toStdString(), bank.chain);

    for (auto* child : element.getChildIterator())
    {
        if (! child->getTagName().equalsIgnoreCase (kPatternTag) || ! child->hasAttribute ("index"))
            continue;
        const int index = intAttribute (*child, "index", -1);
        // An index out of range is dropped, not clamped, so 40 can't overwrite the last pattern. A
        // repeated index replaces the whole pattern, including fields the later element leaves
        // out.
        if (index >= 0 && index < vorn::kSeqBankPatterns)
            bank.patterns[index] = readPattern (*child);
    }

    bank.chainOn = intAttribute (element, "chainOn", 0) != 0;
    bank.viewBank = std::clamp (intAttribute (element, "viewBank", 0), 0, vorn::kSeqBanks - 1);
    bank.edit = std::clamp (intAttribute (element, "edit", 0), 0, vorn::kSeqBankPatterns - 1);
    return bank;
}

juce::String oneLineXml (const juce::XmlElement& element)
{
    return element.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

// The pointer must lead to kSeqSlotsPerBank patterns in a row. They are numbered from 0 within the
// bank, so the text doesn't say which bank they came from.
std::unique_ptr<juce::XmlElement> bankXml (const vorn::SeqPattern* eightPatterns)
{
    auto e = std::make_unique<juce::XmlElement> (kBankTag);
    for (int k = 0; k < vorn::kSeqSlotsPerBank; ++k)
        e->addChildElement (patternXml (eightPatterns[k], k).release());
    return e;
}

juce::String bankText (const vorn::SeqPattern* eightPatterns)
{
    return oneLineXml (*bankXml (eightPatterns));
}

BankTextContent readBankXml (const juce::XmlElement& element)
{
    BankTextContent content;
    if (! element.getTagName().equalsIgnoreCase (kBankTag))
        return content;
    // Set by the root alone: a bank without usable children is recognised with empty slots.
    content.recognised = true;
    for (auto* child : element.getChildIterator())
    {
        if (! child->getTagName().equalsIgnoreCase (kPatternTag) || ! child->hasAttribute ("index"))
            continue;
        const int index = intAttribute (*child, "index", -1);
        // A repeated index gives two entries here, unlike in readPatternsXml, where the later one
        // replaces the first.
        if (index >= 0 && index < vorn::kSeqSlotsPerBank)
            content.slots.emplace_back (index, readPattern (*child));
    }
    return content;
}

BankTextContent readBankText (const juce::String& text)
{
    const auto xml = parse (text);
    return xml != nullptr ? readBankXml (*xml) : BankTextContent();
}

juce::String patternText (const vorn::SeqPattern& pattern)
{
    juce::XmlElement root (kPatternTextTag);
    // The index is always 0 and carries no meaning; readPatternText doesn't look at it.
    root.addChildElement (patternXml (pattern, 0).release());
    return oneLineXml (root);
}

std::optional<vorn::SeqPattern> readPatternText (const juce::String& text)
{
    const auto xml = parse (text);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (kPatternTextTag))
        return std::nullopt;
    for (auto* child : xml->getChildIterator())
        if (child->getTagName().equalsIgnoreCase (kPatternTag))
            return readPattern (*child);
    return std::nullopt;
}
