#include "GraphView.h"

GraphView::GraphView (juce::AudioProcessorValueTreeState& s)
    : state (&s)
{
    startTimer (kTickMs);
}

void GraphView::timerCallback()
{
    const double h = stateHash();
    // An unordered comparison (a NaN on either side) counts as a change.
    if (! (h == lastHash) && isShowing())
    {
        lastHash = h;
        repaint();
    }
}
