#include "GuiTestEnvironment.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace
{
// Atoms a window manager would normally create. JUCE 7 looks some of them up without
// creating them and then passes None to the server (BadAtom) when they are missing.
const char* const kWindowManagerAtoms[] = {
    "WM_PROTOCOLS",
    "WM_TAKE_FOCUS",
    "WM_DELETE_WINDOW",
    "WM_CHANGE_STATE",
    "WM_STATE",
    "_NET_WM_PING",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_WINDOW_TYPE_COMBO",
    "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_STATE",
    "_NET_WM_STATE_HIDDEN",
    "_NET_WM_STATE_ABOVE",
    "_NET_WM_STATE_FULLSCREEN",
    "_NET_WM_STATE_SKIP_TASKBAR",
    "_NET_WM_STATE_MAXIMIZED_HORZ",
    "_NET_WM_STATE_MAXIMIZED_VERT",
    "_NET_WM_ALLOWED_ACTIONS",
    "_NET_WM_ACTION_CLOSE",
    "_NET_WM_ACTION_MINIMIZE",
    "_NET_WM_ACTION_RESIZE",
    "_NET_WM_ACTION_FULLSCREEN",
    "_NET_WM_ICON",
    "_NET_WM_PID",
    "_NET_WM_USER_TIME",
    "_NET_WM_NAME",
    "_NET_ACTIVE_WINDOW",
    "_NET_FRAME_EXTENTS",
    "_NET_WORKAREA",
    "_MOTIF_WM_HINTS",
    "_WIN_HINTS",
    "KWM_WIN_DECORATION",
    "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE",
};

class GuiEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0')
        {
            reason = "no X display (DISPLAY is not set): run the GUI tests under Xvfb";
            return;
        }
        // This connection stays open for the whole run, so the atoms it created stay too.
        atomConnection = XOpenDisplay(nullptr);
        if (atomConnection == nullptr)
        {
            reason = std::string("cannot open the X display ") + display;
            return;
        }
        // The False argument makes XInternAtom create a missing atom instead of returning None.
        for (const char* name : kWindowManagerAtoms)
            XInternAtom(atomConnection, name, False);
        XSync(atomConnection, False);
        juceGui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        available = true;
    }

    void TearDown() override
    {
        // JUCE goes first: an X server may reset and forget its atoms once its last client leaves,
        // so this connection has to outlast JUCE's.
        juceGui.reset();
        if (atomConnection != nullptr)
            XCloseDisplay(atomConnection);
        atomConnection = nullptr;
        available = false;
    }

    bool available = false;
    // Meaningful only while available is false; a successful SetUp leaves this text in place.
    std::string reason = "the GUI environment was not set up";

private:
    Display* atomConnection = nullptr;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceGui;
};

GuiEnvironment* environment = nullptr;

// Ends the modal loop of a component that the test action failed to close.
class Watchdog : public juce::Timer
{
public:
    explicit Watchdog(juce::Component& c) : modal(&c) {}
    void timerCallback() override
    {
        stopTimer();
        if (modal != nullptr && modal->isCurrentlyModal())
            modal->exitModalState(-99);
    }

private:
    // Turns null if the component is deleted during its loop, so a late tick does not touch freed
    // memory.
    juce::Component::SafePointer<juce::Component> modal;
};
} // namespace

bool guiAvailable()
{
    return environment != nullptr && environment->available;
}

std::string guiUnavailableReason()
{
    return environment != nullptr ? environment->reason : "no GUI environment";
}

int runModalWith(juce::Component& modal, std::function<void()> action, int watchdogMs)
{
    Watchdog watchdog(modal);
    watchdog.startTimer(watchdogMs);
    // The component's modal state ends through its own buttons and keys; the result arrives
    // through the callback while the test dispatches messages.
    auto result = std::make_shared<std::optional<int>>();
    modal.enterModalState(true, juce::ModalCallbackFunction::create([result](int r) { *result = r; }), false);
    juce::MessageManager::callAsync(std::move(action));
    runMessagesUntil([&] { return result->has_value(); }, watchdogMs + 2000);
    return result->value_or(-98);
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    environment = new GuiEnvironment();
    ::testing::AddGlobalTestEnvironment(environment); // gtest owns it
    return RUN_ALL_TESTS();
}
