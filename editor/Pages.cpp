/*
 * Supplies the table of tabs that the main panel uses when its caller passes no list. Each entry
 * pairs a title and a help text with a factory, which gets an editor's link and returns a new page
 * that the caller owns.
 */
#include "Pages.h"

#include "editor/look/Page.h"
#include "editor/pages/EffectsPage.h"
#include "editor/pages/FilterPage.h"
#include "editor/pages/LfoPage.h"
#include "editor/pages/MatrixPage.h"
#include "editor/pages/MsegPage.h"
#include "editor/pages/OscPage.h"
#include "editor/pages/VoicePage.h"
#include "editor/sequencer/SeqPage.h"
#include "processor/EditorLink.h"

// Ignores the link but takes it, so that its signature matches the factories in the table below
// and it can fill the same slot.
std::unique_ptr<juce::Component> emptyPage (EditorLink&)
{
    return std::make_unique<Page>();
}

// The table is shared by every editor in the process and outlives each of them, so its lambdas
// capture nothing: whatever a page needs must come through the link passed at the call.
const std::vector<TabPage>& editorPages()
{
    // Built once: the texts hold no per-editor state.
    static const std::vector<TabPage> pages {
        { "Oscillators", "Oscillators\nThe 8 oscillators, the sub, and the stereo and output controls.",
          [] (EditorLink& p) -> std::unique_ptr<juce::Component> { return std::make_unique<OscPage> (p.parameterState()); } },
        { "Filter + Env", "Filter + Env\nThe filter, the four envelopes, Accent & Slide and the distortion.",
          [] (EditorLink& p) -> std::unique_ptr<juce::Component> { return std::make_unique<FilterPage> (p.parameterState()); } },
        { "LFOs", "LFOs\nFour LFOs: repeating wobbles you route on the Matrix page.", makeLfoPage },
        { "Multi-stage", "Multi-stage\nFour envelopes you draw yourself. Loop one to make a custom LFO.", makeMsegPage },
        { "Matrix", "Matrix\nConnects sources (LFOs, envelopes, mod wheel...) to what they move.", makeMatrixPage },
        { "Voice", "Voice\nPoly, mono or legato, glide, unison and the Pump.",
          [] (EditorLink& p) -> std::unique_ptr<juce::Component> { return std::make_unique<VoicePage> (p); } },
        { "Effects", "Effects\nChorus, Phaser, Delay, Reverb, EQ and Compressor, in that order, plus the FX low cut.",
          [] (EditorLink& p) -> std::unique_ptr<juce::Component> { return std::make_unique<EffectsPage> (p); } },
        { "Sequencer", "Sequencer\nThe 16-step acid sequencer, pattern banks, chain and MIDI export.", makeSeqPage },
    };
    // The reference stays valid after the return because the table is static.
    return pages;
}
