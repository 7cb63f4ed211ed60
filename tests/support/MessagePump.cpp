/*
 * Steps JUCE's queue one message at a time between checks of the clock or a condition; the wait
 * for modals is the general wait with a condition that keeps its own timer.
 */
#include "MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
// JUCE's dispatch of one message of the system queue (its message loop's step), which it
// exports but declares in no header.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
void dispatchOnce()
{
    // With true the call returns false at once on an empty queue, and the 1 ms sleep then keeps
    // the waiting loops from spinning.
    if (!juce::dispatchNextMessageOnSystemQueue(true))
        juce::Thread::sleep(1);
}
} // namespace

void runMessagesFor(int milliseconds)
{
    const juce::uint32 end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax(1, milliseconds);
    do
        dispatchOnce();
    while (juce::Time::getMillisecondCounter() < end);
}

bool runMessagesUntil(const std::function<bool()>& done, int timeoutMs)
{
    const juce::uint32 end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax(0, timeoutMs);
    while (!done())
    {
        // Checked before dispatching, so a timeout of 0 handles no message and just returns what
        // done() says.
        if (juce::Time::getMillisecondCounter() >= end)
            return done();
        dispatchOnce();
    }
    return true;
}

int numOpenModals()
{
    return juce::ModalComponentManager::getInstance()->getNumModalComponents();
}

bool runMessagesUntilNoModals(int timeoutMs, int quietMs)
{
    juce::uint32 quietSince = juce::Time::getMillisecondCounter();
    return runMessagesUntil(
        [&] {
            const juce::uint32 now = juce::Time::getMillisecondCounter();
            // A poll that finds a modal restarts the quiet period: last seen at 1000 with quietMs
            // 60, the wait succeeds at 1060 at the earliest.
            if (numOpenModals() > 0)
                quietSince = now;
            return now - quietSince >= (juce::uint32) quietMs;
        },
        timeoutMs);
}
