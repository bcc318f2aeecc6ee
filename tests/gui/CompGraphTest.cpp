// The compressor graph: its curve against the compressor the effects chain
// runs, the held reduction and input level it takes from the processor's
// meters, the meter it feeds, and when it repaints.

#include "GuiHarness.h"
#include "PageControls.h"

#include "editor/look/Palette.h"
#include "editor/pages/CompGraph.h"
#include "support/FxKit.h"
#include "support/ProcessorInternals.h"
#include "support/Signal.h"

#include <cmath>

using namespace vorngui;

namespace {

// The chain's steady gain in dB for a constant input level (dB) with only the
// compressor on, the master stage undone; the level the compressor sees is
// the input itself at master 0.5.
double chainCompGainDb (float inDb, float threshold, float ratio, float makeup, float mix)
{
    using namespace vorntest;
    ScopedFlushDenormals flush;
    vorn::Params p = quietPatch();
    p.comp_on = 1;
    p.comp_thresh = threshold;
    p.comp_ratio = ratio;
    p.comp_makeup = makeup;
    p.comp_mix = mix;
    p.comp_attack = 0.001f;
    p.comp_release = 0.01f;
    vorn::FxChain chain;
    chain.prepare (48000.0f);
    const float level = std::pow (10.0f, inDb / 20.0f);
    Stereo s (size_t (48000 * 0.3));
    std::fill (s.left.begin(), s.left.end(), level);
    std::fill (s.right.begin(), s.right.end(), level);
    runChain (chain, s, p, 256);
    return toDb (std::atanh ((double) s.left.back()) / (double) level);
}

TEST (CompCurve, DrawsWhatTheCompressorDoes)
{
    struct Case
    {
        float threshold, ratio, makeup, mix;
    };
    // The partial mixes are where a curve mixed in dB would be wrong: the
    // make-up and the reduction blend with the dry signal in gain.
    const Case cases[] = { { -24.0f, 4.0f, 0.0f, 1.0f }, { -30.0f, 8.0f, 6.0f, 1.0f }, { -20.0f, 3.0f, 6.0f, 0.5f }, { -36.0f, 20.0f, 12.0f, 0.3f }, { -12.0f, 1.0f, 9.0f, 0.5f } };
    for (const auto& c : cases)
        for (float in : { -44.0f, -30.0f, -24.0f, -21.5f, -14.0f, -6.0f })
            EXPECT_NEAR (CompGraph::outputDb (in, c.threshold, c.ratio, c.makeup, c.mix) - in,
                         chainCompGainDb (in, c.threshold, c.ratio, c.makeup, c.mix), 0.05)
                << "in " << in << ", threshold " << c.threshold << ", ratio " << c.ratio << ", makeup " << c.makeup
                << ", mix " << c.mix;

    // No ratio, or nothing mixed in: a straight line.
    for (float in : { -40.0f, -20.0f, -5.0f })
    {
        EXPECT_NEAR (CompGraph::outputDb (in, -20.0f, 6.0f, 0.0f, 0.0f), in, 1e-4f);
        EXPECT_NEAR (CompGraph::outputDb (in, -20.0f, 1.0f, 0.0f, 1.0f), in, 1e-4f);
        // Make-up 6 dB at half mix: (2 - 1) / 2 + 1 in gain, not 3 dB.
        EXPECT_NEAR (CompGraph::outputDb (in, -20.0f, 1.0f, 6.0f, 0.5f) - in,
                     20.0f * std::log10 ((std::pow (10.0f, 0.3f) - 1.0f) * 0.5f + 1.0f), 1e-4f);
    }
}

class CompGraphTest : public GuiTest
{
protected:
    vorn::PublishedValues& published = vorntest::internals (processor).published();
    ReductionMeter meter;
    CompGraph graph { processor, &meter };

    CompGraphTest()
    {
        graph.stopTimer();
        graph.setBounds (0, 0, 186, 88);
        meter.setBounds (0, 0, 26, 140);
        graph.setLookAndFeel (&look);
        meter.setLookAndFeel (&look);
        set ("comp_on", 1.0f);
        set ("comp_thresh", -20.0f);
        set ("comp_ratio", 4.0f);
        set ("comp_makeup", 0.0f);
        set ("comp_mix", 1.0f);
    }
    ~CompGraphTest() override
    {
        graph.setLookAndFeel (nullptr);
        meter.setLookAndFeel (nullptr);
    }
};

TEST_F (CompGraphTest, AReductionHoldsThenFallsOneDecibelATick)
{
    published.compMeters[0].raise (10.0f);
    graph.tick();
    EXPECT_FLOAT_EQ (meter.reduction, 10.0f);
    for (int i = 1; i <= 10; ++i)
    {
        graph.tick();
        EXPECT_FLOAT_EQ (meter.reduction, std::max (0.0f, 10.0f - (float) i)) << i;
    }
    EXPECT_EQ (meter.reduction, 0.0f);
    // The history shows the same fall, newest on the right.
    for (int age = 0; age <= 10; ++age)
        EXPECT_FLOAT_EQ (graph.historyAt (CompGraph::kHistory - 11 + age), (float) age >= 10 ? 0.0f : 10.0f - (float) age);
    EXPECT_FLOAT_EQ (graph.historyAt (0), 0.0f);

    // A new peak above the hold takes over at once.
    published.compMeters[0].raise (4.0f);
    graph.tick();
    EXPECT_FLOAT_EQ (meter.reduction, 4.0f);
}

TEST_F (CompGraphTest, AQuietUnchangedCompressorStopsRepainting)
{
    published.compMeters[1].raise (0.5f); // about -6 dB in
    EXPECT_TRUE (graph.tick());
    EXPECT_NEAR (graph.heldInputDb(), 20.0f * std::log10 (0.5f), 1e-4f);

    // Silence: the held input falls by 1 dB a tick down to -100.
    int ticks = 0;
    while (graph.tick() && ticks < 200)
        ++ticks;
    EXPECT_GE (graph.heldInputDb(), -61.0f); // repaints stopped as it passed -60
    EXPECT_LE (graph.heldInputDb(), -60.0f);
    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE (graph.tick());
    EXPECT_EQ (graph.heldInputDb(), -100.0f);

    // A setting that changes the drawing repaints once; attack does not.
    set ("comp_attack", 0.05f);
    EXPECT_FALSE (graph.tick());
    set ("comp_ratio", 2.0f);
    EXPECT_TRUE (graph.tick());
    EXPECT_FALSE (graph.tick());
}

TEST_F (CompGraphTest, CurveThresholdAndDot)
{
    set ("comp_thresh", -12.0f);
    set ("comp_makeup", 6.0f);
    published.compMeters[1].raise (std::pow (10.0f, -18.0f / 20.0f));
    graph.tick();

    // 78 px square at (5, 5): -12 dB falls on the grid line at 5 + 36 / 48 x 78.
    EXPECT_FLOAT_EQ (graph.squareSide(), 78.0f);
    EXPECT_FLOAT_EQ (graph.xOf (-12.0f), 5.0f + 58.5f);
    EXPECT_FLOAT_EQ (graph.yOf (0.0f), 5.0f); // make-up above 0 dB runs on the top edge
    EXPECT_FLOAT_EQ (graph.yOf (6.0f), 5.0f);
    EXPECT_FLOAT_EQ (graph.yOf (-48.0f), 83.0f);

    const auto image = snapshot (graph);
    // The coral dot on the curve where -18 dB comes in.
    const auto dotX = graph.xOf (-18.0f), dotY = graph.yOf (graph.outputDb (-18.0f));
    EXPECT_TRUE (near (image.getPixelAt ((int) dotX, (int) dotY), col::coral, 10));
    saveShot (snapshot (graph, 2.0f), "comp-graph-200");

    // Off: no dot, and the curve faded.
    set ("comp_on", 0.0f);
    const auto off = snapshot (graph);
    EXPECT_FALSE (near (off.getPixelAt ((int) dotX, (int) dotY), col::coral, 10));
    EXPECT_EQ (countNear (off, { 5, 5, 78, 78 }, col::teal, 1.0f, 8), 0);
}

TEST_F (CompGraphTest, MeterBarHangsFromTheTop)
{
    const auto track = col::meter;
    meter.reduction = 0.0f;
    auto image = snapshot (meter);
    EXPECT_TRUE (near (pixelAt (image, 13, 2), track));
    meter.reduction = 0.05f; // any reduction shows at least 3 px
    image = snapshot (meter);
    EXPECT_TRUE (near (pixelAt (image, 13, 1), col::coral));
    meter.reduction = 12.0f; // half of 24 dB: half of the 126 px track
    image = snapshot (meter);
    EXPECT_TRUE (near (pixelAt (image, 13, 60), col::coral));
    EXPECT_TRUE (near (pixelAt (image, 13, 66), track));
    meter.reduction = 40.0f;
    image = snapshot (meter);
    EXPECT_TRUE (near (pixelAt (image, 13, 120), col::coral));
}

} // namespace

// The threshold's value and "IN > OUT" stay inside the square and readable at
// every threshold: no curve, dash or edge runs through their letters (near
// 0 dB the value used to stand outside the square and on its edge, and the
// dashes crossed "IN > OUT").
TEST_F (CompGraphTest, ItsTagsStayInsideTheSquareAndClearOfItsLines)
{
    const float scale = 2.0f;
    const int S = 78; // the square's side: the graph's height less 10
    const auto dash = over (col::body, col::coral, 0.7f);
    for (float threshold : { 0.0f, -1.0f, -3.0f, -7.0f, -12.0f, -20.0f, -36.0f, -48.0f })
    {
        SCOPED_TRACE ("threshold " + juce::String (threshold));
        set ("comp_thresh", threshold);
        const auto image = snapshot (graph, scale);
        const auto at = [&] (int x, int y) { return image.getPixelAt (x, y); };
        const auto isNear = [] (juce::Colour a, juce::Colour b, int tolerance) { return (bool) near (a, b, tolerance); };
        // Either curve (teal, the thin one below the knee at 60 %): green and
        // blue well above red, which no grey text or coral dash has.
        const auto isCurve = [] (juce::Colour c) {
            return (int) c.getGreen() - (int) c.getRed() > 20 && (int) c.getBlue() - (int) c.getRed() > 20;
        };
        // The threshold's dashes (coral at 70 %): red well above green and blue.
        const auto isDash = [] (juce::Colour c) {
            return (int) c.getRed() - (int) c.getGreen() > 20 && (int) c.getRed() - (int) c.getBlue() > 20;
        };
        const int line = (int) std::lround ((5.0f + (threshold + 48.0f) / 48.0f * (float) S) * scale);

        // The value's letters: coral pixels in its rows, off the dashed line.
        juce::Rectangle<int> value;
        for (int y = (int) (6 * scale); y < (int) (16 * scale); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (std::abs (x - line) > 2 && isNear (at (x, y), dash, 30))
                    value = value.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : value.getUnion ({ x, y, 1, 1 });
        ASSERT_FALSE (value.isEmpty()) << "the threshold's value is drawn";
        EXPECT_GE (value.getX(), (int) (6 * scale)) << "inside the square";
        EXPECT_LE (value.getRight(), (int) ((5 + S - 1) * scale)) << "inside the square";
        for (int y = value.getY(); y < value.getBottom(); ++y)
            for (int x = value.getX(); x < value.getRight(); ++x)
                EXPECT_FALSE (isCurve (at (x, y)) || isNear (at (x, y), col::grid, 4))
                    << "a line in the value at " << x << ", " << y;

        // "IN > OUT": caption pixels in the square's bottom-right corner.
        juce::Rectangle<int> tag;
        for (int y = (int) ((S - 8) * scale); y < (int) ((S + 5) * scale); ++y)
            for (int x = (int) (S / 2 * scale); x < (int) ((S + 5) * scale); ++x)
                if (isNear (at (x, y), col::caption, 30) && ! isCurve (at (x, y)))
                    tag = tag.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : tag.getUnion ({ x, y, 1, 1 });
        ASSERT_FALSE (tag.isEmpty()) << "IN > OUT is drawn";
        for (int y = tag.getY(); y < tag.getBottom(); ++y)
            for (int x = tag.getX(); x < tag.getRight(); ++x)
                EXPECT_FALSE (isDash (at (x, y)) || isCurve (at (x, y)))
                    << "a line in IN > OUT at " << x << ", " << y;
    }
}
