/*
 * Converts step fields and pattern chains to and from text, as decimal numbers separated by single
 * blanks. Reading never fails: forEachItem cuts the text into items, readLeadingInt takes whatever
 * number each begins with, and the result is clamped into range. Steps or chain slots for which
 * the text has no item keep their previous values, so callers decide the defaults by what they
 * pass in.
 */
#include "sequencer/PatternCodec.h"

#include <algorithm>
#include <climits>

namespace vorn {

namespace {

// Calls f(begin, length) for each item between single blanks.
template <typename F>
void forEachItem (const std::string& text, F&& f)
{
    if (text.empty())
        return;
    std::size_t begin = 0;
    for (;;)
    {
        const std::size_t blank = text.find (' ', begin);
        const std::size_t end = blank == std::string::npos ? text.size() : blank;
        // Two blanks in a row, or one at the end, yield an item of length 0. The callback returns
        // false to stop early.
        if (! f (text.data() + begin, end - begin))
            return;
        if (blank == std::string::npos)
            return;
        begin = blank + 1;
    }
}

} // namespace

int readLeadingInt (const char* text, std::size_t length) noexcept
{
    std::size_t i = 0;
    while (i < length && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
        ++i;

    bool negative = false;
    if (i < length && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';

    long long value = 0;
    // Capping at INT_MAX + 1 keeps long digit strings from overflowing, yet still lets
    // "-2147483648" come out exactly. Reading stops at the first other character: "12x" gives 12
    // and "x" gives 0.
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min (value * 10 + (text[i] - '0'), (long long) INT_MAX + 1);

    if (negative)
        value = -value;
    return int (std::clamp (value, (long long) INT_MIN, (long long) INT_MAX));
}

int readLeadingInt (const std::string& text) noexcept
{
    return readLeadingInt (text.data(), text.size());
}

std::string stepField (const SeqPattern& pattern, SeqField field)
{
    std::string text;
    for (int i = 0; i < kSeqSteps; ++i)
    {
        if (i > 0)
            text += ' ';
        text += std::to_string (stepFieldValue (pattern.steps[i], field));
    }
    return text;
}

void readStepField (SeqPattern& pattern, const std::string& text, SeqField field, int min, int max) noexcept
{
    int step = 0;
    forEachItem (text, [&] (const char* item, std::size_t length) {
        // An empty item reads as 0 before clamping and still takes up its step, so the later
        // values keep their positions.
        stepFieldRef (pattern.steps[step], field) = std::clamp (readLeadingInt (item, length), min, max);
        // Ends the walk after the last step, so surplus items never index beyond the array.
        return ++step < kSeqSteps;
    });
}

void readStepField (SeqPattern& pattern, const std::string& text, SeqField field) noexcept
{
    readStepField (pattern, text, field, seqFieldMin (field), seqFieldMax (field));
}

std::string chainText (const int* chain, int length)
{
    std::string text;
    for (int i = 0; i < std::min (length, kSeqChainSlots); ++i)
    {
        if (i > 0)
            text += ' ';
        text += std::to_string (chain[i]);
    }
    return text;
}

int readChainText (const std::string& text, int (&chain)[kSeqChainSlots]) noexcept
{
    int count = 0;
    forEachItem (text, [&] (const char* item, std::size_t length) {
        // Unlike in step fields, empty items are skipped and take no slot: "1  3" fills two slots,
        // not three.
        if (length > 0)
            chain[count++] = std::clamp (readLeadingInt (item, length), 0, kSeqBankPatterns - 1);
        return count < kSeqChainSlots;
    });
    return count;
}

} // namespace vorn
