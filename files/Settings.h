#pragma once

#include <juce_core/juce_core.h>

// The settings every instance on the machine shares (vornfiles::settingsFile()):
// the editor's view scale and whether the info pop-ups show. A file that is
// missing, unreadable or of another kind gives the defaults; a value that is
// no finite number counts as absent.

namespace vornsettings {

// 0.6..1.6, 0.85 without a stored value.
float viewScale();
void saveViewScale (float scale);

// True without a stored value.
bool showInfo();
void saveShowInfo (bool on);

} // namespace vornsettings
