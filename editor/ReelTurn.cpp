#include "ReelTurn.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define VARNELLE_REEL_TURN_SSE2 1
#elif defined(__ARM_NEON)
 #include <arm_neon.h>
 #define VARNELLE_REEL_TURN_NEON 1
#endif

namespace
{
// The picture between four neighbouring pixels (`topLeft`, the one to its
// right, and the two below, `stride` further), `fractionX` and `fractionY`
// (0 to 255) of the way to the right and down: premultiplied ARGB.
inline uint32_t sampleBetween (const uint32_t* topLeft, size_t stride, uint32_t fractionX, uint32_t fractionY) noexcept
{
    // Weights of the four in 1/16384, as the framework's own bilinear
    // weights (in 1/65536) shortened by two bits so that 16-bit lanes hold them.
    const uint32_t left = 256 - fractionX, top = 256 - fractionY;
    const uint32_t topLeftWeight = (left * top) >> 2, topRightWeight = (fractionX * top) >> 2;
    const uint32_t bottomLeftWeight = (left * fractionY) >> 2, bottomRightWeight = (fractionX * fractionY) >> 2;
#if VARNELLE_REEL_TURN_SSE2
    // Each row's pair as 16-bit lanes, channel by channel: b0 b1 g0 g1 r0 r1 a0 a1.
    const __m128i zero = _mm_setzero_si128();
    auto channelPairs = [zero] (const uint32_t* pair)
    {
        const __m128i wide = _mm_unpacklo_epi8 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (pair)), zero);
        return _mm_unpacklo_epi16 (wide, _mm_srli_si128 (wide, 8));
    };
    const __m128i upper = _mm_madd_epi16 (channelPairs (topLeft), _mm_set1_epi32 ((int) (topLeftWeight | (topRightWeight << 16))));
    const __m128i lower = _mm_madd_epi16 (channelPairs (topLeft + stride),
                                          _mm_set1_epi32 ((int) (bottomLeftWeight | (bottomRightWeight << 16))));
    __m128i sum = _mm_srli_epi32 (_mm_add_epi32 (_mm_add_epi32 (upper, lower), _mm_set1_epi32 (8192)), 14);
    sum = _mm_packs_epi32 (sum, sum);
    return (uint32_t) _mm_cvtsi128_si32 (_mm_packus_epi16 (sum, sum));
#elif VARNELLE_REEL_TURN_NEON
    // Each row's pair as 16-bit lanes: b0 g0 r0 a0 b1 g1 r1 a1; the four
    // weighted pixels summed per channel in 32 bits, then (sum + 8192) >> 14
    // (a rounding narrow) and at most 255, as the other forms.
    const uint16x8_t upper = vmovl_u8 (vld1_u8 (reinterpret_cast<const uint8_t*> (topLeft)));
    const uint16x8_t lower = vmovl_u8 (vld1_u8 (reinterpret_cast<const uint8_t*> (topLeft + stride)));
    uint32x4_t sum = vmull_n_u16 (vget_low_u16 (upper), (uint16_t) topLeftWeight);
    sum = vmlal_n_u16 (sum, vget_high_u16 (upper), (uint16_t) topRightWeight);
    sum = vmlal_n_u16 (sum, vget_low_u16 (lower), (uint16_t) bottomLeftWeight);
    sum = vmlal_n_u16 (sum, vget_high_u16 (lower), (uint16_t) bottomRightWeight);
    const uint16x4_t rounded = vrshrn_n_u32 (sum, 14);
    return vget_lane_u32 (vreinterpret_u32_u8 (vqmovn_u16 (vcombine_u16 (rounded, rounded))), 0);
#else
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        const uint32_t sum = ((topLeft[0] >> shift) & 255) * topLeftWeight + ((topLeft[1] >> shift) & 255) * topRightWeight
                             + ((topLeft[stride] >> shift) & 255) * bottomLeftWeight
                             + ((topLeft[stride + 1] >> shift) & 255) * bottomRightWeight;
        result |= std::min ((sum + 8192) >> 14, 255u) << shift;
    }
    return result;
#endif
}

inline uint32_t limitBytes (uint32_t pairs) noexcept
{
    return (pairs | (0x01000100u - ((pairs >> 8) & 0x00ff00ffu))) & 0x00ff00ffu;
}

// Lays `over`, its opacity scaled by `level` (0 to 255), on `under`, with the
// framework's own arithmetic for an image drawn through an anti-aliased clip.
inline uint32_t layOver (uint32_t under, uint32_t over, uint32_t level) noexcept
{
    const uint32_t evenBytes = (((over & 0x00ff00ffu) * level) >> 8) & 0x00ff00ffu;
    const uint32_t oddBytes = ((((over >> 8) & 0x00ff00ffu) * level) >> 8) & 0x00ff00ffu;
    const uint32_t keep = 256 - (oddBytes >> 16);
    const uint32_t even = evenBytes + ((((under & 0x00ff00ffu) * keep) >> 8) & 0x00ff00ffu);
    const uint32_t odd = oddBytes + (((((under >> 8) & 0x00ff00ffu) * keep) >> 8) & 0x00ff00ffu);
    return limitBytes (even) | (limitBytes (odd) << 8);
}

inline juce::PixelARGB unpack (uint32_t argb) noexcept
{
    return juce::PixelARGB ((juce::uint8) (argb >> 24), (juce::uint8) (argb >> 16), (juce::uint8) (argb >> 8), (juce::uint8) argb);
}
} // namespace

void ReelTurn::clear()
{
    source = {};
    coverage = {};
    spans = {};
    sourceWidth = sourceHeight = sourceStride = frameWidth = frameHeight = 0;
}

void ReelTurn::prepare (const juce::Image& picture, int width, int height)
{
    clear();
    if (picture.isNull() || width < 1 || height < 1)
        return;

    const auto argb = picture.convertedToFormat (juce::Image::ARGB);
    sourceWidth = argb.getWidth();
    sourceHeight = argb.getHeight();
    sourceStride = sourceWidth + 2;
    source.resize ((size_t) sourceStride * (size_t) (sourceHeight + 2));
    {
        const juce::Image::BitmapData pixels (argb, juce::Image::BitmapData::readOnly);
        for (int y = -1; y <= sourceHeight; ++y)
            for (int x = -1; x <= sourceWidth; ++x)
            {
                const auto* pixel = reinterpret_cast<const juce::PixelARGB*> (
                    pixels.getPixelPointer (std::clamp (x, 0, sourceWidth - 1), std::clamp (y, 0, sourceHeight - 1)));
                source[(size_t) (y + 1) * (size_t) sourceStride + (size_t) (x + 1)] = pixel->getInARGBMaskOrder();
            }
    }

    juce::Image circle (juce::Image::SingleChannel, width, height, true, juce::SoftwareImageType());
    {
        // Through the same clip as a drawing cut to the circle.
        juce::Graphics g (circle);
        juce::Path outline;
        outline.addEllipse (0.0f, 0.0f, (float) width, (float) height);
        g.reduceClipRegion (outline);
        g.fillAll (juce::Colours::white);
    }
    coverage.resize ((size_t) width * (size_t) height);
    spans.resize ((size_t) height);
    const juce::Image::BitmapData mask (circle, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < height; ++y)
    {
        auto& span = spans[(size_t) y];
        span = { width, 0, width, 0 };
        for (int x = 0; x < width; ++x)
        {
            const auto level = *mask.getPixelPointer (x, y);
            coverage[(size_t) y * (size_t) width + (size_t) x] = level;
            if (level != 0)
            {
                span.begin = std::min (span.begin, x);
                span.end = x + 1;
            }
            if (level >= fullLevel)
            {
                span.insideBegin = std::min (span.insideBegin, x);
                span.insideEnd = x + 1;
            }
        }
        // A circle's row is covered in one run; anything else goes the slow way.
        for (int x = span.insideBegin; x < span.insideEnd; ++x)
            if (coverage[(size_t) y * (size_t) width + (size_t) x] < fullLevel)
                span.insideBegin = span.insideEnd;
        if (span.insideBegin >= span.insideEnd)
            span.insideBegin = span.insideEnd = span.end;
    }

    frameWidth = width;
    frameHeight = height;
}

void ReelTurn::drawInto (juce::Image& frame, const juce::Image& backdrop, float radians) const
{
    if (source.empty() || frame.getWidth() != frameWidth || frame.getHeight() != frameHeight)
        return;

    juce::Image::BitmapData pixels (frame, juce::Image::BitmapData::readWrite);
    const bool hasBackdrop = backdrop.isValid() && backdrop.getBounds() == frame.getBounds()
                             && backdrop.getFormat() == frame.getFormat();
    const std::optional<juce::Image::BitmapData> behind =
        hasBackdrop ? std::optional<juce::Image::BitmapData> (std::in_place, backdrop, juce::Image::BitmapData::readOnly)
                    : std::nullopt;

    if (frame.getFormat() == juce::Image::RGB)
        drawRows<juce::PixelRGB> (pixels, behind ? &*behind : nullptr, radians);
    else if (frame.getFormat() == juce::Image::ARGB)
        drawRows<juce::PixelARGB> (pixels, behind ? &*behind : nullptr, radians);
}

template <typename PixelType>
void ReelTurn::drawRows (juce::Image::BitmapData& frame, const juce::Image::BitmapData* backdrop, float radians) const
{
    // Each frame pixel's centre, turned back by the angle about the frame's
    // centre, lands on the picture stretched over the frame; the sample sits
    // between the four nearest picture pixels (whose centres lie at +0.5),
    // one further for the repeated border. 16.16 fixed point along a row.
    const double cosine = std::cos ((double) radians), sine = std::sin ((double) radians);
    const double centreX = frameWidth * 0.5, centreY = frameHeight * 0.5;
    const double scaleX = (double) sourceWidth / frameWidth, scaleY = (double) sourceHeight / frameHeight;
    constexpr double one = 65536.0;
    const auto stepU = (int32_t) std::lround (cosine * scaleX * one);
    const auto stepV = (int32_t) std::lround (-sine * scaleY * one);
    const int32_t maxU = sourceWidth << 16, maxV = sourceHeight << 16;
    const size_t stride = (size_t) sourceStride;
    const uint32_t* const pixels = source.data();

    auto sample = [&] (int32_t u, int32_t v)
    {
        return sampleBetween (pixels + (size_t) (v >> 16) * stride + (size_t) (u >> 16), stride, ((uint32_t) u >> 8) & 255u,
                              ((uint32_t) v >> 8) & 255u);
    };
    auto inside = [&] (int32_t u, int32_t v) { return u >= 0 && u <= maxU && v >= 0 && v <= maxV; };

    for (int y = 0; y < frameHeight; ++y)
    {
        const auto span = spans[(size_t) y];
        if (span.begin >= span.end)
            continue;

        const double dx = span.begin + 0.5 - centreX, dy = y + 0.5 - centreY;
        auto u = (int32_t) std::lround (((dx * cosine + dy * sine + centreX) * scaleX + 0.5) * one);
        auto v = (int32_t) std::lround (((-dx * sine + dy * cosine + centreY) * scaleY + 0.5) * one);
        const uint8_t* rowCoverage = coverage.data() + (size_t) y * (size_t) frameWidth;
        auto* out = reinterpret_cast<PixelType*> (frame.getPixelPointer (span.begin, y));

        // Along the circle's edge the picture is laid over what lies beneath,
        // and a sample a hair outside the picture takes its edge.
        auto drawEdge = [&] (int x)
        {
            uint32_t turned = sample (std::clamp (u, 0, maxU), std::clamp (v, 0, maxV));
            const uint32_t level = rowCoverage[x];
            if (level < fullLevel)
            {
                const uint32_t under = backdrop != nullptr
                                           ? reinterpret_cast<const PixelType*> (backdrop->getPixelPointer (x, y))->getInARGBMaskOrder()
                                           : 0u;
                turned = layOver (under, turned, level);
            }
            out->set (unpack (turned));
            out = juce::addBytesToPointer (out, frame.pixelStride);
            u += stepU;
            v += stepV;
        };

        int x = span.begin;
        for (; x < span.insideBegin; ++x)
            drawEdge (x);

        // Inside the circle every sample lies within the picture (checked at
        // both ends of the run, the steps being linear), so no limits apply.
        const int runLength = span.insideEnd - x;
        if (runLength > 0 && inside (u, v) && inside (u + (runLength - 1) * stepU, v + (runLength - 1) * stepV))
        {
            for (; x < span.insideEnd; ++x, u += stepU, v += stepV)
            {
                out->set (unpack (sample (u, v)));
                out = juce::addBytesToPointer (out, frame.pixelStride);
            }
        }

        for (; x < span.end; ++x)
            drawEdge (x);
    }
}
