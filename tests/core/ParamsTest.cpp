/*
 * Pins the parameter record's defaults, memory layout and copying, and the values set by two
 * factory patches. The record is checked both as named fields and as a flat run of four-byte
 * slots, so a moved, inserted or resized field can show up here. For the patches, the visitor's
 * walk lists the fields of a patch and of a default record, and the differences are counted.
 */
#include "support/RecordingVisitor.h"

#include "presets/FactoryPatches.h"

#include <gtest/gtest.h>

#include <cstring>

TEST (Params, DefaultRecordIsSilentAndNeutral)
{
    const vorn::Params p;
    for (const auto& o : p.osc)
        EXPECT_EQ (o.level, 0.0f);
    EXPECT_EQ (p.sub_level, 0.0f);

    for (const auto& m : p.mseg)
    {
        EXPECT_EQ (m.stages, 4);
        EXPECT_EQ (m.start, 0.0f);
        for (int i = 0; i < vorn::kMsegStages; ++i)
        {
            EXPECT_EQ (m.level[i], 0.5f);
            EXPECT_EQ (m.time[i], 0.25f);
            EXPECT_EQ (m.curve[i], 0.0f);
        }
    }
    for (const auto& s : p.matrix)
    {
        EXPECT_EQ (s.src, 0);
        EXPECT_EQ (s.dst, 0);
        EXPECT_EQ (s.amt, 0.0f);
    }
    for (const auto& s : p.steps)
        EXPECT_EQ (s, vorn::SeqStep {});
    // The loop compares with a default SeqStep and would follow any change to it; this line fixes
    // the actual value, which is not zero.
    EXPECT_EQ (p.steps[0].oct, 1);

    EXPECT_EQ (p.tempo, 120.0f);
    EXPECT_EQ (p.pitch_bend, 0.0f);
    EXPECT_EQ (p.mod_wheel, 0.0f);
    EXPECT_EQ (p.pressure, 0.0f);
    EXPECT_EQ (p.cc74, 0.0f);
}

TEST (Params, RecordLayout)
{
    vorn::Params p;
    EXPECT_EQ (static_cast<void*> (&p.osc[0].wave), static_cast<void*> (&p));
    // Offsets are counted in four-byte slots: seq_keys starts at byte 2320 and cc74 at byte 2340,
    // five slots later. A field inserted ahead of them shifts both.
    EXPECT_EQ (reinterpret_cast<char*> (&p.seq_keys) - reinterpret_cast<char*> (&p), 580 * 4);
    EXPECT_EQ (reinterpret_cast<char*> (&p.cc74) - reinterpret_cast<char*> (&p), 585 * 4);

    // The step block has exactly the layout of a pattern's steps, so it copies as a whole.
    vorn::SeqPattern pattern;
    static_assert (sizeof (p.steps) == sizeof (pattern.steps), "step block and pattern steps must match");
}

TEST (Params, CopyIsFieldForField)
{
    vorn::Params a = vorn::twangBassPatch();
    a.tempo = 93.0f;
    a.cc74 = 0.25f;
    const vorn::Params b = a;
    EXPECT_EQ (std::memcmp (&a, &b, sizeof (a)), 0);
}

namespace {

// Compares entries by position, so both walks must yield the same fields in the same order. Any
// kind other than "float" is compared as an integer.
int fieldsDifferingFromDefaults (vorn::Params patch)
{
    vorn::Params defaults;
    const auto a = walk (patch);
    const auto b = walk (defaults);
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        n += a[i].kind == "float" ? (a[i].floatValue != b[i].floatValue) : (a[i].intValue != b[i].intValue);
    return n;
}

} // namespace

TEST (FactoryPatches, InitAndTwangBassSetExactlyTheirFields)
{
    EXPECT_EQ (fieldsDifferingFromDefaults (vorn::initPatch()), 4);
    // Only values that differ are counted: a field set to its default adds nothing, and a changed
    // default can move the count with the patch untouched.
    EXPECT_EQ (fieldsDifferingFromDefaults (vorn::twangBassPatch()), 54);

    const auto t = vorn::twangBassPatch();
    EXPECT_EQ (t.f_type, 5);
    EXPECT_EQ (t.f_cutoff, 200.0f);
    EXPECT_EQ (t.master, 0.702f);
    EXPECT_EQ (t.matrix[0].src, 11);
    EXPECT_EQ (t.matrix[0].dst, 1);
    EXPECT_EQ (t.matrix[0].amt, 0.54f);
    EXPECT_EQ (t.seq_on, 0);

    const auto i = vorn::initPatch();
    EXPECT_EQ (i.osc[0].level, 0.7f);
    EXPECT_EQ (i.master, 0.789f);
    EXPECT_EQ (i.env[0].a, 0.005f);
    EXPECT_EQ (i.env[0].r, 0.2f);
}
