#include "NoteLabel.h"

#include "params/ChoiceLists.h"

juce::String noteLabel (int midiNote)
{
    // Floor division, so a note below 0 (a transposed pitch) still names a key.
    const int octave = (midiNote >= 0 ? midiNote / 12 : (midiNote - 11) / 12) - 2;
    const int key = ((midiNote % 12) + 12) % 12;
    return juce::String (vornparams::nameAt (vornparams::keyNames(), key)) + juce::String (octave);
}
