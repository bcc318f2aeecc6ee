/*
 * Turns a parameter id into the text shown as its help, and decides whether tooltips appear at
 * all. The literal rows become a sorted map from key to one joined string the first time a lookup
 * or a count asks for it, and later calls only read that map. A lookup first drops the block
 * number from ids such as "o3_semi", so one row serves every numbered block of its kind.
 * Separately, a process-wide flag, seeded from the settings on first use, is consulted whenever
 * the tooltip window asks for a tip; an empty string then means there is nothing to show. Both
 * states are function-local statics, so neither depends on the order in which global objects are
 * constructed.
 */
#include "HelpTexts.h"

#include "files/Settings.h"

#include <map>

namespace {

// One help entry as three pointers to string literals. Keeping it a plain aggregate lets the big
// array be constant data, with no juce::String made for it at start-up; the strings are made
// later, when helpTable() first runs. The fields are filled by position, so changing their order
// here means changing it in each row too.
struct Row
{
    // Must be in the reduced form that helpFor() looks up. A row keyed "o3_semi" could not be
    // found, because that id has become "o_semi" before the search. A digit further in is fine:
    // "chorus_1" has a letter in second place, so it is kept whole. Keys become juce::String
    // through the plain const char* constructor rather than fromUTF8, so keep them to ASCII.
    const char* key;
    // Becomes the first line of the help text. It must not contain a line break itself, since the
    // first break is what separates title from body for whoever reads the joined string.
    const char* title;
    // Follows the title after one line break. Symbols outside ASCII are allowed here and in the
    // title, as both are decoded as UTF-8.
    const char* body;
};

// Keys are parameter ids, with the block number taken out of numbered blocks.
// Texts are plain ASCII or UTF-8 read through fromUTF8.
const Row kRows[] = {
    // Oscillators
    { "o_wave", "Wave", "The oscillator's waveform: sine, saw, square, triangle or noise. Pulse width applies to the square only." },
    { "o_level", "Level", "How loud this oscillator is in the mix. At 0 % it is silent and costs nothing." },
    { "o_semi", "Semitones", "Tunes the oscillator up or down in semitones, up to two octaves either way." },
    { "o_cents", "Fine", "Fine tuning in cents (hundredths of a semitone). A few cents against another oscillator thickens the sound." },
    { "o_pw", "Pulse width", "The square wave's duty cycle: 50 % is hollow, narrower pulses sound thinner and more nasal. Square wave only." },
    { "o_pan", "Pan", "Places this oscillator left or right in the stereo field." },

    // Sub, width and globals
    { "sub_wave", "Sub wave", "The sub oscillator's waveform. Sine is the cleanest low end; the others add harmonics that small speakers can play." },
    { "sub_level", "Sub level", "How loud the sub oscillator is. 0 % turns it off." },
    { "sub_oct", "Octaves down", "How many octaves below the played note the sub sits (0 = the note itself)." },
    { "sub_direct", "Clean sub", "How much of the sub skips the filter. Turn it up to keep the low end solid while the filter sweeps." },
    { "sub_pan", "Sub pan", "Places the sub left or right. Keep it centred for a firm low end." },
    { "bass_mono", "Bass mono", "Folds everything below the Mono below frequency to mono, so the low end stays centred on any system." },
    { "bass_mono_freq", "Mono below", "Bass mono makes the sound mono below this frequency. Only used with Bass mono on." },
    { "spread", "Spread", "Pans the oscillators apart, odd ones to one side and even ones to the other, for a wider sound." },
    { "drift", "Drift", "Lets pitch and cutoff wander slowly and a little differently on every note, like an analogue synth." },
    { "master", "Master", "The overall output level of the synth." },
    { "bend", "Bend range", "How far the pitch bend wheel bends, in semitones each way." },
    { "vel_amount", "Velocity", "How much playing harder makes notes louder. 0 % plays every note at the same level." },

    // Filter
    { "f_type", "Filter type", "The filter model. Each type has its own character; the ladders and the diode filter are the classic acid sounds." },
    { "f_cutoff", "Cutoff", "The filter's cutoff frequency: lower is darker. The filter envelope, key tracking and the matrix move it from here." },
    { "f_res", "Resonance", "Boosts the frequencies around the cutoff. High values ring and squelch; some types self-oscillate." },
    { "f_env", "Env amount", "How far the filter envelope moves the cutoff. Negative values sweep it down instead of up." },
    { "f_drive", "Drive", "Pushes the sound into the filter harder for warmth and grit." },
    { "f_key", "Key track", "Makes the cutoff follow the played note, so high notes stay as bright as low ones. 100 % follows it fully." },
    { "f_bass_comp", "Bass Comp", "Resonance thins the lows out of a ladder. This gives them back: at 100 % the lows stay level however high Resonance goes." },
    { "f_input", "Input", "How hard the sound hits the ladder. Up is thicker and more saturated, down is cleaner; the output level is matched, so it changes the tone more than the volume." },
    { "f_stage_sat", "Stage Sat", "How hard each of the ladder's four transistor stages saturates. 0 % is the ladder as it always was; up is rounder and more compressed, and the resonance gets softer." },
    { "f_slope", "Slope", "How steep the filter is: 24 dB is the classic ladder, 18 dB and 12 dB let more through above the cutoff. Resonance rings harder at 12 dB." },
    { "f_hq", "Quality", "HQ runs Drive and the ladder oversampled together: cleaner when driven hard, especially at 4x, for more CPU. Normal is the sound as it always was. A change applies from the next note." },
    { "f_drift", "Filter Drift", "Each voice's cutoff wanders slowly on its own, by up to 2 %, like an analogue filter. Chords and layers come alive." },
    { "f_mode", "Mode", "SVF 12 only: morphs the filter from low pass through notch to high pass." },
    { "f_bp", "Band pass", "SVF 12 only: switches the filter to band pass, which keeps just the frequencies around the cutoff." },

    // Envelopes
    { "ae_a", "Amp attack", "How long a note takes to fade in. Short is punchy, long swells in." },
    { "ae_d", "Amp decay", "How long the level takes to fall from its peak to the sustain level." },
    { "ae_s", "Amp sustain", "The level a held note stays at after the decay." },
    { "ae_r", "Amp release", "How long a note takes to fade out after the key is let go." },
    { "fe_a", "Filter attack", "How long the filter envelope takes to rise to its peak." },
    { "fe_d", "Filter decay", "How long the filter envelope takes to fall to its sustain level. Short decays give the classic acid blip." },
    { "fe_s", "Filter sustain", "Where the filter envelope stays while the key is held." },
    { "fe_r", "Filter release", "How long the filter envelope takes to fall back after the key is let go." },
    { "e_a", "Attack", "How long this envelope takes to rise. Route it on the Matrix page to use it." },
    { "e_d", "Decay", "How long this envelope takes to fall to its sustain level. Route it on the Matrix page to use it." },
    { "e_s", "Sustain", "The level this envelope holds while the key is down. Route it on the Matrix page to use it." },
    { "e_r", "Release", "How long this envelope takes to fall back after the key is let go. Route it on the Matrix page to use it." },

    // Accent, glide and slide
    { "acc_amount", "Accent", "How much accented notes stand out: louder, brighter and with a snappier filter." },
    { "acc_vel", "Accent velocity", "Notes played at or above this velocity are accented." },
    { "glide", "Glide", "How long the pitch takes to glide into notes that aren't slides. Only used with Slide only off (Mono or Legato)." },
    { "slide_time", "Slide", "How long the pitch takes to slide on overlapping notes and the sequencer's S steps, the classic acid slide. The Voice page and the Accent & Slide card show the same knob." },

    // Distortion
    { "dist_on", "Distortion", "Turns the distortion stage after the voices on or off." },
    { "dist_drive", "Drive", "How hard the distortion is driven. Up is louder, fuzzier and more compressed." },
    { "dist_tone", "Tone", "The distortion's tone: down is darker and smoother, up is brighter and more cutting." },
    { "dist_mix", "Mix", "How much of the distorted sound is blended with the clean one." },

    // LFOs
    { "l_shape", "Shape", "The LFO's waveform. Sample & Hold jumps to a new random value each cycle; Smooth Random glides between them." },
    { "l_rate", "Rate", "How fast the LFO cycles, in hertz. Not used while Tempo sync is on." },
    { "l_sync", "Tempo sync", "Locks the LFO to the song's tempo at this note length. Off uses the Rate knob." },
    { "l_start", "Start", "Key: the LFO restarts at its start phase on every note. Free: it runs on its own and every note catches it where it is." },
    { "l_uni", "Unipolar", "Off: the LFO swings above and below the knob it moves. On: it only moves up from the knob, which stays the resting point." },
    { "l_depth", "Depth", "How strongly the LFO moves its destinations. Route it on the Matrix page." },
    { "l_fade", "Fade in", "How long the LFO takes to fade in after a note starts. 0 s is at full depth straight away." },
    { "l_phase", "Phase", "Where in its cycle the LFO starts when a note restarts it." },

    // Multi-stage envelopes
    { "m_stages", "Stages", "How many stages the shape has." },
    { "m_sus", "Sustain at", "Holds the shape at this stage while the key is down. 0 = no hold, it plays straight through." },
    { "m_len", "Length", "How long the whole shape takes. Not used while Tempo sync is on." },
    { "m_start", "Start level", "The level the shape starts from when a note begins." },
    { "m_sync", "Tempo sync", "Sets the shape's length as a note length at the song's tempo. Off uses the Length knob." },
    { "m_grid", "Grid", "Snaps the nodes to these lines while you drag them. Editing only: doesn't change the sound." },
    { "m_loop", "Loop", "Plays the shape again and again while the note lasts instead of once." },
    { "m_bi", "Bipolar", "Off: the shape moves its destinations one way from 0. On: the middle line is 0 and the shape swings both ways." },

    // Matrix
    { "x_src", "Source", "What moves the destination: an LFO, an envelope, a playing control or a sequencer lane." },
    { "x_dst", "Destination", "What the source moves. The effect destinations are listed under Effects." },
    { "x_amt", "Amount", "How much the source moves the destination. Negative values move it the other way. Double-click for 0." },

    // Voice
    { "voice_mode", "Voice mode", "Poly plays chords. Mono plays one note at a time. Legato is mono and doesn't restart the envelopes on overlapping notes." },
    { "glide_slide", "Slide only", "On: only overlapping notes move in pitch, taking the Slide time. Off: every other note glides too, taking the Glide time." },
    { "uni_voices", "Unison voices", "How many detuned copies of every oscillator play together. More is thicker and costs more CPU." },
    { "uni_detune", "Detune", "How far apart the unison copies are tuned, in cents. Only used with more than one unison voice." },
    { "uni_width", "Width", "How far the unison copies spread across the stereo field. Only used with more than one unison voice." },

    // Chorus and the effects' low cut
    { "chorus_on", "Chorus", "Turns the chorus on or off." },
    { "chorus_1", "Chorus I", "A slow, deep, classic 80s analogue chorus. Turn on II as well for the fast, shallow I+II shimmer." },
    { "chorus_2", "Chorus II", "A faster, more obvious chorus. With I also on, you get the fast, shallow I+II shimmer. With neither ticked it plays I." },
    { "chorus_mix", "Mix", "How much chorus you hear." },
    { "chorus_width", "Width", "How wide the chorus spreads across the stereo field." },
    { "fx_lowcut", "FX low cut", "The Chorus, Phaser, Delay and Reverb only get the sound above this frequency, so the sub stays clean, centred and punchy. 20 Hz = off." },

    // Phaser
    { "ph_on", "Phaser", "Turns the phaser on or off." },
    { "ph_stages", "Stages", "4 stages give two soft notches; 8 give four, for a deeper, more intense sweep." },
    { "ph_rate", "Rate", "How fast the phaser sweeps, in hertz. Not used while Sync is on." },
    { "ph_sync", "Sync", "Locks the sweep to the song's tempo at this note length. Off uses the Rate knob." },
    { "ph_depth", "Depth", "How far the notches sweep up and down." },
    { "ph_stereo", "Stereo", "How far apart the left and right sweeps run. 0 % = both sides together (mono phasing, no movement across the speakers); 100 % = opposite, which sounds like auto-pan." },
    { "ph_fb", "Feedback", "Feeds the phaser back into itself for sharper, more resonant notches. Negative values shift where they sit." },
    { "ph_mix", "Mix", "How much phaser you hear. 50 % gives the deepest notches; 100 % is a gentle vibrato." },

    // Delay
    { "dly_on", "Delay", "Turns the delay on or off." },
    { "dly_mode", "Mode", "Stereo echoes on both sides; Ping-pong bounces them from left to right." },
    { "dly_sync", "Sync", "On: the echo time is a note length at the song's tempo (Division). Off: it is set in seconds (Time)." },
    { "dly_div", "Division", "The echo time as a note length. T = triplet, a dot = dotted (one and a half times as long). 1/8 dotted is the classic." },
    { "dly_time", "Time", "The echo time in seconds. Only used with Sync off." },
    { "dly_fb", "Feedback", "How many echoes you hear: low gives one or two, high lets them repeat for a long time." },
    { "dly_locut", "Low cut", "Takes the lows out of the echoes so they don't muddy the bass." },
    { "dly_hicut", "High cut", "Takes the highs out of the echoes for a darker, tape-like repeat." },
    { "dly_duck", "Ducking", "Turns the echoes down while you play and lets them come up in the gaps." },
    { "dly_mix", "Mix", "How loud the echoes are. Up to 50 % the dry sound stays at full level." },

    // Reverb
    { "rev_on", "Reverb", "Turns the reverb on or off. Plate, Hall and Room, plus Massive: a huge, lush, swirling space, up to 60 s, whose Warp feeds the tail back into itself." },
    { "rev_type", "Type", "The kind of space: Plate, Hall, Room, or Massive for huge swirling tails." },
    { "rev_size", "Size", "How big the space sounds." },
    { "rev_decay", "Decay", "How long the reverb takes to fade away (60 dB), up to 60 seconds." },
    { "rev_pre", "Pre-delay", "A short gap before the reverb starts, which keeps the dry sound clear in front of it." },
    { "rev_damp", "Damping", "How quickly the highs die away in the tail. Up is darker and softer." },
    { "rev_locut", "Low cut", "Takes the lows out of the reverb so the bass stays dry and tight." },
    { "rev_warp", "Warp", "Massive only: feeds the tail back into itself for a swirling, shifting space." },
    { "rev_mix", "Mix", "How much reverb you hear." },

    // EQ
    { "eq_on", "EQ", "Turns the three-band EQ on or off." },
    { "eq_lo_freq", "Low freq", "Where the low shelf starts." },
    { "eq_lo_gain", "Low gain", "Turns the lows up or down." },
    { "eq_mid_freq", "Mid freq", "The centre of the mid band." },
    { "eq_mid_gain", "Mid gain", "Turns the mid band up or down." },
    { "eq_mid_q", "Q", "How narrow the mid band is: high values touch only a thin slice around the frequency." },
    { "eq_hi_freq", "High freq", "Where the high shelf starts." },
    { "eq_hi_gain", "High gain", "Turns the highs up or down." },
    { "eq_mix", "Mix", "Blends the equalised sound with the sound before the EQ." },

    // Compressor
    { "comp_on", "Compressor", "Turns the compressor on or off." },
    { "comp_thresh", "Threshold", "The level above which the compressor starts turning the sound down." },
    { "comp_ratio", "Ratio", "How hard it turns down what goes over the threshold. 4:1 = 4 dB over comes out as 1 dB over." },
    { "comp_attack", "Attack", "How fast the compressor reacts. Longer lets the start of each note punch through." },
    { "comp_release", "Release", "How fast the compressor lets go once the sound falls back under the threshold." },
    { "comp_makeup", "Makeup", "Turns the compressed sound back up." },
    { "comp_mix", "Mix", "Blends the compressed sound with the uncompressed one (parallel compression)." },

    // Duck & Pump
    { "pump_on", "Duck & Pump", "Turns the sound down on every beat or kick and lets it swell back, so the bass makes room for the kick." },
    { "pump_src", "Source", "Internal: ducks on the song's beat, no routing needed. Sidechain: follows your real kick's level; route the kick track into VornSynth's side-chain input (in Ardour: the plug-in's Pin Connections or the routing grid). Kick hit: each kick starts the same fixed duck, timed by Rate." },
    { "pump_rate", "Rate", "Internal: how often it ducks (1/4 = every beat). Kick hit: the longest a duck can last; Release is a share of it. Sidechain doesn't use it." },
    { "pump_depth", "Amount", "How far the sound is turned down at the bottom of each duck." },
    { "pump_attack", "Attack", "How fast the sound goes down at the start of each duck. Internal and Kick hit only." },
    { "pump_release", "Release", "How much of the cycle the sound takes to come back. Internal and Kick hit only." },
    { "pump_sc_attack", "Attack", "How fast the sound goes down once the kick is over Threshold. Short lets none of the bass through under the kick's start; the fall is rounded off at about 0.8 ms at the fastest, so it can't click." },
    { "pump_sc_release", "Release", "How long the sound takes to come back as the kick fades, 20-500 ms. Short for a tight duck, long for a pumping one." },
    { "pump_thresh", "Threshold", "How loud the kick's lows must be to start ducking. It ducks all the way (by Amount) 12 dB above this. The graph's dot is your kick's level." },
    { "pump_curve", "Curve", "The shape of the way back up: positive values hold the duck longer and snap back late, negative values recover early." },
    { "pump_bass", "Bass only", "Ducks only the lows below the Below frequency and leaves the rest of the sound alone." },
    { "pump_xover", "Below", "With Bass only on, the frequency under which the sound is ducked." },

    // Key
    { "key_root", "Key", "The song's key. With a Scale chosen, the notes you play snap into it; Sub follows root uses it too. Presets don't change it." },
    { "key_scale", "Scale", "Played notes snap to the nearest note in this scale (the lower one on a tie), so every note is in key. Chromatic = off. The sequencer has its own Root and Scale." },
    { "sub_root", "Sub follows root", "The sub oscillator plays the key's root (the nearest at or below the note) whatever you play, so the low end stays on the root. Never under 30 Hz." },

    // Sequencer
    { "seq_on", "Seq on", "Plays the pattern in time with the song. Held keys trigger, transpose or play over it, as Key Mode says." },
    { "seq_keys", "Key Mode", "Trigger: hold a key to play the pattern from step 1 in that key (C3 = as written), even with the host stopped; with it playing, keys transpose. Transpose: keys only transpose. Play: keys play notes over the pattern. C-2 to G-2 pick patterns in every mode." },
    { "seq_rate", "Rate", "How long each step is, as a note length. T = triplet." },
    { "seq_len", "Length", "How many steps the pattern plays before it starts again." },
    { "seq_swing", "Swing", "Delays every second step for a shuffled groove. 0 % is straight." },
    { "seq_gate", "Gate", "How long each note is held, as a share of its step. Ties and slides hold on regardless." },
    { "seq_root", "Root", "The key the sequencer's scale starts from." },
    { "seq_scale", "Scale", "Notes outside the scale play as the nearest note in it (the steps show the note they play), and a held key moves the pattern along the scale. Chromatic plays every note as written." },
    { "seq_chrom", "Chromatic transpose", "Off: a held key moves the pattern along the scale, so it stays in key. On: it moves by semitones, like transposing the whole line to a new key." },
    { "seq_density", "Density", "For Randomise and Vary: how many steps are notes. Low = sparse lines with rests and ties, high = a note on nearly every step." },
};

// Builds the lookup map on the first call and returns the same one from then on. helpFor() and
// helpRowCount() both go through here, so whichever runs first pays for the conversion of all
// rows, and both see the same set of keys.
const std::map<juce::String, juce::String>& helpTable()
{
    // The lambda is called on the spot, which lets the map be filled row by row and still be const
    // once it has its name. C++ runs the initialiser of a local static once, even if two threads
    // arrive together, and as nothing changes the map afterwards, later lookups need no lock.
    static const std::map<juce::String, juce::String> help = [] {
        // Ordered by juce::String comparison, which is case-sensitive: "O_wave" would not find
        // "o_wave". The order of the rows in the array therefore has no effect on lookups, and
        // they can be grouped to suit the reader.
        std::map<juce::String, juce::String> m;
        // emplace leaves an existing entry alone, so if two rows share a key the earlier one wins
        // and the later one is dropped without any message. Each value is title, line break, body:
        // the "o_pan" row is stored as "Pan", then a new line, then "Places this oscillator left
        // or right in the stereo field."
        for (const auto& row : kRows)
            m.emplace (row.key, juce::String::fromUTF8 (row.title) + "\n" + juce::String::fromUTF8 (row.body));
        return m;
    }();
    // A reference to the static, so no call copies the map. It stays valid until static objects
    // are destroyed at exit, so it must not be used from destructors that run after that.
    return help;
}

} // namespace

// Reduces the id to its table key, then looks it up. The id is taken by value because it is
// rewritten in place; the caller's string is untouched. Only a letter followed directly by a digit
// marks a numbered block, so "key_root", "ae_a" and an already reduced "m_len" go to the table as
// they are. The length test comes first, so both characters exist when they are inspected; ids of
// one or two characters skip the rewriting and are looked up unchanged.
juce::String helpFor (juce::String id)
{
    // "o3_semi" reads "o_semi", "x12_amt" reads "x_amt"; an id with a block
    // number but no field ("o12") reads its letter alone, which has no text.
    if (id.length() > 2 && juce::CharacterFunctions::isLetter (id[0]) && juce::CharacterFunctions::isDigit (id[1]))
    {
        // Finds the first underscore, or gives -1 when there is none. Searching for it, rather
        // than assuming a single digit, is what makes two-digit numbers work: it is at index 2 in
        // "o3_semi" and at index 3 in "x12_amt".
        const int underscore = id.indexOfChar ('_');
        // Keeps the first letter and everything from the underscore on, so "x12_amt" becomes "x" +
        // "_amt". Whatever stood between them is discarded unchecked: the number is not compared
        // with how many blocks exist, so "o99_semi" would return the same text as "o3_semi". The
        // -1 case needs its own branch, because there is then no field part to append.
        id = id.substring (0, 1) + (underscore >= 0 ? id.substring (underscore) : juce::String());
    }

    // Held by reference; plain auto would copy the whole map on each lookup.
    const auto& table = helpTable();
    // find() rather than operator[], which would insert an empty entry for an unknown id, changing
    // the count that helpRowCount() reports, and which a const map doesn't offer anyway.
    const auto found = table.find (id);
    // An unknown id is a normal case and not an error: the result is an empty string, which a
    // caller can set as a tooltip to have none.
    return found != table.end() ? found->second : juce::String();
}

// Counts map entries and not array rows, so two rows with the same key count once. Numbered blocks
// don't multiply the figure either: the oscillator rows add six however many oscillators there
// are.
int helpRowCount()
{
    // The map's size is an unsigned size_t; the cast makes the narrowing to int explicit. Calling
    // this before any lookup builds the table.
    return (int) helpTable().size();
}

// Hands out the flag itself, so a caller switches the pop-ups by assigning to the result. Bind it
// to a reference when it is to be changed: "auto on = infoPopupsOn()" makes a copy, and assigning
// to that changes nothing here. Assigning changes the value in memory only; this function doesn't
// write the setting back.
bool& infoPopupsOn()
{
    // showInfo() is asked once, on the first call. A later change to the stored setting isn't
    // noticed by this process unless someone also assigns to the flag. It is a plain bool with no
    // locking, so read and write it on the message thread, where the tooltip window does its work.
    static bool on = vornsettings::showInfo();
    return on;
}

// The tooltip window calls this for the component under the mouse, so the flag is read afresh each
// time and a switch takes effect without telling any window. With the flag off, every tip that
// would come through this window is withheld, not only the parameter help texts.
juce::String InfoTooltips::getTipFor (juce::Component& c)
{
    // With the flag on, the base class decides as usual, taking the text from the component if it
    // is a tooltip client. The TooltipWindow:: prefix is essential: without it the call would come
    // back to this override and recurse without end. An empty string is the framework's own sign
    // for no tip, so the window needs no separate hiding.
    return infoPopupsOn() ? juce::TooltipWindow::getTipFor (c) : juce::String();
}
