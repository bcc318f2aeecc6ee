/*
 * Checks the parameter registry through walk, which turns a vorn::Params into a list of recorded
 * calls whose position is the host index. One test compares that list entry by entry with a
 * tab-separated golden table, using the helpers below to load rows and to turn list and unit names
 * into comparable values. The others check ids, pinned positions, and the recorded field pointers
 * against the record's memory layout. Adding, removing or reordering a parameter therefore shows
 * up in several tests at once.
 */
#include "support/RecordingVisitor.h"

#include "params/FxDsts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

// The numeric columns stay text because not every kind uses every one: they are converted only in
// the branch that compares them, so an unused column may hold anything.
struct GoldenRow
{
    int host;
    std::string id, name, kind, min, max, skew, unit, list, def;
};

// A file that can't be opened yields no rows rather than an error, which the caller's size
// assertion then reports. Rows keep file order, since the test matches them to calls by position.
std::vector<GoldenRow> loadGolden()
{
    std::ifstream in (VORN_TEST_DATA "/registry.tsv");
    std::vector<GoldenRow> rows;
    for (std::string line; std::getline (in, line);)
    {
        // The empty check must come first, as line[0] is then known to be a real character.
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream s (line);
        GoldenRow r;
        std::string host;
        std::getline (s, host, '\t');
        // std::stoi throws on text that doesn't start with a number, so a heading row has to begin
        // with '#'.
        r.host = std::stoi (host);
        // The pointers stand in column order, so this list and the table's columns must change
        // together. A row that ends early leaves its remaining fields empty.
        for (auto* f : { &r.id, &r.name, &r.kind, &r.min, &r.max, &r.skew, &r.unit, &r.list, &r.def })
            std::getline (s, *f, '\t');
        rows.push_back (r);
    }
    return rows;
}

// Maps the table's list column to the address of the shared list. Addresses are kept so that the
// golden test can tell the shared object from a copy with equal contents.
const std::map<std::string, const vornparams::ChoiceList*>& listsByName()
{
    using namespace vornparams;
    static const std::map<std::string, const ChoiceList*> m {
        { "waveNames", &waveNames() },
        { "filterNames", &filterNames() },
        { "shapeNames", &shapeNames() },
        { "syncNames", &syncNames() },
        { "startNames", &startNames() },
        { "offOn", &offOn() },
        { "gridNames", &gridNames() },
        { "voiceModeNames", &voiceModeNames() },
        { "pumpRateNames", &pumpRateNames() },
        { "seqRateNames", &seqRateNames() },
        { "keyNames", &keyNames() },
        { "seqScaleNames", &seqScaleNames() },
        { "seqNoteNames", &seqNoteNames() },
        { "seqOctaveNames", &seqOctaveNames() },
        { "seqGateNames", &seqGateNames() },
        { "seqKeyModeNames", &seqKeyModeNames() },
        { "phaserStageNames", &phaserStageNames() },
        { "delayModeNames", &delayModeNames() },
        { "delayDivNames", &delayDivNames() },
        { "reverbTypeNames", &reverbTypeNames() },
        { "pumpSourceNames", &pumpSourceNames() },
        { "ladderSlopeNames", &ladderSlopeNames() },
        { "ladderHqNames", &ladderHqNames() },
        { "srcNames", &srcNames() },
        { "dstNames", &dstNames() },
    };
    return m;
}

std::string unitName (vornparams::Unit u)
{
    // Indexed by the enumerator's value, so the names must follow the order of vornparams::Unit,
    // and a new unit needs its name here.
    static const char* const names[] = { "plain", "hz", "seconds", "percent", "finePercent", "cents", "pan", "db", "ratio" };
    return names[int (u)];
}

} // namespace

TEST (Registry, WalkMatchesTheGoldenTableCallForCall)
{
    vorn::Params p;
    const auto calls = walk (p);
    const auto golden = loadGolden();
    // Both sizes are asserted before the loop, because it indexes golden with positions taken from
    // calls.
    ASSERT_EQ (golden.size(), 581u);
    ASSERT_EQ (calls.size(), 581u);

    for (size_t i = 0; i < calls.size(); ++i)
    {
        const auto& c = calls[i];
        const auto& g = golden[i];
        SCOPED_TRACE ("host " + std::to_string (i) + " " + g.id);
        EXPECT_EQ (g.host, int (i));
        EXPECT_EQ (c.id, g.id);
        EXPECT_EQ (c.name, g.name);
        EXPECT_EQ (c.kind, g.kind);
        if (g.kind == "choice")
        {
            // Stops at an unknown list name, for which at() on the next line would throw.
            ASSERT_TRUE (listsByName().count (g.list)) << g.list;
            EXPECT_EQ (c.choices, listsByName().at (g.list)) << "the shared list object is passed";
            EXPECT_EQ (float (c.intValue), std::stof (g.def));
        }
        else
        {
            // Exact equality works because the table's text is parsed to the nearest float; a
            // value rounded more coarsely in the table would fail.
            EXPECT_EQ (c.min, std::stof (g.min));
            EXPECT_EQ (c.max, std::stof (g.max));
            EXPECT_EQ (c.kind == "float" ? c.floatValue : float (c.intValue), std::stof (g.def));
        }
        if (g.kind == "float")
        {
            EXPECT_EQ (c.skew, std::stof (g.skew));
            EXPECT_EQ (unitName (c.unit), g.unit);
        }
    }
}

TEST (Registry, IdsAreUniqueLowerCaseAndKindsAddUp)
{
    vorn::Params p;
    const auto calls = walk (p);
    std::set<std::string> ids;
    int floats = 0, choices = 0, integers = 0;
    for (const auto& c : calls)
    {
        // insert reports false in second when the id is already present, which is how a duplicate
        // is caught.
        EXPECT_TRUE (ids.insert (c.id).second) << c.id;
        for (char ch : c.id)
            EXPECT_FALSE (ch >= 'A' && ch <= 'Z') << c.id;
        floats += c.kind == "float";
        choices += c.kind == "choice";
        integers += c.kind == "integer";
    }
    // The three counts add up to the 581 entries, 352 + 188 + 41, so an entry of some other kind
    // would leave the sum short.
    EXPECT_EQ (floats, 352);
    EXPECT_EQ (choices, 188);
    EXPECT_EQ (integers, 41);
}

TEST (Registry, PinnedHostIndices)
{
    vorn::Params p;
    const auto calls = walk (p);
    // Samples the ends of blocks to fix the order between them. For example m1_l1 at 109 to m1_c8
    // at 132 spans 24 entries, three for each of eight stages, while stage 9 onwards comes only
    // after the matrix, from 276.
    const std::pair<const char*, int> pinned[] = {
        { "o1_wave", 0 },
        { "o8_pw", 39 },
        { "f_cutoff", 45 },
        { "ae_a", 54 },
        { "e2_r", 69 },
        { "l4_uni", 101 },
        { "m1_stages", 102 },
        { "m1_l1", 109 },
        { "m1_c8", 132 },
        { "m4_c8", 225 },
        { "x1_src", 226 },
        { "x16_amt", 273 },
        { "m1_grid", 274 },
        { "m1_l9", 276 },
        { "m4_c16", 377 },
        { "f_mode", 378 },
        { "o1_pan", 390 },
        { "o8_pan", 397 },
        { "s1_note", 415 },
        { "s16_slide", 494 },
        { "s1_mod", 495 },
        { "s16_mod", 510 },
        { "slide_time", 511 },
        { "f_drift", 580 },
    };
    for (const auto& [id, index] : pinned)
        EXPECT_EQ (calls[size_t (index)].id, id);
}

// Proves full coverage by arithmetic: 581 distinct offsets, all multiples of 4 and none negative,
// with the largest at 580 * 4 = 2320, can only be 0, 4, 8 and so on without a gap.
TEST (Registry, EveryParameterFieldIsHandedOutOnceAndTheTailNever)
{
    vorn::Params p;
    const auto calls = walk (p);
    const auto* base = reinterpret_cast<const char*> (&p);
    std::set<std::ptrdiff_t> offsets;
    for (const auto& c : calls)
    {
        const auto offset = reinterpret_cast<const char*> (c.field) - base;
        ASSERT_GE (offset, 0);
        ASSERT_LT (offset, std::ptrdiff_t (sizeof (vorn::Params)));
        EXPECT_EQ (offset % 4, 0);
        EXPECT_TRUE (offsets.insert (offset).second) << c.id;
    }
    EXPECT_EQ (offsets.size(), 581u);
    // The 581 parameter fields come first; the five runtime floats are never visited.
    EXPECT_EQ (*offsets.rbegin(), std::ptrdiff_t (580 * 4));
    EXPECT_EQ (calls[0].field, &p.osc[0].wave);
    EXPECT_EQ (calls[514].field, &p.seq_keys);
}

TEST (Registry, FieldsBearTheirIds)
{
    vorn::Params p;
    const auto calls = walk (p);
    std::map<std::string, void*> byId;
    for (const auto& c : calls)
        byId[c.id] = c.field;

    // Ids count from 1 and arrays from 0, so o3 is osc[2]. An id missing from the map makes
    // operator[] insert a null pointer, which fails the comparison instead of throwing.
    EXPECT_EQ (byId["o3_wave"], &p.osc[2].wave);
    EXPECT_EQ (byId["m2_l9"], &p.mseg[1].level[8]);
    EXPECT_EQ (byId["m3_t12"], &p.mseg[2].time[11]);
    EXPECT_EQ (byId["x16_amt"], &p.matrix[15].amt);
    EXPECT_EQ (byId["fe_a"], &p.env[1].a);
    EXPECT_EQ (byId["s16_mod"], &p.steps[15].mod);
    EXPECT_EQ (byId["s7_slide"], &p.steps[6].slide);
    EXPECT_EQ (byId["l2_rate"], &p.lfo[1].rate);
    EXPECT_EQ (byId["pump_depth"], &p.pump_depth);
    EXPECT_EQ (byId["dly_fb"], &p.dly_fb);

    // The effect destination table names real fields of the same ids.
    for (const auto& row : vorn::fxDsts())
        EXPECT_EQ (byId[row.id], &(p.*row.field)) << row.id;
}

TEST (Registry, WalkingAnotherRecordHandsOutItsFieldsAndChangesNothing)
{
    vorn::Params a, b;
    // Values set apart from those in a, so that a walk which wrote to the record would be more
    // likely to show in the byte comparison at the end.
    b.f_cutoff = 123.0f;
    b.steps[3].note = 7;
    const auto before = b;
    const auto ca = walk (a);
    const auto cb = walk (b);
    ASSERT_EQ (ca.size(), cb.size());
    // Compares distances from each record's own start, since the absolute addresses must differ.
    for (size_t i = 0; i < ca.size(); ++i)
        EXPECT_EQ (reinterpret_cast<char*> (cb[i].field) - reinterpret_cast<char*> (&b),
                   reinterpret_cast<char*> (ca[i].field) - reinterpret_cast<char*> (&a));
    EXPECT_EQ (std::memcmp (&before, &b, sizeof (b)), 0);
}

TEST (Registry, SpecialRangesAndUnitsAreWhereTheyBelong)
{
    vorn::Params p;
    std::set<std::string> cutoff, plain, fine, ratio;
    for (const auto& c : walk (p))
    {
        if (c.kind != "float")
            continue;
        if (c.skew == -1.0f)
            cutoff.insert (c.id);
        if (c.unit == vornparams::Unit::plain)
            plain.insert (c.id);
        if (c.unit == vornparams::Unit::finePercent)
            fine.insert (c.id);
        if (c.unit == vornparams::Unit::ratio)
            ratio.insert (c.id);
    }
    // Whole sets are compared, so both a missing id and an extra one fail.
    EXPECT_EQ (cutoff, std::set<std::string> { "f_cutoff" });
    EXPECT_EQ (fine, std::set<std::string> { "f_drift" });
    EXPECT_EQ (ratio, std::set<std::string> { "comp_ratio" });
    EXPECT_EQ (plain.size(), 129u); // 64 stage times, 64 curves and the EQ's Q
    EXPECT_TRUE (plain.count ("eq_mid_q"));
}

TEST (Registry, MsegStagesCanBeVisitedInRanges)
{
    vorn::Params p;
    RecordingVisitor v;
    // The range is zero-based and excludes its end: 10 to 12 visits stages 11 and 12, with level,
    // time and curve each, hence six calls. The 3 supplies the number in ids and names, separately
    // from the mseg[2] passed in.
    vornparams::visitMsegStages (p.mseg[2], 3, 10, 12, v);
    ASSERT_EQ (v.calls.size(), 6u);
    EXPECT_EQ (v.calls[0].id, "m3_l11");
    EXPECT_EQ (v.calls[1].name, "MSEG 3 Stage 11 Time");
    EXPECT_EQ (v.calls[5].id, "m3_c12");
    EXPECT_EQ (v.calls[5].field, &p.mseg[2].curve[11]);
}
