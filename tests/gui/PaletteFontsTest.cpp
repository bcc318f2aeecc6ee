/*
 * Checks the editor's colours and its two fonts without opening an editor. One colour is copied
 * during static initialisation and compared once the tests run, next to a table of the expected
 * ARGB values. The font tests begin with what a font describes, such as its name, height and
 * weight, and go on to the typeface it resolves to and the outlines of single glyphs. Where a test
 * needs a PlumoLook it builds one as a local, so the look lives just as long as its scope.
 */
#include "GuiHarness.h"

#include "editor/look/Fonts.h"
#include "editor/look/Palette.h"
#include "editor/look/PlumoLook.h"

namespace {

// Read while the test program starts, long before any look or editor exists.
const juce::uint32 coralAtLoad = col::coral.getARGB();

} // namespace

TEST (Palette, ColoursHaveTheirValuesBeforeAnyEditor)
{
    // Static storage starts out as zero, so a palette filled in after this copy was taken would
    // have left 0 here instead of coral.
    EXPECT_EQ (coralAtLoad, 0xffcd8986u);
    const std::pair<juce::Colour, juce::uint32> table[] = {
        { col::body, 0xff111216 },
        { col::header, 0xff191c22 },
        { col::card, 0xff1e2127 },
        { col::divider, 0xff2c2f38 },
        { col::grid, 0xff2a2d35 },
        { col::pillFill, 0xff32353d },
        { col::outline, 0xff90979a },
        { col::menuEdge, 0xff49414a },
        { col::menuAccent, 0xff8f6363 },
        { col::coral, 0xffcd8986 },
        { col::lavender, 0xffb0a0d8 },
        { col::gold, 0xffd3b77e },
        { col::acidCard, 0xff222120 },
        { col::teal, 0xff8fc6cd },
        { col::text, 0xfff1e9e6 },
        { col::caption, 0xff92939d },
        { col::desc, 0xff9a9ca6 },
        { col::track, 0xff3a3d46 },
        { col::meter, 0xff31343d },
        { col::green, 0xff5ab377 },
        { col::warn, 0xffd4574a },
    };
    for (const auto& [colour, argb] : table)
        EXPECT_EQ (colour.getARGB(), argb);
}

TEST (Fonts, SansDiffersOnlyInWeight)
{
    for (const float h : { 9.5f, 12.0f, 16.0f })
    {
        const auto plain = sans (h, false), bold = sans (h, true);
        // The font keeps JUCE's placeholder name for the default sans-serif, which leaves the
        // choice of the real face to the look.
        EXPECT_EQ (plain.getTypefaceName(), juce::Font::getDefaultSansSerifFontName()) << "never a named family";
        EXPECT_EQ (bold.getTypefaceName(), plain.getTypefaceName());
        EXPECT_FLOAT_EQ (plain.getHeight(), h);
        EXPECT_FLOAT_EQ (bold.getHeight(), h);
        EXPECT_TRUE (bold.isBold());
        EXPECT_FALSE (plain.isBold());
        EXPECT_FALSE (plain.isItalic() || plain.isUnderlined());
    }
    EXPECT_FLOAT_EQ (textWidth (sans (12.0f), {}), 0.0f);
    // Bold runs wider than plain, so a text has to be measured in the weight it is drawn in.
    EXPECT_GT (textWidth (sans (12.0f, true), "ACID"), textWidth (sans (12.0f), "ACID"));
}

TEST (Fonts, TheLookResolvesSansToAFaceWithTheEditorsSymbols)
{
    // The look has to exist before the typeface is asked for, because the font itself carries no
    // more than the placeholder name.
    PlumoLook look;
    const auto face = sans (12.0f).getTypefacePtr();
    ASSERT_NE (face, nullptr);
    EXPECT_EQ (face->getName(), kSansFace);

    // Every symbol the editor prints has a glyph of its own (not the empty box).
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    face->getGlyphPositions (juce::String::fromUTF8 ("\xe2\x98\x85\xe2\x98\x86\xe2\x99\xad\xe2\x99\xaf\xc2\xb7\xc2\xb1\xe2\x80\xa6"),
                             glyphs, offsets);
    // The string holds seven UTF-8 sequences, five of three bytes and two of two, so one glyph is
    // expected for each.
    ASSERT_EQ (glyphs.size(), 7);
    for (int i = 0; i < glyphs.size(); ++i)
    {
        juce::Path outline;
        face->getOutlineForGlyph (glyphs[i], outline);
        EXPECT_FALSE (outline.isEmpty()) << "symbol " << i;
    }
}

TEST (Fonts, MarkerFaceIsEmbeddedAndShared)
{
    const auto a = markerFont (20.0f), b = markerFont (31.2f);
    ASSERT_NE (a.getTypefacePtr(), nullptr);
    // This compares pointers, not names: two sizes have to lead to the same typeface object.
    EXPECT_EQ (a.getTypefacePtr(), b.getTypefacePtr()) << "one typeface for every badge of every editor";
    EXPECT_NE (a.getTypefacePtr()->getName(), sans (20.0f).getTypefacePtr()->getName());
    EXPECT_FLOAT_EQ (b.getHeight(), 31.2f);

    // A second look (a second editor) coming and going leaves the face alone.
    {
        PlumoLook other;
    }
    EXPECT_EQ (markerFont (12.0f).getTypefacePtr(), a.getTypefacePtr());
}
