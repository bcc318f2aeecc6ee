#pragma once

// The few processor values the pattern exchange reads, in one place.

#include "processor/EditorLink.h"
#include "sequencer/SeqRecords.h"

namespace exchange {

inline int editIndex (const EditorLink& p) { return juce::jlimit (0, vorn::kSeqBankPatterns - 1, p.patternBank().editPattern()); }
inline int shownBank (const EditorLink& p) { return juce::jlimit (0, vorn::kSeqBanks - 1, p.patternBank().viewBank()); }
inline int chainLength (const EditorLink& p) { return p.patternBank().copy().chainLength; }
inline int keyTranspose (const EditorLink& p) { return p.published().keyTranspose(); }

} // namespace exchange
