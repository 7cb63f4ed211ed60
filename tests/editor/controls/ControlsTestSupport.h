// Shared helpers of the controls' tests: a private HOME for a processor's files, a started
// processor, small skin images drawn in code and written as PNG files, snapshots and mouse
// and key events. Message thread.
#pragma once

#include "KaBitmapFont.h"
#include "KaLog.h"
#include "LogCapture.h"
#include "MessagePump.h"
#include "Ov6Processor.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <vector>

// A private HOME (and the log writer's start values) for as long as it lives.
class TempHome
{
public:
    TempHome();
    ~TempHome();
    const juce::File& folder() const { return dir; }

private:
    juce::File dir;
    std::string savedHome;
    bool hadHome = false;
};

using TestSupport::LogCapture;

// A folder of its own for test images.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    juce::File file(const juce::String& name) const { return dir.getChildFile(name); }
    // Writes image as a PNG file of that name.
    juce::File writePng(const juce::String& name, const juce::Image& image) const;

private:
    juce::File dir;
};

// A one-column strip of frames frameWidth x frameHeight, frame i filled with frameColour(i).
juce::Image makeStrip(int frameWidth, int frameHeight, int frames);
juce::Colour frameColour(int frame);
// A glyph strip at the font's widths, glyph i filled with glyphColour(i), height pixels tall.
juce::Image makeGlyphStrip(int height, juce::Colour (*colour)(int));
juce::Colour glyphColour(int glyph);
juce::Colour selectedGlyphColour(int glyph);
// The glyph whose colour this is (glyphColour or selectedGlyphColour), -1 for any other.
int glyphOf(juce::Colour c);
int selectedGlyphOf(juce::Colour c);

// A font of 11-pixel glyphs filled by colour, written as a PNG file of that name in images.
std::unique_ptr<KaBitmapFont> makeTestFont(const TempFolder& images, const juce::String& name,
                                           juce::Colour (*colour)(int), bool tightSpacing);

// The component painted on a transparent image of its own size.
juce::Image snapshot(juce::Component& c);

juce::MouseEvent mouseEventAt(juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods = {},
                              int clicks = 1);

// A started processor of this product (needs a TempHome).
std::unique_ptr<Ov6Processor> makeTestProcessor();
