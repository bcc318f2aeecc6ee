/*
 * Pins the factory preset table to hard-coded row numbers, names, categories, descriptions and
 * sequencer values. Each test takes the table from factoryPresets(), reads the text fields of a
 * row directly, and calls the row's make() for a parameter record or makeB() for a second pattern.
 * Rows are addressed by index throughout, so inserting, removing or moving a row breaks
 * expectations in several tests at once. The tests share no mutable state and can run in any
 * order.
 */
#include "presets/FactoryPatches.h"
#include "presets/FactoryPresets.h"
#include "sequencer/SeqText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>

using vorn::factoryPresets;

namespace {

// Fields (four bytes each) in which two records differ.
int differingFields (const vorn::Params& a, const vorn::Params& b)
{
    // The copies below write sizeof (Params) bytes into these arrays, so the record must be no
    // larger than kNumRecordFields four-byte words, and a smaller one would leave words
    // uninitialized.
    std::uint32_t wa[vorn::kNumRecordFields], wb[vorn::kNumRecordFields];
    std::memcpy (wa, &a, sizeof (a));
    std::memcpy (wb, &b, sizeof (b));
    int n = 0;
    // Words are compared as raw bits, so 0.0f and -0.0f count as different, while two NaNs with
    // the same bits count as equal.
    for (int i = 0; i < vorn::kNumRecordFields; ++i)
        n += wa[i] != wb[i] ? 1 : 0;
    return n;
}

// A null description becomes an empty string, because building a std::string from a null pointer
// is undefined; a missing text then shows up as an ordinary mismatch.
std::string descriptionOf (int row)
{
    const char* d = factoryPresets()[(size_t) row].description;
    return d != nullptr ? d : "";
}

} // namespace

TEST (FactoryPresets, RowsCategoriesAndSecondPatterns)
{
    const auto& rows = factoryPresets();
    // ASSERT rather than EXPECT: a shorter table ends the test here, before rows[171] is read out
    // of bounds.
    ASSERT_EQ (rows.size(), 172u);
    EXPECT_STREQ (rows[0].name, "Twang Bass");
    EXPECT_STREQ (rows[3].name, "Init");
    EXPECT_STREQ (rows[10].name, "Removed (Dorez Wah)");
    EXPECT_STREQ (rows[171].name, "Dark Growl");

    std::set<std::string> names;
    std::vector<std::string> categoriesInOrder;
    std::map<std::string, int> perCategory;
    for (const auto& r : rows)
    {
        // insert() returns false in .second when the name is already in the set, so every repeated
        // name is reported.
        EXPECT_TRUE (names.insert (r.name).second) << "duplicate " << r.name;
        // operator[] creates a missing count as 0, and the post-increment tests the value before
        // adding. A category is therefore listed once, at its first row; the order check does not
        // require its rows to be adjacent.
        if (perCategory[r.category]++ == 0)
            categoriesInOrder.push_back (r.category);
    }
    const std::vector<std::string> expected { "Bass", "Sub", "Wobble", "Other", "Acid", "Acid Lines", "Reese", "Pad",
                                              "Twang to Sub", "Lead", "Pluck", "Drums", "FX", "Keys", "Dance Bass" };
    EXPECT_EQ (categoriesInOrder, expected);
    // The counts add up to the 172 rows, so a new row needs both its category's count and the
    // table size raised.
    const std::map<std::string, int> counts { { "Bass", 16 }, { "Sub", 4 }, { "Wobble", 2 }, { "Other", 2 }, { "Acid", 4 }, { "Acid Lines", 34 }, { "Reese", 1 }, { "Pad", 18 }, { "Twang to Sub", 10 }, { "Lead", 28 }, { "Pluck", 1 }, { "Drums", 18 }, { "FX", 10 }, { "Keys", 4 }, { "Dance Bass", 20 } };
    EXPECT_EQ (perCategory, counts);

    // Pattern presets are exactly the "Acid Lines" rows, numbered in table order.
    int patternNumber = 0;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto p = rows[i].make();
        const bool acidLine = std::string (rows[i].category) == "Acid Lines";
        EXPECT_EQ (p.seq_on != 0, acidLine) << rows[i].name;
        if (acidLine)
        {
            char expectedName[32];
            // The pre-increment makes numbering start at 001 and run on over gaps in the table:
            // row 5 is Pattern 001, row 26 is Pattern 002 and row 62 is Pattern 023.
            std::snprintf (expectedName, sizeof (expectedName), "Pattern %03d", ++patternNumber);
            EXPECT_STREQ (rows[i].name, expectedName);
        }
        // Only the twenty rows 26 to 45 carry a second pattern; for the others makeB must be null.
        EXPECT_EQ (rows[i].makeB != nullptr, i >= 26 && i <= 45) << rows[i].name;
    }

    // Row 10 stays a program for old projects and plays row 74's sound.
    EXPECT_EQ (rows[10].make, rows[74].make);
    // Given the same function, this also shows that two separate calls build bit-identical
    // records.
    EXPECT_EQ (differingFields (rows[10].make(), rows[74].make()), 0);
}

TEST (FactoryPresets, Descriptions)
{
    const auto& rows = factoryPresets();
    int withModWheel = 0, withDescription = 0;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        if (rows[i].description == nullptr)
        {
            // Only "Init" and the removed row may lack a text, which is where the total of 170 out
            // of 172 below comes from.
            EXPECT_TRUE (i == 3 || i == 10) << rows[i].name << " has no description";
            continue;
        }
        ++withDescription;
        const std::string d = rows[i].description;
        const auto bar = d.find (vorn::kDescriptionSeparator);
        // In the expected texts two spaces stand on either side of the bar, so the bar is at
        // offset 2 of the separator and the search resumes at offset 3. Without a separator it
        // starts at 0, so a bar with other spacing fails too.
        EXPECT_EQ (d.find ('|', bar == std::string::npos ? 0 : bar + 3), std::string::npos)
            << rows[i].name << ": one separator at most";
        EXPECT_FALSE (d.empty());
        if (bar != std::string::npos)
        {
            ++withModWheel;
            // Skips the five characters of the separator, so the sentence must begin right after
            // it; the rfind (..., 0) == 0 tests are starts-with checks.
            const auto wheel = d.substr (bar + 5);
            EXPECT_TRUE (wheel.rfind ("Mod wheel", 0) == 0 || wheel.rfind ("The mod wheel", 0) == 0) << rows[i].name;
        }
        const bool variation = (i >= 89 && i <= 96) || i == 107;
        // Compares both ways: rows 89 to 96 and 107 must open with this word, and no other
        // described row may.
        EXPECT_EQ (d.rfind ("Dovik's", 0) == 0, variation) << rows[i].name;
    }
    EXPECT_EQ (withDescription, 170);
    EXPECT_EQ (withModWheel, 109);

    EXPECT_EQ (descriptionOf (0), "Warm saws on a driven Ladder, each note twanging down in pitch as the filter snaps. "
                                  "For funky, elastic bass lines.  |  Mod wheel brings in a tempo-synced wobble");
    EXPECT_EQ (descriptionOf (1), "Thick detuned saws and a square over a clean sine; the filter closes in 280 ms. "
                                  "A dependable, heavy bass for house and pop.");
    EXPECT_EQ (descriptionOf (5), "Saw on the Diode 18, wide open resonance, long filter decay, plays as written. "
                                  "A hypnotic acid line to build a techno track on.");
    EXPECT_EQ (descriptionOf (13), "Warm and round, a gentle filter bloom, level steady. Play it with the wheel or "
                                   "aftertouch for talking bass lines in funk and soul.  |  The mod wheel (or "
                                   "aftertouch) is the expression pedal: sweep the cutoff as you play");
    EXPECT_EQ (descriptionOf (26), "A clean, rubbery Diode 18 saw in E Phrygian with short gates and light swing. "
                                   "A bouncy acid groove for tech-house.  |  Mod wheel opens the cutoff");
    EXPECT_EQ (descriptionOf (89), "Dovik's Clap with a much tighter, smaller Room. Three quick spikes and a drier "
                                   "tail, for clean, close backbeats.");
    EXPECT_EQ (descriptionOf (152), "Rolling saw and sub for 1/16 techno; velocity opens it, the wheel brightens it."
                                    "  |  Mod wheel opens the cutoff");
}

TEST (FactoryPresets, PatternPresetSettingsAndSteps)
{
    const auto& rows = factoryPresets();
    using vorn::SeqField;

    // Sequencer settings of a few rows: rate index (1 = 1/16, 4 = 1/16T), swing, gate, root, scale.
    const struct
    {
        int row;
        int rate;
        float swing, gate;
        // Root counts semitones up from C: row 26 has root 4 and scale 4, matching the E Phrygian
        // in its description.
        int root, scale, len;
    } settings[] = {
        { 5, 1, 0.0f, 0.8f, 0, 0, 16 },
        { 26, 1, 0.08f, 0.75f, 4, 4, 16 },
        { 42, 4, 0.0f, 0.6f, 9, 4, 12 },
        { 62, 1, 0.08320312f, 0.8f, 0, 0, 16 },
        { 66, 1, 0.0f, 0.75f, 0, 6, 16 },
        { 79, 1, 0.1f, 0.55f, 1, 4, 16 },
    };
    for (const auto& s : settings)
    {
        const auto p = rows[(size_t) s.row].make();
        EXPECT_EQ (p.seq_rate, s.rate) << rows[(size_t) s.row].name;
        // Exact float comparison, so each literal must round to the very value the patch stores.
        EXPECT_EQ (p.seq_swing, s.swing) << rows[(size_t) s.row].name;
        EXPECT_EQ (p.seq_gate, s.gate) << rows[(size_t) s.row].name;
        EXPECT_EQ (p.seq_root, s.root) << rows[(size_t) s.row].name;
        EXPECT_EQ (p.seq_scale, s.scale) << rows[(size_t) s.row].name;
        EXPECT_EQ (p.seq_len, s.len) << rows[(size_t) s.row].name;
        // Compared with a fresh record instead of a number, so a changed default needs no edit
        // here.
        EXPECT_EQ (p.seq_density, vorn::Params().seq_density) << "density keeps its default";
    }

    // Texts: every pattern has 16 steps but "Pattern 018"; the steps are those of the text.
    for (size_t i = 0; i < rows.size(); ++i)
    {
        // Skips rows without a second pattern, since calling a null makeB would crash.
        if (rows[i].makeB == nullptr)
            continue;
        const auto p = rows[i].make();
        const auto b = rows[i].makeB();
        // Row 42 is Pattern 018; its first and second patterns are both 12 steps long.
        EXPECT_EQ (b.len, i == 42 ? 12 : 16) << rows[i].name;
        EXPECT_EQ (p.seq_len, i == 42 ? 12 : 16) << rows[i].name;
    }
    const auto p27 = rows[27].make();
    // The text has sixteen tokens and the lane sixteen values, one per step, so both must change
    // together if the length does.
    const auto text27 = vorn::seqPattern ("A- = A-~ C A- _ E~ A- G- A- A-! = C~ D A- E!",
                                          { 0, 0, 0, 40, 0, 0, 80, 0, 0, 0, 60, 0, 20, 100, 0, 50 });
    for (int k = 0; k < vorn::kSeqSteps; ++k)
        EXPECT_EQ (p27.steps[k], text27.steps[k]) << "step " << k + 1;
    EXPECT_EQ (rows[29].makeB().steps[15].mod, 100) << "Pattern 005's second pattern has the same lane";

    // Rows given step by step: Pattern 001 and Pattern 023.
    const auto p5 = rows[5].make();
    // Step indices start at 0, so steps[11] is the twelfth step and steps[15] the last.
    EXPECT_EQ (p5.steps[0].note, 4);
    EXPECT_EQ (p5.steps[0].oct, 0);
    EXPECT_EQ (p5.steps[0].slide, 1);
    EXPECT_EQ (p5.steps[2].acc, 1);
    EXPECT_EQ (p5.steps[11].note, 11);
    EXPECT_EQ (p5.steps[11].slide, 1);
    EXPECT_EQ (p5.steps[15].note, 2);
    EXPECT_EQ (p5.steps[15].oct, 0);
    const auto p62 = rows[62].make();
    EXPECT_EQ (p62.steps[0].gate, vorn::kGateTie);
    const vorn::SeqStep fourth = p62.steps[3];
    EXPECT_EQ (fourth.note, 9);
    EXPECT_EQ (fourth.oct, 2);
    EXPECT_EQ (fourth.gate, vorn::kGateTie);
    EXPECT_EQ (fourth.acc, 1);
    EXPECT_EQ (fourth.slide, 1);
    // Checks the whole step array, not just the steps spelled out above.
    for (int k = 0; k < vorn::kSeqSteps; ++k)
        EXPECT_EQ (p62.steps[k].mod, 0);
}
