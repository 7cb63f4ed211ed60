/*
 * Divides one image into a grid of equal frames and finds the position of each. Loading has a
 * fixed order: loadImage() replaces the image, then setFrameGrid() derives the frame size from it
 * and loadTwin() checks the twin against it. getFrameX() and getFrameY() turn a frame number into
 * pixel offsets within the image.
 */
#include "KaFilmstripImage.h"

#include "KaHiResImage.h"
#include "KaLog.h"

#include <algorithm>

KaFilmstripImage::KaFilmstripImage(const juce::File& file, int rowCount, const juce::File& twinFile)
{
    if (loadImage(file))
    {
        setFrameGrid(1, rowCount);
        loadTwin(twinFile);
    }
}

void KaFilmstripImage::load(const juce::File& file, int columnCount, int rowCount, const juce::File& twinFile)
{
    if (loadImage(file))
    {
        setFrameGrid(columnCount, rowCount);
        loadTwin(twinFile);
        return;
    }
    // A failed load counts as a single frame, which keeps the range in clampFrame() valid and the
    // divisors in getFrameX() and getFrameY() above zero.
    columns = rows = numFrames = 1;
}

void KaFilmstripImage::loadTwin(const juce::File& twinFile)
{
    twin = KaHiResImage::loadTwin(twinFile, image);
}

void KaFilmstripImage::draw(juce::Graphics& g, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh) const
{
    KaHiResImage::draw(g, image, twin, dx, dy, dw, dh, sx, sy, sw, sh);
}

bool KaFilmstripImage::loadImage(const juce::File& file)
{
    // A new image drops the old one's twin.
    twin = {};
    image = juce::ImageFileFormat::loadFrom(file);
    if (image.isValid())
        return true;
    if (KaLogGetLevel() >= kKaLogCritical)
        KaLogCritical("KaComponents", "image load failed: %s", file.getFullPathName().toRawUTF8());
    return false;
}

void KaFilmstripImage::setFrameGrid(int columnCount, int rowCount)
{
    const int w = image.getWidth();
    const int h = image.getHeight();
    if (columnCount <= 0 && rowCount <= 0)
    {
        columns = rows = numFrames = 1;
        return;
    }
    // A count derived from an image narrower (or flatter) than one square frame would be 0
    // and leave the frame size undefined: it counts as 1.
    if (rowCount <= 0)
        rowCount = w > 0 ? h * columnCount / w : 0;
    else if (columnCount <= 0)
        columnCount = h > 0 ? w * rowCount / h : 0;
    // A count derived above assumes square frames: a 64 x 640 strip with one column gets 640 * 1 /
    // 64 = 10 rows.
    columns = std::max(1, columnCount);
    rows = std::max(1, rowCount);
    // Integer division: pixels left over at the right or bottom belong to no frame.
    frameWidth = w / columns;
    frameHeight = h / rows;
    numFrames = columns * rows;
}

int KaFilmstripImage::clampFrame(int frame) const
{
    return std::clamp(frame, 0, numFrames - 1);
}

int KaFilmstripImage::getFrameX(int frame) const
{
    const int n = clampFrame(frame);
    // With 4 columns and 3 rows, frame 5 is at column 1, row 1 in row order, and at column 1, row
    // 2 otherwise.
    return rowOrder ? (n % columns) * frameWidth : (n / rows) * frameWidth;
}

int KaFilmstripImage::getFrameY(int frame) const
{
    const int n = clampFrame(frame);
    return rowOrder ? (n / columns) * frameHeight : (n % rows) * frameHeight;
}
