#pragma once

// The LV2's own editor of one instance as an X11 host shows it: embedded in
// a top-level window of the host's, made through the bundle's UI descriptor
// with the instance handed over by instance access, and turned by the UI's
// idle calls from the thread that made it (the host's GUI thread). While
// such an editor is open, the plug-in's message loop runs only inside those
// idle calls.

#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <chrono>
#include <string>

namespace vornlv2host {

class Editor
{
public:
    // Needs the X display named by DISPLAY, with the window-manager atoms
    // made before the plug-in's first instance connected to it
    // (tests/gui/XAtoms.h); see error() when open() is false.
    Editor (const std::string& bundle, const std::string& pluginUri, LV2_Handle instance, LV2_URID_Map& map);
    ~Editor();

    Editor (const Editor&) = delete;
    Editor& operator= (const Editor&) = delete;

    bool open() const noexcept { return ui != nullptr; }
    const std::string& error() const noexcept { return failure; }

    // One idle call, as a host makes them from its GUI loop; returns how long it took.
    std::chrono::duration<double, std::milli> idle();
    // Idle calls every few milliseconds for `span`; returns the longest.
    std::chrono::duration<double, std::milli> idleFor (std::chrono::milliseconds span);

private:
    std::string failure;
    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    const LV2UI_Idle_Interface* idler = nullptr;
    LV2UI_Handle ui = nullptr;
    LV2UI_Widget widget = nullptr;
    void* display = nullptr;  // the host's own connection (Xlib's Display)
    unsigned long window = 0; // the host's window the editor sits in
};

} // namespace vornlv2host
