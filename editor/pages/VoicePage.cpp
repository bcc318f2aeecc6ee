/*
 * Lays out the page that controls how notes are played and keeps its controls in step with the
 * settings. The constructor builds every card, stores pointers to the controls that depend on
 * other settings, then runs the timer callback once before starting the timer. Each callback packs
 * the voice switches and the pump switches into two small numbers and compares them with
 * voiceState and pumpState. Only a group whose number has changed is enabled, dimmed, shown or
 * hidden again.
 */
#include "VoicePage.h"

#include "editor/look/Palette.h"
#include "engine/effects/Pump.h"
#include "processor/EditorLink.h"

VoicePage::VoicePage (EditorLink& p)
    : bank (p.parameterState(), *this),
      pumpGraph (p),
      tuning (p),
      seqOn (p.parameterState().getRawParameterValue ("seq_on")),
      voiceMode (p.parameterState().getRawParameterValue ("voice_mode")),
      glideSlide (p.parameterState().getRawParameterValue ("glide_slide")),
      pumpOn (p.parameterState().getRawParameterValue ("pump_on")),
      pumpBass (p.parameterState().getRawParameterValue ("pump_bass")),
      pumpSrc (p.parameterState().getRawParameterValue ("pump_src"))
{
    setSize (kWidth, kHeight);
    addHeading (16, 0, "Voice", "How notes are played  |  Mono, legato slides, unison, Duck & Pump and the key");

    addCard ({ 16, 26, 476, 160 }, "Mode and glide", col::teal);
    bank.combo ("voice_mode", 32, 108, 150, "Voice mode", true, 26);
    slideOnlyToggle = bank.toggle ("glide_slide", "Slide only", 32, 146, 150);
    glideKnob = bank.knob ("glide", "Glide", 204, 72, 76, "Other notes");
    slideKnob = bank.knob ("slide_time", "Slide", 296, 72, 76, "Overlapping");
    bank.addLinkIcon (slideKnob, "Linked: same control as Slide in the Accent & Slide card (Filter page)");

    addCard ({ 504, 26, 476, 160 }, "Unison", col::teal);
    bank.knob ("uni_voices", "Voices", 520, 72, 76, "1 = off");
    bank.knob ("uni_detune", "Detune", 620, 72, 76, "Pitch spread");
    bank.knob ("uni_width", "Width", 720, 72, 76, "Stereo spread");

    addCard ({ 16, 200, 964, 186 }, "Duck & Pump", col::teal);
    bank.toggle ("pump_on", "On", 32, 244, 70);
    bank.combo ("pump_src", 32, 300, 112, "Source", true, 26);
    rateBox = bank.combo ("pump_rate", 32, 348, 112, "Rate", true, 26);
    // Spaced by their subtitles, not evenly: the three long ones get the
    // room the short "Kick level" and "Swell shape" leave.
    amountKnob = bank.knob ("pump_depth", "Amount", 165, 256, 76, "How far it ducks");
    // The beat and the side-chain modes time their duck differently: each
    // pair shares one place and the timer shows the one that applies.
    attackKnob = bank.knob ("pump_attack", "Attack", 249, 256, 76, "How fast it lands");
    // Both knobs of a pair are created at the same position, so exactly one of them may be visible
    // at a time; timerCallback() sees to that.
    scAttackKnob = bank.knob ("pump_sc_attack", "Attack", 249, 256, 76, "How fast it lands");
    releaseKnob = bank.knob ("pump_release", "Release", 332, 256, 76, "Swell back time");
    scReleaseKnob = bank.knob ("pump_sc_release", "Release", 332, 256, 76, "Swell back time");
    thresholdKnob = bank.knob ("pump_thresh", "Threshold", 412, 256, 76, "Kick level");
    curveKnob = bank.knob ("pump_curve", "Curve", 491, 256, 76, "Swell shape");
    belowKnob = bank.knob ("pump_xover", "Below", 586, 250, 76);
    bassOnlyToggle = bank.toggle ("pump_bass", "Bass only", 578, 346, 100);
    pumpGraph.setBounds (692, 236, 276, 138);
    // The graph and the tuning readout are members of the page, so they are only attached as
    // children here and are destroyed with it.
    addAndMakeVisible (pumpGraph);

    addCard ({ 16, 400, 476, 124 }, "Key", col::teal);
    bank.combo ("key_root", 32, 462, 74, "Root", true, 26);
    bank.combo ("key_scale", 118, 462, 160, "Scale", true, 26);
    bank.toggle ("sub_root", "Sub follows root", 296, 463, 180);

    addCard ({ 504, 400, 476, 124 }, "Kick and sub tuning", col::teal);
    tuning.setBounds (520, 450, 444, 66);
    addAndMakeVisible (tuning);

    for (const Divider d : { Divider { 288, 76, 172 }, Divider { 608, 76, 172 }, Divider { 708, 76, 172 },
                             Divider { 158, 246, 372 }, Divider { 572, 246, 372 }, Divider { 684, 246, 372 } })
        dividers.push_back (d);
    notes.push_back ({ { 386, 78, 96, 100 }, "Legato + Slide only = classic acid slides.", 12.0f });
    notes.push_back ({ { 812, 78, 156, 100 },
                       "Stacks detuned copies of every oscillator. They share the note's filter, so unison is light on CPU.",
                       12.0f });
    notes.push_back ({ { 32, 494, 444, 24 },
                       "Played notes snap to the scale (Chromatic = off). Presets never change the key.",
                       12.0f });

    // Has to come after all the controls exist, since the callback uses their pointers unchecked.
    // Both stored states start at -1, which no packed number can equal, so this first call applies
    // everything and the page opens in the right state.
    timerCallback();
    startTimer (100);
}

VoicePage::~VoicePage() = default;

void VoicePage::timerCallback()
{
    const bool seq = seqOn->load() > 0.5f;
    const bool mono = (int) voiceMode->load() != 0; // "Poly" 0, "Mono" 1, "Legato" 2
    const bool slideOnly = glideSlide->load() > 0.5f;
    // One bit per switch: mono 1, sequencer 2, slide only 4. Legato with the sequencer on and
    // slide only off gives 3. A new switch that affects these controls needs its own bit, or a
    // change to it would go unnoticed.
    const int voice = 2 * (int) seq + (int) mono + 4 * (int) slideOnly;
    if (voice != voiceState)
    {
        voiceState = voice;
        // Glide serves the notes that do not overlap, so it has no work in Poly or once slide only
        // is on.
        const bool glideApplies = mono && ! slideOnly;
        glideKnob->setEnabled (glideApplies);
        bank.dimKnob (glideKnob, ! glideApplies);
        // The sequencer's slides use the slide time in every voice mode.
        const bool slideApplies = seq || mono;
        slideKnob->setEnabled (slideApplies);
        bank.dimKnob (slideKnob, ! slideApplies);
        // Slide only is a choice within Mono and Legato, so in Poly it is both disabled and faded.
        slideOnlyToggle->setEnabled (mono);
        slideOnlyToggle->setAlpha (mono ? 1.0f : ControlBank::kDimAlpha);
    }

    const bool on = pumpOn->load() > 0.5f;
    const bool bass = pumpBass->load() > 0.5f;
    const bool sidechain = (int) pumpSrc->load() == vorn::kPumpSidechain;
    const int pump = (int) on + 2 * (int) bass + 4 * (int) sidechain;
    // Leaves the whole callback, so anything added below runs only when a pump switch has changed.
    // Checks that belong to other controls must go above this line.
    if (pump == pumpState)
        return;
    pumpState = pump;

    // The number covers the source, so a pair swaps on the first tick after the source changes.
    // With the pump on, bass only off and the side chain chosen it is 5, and the two side-chain
    // knobs show.
    bank.setKnobVisible (attackKnob, ! sidechain);
    bank.setKnobVisible (releaseKnob, ! sidechain);
    bank.setKnobVisible (scAttackKnob, sidechain);
    bank.setKnobVisible (scReleaseKnob, sidechain);
    // Fading only: every pump control stays usable while the pump is off.
    for (auto* knob : { amountKnob, attackKnob, scAttackKnob, releaseKnob, scReleaseKnob, curveKnob })
        bank.dimKnob (knob, ! on);
    // Only the side-chain source compares the kick with a threshold, so the knob fades for the
    // others even while the pump is on.
    bank.dimKnob (thresholdKnob, ! on || ! sidechain);
    bank.dimKnob (belowKnob, ! bass || ! on);
    // Bass only fades with the pump alone, not with its own state, because it is the switch that
    // brings the Below knob to life.
    bassOnlyToggle->setAlpha (on ? 1.0f : ControlBank::kDimAlpha);
    // The condition reads as (off or side chain): a duck that follows the kick's level has no
    // rate, so the box is at full strength only for the other sources with the pump on.
    rateBox->setAlpha (! on || sidechain ? ControlBank::kDimAlpha : 1.0f);
}
