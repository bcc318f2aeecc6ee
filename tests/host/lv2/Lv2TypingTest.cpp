// Typing into the LV2 editor inside a host's window, with key and button
// events that the X server makes as it makes a user's (XTest).
//
// This program is the host: it loads the built bundle through lilv, puts the
// editor into a window of its own (ui:parent) and drives the editor's message
// loop through the UI's idle interface, as LV2 hosts do. It also does what
// the hosts on a desktop do around the editor's window:
// - like a click-to-focus window manager (openbox, say), it gives its own
//   window the keyboard on every click inside it before the click goes on to
//   the editor's window (a passive grab, then the click replayed);
// - in the Qt case, like a Qt host that puts the editor's window into a
//   window container (MusE), it leaves a user time on the editor's window, as
//   Qt writes when it activates an embedded window.
//
// Then a user's steps: the browser's search, a value box, the save panel's
// name. The saved preset file tells whether the value box and the name took
// the typing; the screen tells whether the search did.

#include "ScreenGrab.h"
#include "gui/XAtoms.h"
#include "lv2/Lv2Host.h"

// Before Xlib, whose macros (None, Bool …) clash with names in it.
#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The editor opens at 100 % (the settings file says so): canvas pixels are
// screen pixels from the editor's corner. Places on the canvas, from the
// editor's layout.
constexpr int kPresetBoxX = 500, kPresetBoxY = 55;
constexpr int kSaveButtonX = 684, kSaveButtonY = 55;
constexpr int kSearchX = 790, kSearchY = 153;
constexpr int kNameFieldX = 500, kNameFieldY = 310; // the save panel's name
constexpr int kLevelBoxX = 231, kLevelBoxY = 249;   // Osc 1 Level's value box
constexpr int kHeaderX = 250, kHeaderY = 8;         // the header's plain fill
constexpr std::uint32_t kHeader = 0x191c22, kBody = 0x111216, kCoral = 0xcd8986;
// The browser's list below its first two rows, where nothing but preset
// names is drawn.
constexpr int kRowsLeft = 290, kRowsTop = 250, kRowsRight = 900, kRowsBottom = 640;

bool hasDisplay()
{
    const char* d = std::getenv ("DISPLAY");
    return d != nullptr && *d != 0;
}

bool near (std::uint32_t a, std::uint32_t b, int tolerance = 6)
{
    for (int shift : { 0, 8, 16 })
        if (std::abs ((int) ((a >> shift) & 0xff) - (int) ((b >> shift) & 0xff)) > tolerance)
            return false;
    return true;
}

// How a host around the editor treats the keyboard.
enum class HostKind
{
    clickToFocus, // a window manager that focuses the host's window on each click
    qt,           // the same, and a user time left on the embedded window
};

// The host: one instance, its editor in a window of ours, the message loop
// driven from here.
class EmbeddingHost
{
public:
    explicit EmbeddingHost (HostKind k) : kind (k) {}

    ~EmbeddingHost()
    {
        if (ui != nullptr && uiDescriptor != nullptr)
        {
            pump (100);
            uiDescriptor->cleanup (ui);
            ui = nullptr; // no more idle calls into it
            pump (100);
        }
        plugin.reset();
        lv2.reset();
        if (display != nullptr)
        {
            if (top != 0)
                XDestroyWindow (display, top);
            XCloseDisplay (display);
        }
    }

    // Empty when it is up, else what failed.
    std::string open()
    {
        display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return "no X display";
        // A request on a window that has just gone (the editor's, at the end)
        // is no reason to end the process, as Xlib's own handler would.
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
        vorngui::internWindowManagerAtoms();
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        if (! XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor))
            return "the X server has no XTest";

        lv2 = std::make_unique<vornlv2host::World> (VORN_LV2_BUNDLE, VORN_LV2_URI);
        if (lv2->plugin == nullptr)
            return "the plug-in is not in " VORN_LV2_BUNDLE;
        plugin = std::make_unique<vornlv2host::Instance> (*lv2, 48000.0, 512);
        if (! plugin->created())
            return "the plug-in did not instantiate";

        if (auto error = openEditor(); ! error.empty())
            return error;
        // Wait for the editor to show itself.
        if (! pumpUntil ([&] { return near (at (kHeaderX, kHeaderY), kHeader) && near (at (500, 450), kBody); }, 15000))
            return "the editor did not show";
        if (kind == HostKind::qt)
            leaveUserTimeOnEditor();
        return {};
    }

    // The editor's message loop and the window manager's part, for `ms`.
    void pump (int ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (ms);
        do
        {
            handleOwnEvents();
            if (idle != nullptr && ui != nullptr)
                idle->idle (ui);
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        while (std::chrono::steady_clock::now() < end);
    }

    template <typename Condition>
    bool pumpUntil (Condition done, int ms)
    {
        for (int waited = 0; waited < ms; waited += 100)
        {
            if (done())
                return true;
            pump (100);
        }
        return done();
    }

    // A click at a place of the canvas, as a user's.
    void click (int x, int y)
    {
        XTestFakeMotionEvent (display, -1, origin.x + x, origin.y + y, CurrentTime);
        XFlush (display);
        pump (100);
        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        XTestFakeButtonEvent (display, 1, False, CurrentTime);
        XFlush (display);
        pump (600);
    }

    void press (KeySym key, bool shift = false)
    {
        const auto shiftCode = XKeysymToKeycode (display, XK_Shift_L);
        const auto code = XKeysymToKeycode (display, key);
        if (shift)
            XTestFakeKeyEvent (display, shiftCode, True, CurrentTime);
        XTestFakeKeyEvent (display, code, True, CurrentTime);
        XTestFakeKeyEvent (display, code, False, CurrentTime);
        if (shift)
            XTestFakeKeyEvent (display, shiftCode, False, CurrentTime);
        XFlush (display);
        pump (150);
    }

    void type (const std::string& text)
    {
        for (char c : text)
        {
            if (c == ' ')
                press (XK_space);
            else if (c >= 'A' && c <= 'Z')
                press (XStringToKeysym (std::string (1, (char) (c - 'A' + 'a')).c_str()), true);
            else
                press (XStringToKeysym (std::string (1, c).c_str()));
        }
        pump (400);
    }

    // The screen's colour at a place of the canvas.
    std::uint32_t at (int x, int y) const
    {
        const auto shot = vornhost::grabScreen (origin.x + x, origin.y + y, 1, 1);
        return shot.rgb.empty() ? 0u : shot.rgb[0];
    }

    // Pixels of the browser's list that show text.
    int inkInList() const
    {
        const auto shot = vornhost::grabScreen (origin.x + kRowsLeft, origin.y + kRowsTop, kRowsRight - kRowsLeft,
                                                kRowsBottom - kRowsTop);
        int n = 0;
        for (auto rgb : shot.rgb)
            n += ((rgb >> 16) & 0xff) > 150 || ((rgb >> 8) & 0xff) > 150 || (rgb & 0xff) > 150;
        return n;
    }

    // The editor as the screen shows it, as a PPM image.
    void saveScreen (const fs::path& file) const
    {
        const auto shot = vornhost::grabScreen (origin.x, origin.y, 1000, 790);
        if (shot.width == 0)
            return;
        fs::create_directories (file.parent_path());
        std::ofstream out (file, std::ios::binary);
        out << "P6\n"
            << shot.width << " " << shot.height << "\n255\n";
        for (auto rgb : shot.rgb)
            out << (char) ((rgb >> 16) & 0xff) << (char) ((rgb >> 8) & 0xff) << (char) (rgb & 0xff);
    }

    // The overlays (browser, save panel) dim the header.
    bool overlayShown() const { return ! near (at (kHeaderX, kHeaderY), kHeader, 10); }

    // A text field draws its outline in coral while it has the keyboard:
    // whether one does within the area of half size (w, h) around a place of
    // the canvas.
    bool fieldFocusedAt (int x, int y, int w, int h) const
    {
        const auto shot = vornhost::grabScreen (origin.x + x - w, origin.y + y - h, 2 * w, 2 * h);
        int n = 0;
        for (auto rgb : shot.rgb)
            n += near (rgb, kCoral, 40);
        return n > 20;
    }

    // A click that should open an overlay, made once more when the first
    // one went missing on a busy machine (a second click while the overlay
    // is only slow to show would close it: it waits long first).
    bool clickToOpen (int x, int y)
    {
        for (int tries = 0; tries < 2 && ! overlayShown(); ++tries)
        {
            click (x, y);
            pumpUntil ([&] { return overlayShown(); }, 8000);
        }
        return overlayShown();
    }

    // A click into a text field, then time for it to show that it has the
    // keyboard, so that no key goes out before it could (a field that never
    // gets the keyboard is given 8 s before the typing goes on regardless).
    void clickIntoField (int x, int y, int w = 60, int h = 20)
    {
        click (x, y);
        pumpUntil ([&] { return fieldFocusedAt (x, y, w, h); }, 8000);
    }

private:
    std::string openEditor()
    {
        auto* x11Class = lilv_new_uri (lv2->world, LV2_UI__X11UI);
        const LilvUI* found = nullptr;
        auto* uis = lilv_plugin_get_uis (lv2->plugin);
        LILV_FOREACH (uis, i, uis)
        if (lilv_ui_is_a (lilv_uis_get (uis, i), x11Class))
            found = lilv_uis_get (uis, i);
        lilv_node_free (x11Class);
        if (found == nullptr)
        {
            lilv_uis_free (uis);
            return "the plug-in has no X11 editor";
        }
        const std::string uiUri = lilv_node_as_uri (lilv_ui_get_uri (found));
        char* binary = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (found)), nullptr);
        const std::string bundlePath = lilv_node_as_uri (lilv_ui_get_bundle_uri (found));
        library = dlopen (binary, RTLD_NOW);
        lilv_free (binary);
        lilv_uis_free (uis);
        if (library == nullptr)
            return "the editor's library did not load";
        auto uiEntry = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (library, "lv2ui_descriptor"));
        for (uint32_t i = 0; uiEntry != nullptr && (uiDescriptor = uiEntry (i)) != nullptr; ++i)
            if (uiUri == uiDescriptor->URI)
                break;
        if (uiDescriptor == nullptr)
            return "no editor descriptor for " + uiUri;

        // The host's window, where a window manager would put it, with the
        // keyboard as a window manager gives a newly mapped window.
        const int screen = DefaultScreen (display);
        top = XCreateSimpleWindow (display, RootWindow (display, screen), origin.x, origin.y, 1000, 790, 0,
                                   BlackPixel (display, screen), BlackPixel (display, screen));
        XSelectInput (display, top, PropertyChangeMask);
        XMapRaised (display, top);
        XSync (display, False);
        pump (100);
        XSetInputFocus (display, top, RevertToPointerRoot, CurrentTime);
        // Every click inside goes to us first, as to a click-to-focus window manager.
        XGrabButton (display, AnyButton, AnyModifier, top, False, ButtonPressMask, GrabModeSync, GrabModeAsync, None,
                     None);
        XSync (display, False);

        parentFeature = { LV2_UI__parent, (void*) top };
        instanceFeature = { LV2_INSTANCE_ACCESS_URI, plugin->handle() };
        resize = { this, [] (LV2UI_Feature_Handle h, int width, int height) {
                      auto& host = *static_cast<EmbeddingHost*> (h);
                      XResizeWindow (host.display, host.top, (unsigned) width, (unsigned) height);
                      XFlush (host.display);
                      return 0;
                  } };
        resizeFeature = { LV2_UI__resize, &resize };
        // The instance's own features (the URID map, the options) and the editor's.
        std::vector<const LV2_Feature*> features = { &parentFeature, &instanceFeature, &resizeFeature };
        for (auto f = plugin->features(); *f != nullptr; ++f)
            features.push_back (*f);
        features.push_back (nullptr);
        LV2UI_Widget widget = nullptr;
        ui = uiDescriptor->instantiate (
            uiDescriptor, VORN_LV2_URI, bundlePath.c_str(), [] (LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {},
            this, &widget, features.data());
        if (ui == nullptr)
            return "the editor did not instantiate";
        editorWindow = (Window) (std::uintptr_t) widget;
        if (uiDescriptor->extension_data != nullptr)
            idle = static_cast<const LV2UI_Idle_Interface*> (uiDescriptor->extension_data (LV2_UI__idleInterface));
        return {};
    }

    // Qt writes the time of its activation of an embedded window there.
    void leaveUserTimeOnEditor()
    {
        const Atom userTime = XInternAtom (display, "_NET_WM_USER_TIME", False);
        const long when = (long) serverTime();
        XChangeProperty (display, editorWindow, userTime, XA_CARDINAL, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*> (&when), 1);
        XSync (display, False);
        pump (100);
    }

    // The X server's clock now, read off a property change of our own.
    Time serverTime()
    {
        const Atom stamp = XInternAtom (display, "VORN_TEST_STAMP", False);
        const unsigned char none = 0;
        XChangeProperty (display, top, stamp, XA_STRING, 8, PropModeReplace, &none, 0);
        XSync (display, False);
        XEvent event;
        for (int tries = 0; tries < 200; ++tries)
        {
            if (XCheckTypedWindowEvent (display, top, PropertyNotify, &event) && event.xproperty.atom == stamp)
                return event.xproperty.time;
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        return CurrentTime;
    }

    // A click inside our window: take the keyboard for the host's window,
    // then let the click go on to the window under it.
    void handleOwnEvents()
    {
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);
            if (event.type == ButtonPress)
            {
                XSetInputFocus (display, top, RevertToPointerRoot, event.xbutton.time);
                XAllowEvents (display, ReplayPointer, event.xbutton.time);
                XFlush (display);
            }
        }
    }

    HostKind kind;
    Display* display = nullptr;
    Window top = 0, editorWindow = 0;
    const XPoint origin { 20, 20 };
    std::unique_ptr<vornlv2host::World> lv2;
    std::unique_ptr<vornlv2host::Instance> plugin;
    void* library = nullptr;
    const LV2UI_Descriptor* uiDescriptor = nullptr;
    LV2UI_Handle ui = nullptr;
    const LV2UI_Idle_Interface* idle = nullptr;
    LV2UI_Resize resize {};
    LV2_Feature parentFeature {}, instanceFeature {}, resizeFeature {};
};

fs::path home()
{
    const char* h = std::getenv ("HOME");
    return h != nullptr ? fs::path (h) : fs::path();
}

// A fresh HOME for the plug-in's settings, log and presets; the editor opens
// at 100 %.
void freshHome()
{
    char folder[] = "/tmp/vorn-typing-XXXXXX";
    ASSERT_NE (::mkdtemp (folder), nullptr);
    ::setenv ("HOME", folder, 1);
    for (const char* v : { "XDG_CONFIG_HOME", "XDG_MUSIC_DIR", "XDG_DATA_HOME", "XDG_CACHE_HOME" })
        ::unsetenv (v);
    const auto settings = home() / ".config/Plumora/VornSynth/settings.xml";
    fs::create_directories (settings.parent_path());
    std::ofstream (settings) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VornSynthSettings viewScale=\"1.0\"/>\n";
}

fs::path savedPreset (const std::string& name)
{
    std::error_code ignored;
    const auto music = home() / "Music";
    if (fs::exists (music, ignored))
        for (const auto& entry : fs::recursive_directory_iterator (music, ignored))
            if (entry.path().filename() == name + ".vornpreset")
                return entry.path();
    return {};
}

// A parameter's value in a preset file, or -1 when it is not there.
double valueIn (const fs::path& preset, const std::string& id)
{
    std::ifstream in (preset);
    std::stringstream text;
    text << in.rdbuf();
    std::smatch m;
    const std::string content = text.str();
    if (std::regex_search (content, m, std::regex ("<PARAM id=\"" + id + "\" value=\"([-0-9.eE]+)\"")))
        return std::atof (m[1].str().c_str());
    return -1.0;
}

void PrintTo (HostKind kind, std::ostream* os) { *os << (kind == HostKind::qt ? "qt" : "clickToFocus"); }

class Lv2Typing : public ::testing::TestWithParam<HostKind>
{
};

} // namespace

// The search field, a value box and the save panel's name take what is typed
// after a click into them; Return and Escape do there what they do in the
// standalone app (Escape closes the browser, Return takes a value and saves).
TEST_P (Lv2Typing, AClickedFieldTakesWhatIsTyped)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display: run under xvfb-run";
    freshHome();

    // A host that could not show the editor (a machine too busy to paint it
    // in time) tries once more with a fresh one: that is the host's part, not
    // what is tested.
    std::unique_ptr<EmbeddingHost> host;
    std::string error;
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        host = std::make_unique<EmbeddingHost> (GetParam());
        error = host->open();
        if (error.empty())
            break;
        host.reset();
    }
    ASSERT_TRUE (error.empty()) << error;
    // What the screen showed when a check failed, in the test's folder.
    struct ShotOnFailure
    {
        const EmbeddingHost& host;
        ~ShotOnFailure()
        {
            if (::testing::Test::HasFailure())
                host.saveScreen (fs::current_path() / "lv2-typing-shots"
                                 / (std::string (::testing::UnitTest::GetInstance()->current_test_info()->value_param()) + ".ppm"));
        }
    } shotOnFailure { *host };

    // The browser's search: the list holds every preset until "003", which
    // matches none of them, arrives.
    ASSERT_TRUE (host->clickToOpen (kPresetBoxX, kPresetBoxY)) << "the preset box opens the browser";
    const int inkBefore = host->inkInList();
    ASSERT_GT (inkBefore, 2000) << "the browser lists the presets";
    host->clickIntoField (kSearchX, kSearchY);
    host->type ("003");
    host->pumpUntil ([&] { return host->inkInList() < inkBefore / 20; }, 3000);
    EXPECT_LT (host->inkInList(), inkBefore / 20) << "the search took \"003\" (list ink before " << inkBefore << ")";
    host->press (XK_Escape);
    host->pumpUntil ([&] { return ! host->overlayShown(); }, 3000);
    ASSERT_FALSE (host->overlayShown()) << "Escape in the search field closes the browser";

    // A value box: "25" and Return set Osc 1's level to 25 %.
    host->clickIntoField (kLevelBoxX, kLevelBoxY, 27, 12);
    host->type ("25");
    host->press (XK_Return);
    host->pump (300);

    // The save panel: a name and Return save the sound as a user preset.
    ASSERT_TRUE (host->clickToOpen (kSaveButtonX, kSaveButtonY)) << "Save opens the save panel";
    host->clickIntoField (kNameFieldX, kNameFieldY);
    host->type ("Keys 003");
    host->press (XK_Return);
    host->pumpUntil ([&] { return ! savedPreset ("Keys 003").empty() && ! host->overlayShown(); }, 5000);

    const auto preset = savedPreset ("Keys 003");
    ASSERT_FALSE (preset.empty()) << "the name typed into the save panel saved \"Keys 003\" under "
                                  << (home() / "Music");
    EXPECT_NEAR (valueIn (preset, "o1_level"), 0.25, 1e-4) << "the value box took \"25\"";
    EXPECT_FALSE (host->overlayShown()) << "Return saved and closed the panel";
}

INSTANTIATE_TEST_SUITE_P (Hosts, Lv2Typing, ::testing::Values (HostKind::clickToFocus, HostKind::qt),
                          [] (const ::testing::TestParamInfo<HostKind>& c) {
                              return std::string (c.param == HostKind::qt ? "QtHost" : "ClickToFocusHost");
                          });
