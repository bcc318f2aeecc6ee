/*
 * Copies a rectangle of the root window into a ScreenPixels, over a display connection opened and
 * closed within the call. Without a display or an image, the result stays zero-sized.
 */
#include "ScreenGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vornhost {

ScreenPixels grabScreen (int x, int y, int width, int height)
{
    ScreenPixels result;
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return result;

    XSync (display, False);
    if (XImage* image = XGetImage (display, DefaultRootWindow (display), x, y, (unsigned) width, (unsigned) height,
                                   AllPlanes, ZPixmap))
    {
        result.x = x;
        result.y = y;
        result.width = width;
        result.height = height;
        result.rgb.reserve ((std::size_t) (width * height));
        // Row by row, as at() indexes: in a grab 10 wide, the pixel 2 right and 1 down is entry
        // 12.
        for (int row = 0; row < height; ++row)
            for (int col = 0; col < width; ++col)
                result.rgb.push_back ((std::uint32_t) XGetPixel (image, col, row) & 0xffffffu);
        XDestroyImage (image);
    }
    XCloseDisplay (display);
    return result;
}

} // namespace vornhost
