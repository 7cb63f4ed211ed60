// Shared set-up of the GUI tests: one JUCE GUI initialiser for the whole run, on an X display
// that has the window-manager atoms JUCE expects even when no window manager runs.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "MessagePump.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

// True when the run has a usable X display and JUCE's GUI is initialised.
bool guiAvailable();
// Why the GUI is not available (for the skip message).
std::string guiUnavailableReason();

// Base fixture: skips every test cleanly when there is no display.
class GuiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!guiAvailable())
            GTEST_SKIP() << guiUnavailableReason();
    }
};

// Every component of type T at or under c, c first, then each child's tree in child order.
template <typename T>
juce::Array<T*> componentsOfType(juce::Component* c)
{
    juce::Array<T*> found;
    std::function<void(juce::Component*)> walk = [&](juce::Component* comp)
    {
        if (auto* t = dynamic_cast<T*>(comp))
            found.add(t);
        for (auto* child : comp->getChildren())
            walk(child);
    };
    walk(c);
    return found;
}

// Enters the component's modal state (no loop of its own), posts action and dispatches
// messages until the modal state has ended; returns its result. A watchdog ends it with -99
// when the action failed to, so a broken dialog cannot hang the run.
int runModalWith(juce::Component& modal, std::function<void()> action, int watchdogMs = 5000);
