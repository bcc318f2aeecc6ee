/*
 * Checks the text forms of sequencer patterns and chains: one step field as sixteen
 * blank-separated integers, a chain as a list of entries, and the integer reader's handling of
 * malformed items. Writing is compared with exact strings, reading with tables of awkward input,
 * and a round trip ties the two together. Reading never rejects a text in these cases; it clamps,
 * substitutes 0 or leaves steps alone. Empty items are where the two readers differ: a step field
 * takes them as 0, a chain skips them.
 */
#include "sequencer/PatternCodec.h"

#include <gtest/gtest.h>

#include <climits>

using vorn::SeqField;
using vorn::SeqPattern;

TEST (PatternCodec, StepFieldWritesAllSixteenSteps)
{
    SeqPattern p;
    // The length is 3, yet the value on step 15 must still appear in the text: writing ignores
    // len.
    p.len = 3;
    p.steps[2].note = 3;
    p.steps[15].mod = -42;
    p.steps[0].mod = 100;
    EXPECT_EQ (vorn::stepField (p, SeqField::note), "0 0 3 0 0 0 0 0 0 0 0 0 0 0 0 0");
    EXPECT_EQ (vorn::stepField (p, SeqField::oct), "1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1");
    EXPECT_EQ (vorn::stepField (p, SeqField::mod), "100 0 0 0 0 0 0 0 0 0 0 0 0 0 0 -42");
}

TEST (PatternCodec, ReadStepFieldTable)
{
    // Items are clamped to their field's range: note 15 becomes 12 and -1 becomes 0, while mod 400
    // becomes 100. Items after the sixteenth are dropped, as in the first row with its twenty.
    const struct
    {
        SeqField field;
        const char* text;
        std::vector<int> expected;
    } cases[] = {
        { SeqField::note, "1 2 3 4 5 6 7 8 9 10 11 12 0 1 2 3 4 5 6 7", { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 1, 2, 3 } },
        { SeqField::note, "5 6 7", { 5, 6, 7, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9 } }, // the rest keep their value
        { SeqField::note, "15 -1", { 12, 0, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9 } },
        { SeqField::mod, "-4 -400 400 +7", { -4, -100, 100, 7, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9 } },
        { SeqField::oct, "2  2", { 2, 0, 2, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9 } }, // two blanks: an empty item reads 0
        { SeqField::oct, "", { 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9 } },     // no items
        { SeqField::gate, "abc 2x 1.9 \t2 - 99999999999999999999", { 0, 2, 1, 2, 0, 2, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9 } },
        { SeqField::acc, "1 ", { 1, 0, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9 } }, // trailing blank: one more item
        { SeqField::slide, "-99999999999999999999 1", { 0, 1, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9 } },
    };
    for (const auto& c : cases)
    {
        SeqPattern p;
        // Presetting 9 through the reference bypasses the reader's clamping, so steps without an
        // item can be told from steps that were read as 0.
        for (auto& s : p.steps)
            vorn::stepFieldRef (s, c.field) = 9;
        vorn::readStepField (p, c.text, c.field);
        for (int i = 0; i < vorn::kSeqSteps; ++i)
            EXPECT_EQ (vorn::stepFieldValue (p.steps[i], c.field), c.expected[size_t (i)]) << '"' << c.text << "\" step " << i;
    }
}

TEST (PatternCodec, StepFieldRoundTrip)
{
    SeqPattern p;
    for (int i = 0; i < vorn::kSeqSteps; ++i)
    {
        // The remainders keep the values where clamping on reading leaves them alone. The last one
        // stays within -100..100: step 1 gives 37 - 100 = -63, step 6 gives 21 - 100 = -79.
        p.steps[i] = { i % 13, i % 3, (i * 7) % 3, i % 2, (i / 2) % 2, (i * 37) % 201 - 100 };
    }
    SeqPattern q;
    // Each text carries a single field, so whole steps match only if kSeqFields covers every field
    // that differs from its default.
    for (auto f : vorn::kSeqFields)
        vorn::readStepField (q, vorn::stepField (p, f), f);
    for (int i = 0; i < vorn::kSeqSteps; ++i)
        EXPECT_EQ (q.steps[i], p.steps[i]) << i;
}

TEST (PatternCodec, ReadLeadingInt)
{
    // Leading blanks and one sign are accepted, then digits up to the first other character; no
    // digits gives 0. Values beyond int saturate: 2147483648 is one too many, while -2147483648
    // still fits.
    const struct
    {
        const char* text;
        int value;
    } cases[] = {
        { "42", 42 },
        { "-17", -17 },
        { "+5", 5 },
        { "  12", 12 },
        { "7abc", 7 },
        { "abc", 0 },
        { "", 0 },
        { "-", 0 },
        { "--3", 0 },
        { "3.9", 3 },
        { "2147483647", INT_MAX },
        { "2147483648", INT_MAX },
        { "-2147483648", INT_MIN },
        { "-99999999999999999999999", INT_MIN },
        { "0x1F", 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (vorn::readLeadingInt (c.text), c.value) << '"' << c.text << '"';
}

TEST (PatternCodec, ChainText)
{
    const int chain[] = { 0, 5, 31, 12 };
    EXPECT_EQ (vorn::chainText (chain, 4), "0 5 31 12");
    EXPECT_EQ (vorn::chainText (chain, 0), "");

    // Entries are clamped to 0..31, so 40 becomes 31 and -3 becomes 0, and reading stops after
    // sixteen entries.
    const struct
    {
        const char* text;
        std::vector<int> entries;
    } cases[] = {
        { "0 5 31 12", { 0, 5, 31, 12 } },
        { "", {} },
        { "40 -3", { 31, 0 } },
        { "1  2   3", { 1, 2, 3 } }, // empty items add no entry
        { " 7 ", { 7 } },
        { "x 4", { 0, 4 } }, // an item without digits reads 0
        { "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20", { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 } },
    };
    for (const auto& c : cases)
    {
        int out[vorn::kSeqChainSlots];
        // No entry can be negative after clamping, so a slot that is counted but never written
        // shows up as -1.
        std::fill (std::begin (out), std::end (out), -1);
        const int n = vorn::readChainText (c.text, out);
        EXPECT_EQ (std::vector<int> (out, out + n), c.entries) << '"' << c.text << '"';
    }
}
