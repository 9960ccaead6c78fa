#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <optional>
#include <vector>

// Turns a reel picture about its centre into a frame, cut to the circle
// inscribed in the frame: bilinear resampling straight from the picture, as
// the framework's high-quality image drawing does, in one pass with
// fixed-point steps. It costs a fraction of drawing through a rotated
// graphics context, so a reel on a scaled screen, which cannot keep every
// position, turns the others afresh with it. Message thread; nothing is
// allocated after prepare.
class ReelTurn
{
public:
    // For `picture` stretched into a frame of width x height pixels.
    void prepare (const juce::Image& picture, int width, int height);
    bool isPreparedFor (int width, int height) const noexcept { return width == frameWidth && height == frameHeight; }
    void clear();

    // Draws the picture turned clockwise by `radians` into `frame` (RGB or
    // ARGB, of the prepared size): inside the circle it replaces the pixels,
    // along its edge it is laid over `backdrop` (the same size and format;
    // null: over transparency), and outside it leaves `frame` as it is.
    void drawInto (juce::Image& frame, const juce::Image& backdrop, float radians) const;

    size_t getBytes() const noexcept { return source.size() * sizeof (uint32_t) + coverage.size(); }

private:
    // The coverage from which a pixel is taken as wholly inside the circle,
    // as the framework draws a clipped image without blending there.
    static constexpr uint8_t fullLevel = 254;

    struct Span
    {
        int begin = 0, end = 0;             // pixels of the row that the circle touches
        int insideBegin = 0, insideEnd = 0; // those wholly inside it
    };

    int sourceWidth = 0, sourceHeight = 0, sourceStride = 0;
    // Premultiplied ARGB with the edge pixels repeated one pixel further all
    // round, so that the four neighbours of every sample inside the circle exist.
    std::vector<uint32_t> source;

    int frameWidth = 0, frameHeight = 0;
    // The circle's share of each frame pixel, 0 to 255, as the framework
    // fills an ellipse, so the edge is anti-aliased as a clipped drawing is.
    std::vector<uint8_t> coverage;
    std::vector<Span> spans;

    template <typename PixelType>
    void drawRows (juce::Image::BitmapData& frame, const juce::Image::BitmapData* backdrop, float radians) const;
};
