// Kept apart from the lilv host: Xlib's macros (None, Status, Bool …) clash
// with names elsewhere.

#include "Lv2Editor.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <lv2/instance-access/instance-access.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>

namespace vornlv2host {

// A step that fails leaves its reason in `failure` and returns with `ui` still null, which open()
// tests; what was acquired by then stays in the members for the destructor.
Editor::Editor (const std::string& bundle, const std::string& pluginUri, LV2_Handle instance, LV2_URID_Map& map)
{
    auto* x = XOpenDisplay (nullptr);
    display = x;
    if (x == nullptr)
    {
        failure = "cannot open the X display";
        return;
    }
    window = XCreateSimpleWindow (x, DefaultRootWindow (x), 0, 0, 1000, 800, 0, 0, 0);
    XMapWindow (x, window);
    // Waits until the server has handled the requests, so that the window exists before its id
    // goes to the UI.
    XSync (x, False);

    // The plug-in's binary is loaded already (the instance lives); this finds it.
    const auto binary = bundle + "/libVornSynth.so";
    library = dlopen (binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        failure = std::string ("cannot load ") + binary + ": " + dlerror();
        return;
    }
    using Entry = const LV2UI_Descriptor* (*) (uint32_t);
    const auto entry = reinterpret_cast<Entry> (dlsym (library, "lv2ui_descriptor"));
    descriptor = entry != nullptr ? entry (0) : nullptr;
    if (descriptor == nullptr)
    {
        failure = "the bundle has no LV2 UI";
        return;
    }
    idler = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
    if (idler == nullptr)
    {
        failure = "the UI has no idle interface";
        return;
    }

    const LV2_Feature access { LV2_INSTANCE_ACCESS_URI, instance };
    // The window id itself travels in the data pointer, not the address of a variable holding it.
    const LV2_Feature parent { LV2_UI__parent, reinterpret_cast<void*> ((uintptr_t) window) };
    const LV2_Feature mapFeature { LV2_URID__map, &map };
    const LV2_Feature idleFeature { LV2_UI__idleInterface, nullptr };
    const LV2_Feature* features[] = { &access, &parent, &mapFeature, &idleFeature, nullptr };
    // The empty write function drops whatever the UI sends to the host's ports.
    ui = descriptor->instantiate (
        descriptor, pluginUri.c_str(), bundle.c_str(),
        [] (LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {}, nullptr, &widget,
        features);
    if (ui == nullptr)
        failure = "the UI's instantiate failed";
}

// The UI goes first: its cleanup is code in the library, and its parent is the window. The null
// checks cover a constructor that stopped early.
Editor::~Editor()
{
    if (ui != nullptr)
        descriptor->cleanup (ui);
    if (library != nullptr)
        dlclose (library);
    if (auto* x = static_cast<Display*> (display))
    {
        if (window != 0)
            XDestroyWindow (x, window);
        XCloseDisplay (x);
    }
}

std::chrono::duration<double, std::milli> Editor::idle()
{
    const auto start = std::chrono::steady_clock::now();
    // A non-null `ui` implies a non-null `idler`, since the constructor checks that before it
    // instantiates.
    if (ui != nullptr)
        idler->idle (ui);
    return std::chrono::steady_clock::now() - start;
}

std::chrono::duration<double, std::milli> Editor::idleFor (std::chrono::milliseconds span)
{
    std::chrono::duration<double, std::milli> longest { 0.0 };
    const auto end = std::chrono::steady_clock::now() + span;
    // The time is checked only between calls, so a slow idle call overruns `span` and is still
    // measured whole. With calls of 1 ms, a span of 300 ms gives at most about 50 turns; a span of
    // zero makes no call and returns 0.
    while (std::chrono::steady_clock::now() < end)
    {
        longest = std::max (longest, idle());
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return longest;
}

} // namespace vornlv2host
