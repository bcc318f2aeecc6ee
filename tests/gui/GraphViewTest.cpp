// The graph base repaints only when what it draws has changed and it is on
// screen. Ticks are by hand; a display gives the graph a window to show in,
// and a stand-in for the graph's image cache counts its repaint requests
// (when the window system paints is none of the graph's business).

#include "GuiHarness.h"

#include "editor/look/GraphView.h"

#include <limits>

using namespace vorngui;

namespace {

class CountingGraph : public GraphView
{
public:
    explicit CountingGraph (juce::AudioProcessorValueTreeState& s) : GraphView (s)
    {
        setCachedComponentImage (new Requests (*this));
    }
    double hash = 0.0;
    int requests = 0;
    double stateHash() override { return hash; }
    void paint (juce::Graphics&) override {}
    double painted() const { return lastHash; }

private:
    struct Requests : juce::CachedComponentImage
    {
        explicit Requests (CountingGraph& g) : graph (g) {}
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override
        {
            ++graph.requests;
            return true;
        }
        bool invalidate (const juce::Rectangle<int>&) override
        {
            ++graph.requests;
            return true;
        }
        void releaseResources() override {}
        CountingGraph& graph;
    };
};

class DesktopGraph : public GuiTest
{
protected:
    juce::Component window;
    CountingGraph graph { processor.parameterState() };

    void SetUp() override { VORN_NEEDS_DISPLAY(); }

    DesktopGraph()
    {
        graph.stopTimer(); // ticked by hand
        graph.setBounds (0, 0, 200, 100);
        window.setSize (200, 100);
        window.addAndMakeVisible (graph);
    }

    // The repaints one tick asks for.
    int tick()
    {
        const int before = graph.requests;
        graph.timerCallback();
        return graph.requests - before;
    }
};

} // namespace

TEST_F (GuiTest, GraphStartsWithItsTimerAndNoHash)
{
    CountingGraph graph (processor.parameterState());
    EXPECT_TRUE (graph.isTimerRunning());
    EXPECT_EQ (graph.getTimerInterval(), 66);
    EXPECT_EQ (graph.painted(), -1.0);

    graph.hash = 3.0;
    graph.timerCallback();
    EXPECT_EQ (graph.painted(), -1.0) << "not on screen: no repaint, the old hash stays";
}

TEST_F (DesktopGraph, ConstantHashRepaintsOnce)
{
    OnDesktop shown (window);
    graph.hash = 5.0;
    EXPECT_EQ (tick(), 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (tick(), 0);
    graph.hash = 6.0;
    EXPECT_EQ (tick(), 1);
}

TEST_F (DesktopGraph, NanHashRepaintsEveryTick)
{
    OnDesktop shown (window);
    graph.hash = std::numeric_limits<double>::quiet_NaN();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (tick(), 1);
}

TEST_F (DesktopGraph, HiddenGraphCatchesUpWhenShownAgain)
{
    OnDesktop shown (window);
    graph.hash = 1.0;
    tick();
    graph.setVisible (false);
    graph.hash = 2.0;
    EXPECT_EQ (tick(), 0);
    EXPECT_EQ (graph.painted(), 1.0);
    graph.setVisible (true);
    EXPECT_EQ (tick(), 1) << "the first tick after showing repaints";
    EXPECT_EQ (graph.painted(), 2.0);
    EXPECT_EQ (tick(), 0);
}
