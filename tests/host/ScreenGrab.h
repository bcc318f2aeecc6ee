#pragma once

// What the X server shows, read back as pixels: the plug-in's window is drawn
// by the plug-in's own copy of the framework, so only the screen tells what a
// user sees. Kept apart from the framework's headers (Xlib's macros clash).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vornhost {

struct ScreenPixels
{
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<std::uint32_t> rgb; // 0xRRGGBB, row by row

    std::uint32_t at (int px, int py) const { return rgb[(std::size_t) ((py - y) * width + (px - x))]; }
};

// The area of the screen of DISPLAY; empty when it cannot be read.
ScreenPixels grabScreen (int x, int y, int width, int height);

} // namespace vornhost
