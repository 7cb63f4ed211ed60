// The product logo of the About box (254 x 114, RGBA): our own artwork, drawn by the skin
// generator on request and committed as editor/dialogs/AboutLogo.png, which the plug-in
// carries in its code. One thread, no display needed.
#pragma once

#include <juce_graphics/juce_graphics.h>

juce::Image drawAboutLogo();
