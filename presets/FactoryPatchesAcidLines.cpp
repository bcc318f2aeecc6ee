#include "FactoryPatchKit.h"

// The pattern presets: each brings its sequencer settings and sixteen steps
// (and, for "Pattern 002" to "Pattern 021", a second pattern). Their sound
// is the neutral patch until it is designed; the lines are final.

namespace vorn {

using namespace factory;

// 5 Pattern 001
Params nightShiftAcidPatch()
{
    auto p = initPatch();
    setSequence (p, rate::sixteenth, 0.0f, 0.8f, key::C, scale::Chromatic);
    setSteps (p, {
        { key::E, -1, kGateNote, 0, 1 },
        { key::E,  0, kGateNote, 0, 0 },
        { key::E, -1, kGateNote, 1, 0 },
        { key::G, -1, kGateNote, 0, 0 },
        { key::D,  0, kGateNote, 0, 0 },
        { key::E,  0, kGateNote, 1, 0 },
        { key::E, -1, kGateNote, 0, 0 },
        { key::E, -1, kGateNote, 0, 1 },
        { key::B,  0, kGateNote, 0, 0 },
        { key::E, -1, kGateNote, 0, 0 },
        { key::G,  0, kGateNote, 0, 0 },
        { key::B,  0, kGateNote, 0, 1 },
        { key::E,  0, kGateNote, 0, 0 },
        { key::G, -1, kGateNote, 0, 0 },
        { key::F, -1, kGateNote, 1, 0 },
        { key::D, -1, kGateNote, 0, 0 },
    });
    return p;
}

// 26 Pattern 002
Params rubberSquelchPatch()
{
    auto p = initPatch();
    setSequence (p, rate::sixteenth, 0.08f, 0.75f, key::E, scale::Phrygian);
    setSteps (p, seqPattern ("E- E-~ E! E- F~ E- G! E- E+ E-~ D! E- C~ B- E! F"));
    return p;
}

SeqPattern rubberSquelchB()
{
    return seqPattern ("E- E-~ E! E- F~ G A! E- E+ E-~ D! E- G~ F E! E-");
}

// 27 Pattern 003
Params midnightAcidPatch()
{
    auto p = initPatch();
    setSequence (p, rate::sixteenth, 0.16f, 0.85f, key::A, scale::Minor);
    setSteps (p, seqPattern ("A- = A-~ C A- _ E~ A- G- A- A-! = C~ D A- E!", { 0, 0, 0, 40, 0, 0, 80, 0, 0, 0, 60, 0, 20, 100, 0, 50 }));
    return p;
}

SeqPattern midnightAcidB()
{
    return seqPattern ("A- = A-~ C A- _ E~ G A- G-~ A-! = C D~ E A+!", { 0, 0, 0, 40, 0, 0, 80, 100, 0, 0, 60, 0, 20, 60, 90, 100 });
}

// 28 Pattern 004
Params screamerPatch()
{
    auto p = initPatch();
    setSequence (p, rate::sixteenth, 0.0f, 0.6f, key::F, scale::Phrygian);
    setSteps (p, seqPattern ("F- F-! F G#~ F- F! C+ F- F-~ F D#! F- G# F-! C~ D#"));
    return p;
}

SeqPattern screamerB()
{
    return seqPattern ("F- F-! F G#~ F- F! C+~ C# F-~ F D#! F- G#! F+ C~ F#");
}

// 29 Pattern 005
Params acidRainPatch()
{
    auto p = initPatch();
    setSequence (p, rate::sixteenth, 0.12f, 0.7f, key::D, scale::Dorian);
    setSteps (p, seqPattern ("D- D D-~ F D- A-! D C~ D- D! F~ G D- A! C+ D-", { -80, 80, -40, 40, -80, 80, -20, 20, -80, 80, -40, 40, -60, 60, -100, 100 }));
    return p;
}

SeqPattern acidRainB()
{
    return seqPattern ("D- D D-~ F D- A-! D B~ C D! F~ G A- A! G+ F", { -80, 80, -40, 40, -80, 80, -20, 20, -80, 80, -40, 40, -60, 60, -100, 100 });
}

// 30 Pattern 006
Params snapperPatch()
{
    auto p = initPatch();
    setSequence (p, rate::sixteenth, 0.22f, 0.5f, key::E, scale::MinorPentatonic);
    setSteps (p, seqPattern ("E- _ E E- _ G E-! _ B- E-~ D E- _ A! E- G+"));
    return p;
}

SeqPattern snapperB()
{
    return seqPattern ("E- _ E E- B- G E-! _ B- E-~ D E+! _ A! G E-");
}

// 31 Pattern 007
Params liquidAcidPatch()
{
    auto p = initPatch();
    setSequence (p, rate::sixteenth, 0.1f, 0.9f, key::A, scale::Dorian);
    setSteps (p, seqPattern ("A- C~ E A- = G~ A F#- A-~ B C! A- E~ D C A-!", { 0, 30, 60, 0, 0, 40, 80, 0, 0, 30, 70, 0, 50, 30, 10, 0 }));
    return p;
}

SeqPattern liquidAcidB()
{
    return seqPattern ("A- C~ E A- = G~ A+ F# A-~ B C! E~ G E D C", { 0, 30, 60, 0, 0, 40, 100, 50, 0, 30, 70, 0, 50, 80, 30, 0 });
}

// 32 Pattern 008
Params screamMachinePatch()
{
    auto p = initPatch();
    setSequence (p, rate::sixteenth, 0.0f, 0.55f, key::F, scale::Minor);
    setSteps (p, seqPattern ("F- F F-! C~ F- G# F-~ F! D# F- C+! F- A#- F~ G# F-"));
    return p;
}

SeqPattern screamMachineB()
{
    return seqPattern ("F- F F-! C~ F- G# A#~ C+! D# F- C+! F- A#- F~ G G#");
}

// 33 Pattern 009
Params detunedAcidPatch()
{
    auto p = initPatch();
    setSequence (p, rate::sixteenth, 0.1f, 0.75f, key::D, scale::Minor);
    setSteps (p, seqPattern ("D- D-~ D F D- C! D- A-~ A# A- D-! F G~ A D- C+"));
    return p;
}

SeqPattern detunedAcidB()
{
    return seqPattern ("D- D-~ D F D- C! D- A-~ A# C+! D+ A G~ F E D-");
}

// 34 Pattern 010
Params squareAcidPatch()
{
    auto p = initPatch();
    setSequence (p, rate::sixteenth, 0.14f, 0.7f, key::E, scale::Dorian);
    setSteps (p, seqPattern ("E- E G~ A E- B-! E- C#~ D E-! E+ D~ C# B- E- F#", { 0, 0, 60, 80, 0, 100, 0, 0, 40, 100, 0, 30, 60, 0, 0, 80 }));
    return p;
}

SeqPattern squareAcidB()
{
    return seqPattern ("E- E G~ A E- B-! E- C#~ D E-! G+ F#~ E C# B- A-", { 0, 0, 60, 80, 0, 100, 0, 0, 40, 100, 100, 60, 30, 0, 0, 80 });
}

// 35 Pattern 011
Params pulseAcidPatch()
{
    auto p = initPatch();
    setSequence (p, rate::sixteenth, 0.18f, 0.6f, key::A, scale::MinorPentatonic);
    setSteps (p, seqPattern ("A- A- C A-! _ E A- G~ A A-! D _ A- C+! G E"));
    return p;
}

SeqPattern pulseAcidB()
{
    return seqPattern ("A- A- C A-! _ E A- G~ A C+! D+~ C+ A G! E D");
}

// 36 Pattern 012
Params octaveHopperPatch()
{
    auto p = initPatch();
    setSequence (p, rate::sixteenth, 0.0f, 0.55f, key::E, scale::Minor);
    setSteps (p, seqPattern ("E- E+ E- E E-! E+ B- B E-~ E G-! G+ E- E+ D-~ D"));
    return p;
}

SeqPattern octaveHopperB()
{
    return seqPattern ("E- E+ E- E E-! E+ B- B E-~ E G-! G+ A- A+! B-~ B");
}

// 37 Pattern 013
Params warehouseAcidPatch()
{
    auto p = initPatch();
    setSequence (p, rate::sixteenth, 0.12f, 0.7f, key::F, scale::Phrygian);
    setSteps (p, seqPattern ("F- F-~ F F- C#~ F- F! G# F- F-~ D#! F- F+ F- C~ A#-", { 0, 0, 80, 0, 0, 0, 80, 0, 0, 0, 80, 0, 100, 0, 60, 0 }));
    return p;
}

SeqPattern warehouseAcidB()
{
    return seqPattern ("F- F-~ F F- C#~ F- F! G# F- C~ D#! F F+ C+! A#~ G#", { 0, 0, 80, 0, 0, 0, 80, 0, 0, 0, 80, 0, 100, 60, 60, 0 });
}

// 38 Pattern 014
Params bubbleAcidPatch()
{
    auto p = initPatch();
    setSequence (p, rate::sixteenth, 0.2f, 0.55f, key::D, scale::Phrygian);
    setSteps (p, seqPattern ("D- _ D-! D# D- _ A-! D- C~ D _ D-! F G~ A D-"));
    return p;
}

SeqPattern bubbleAcidB()
{
    return seqPattern ("D- _ D-! D# D- _ A-! D- C~ D G! D-! F G~ A# A");
}

// 39 Pattern 015
Params slideMonsterPatch()
{
    auto p = initPatch();
    setSequence (p, rate::sixteenth, 0.0f, 0.9f, key::A, scale::Minor);
    setSteps (p, seqPattern ("A-~ E~ A- G-~ C~ A-! E~ D C~ A- = E+~ D~ C A-~ G-"));
    return p;
}

SeqPattern slideMonsterB()
{
    return seqPattern ("A-~ E~ A- G-~ C~ A-! E~ D C~ A+~ G~ E~ D~ C A-~ E-");
}

// 40 Pattern 016
Params seqModWahPatch()
{
    auto p = initPatch();
    setSequence (p, rate::sixteenth, 0.06f, 0.8f, key::E, scale::Phrygian);
    setSteps (p, seqPattern ("E- E- F E- G E- E-~ F E- E-! G E- A~ G F E-", { -60, -30, 0, 30, 60, 90, 60, 30, -60, -30, 0, 30, 60, 100, 50, 0 }));
    return p;
}

SeqPattern seqModWahB()
{
    return seqPattern ("E- E- F E- G E- E-~ F E- E-! C+ B A~ G F D", { -60, -30, 0, 30, 60, 90, 60, 30, 100, 70, 40, 10, -20, -50, -80, -100 });
}

// 41 Pattern 017
Params acidGrowlPatch()
{
    auto p = initPatch();
    setSequence (p, rate::sixteenth, 0.1f, 0.65f, key::D, scale::MinorPentatonic);
    setSteps (p, seqPattern ("D- D-! F D-~ G D- A-! C D- D-~ F! G D- C+ A D-"));
    return p;
}

SeqPattern acidGrowlB()
{
    return seqPattern ("D- D-! F D-~ G D- A-! C D- F~ G! A C+ D+! C+ A");
}

// 42 Pattern 018
Params tripletAcidPatch()
{
    auto p = initPatch();
    setSequence (p, rate::sixteenthTriplet, 0.0f, 0.6f, key::A, scale::Phrygian);
    setSteps (p, seqPattern ("A- A A-! A- A#~ A- A- E A-! A- C+~ A-"));
    return p;
}

SeqPattern tripletAcidB()
{
    return seqPattern ("A- A A-! A- A#~ A- G- G G-! A- C+~ D+!");
}

// 43 Pattern 019
Params fizzAcidPatch()
{
    auto p = initPatch();
    setSequence (p, rate::sixteenth, 0.15f, 0.7f, key::F, scale::Dorian);
    setSteps (p, seqPattern ("F- F F-~ G# F- C! F- D# F-~ F A#! F- C+ F- G#~ G"));
    return p;
}

SeqPattern fizzAcidB()
{
    return seqPattern ("F- F F-~ G# F- C! F- D# A#-~ C D#! F G#~ F D# C");
}

// 44 Pattern 020
Params velvetAcidPatch()
{
    auto p = initPatch();
    setSequence (p, rate::sixteenth, 0.05f, 1.0f, key::E, scale::Minor);
    setSteps (p, seqPattern ("E- = G~ B- E- = D~ E G- = B-~ C E- = F#~ G", { -70, -70, 0, 70, 70, 70, 0, -70, -70, -70, 0, 70, 70, 70, 0, -70 }));
    return p;
}

SeqPattern velvetAcidB()
{
    return seqPattern ("E- = G~ B- E- = D~ E G- = B-~ D E = F#~ B-", { -70, -70, 0, 70, 70, 70, 0, -70, -70, -70, 0, 70, 70, 70, 0, -70 });
}

// 45 Pattern 021
Params acidBurnerPatch()
{
    auto p = initPatch();
    setSequence (p, rate::sixteenth, 0.0f, 0.55f, key::A, scale::MinorPentatonic);
    setSteps (p, seqPattern ("A- A-! C A-~ D A- E! A- G~ A A-! C+ A- E~ G A+!"));
    return p;
}

SeqPattern acidBurnerB()
{
    return seqPattern ("A- A-! C A-~ D A- E! G~ A C+! D+ C+ A G~ E D!");
}

// 61 Pattern 022
Params pattern022Patch()
{
    auto p = initPatch();
    setSequence (p, rate::sixteenth, 0.0f, 0.8f, key::C, scale::Chromatic);
    setSteps (p, {
        { key::E,  0, kGateNote, 0, 0 },
        { key::E, +1, kGateNote, 0, 1 },
        { key::E,  0, kGateNote, 0, 0 },
        { key::E, +1, kGateNote, 0, 1 },
        { key::D,  0, kGateNote, 0, 0 },
        { key::E,  0, kGateNote, 1, 0 },
        { key::E, -1, kGateNote, 0, 1 },
        { key::E, -1, kGateNote, 0, 1 },
        { key::B,  0, kGateNote, 0, 0 },
        { key::E, -1, kGateNote, 0, 0 },
        { key::G,  0, kGateNote, 0, 0 },
        { key::B,  0, kGateNote, 1, 1 },
        { key::E,  0, kGateNote, 0, 0 },
        { key::G, -1, kGateNote, 0, 0 },
        { key::F, -1, kGateNote, 1, 0 },
        { key::E, -1, kGateNote, 0, 0 },
    });
    return p;
}

// 62 Pattern 023
Params pattern023Patch()
{
    auto p = initPatch();
    setSequence (p, rate::sixteenth, 0.08320312f, 0.8f, key::C, scale::Chromatic);
    setSteps (p, {
        { key::A,  0, kGateTie, 0, 0 },
        { key::A,  0, kGateNote, 0, 0 },
        { key::A,  0, kGateNote, 0, 0 },
        { key::A, +1, kGateTie, 1, 1 },
        { key::A,  0, kGateNote, 0, 0 },
        { key::A,  0, kGateNote, 0, 0 },
        { key::A,  0, kGateNote, 0, 0 },
        { key::A,  0, kGateNote, 0, 1 },
        { key::A, +1, kGateNote, 1, 0 },
        { key::A,  0, kGateTie, 0, 0 },
        { key::A, +1, kGateNote, 0, 1 },
        { key::A,  0, kGateNote, 0, 0 },
        { key::A,  0, kGateNote, 0, 0 },
        { key::A,  0, kGateNote, 0, 0 },
        { key::A,  0, kGateNote, 0, 0 },
        { key::A,  0, kGateNote, 0, 0 },
    });
    return p;
}

// 63 Pattern 024
Params pattern024Patch()
{
    auto p = initPatch();
    setSequence (p, rate::sixteenth, 0.0f, 0.8f, key::C, scale::Chromatic);
    setSteps (p, {
        { key::E, -1, kGateNote, 0, 1 },
        { key::E,  0, kGateNote, 0, 0 },
        { key::E, -1, kGateNote, 1, 0 },
        { key::E, -1, kGateNote, 0, 0 },
        { key::C,  0, kGateNote, 0, 0 },
        { key::E,  0, kGateNote, 1, 0 },
        { key::E, -1, kGateNote, 0, 0 },
        { key::A, +1, kGateNote, 0, 0 },
        { key::B,  0, kGateNote, 0, 0 },
        { key::E, -1, kGateNote, 0, 0 },
        { key::G,  0, kGateNote, 0, 0 },
        { key::B,  0, kGateNote, 0, 1 },
        { key::E,  0, kGateNote, 0, 0 },
        { key::G, -1, kGateNote, 0, 0 },
        { key::D, -1, kGateNote, 1, 0 },
        { key::E, -1, kGateNote, 0, 0 },
    });
    return p;
}

// 64 Pattern 025
Params pattern025Patch()
{
    auto p = initPatch();
    setSequence (p, rate::sixteenth, 0.0f, 0.75f, key::C, scale::Minor);
    setSteps (p, seqPattern ("C C C+ C C C+ C C~ C+!~ C~ C C! C C+ C+!~ C"));
    return p;
}

// 65 Pattern 026
Params pattern026Patch()
{
    auto p = initPatch();
    setSequence (p, rate::sixteenth, 0.08f, 0.7f, key::C, scale::Minor);
    setSteps (p, seqPattern ("C~ C C+! C+ C~ C C+ C+! C~ C C+!~ C! C~ C C+! C+"));
    return p;
}

// 66 Pattern 027
Params pattern027Patch()
{
    auto p = initPatch();
    setSequence (p, rate::sixteenth, 0.0f, 0.75f, key::C, scale::HarmonicMinor);
    setSteps (p, seqPattern ("C+! G-! G B! G~ B+! G#+ B+!~ G+!~ C'+ D#+~ G+~ C+~ C~ C+!~ B"));
    return p;
}

// 67 Pattern 028
Params pattern028Patch()
{
    auto p = initPatch();
    setSequence (p, rate::sixteenth, 0.12f, 0.6f, key::C, scale::Minor);
    setSteps (p, seqPattern ("C _ C~ C C~ C-~ C _ C _ C~ C C~ C-~ C _"));
    return p;
}

// 68 Pattern 029
Params pattern029Patch()
{
    auto p = initPatch();
    setSequence (p, rate::sixteenth, 0.0f, 0.6f, key::C, scale::Phrygian);
    setSteps (p, seqPattern ("C!~ C+ C C+!~ C-~ C C#~ C#+ C#+ G!~ G#~ G G!~ G! _ _"));
    return p;
}

// 69 Pattern 030
Params pattern030Patch()
{
    auto p = initPatch();
    setSequence (p, rate::sixteenth, 0.0f, 0.9f, key::C, scale::Minor);
    setSteps (p, seqPattern ("C!~ C+!~ C+!~ C+!~ C!~ C C!~ C+!~ C+!~ C+!~ C!~ C C C+! C'+! C'+!"));
    return p;
}

// 70 Pattern 031
Params pattern031Patch()
{
    auto p = initPatch();
    setSequence (p, rate::sixteenth, 0.1f, 0.65f, key::C, scale::Phrygian);
    setSteps (p, seqPattern ("C~ G#- C~ C! C!~ C C#! C'+ _ C+!~ C G# C~ C C-!~ C#-"));
    return p;
}

// 71 Pattern 032
Params pattern032Patch()
{
    auto p = initPatch();
    setSequence (p, rate::sixteenth, 0.1f, 0.75f, key::E, scale::Minor);
    setSteps (p, seqPattern ("E!~ D+ G+! E! D+ G+! F# D+! A+! F#! D+! A+! G! D+! B+ G!"));
    return p;
}

// 72 Pattern 033
Params pattern033Patch()
{
    auto p = initPatch();
    setSequence (p, rate::sixteenth, 0.08f, 0.75f, key::C, scale::Phrygian);
    setSteps (p, seqPattern ("C~ C C~ C# C G!~ G~ G#!~ G C'+~ C-~ G F!~ G~ A#-!~ C#-~"));
    return p;
}

// 79 Pattern 034
Params pattern034Patch()
{
    auto p = initPatch();
    setSequence (p, rate::sixteenth, 0.1f, 0.55f, key::Cs, scale::Phrygian);
    setSteps (p, seqPattern ("C# D+ F# A B B A+ G# F# E+ E D D E+ F# G#"));
    return p;
}

} // namespace vorn
