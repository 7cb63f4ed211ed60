// The tests' own run loop: they dispatch JUCE's message queue as a host's run loop does (the
// plug-in's JUCE permits no modal loop, so nothing else dispatches while a menu or dialog is
// open). Message thread only.
#pragma once

#include <functional>

// Dispatches messages for milliseconds (at least one pass over the queue).
void runMessagesFor(int milliseconds);
// Dispatches messages until done() is true or timeoutMs have passed; returns done().
bool runMessagesUntil(const std::function<bool()>& done, int timeoutMs = 5000);
// The number of open menus and dialogs (JUCE's modal components).
int numOpenModals();
// Dispatches until no menu or dialog has been open for quietMs in a row (their result
// handlers and what they post included), or timeoutMs have passed; true when quiet.
bool runMessagesUntilNoModals(int timeoutMs = 5000, int quietMs = 60);
