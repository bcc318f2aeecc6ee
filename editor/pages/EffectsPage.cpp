/*
 * Builds the effects page and keeps its controls faded to match what is in use. The constructor
 * creates the controls through the bank, in absolute page coordinates, and keeps pointers to those
 * that fade. It ends by running the timer callback once by hand and then starting the timer. Each
 * tick packs the watched switches into one integer and returns at once if it equals the last one
 * applied. Otherwise it fades whole effects first and then corrects the single controls that
 * depend on a second switch, so that order matters.
 */
#include "EffectsPage.h"

#include "editor/look/Palette.h"
#include "engine/effects/Reverb.h"
#include "processor/EditorLink.h"

// The raw value pointers are looked up once here because the timer reads them on each tick. The
// compressor graph is handed the address of the meter, which its own timer writes to, so the meter
// has to stay declared before the graph and thereby outlive it.
EffectsPage::EffectsPage (EditorLink& p)
    : bank (p.parameterState(), *this),
      eqGraph (p.parameterState()),
      compGraph (p, &meter),
      chorusOn (p.parameterState().getRawParameterValue ("chorus_on")),
      phaserOn (p.parameterState().getRawParameterValue ("ph_on")),
      delayOn (p.parameterState().getRawParameterValue ("dly_on")),
      reverbOn (p.parameterState().getRawParameterValue ("rev_on")),
      eqOn (p.parameterState().getRawParameterValue ("eq_on")),
      compOn (p.parameterState().getRawParameterValue ("comp_on")),
      phaserSync (p.parameterState().getRawParameterValue ("ph_sync")),
      delaySyncValue (p.parameterState().getRawParameterValue ("dly_sync")),
      reverbTypeValue (p.parameterState().getRawParameterValue ("rev_type"))
{
    setSize (kWidth, kHeight);
    auto& state = p.parameterState();

    meter.setTooltip ("Gain reduction\nHow far the Compressor is turning the sound down right now.");
    eqGraph.setTooltip ("EQ response\nWhat the EQ does to each frequency: up is louder, down quieter. Drag a dot to "
                        "move its band (across = frequency, up/down = gain; hold Shift or Ctrl for fine moves), "
                        "scroll on the mid dot for Q, double-click a dot for 0 dB.");
    compGraph.setTooltip ("Compressor\nThe square: level in (across) against level out (up). It follows the diagonal "
                          "up to the Threshold (dashed), then bends flatter by the Ratio; the dot is the level coming "
                          "in now. Right: how far it has turned the sound down over the last few seconds.");

    addHeading (16, 0, "Effects",
                "In this order: Chorus > Phaser > Delay > Reverb > EQ > Compressor  |  the FX low cut keeps the sub dry");

    // A null kind leaves out the card's menu, as for the FX low cut, which then needs no prefix
    // either.
    const auto card = [this, &state] (juce::Rectangle<int> bounds, const char* title, const char* kind,
                                      const char* prefix) {
        addCard (bounds, title, col::teal);
        if (kind != nullptr)
            addCardMenu (state, bounds, kind, prefix, {});
    };

    card ({ 16, 26, 284, 128 }, "Chorus", "chorus", "chorus_");
    // The pointers to the On toggles are not kept, here or on the other cards: they are never
    // faded, so the switch that brings an effect back stays at full strength.
    bank.toggle ("chorus_on", "On", 204, 39, 60);
    chorusModes[0] = bank.toggle ("chorus_1", "Chorus I", 32, 82, 100);
    chorusModes[1] = bank.toggle ("chorus_2", "Chorus II", 32, 118, 100);
    chorusKnobs[0] = bank.knob ("chorus_mix", "Mix", 140, 64, 66);
    chorusKnobs[1] = bank.knob ("chorus_width", "Width", 214, 64, 66);

    card ({ 312, 26, 510, 128 }, "Phaser", "phaser", "ph_");
    bank.toggle ("ph_on", "On", 726, 39, 60);
    phaserBoxes[0] = bank.combo ("ph_stages", 328, 74, 100, {}, false, 26);
    phaserBoxes[1] = bank.combo ("ph_sync", 328, 122, 100, "Sync", false, 26);
    // The same knob is stored twice: in the array it fades with the whole effect, and through its
    // own pointer the timer can fade it alone when the rate is synced.
    phaserRate = phaserKnobs[0] = bank.knob ("ph_rate", "Rate", 440, 64, 66);
    phaserKnobs[1] = bank.knob ("ph_depth", "Depth", 514, 64, 66);
    phaserKnobs[2] = bank.knob ("ph_fb", "Feedback", 588, 64, 66);
    phaserKnobs[3] = bank.knob ("ph_stereo", "Stereo", 662, 64, 66);
    phaserKnobs[4] = bank.knob ("ph_mix", "Mix", 736, 64, 66);

    card ({ 834, 26, 146, 128 }, "FX low cut", nullptr, nullptr);
    // Under the card's title rather than beside it: the caption starts 4 px
    // lower than the row's others to clear the title, and the dial is 4 px
    // smaller so the box keeps the row's bottom.
    lowCut = bank.knob ("fx_lowcut", "Below", 874, 68, 66);
    lowCut->setBounds (874, 82, 66, 70);

    card ({ 16, 162, 964, 128 }, "Delay", "delay", "dly_");
    bank.toggle ("dly_on", "On", 884, 175, 60);
    delayBoxes[0] = bank.combo ("dly_mode", 32, 220, 150, "Mode", false, 26);
    delayBoxes[1] = bank.combo ("dly_div", 104, 256, 78, {}, false, 26);
    delaySync = bank.toggle ("dly_sync", "Sync", 32, 257, 68);
    // Stored twice for the same reason as the phaser's rate: Time also fades alone while the delay
    // is synced.
    delayTime = delayKnobs[0] = bank.knob ("dly_time", "Time", 206, 200, 66);
    delayKnobs[1] = bank.knob ("dly_fb", "Feedback", 282, 200, 66);
    delayKnobs[2] = bank.knob ("dly_locut", "Low cut", 358, 200, 66);
    delayKnobs[3] = bank.knob ("dly_hicut", "High cut", 434, 200, 66);
    delayKnobs[4] = bank.knob ("dly_duck", "Ducking", 510, 200, 66);
    delayKnobs[5] = bank.knob ("dly_mix", "Mix", 586, 200, 66);
    // At x 194 the line falls midway between the Mode box, which ends at 32 + 150 = 182, and the
    // Time knob at 206.
    dividers.push_back ({ 194, 204, 282 });

    card ({ 16, 298, 964, 128 }, "Reverb", "reverb", "rev_");
    bank.toggle ("rev_on", "On", 884, 311, 60);
    reverbType = bank.combo ("rev_type", 32, 356, 150, "Type", false, 26);
    // Warp stands apart, right of the Mix knob: only the fourth type uses it.
    reverbWarp = reverbKnobs[6] = bank.knob ("rev_warp", "Warp", 662, 336, 66);
    reverbKnobs[0] = bank.knob ("rev_size", "Size", 206, 336, 66);
    reverbKnobs[1] = bank.knob ("rev_decay", "Decay", 282, 336, 66);
    reverbKnobs[2] = bank.knob ("rev_pre", "Pre-delay", 358, 336, 66);
    reverbKnobs[3] = bank.knob ("rev_damp", "Damping", 434, 336, 66);
    reverbKnobs[4] = bank.knob ("rev_locut", "Low cut", 510, 336, 66);
    reverbKnobs[5] = bank.knob ("rev_mix", "Mix", 586, 336, 66);
    dividers.push_back ({ 194, 340, 418 });
    dividers.push_back ({ 650, 340, 418 });

    card ({ 16, 434, 524, 190 }, "EQ", "eq", "eq_");
    bank.toggle ("eq_on", "On", 444, 447, 60);
    eqGraph.setBounds (32, 478, 492, 52);
    addAndMakeVisible (eqGraph);
    const std::pair<const char*, const char*> eq[] = {
        { "eq_lo_freq", "Low" },
        { "eq_lo_gain", "Gain" },
        { "eq_mid_freq", "Mid" },
        { "eq_mid_gain", "Gain" },
        { "eq_mid_q", "Q" },
        { "eq_hi_freq", "High" },
        { "eq_hi_gain", "Gain" },
        { "eq_mix", "Mix" },
    };
    // Knobs 60 px wide stand 62 px apart, so the eighth starts at 30 + 62 * 7 = 464 and ends at
    // 524, inside the card's right edge at 540.
    for (int i = 0; i < 8; ++i)
        eqKnobs[i] = bank.knob (eq[i].first, eq[i].second, 30 + 62 * i, 532, 60);
    // Each line stands 3 px left of the knob that opens the next group: Mid at 154, High at 340
    // and Mix at 464. Moving the knob row means moving these too.
    for (int x : { 151, 337, 461 })
        dividers.push_back ({ x, 536, 620 });

    card ({ 552, 434, 428, 190 }, "Compressor", "compressor", "comp_");
    bank.toggle ("comp_on", "On", 884, 447, 60);
    // A height of 88 gives the graph a square of 78 px, which leaves 186 - 78 - 18 = 90 px for its
    // history strip.
    compGraph.setBounds (690, 442, 186, 88);
    addAndMakeVisible (compGraph);
    const std::pair<const char*, const char*> comp[] = {
        { "comp_thresh", "Thresh" },
        { "comp_ratio", "Ratio" },
        { "comp_attack", "Attack" },
        { "comp_release", "Release" },
        { "comp_makeup", "Makeup" },
        { "comp_mix", "Mix" },
    };
    // The last knob ends at 566 + 62 * 5 + 60 = 936, just left of the meter at 940.
    for (int i = 0; i < 6; ++i)
        compKnobs[i] = bank.knob (comp[i].first, comp[i].second, 566 + 62 * i, 532, 60);
    meter.setBounds (940, 478, 26, 140);
    addAndMakeVisible (meter);

    // Applies the right fading before the first tick. It has to come after all the controls are
    // made, since the callback follows the stored pointers without checking them.
    timerCallback();
    startTimer (100);
}

// The graphs go before the bank (they are declared after it).
EffectsPage::~EffectsPage() = default;

void EffectsPage::timerCallback()
{
    const bool chorus = chorusOn->load() > 0.5f, phaser = phaserOn->load() > 0.5f, delay = delayOn->load() > 0.5f,
               reverb = reverbOn->load() > 0.5f, eq = eqOn->load() > 0.5f, comp = compOn->load() > 0.5f;
    const bool phaserSynced = phaserSync->load() > 0.5f; // any division but free-running
    const bool delaySynced = delaySyncValue->load() > 0.5f;
    const bool massive = (int) reverbTypeValue->load() == vorn::Reverb::kMassive; // the only type that uses Warp

    // One bit per switch: chorus and a synced delay give 1 + 4 + 128 = 133. A new switch needs a
    // bit of its own, or a change of it alone would go unnoticed.
    const int state = (int) chorus + 2 * (int) phaser + 4 * (int) delay + 8 * (int) reverb + 16 * (int) eq
        + 32 * (int) comp + 64 * (int) phaserSynced + 128 * (int) delaySynced + 256 * (int) massive;
    // The packed value is never negative, so the initial -1 makes the first call apply everything.
    if (state == effectState)
        return;
    effectState = state;

    // Fading only: nothing is disabled or hidden.
    const auto alpha = [] (bool full) { return full ? 1.0f : ControlBank::kDimAlpha; };

    for (auto* k : chorusKnobs)
        bank.dimKnob (k, ! chorus);
    for (auto* t : chorusModes)
        t->setAlpha (alpha (chorus));

    for (auto* k : phaserKnobs)
        bank.dimKnob (k, ! phaser);
    // Has to follow the loop, which has just set the rate knob to full along with the others.
    if (phaser && phaserSynced)
        bank.dimKnob (phaserRate, true);
    for (auto* b : phaserBoxes)
        b->setAlpha (alpha (phaser));

    for (auto* k : delayKnobs)
        bank.dimKnob (k, ! delay);
    // Without this test, a delay that is off and unsynced would have its Time knob brought back to
    // full after the loop faded it.
    if (delay)
        bank.dimKnob (delayTime, delaySynced);
    // The division box and the Time knob are opposites: while the delay is on, exactly one of them
    // is at full strength.
    delayBoxes[1]->setAlpha (alpha (delay && delaySynced));
    delayBoxes[0]->setAlpha (alpha (delay));
    delaySync->setAlpha (alpha (delay));

    for (auto* k : reverbKnobs)
        bank.dimKnob (k, ! reverb);
    // Warp is also in the array, so it follows the same pattern as Time: the loop decides while
    // the reverb is off, the type while it is on.
    if (reverb)
        bank.dimKnob (reverbWarp, ! massive);
    reverbType->setAlpha (alpha (reverb));

    for (auto* k : eqKnobs)
        bank.dimKnob (k, ! eq);

    for (auto* k : compKnobs)
        bank.dimKnob (k, ! comp);
    // Only the meter is faded from here. The EQ and compressor graphs read their own on switch
    // when they paint and dim their drawing themselves.
    meter.setAlpha (alpha (comp));

    // The low cut feeds only the chorus, phaser, delay and reverb.
    bank.dimKnob (lowCut, ! (chorus || phaser || delay || reverb));
}
