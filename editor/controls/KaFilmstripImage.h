// A skin image cut into a grid of equally sized frames (a film strip): buttons draw the frame
// of their state, slider handles frame 0. Message thread only.
#pragma once

#include <juce_graphics/juce_graphics.h>

class KaFilmstripImage
{
public:
    // A 1 x 1 grid with a 0 x 0 frame and no image.
    KaFilmstripImage() = default;
    // Loads file as one column of rows frames; on failure the grid stays 1 x 1. twinFile is
    // the image drawn at twice the size, used above 100 % (none when it is missing).
    KaFilmstripImage(const juce::File& file, int rows, const juce::File& twinFile = {});

    // Loads file and lays the given grid over it; on failure the grid becomes 1 x 1 and the
    // frame size is left as it was.
    void load(const juce::File& file, int columns, int rows, const juce::File& twinFile = {});
    // Replaces the image by the file's; logs (level 1) and returns false when the file is
    // missing or not a readable image.
    bool loadImage(const juce::File& file);
    // A count of 0 is derived from the other one (square frames); both 0 give one frame and
    // keep the frame size. Only called while an image is present.
    void setFrameGrid(int columns, int rows);
    // false (the default): frames run down the first column, then down the next.
    void setRowOrder(bool alongRows) { rowOrder = alongRows; }

    // Source position of a frame in the image; the frame is limited to the strip first.
    int getFrameX(int frame) const;
    int getFrameY(int frame) const;
    int clampFrame(int frame) const;

    const juce::Image& getImage() const { return image; }
    // The 2x twin; invalid when there is none (or it was not twice the image's size).
    const juce::Image& getTwin() const { return twin; }
    // Replaces the twin by the file's (checked against the image loaded now).
    void loadTwin(const juce::File& twinFile);
    // Draws the part (sx, sy, sw, sh) of the image, in the image's pixels, into the
    // destination: from the twin when the context draws above 100 %.
    void draw(juce::Graphics& g, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh) const;
    int getFrameWidth() const { return frameWidth; }
    int getFrameHeight() const { return frameHeight; }
    int getNumFrames() const { return numFrames; }
    int getColumns() const { return columns; }
    int getRows() const { return rows; }

private:
    int frameWidth = 0;
    int frameHeight = 0;
    int columns = 1;
    int rows = 1;
    int numFrames = 1;
    bool rowOrder = false;
    juce::Image image;
    juce::Image twin;
};
