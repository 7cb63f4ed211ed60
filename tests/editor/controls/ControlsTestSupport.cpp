/*
 * Gives the tests throwaway folders and colour-coded images, so that reading one pixel tells which
 * frame or glyph was painted. Images are drawn in memory, written as PNG files, loaded by the
 * controls under test and read back through snapshots. The drawing and decoding functions must
 * agree on the colours. TempHome changes the environment and log settings of the whole process, so
 * it must exist before a processor is made and outlive it.
 */
#include "ControlsTestSupport.h"

#include "../../processor/ProcessorTestFiles.h"

#include <cstdlib>

TempHome::TempHome()
{
    // mkdtemp writes the final name into this array, so it cannot be a string literal.
    char pattern[] = "/tmp/ov6-controls-test-XXXXXX";
    const char* made = mkdtemp(pattern);
    EXPECT_NE(made, nullptr);
    dir = juce::File(made != nullptr ? made : "/tmp");
    // Copied before setenv, which may invalidate the pointer. hadHome tells an unset HOME from an
    // empty one.
    const char* old = std::getenv("HOME");
    hadHome = old != nullptr;
    if (hadHome)
        savedHome = old;
    if (made != nullptr)
        setenv("HOME", made, 1);
    KaLogSetSink(nullptr, nullptr);
    KaLogSetLevel(kKaLogInfo);
    KaLogSetDecor(kKaLogDecorTag);
}

TempHome::~TempHome()
{
    // Closed while HOME and the folder are still in place.
    KaLogClose();
    if (hadHome)
        setenv("HOME", savedHome.c_str(), 1);
    else
        unsetenv("HOME");
    // The fallback "/tmp" does not match this prefix, so it is never deleted.
    if (dir.getFullPathName().startsWith("/tmp/ov6-controls-test-"))
        dir.deleteRecursively();
}

TempFolder::TempFolder()
{
    char pattern[] = "/tmp/ov6-controls-images-XXXXXX";
    const char* made = mkdtemp(pattern);
    EXPECT_NE(made, nullptr);
    // This fallback is not created here, so a later writePng reports a failure instead of writing
    // elsewhere.
    dir = juce::File(made != nullptr ? made : "/tmp/ov6-controls-images-failed");
}

TempFolder::~TempFolder()
{
    if (dir.getFullPathName().startsWith("/tmp/ov6-controls-images-"))
        dir.deleteRecursively();
}

juce::File TempFolder::writePng(const juce::String& name, const juce::Image& image) const
{
    const juce::File target = file(name);
    // A JUCE file stream appends to an existing file, which would leave the old image in front.
    target.deleteFile();
    juce::FileOutputStream out(target);
    juce::PNGImageFormat png;
    EXPECT_TRUE(out.openedOk());
    EXPECT_TRUE(png.writeImageToStream(image, out));
    return target;
}

juce::Colour frameColour(int frame)
{
    // The casts wrap modulo 256: frame 31 gets red 660 - 512 = 148. Colours stay distinct for
    // frames 0 to 63, then repeat.
    return juce::Colour((juce::uint8) (40 + 20 * frame), (juce::uint8) (200 - 20 * frame), 0x33);
}

juce::Image makeStrip(int frameWidth, int frameHeight, int frames)
{
    juce::Image image(juce::Image::ARGB, frameWidth, frameHeight * frames, true);
    juce::Graphics g(image);
    for (int i = 0; i < frames; ++i)
    {
        g.setColour(frameColour(i));
        g.fillRect(0, i * frameHeight, frameWidth, frameHeight);
    }
    return image;
}

juce::Colour glyphColour(int glyph)
{
    // Glyph 0 has red 1, and glyphOf subtracts the one again. Indexes must stay below 255, where
    // red would wrap to 0.
    return juce::Colour((juce::uint8) (glyph + 1), 0x80, 0x40);
}

juce::Colour selectedGlyphColour(int glyph)
{
    return juce::Colour((juce::uint8) (glyph + 1), 0x20, 0xc0);
}

int glyphOf(juce::Colour c)
{
    // Green, blue and alpha must match exactly, so blended edge pixels and selected glyphs give
    // -1.
    return c.getAlpha() == 0xff && c.getGreen() == 0x80 && c.getBlue() == 0x40 ? c.getRed() - 1 : -1;
}

int selectedGlyphOf(juce::Colour c)
{
    return c.getAlpha() == 0xff && c.getGreen() == 0x20 && c.getBlue() == 0xc0 ? c.getRed() - 1 : -1;
}

juce::Image makeGlyphStrip(int height, juce::Colour (*colour)(int))
{
    juce::Image image(juce::Image::ARGB, KaBitmapFont::kTotalWidth, height, true);
    juce::Graphics g(image);
    int x = 0;
    for (int i = 0; i < KaBitmapFont::kNumGlyphs; ++i)
    {
        g.setColour(colour(i));
        g.fillRect(x, 0, KaBitmapFont::kGlyphWidths[i], height);
        // Glyph widths differ, so each left edge is the sum of the widths before it.
        x += KaBitmapFont::kGlyphWidths[i];
    }
    return image;
}

std::unique_ptr<KaBitmapFont> makeTestFont(const TempFolder& images, const juce::String& name,
                                           juce::Colour (*colour)(int), bool tightSpacing)
{
    auto font = std::make_unique<KaBitmapFont>(images.writePng(name, makeGlyphStrip(11, colour)));
    if (tightSpacing)
        font->setTightSpacing();
    return font;
}

juce::Image snapshot(juce::Component& c)
{
    // Scale 1 keeps image pixels equal to component coordinates.
    return c.createComponentSnapshot(c.getLocalBounds(), false, 1.0f);
}

juce::MouseEvent mouseEventAt(juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods, int clicks)
{
    const auto now = juce::Time::getCurrentTime();
    // Press position and time equal those of the event, and the moved flag is false, so it reads
    // as a press without a drag.
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                            juce::MouseInputSource::defaultTiltY, &c, &c, now, position, now, clicks, false);
}

std::unique_ptr<Ov6Processor> makeTestProcessor()
{
    return makeStartedProcessor();
}
