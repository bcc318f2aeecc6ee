#pragma once

namespace vorngui {

// Creates the window-manager atoms on the X server named by DISPLAY, before
// the framework connects to it; false when there is no server to reach.
bool internWindowManagerAtoms();

// Whether the display in DISPLAY can be opened: tests that need no display
// get one that never exists.
bool displayOpens();

} // namespace vorngui
