/*
 * Blurs raw 8-bit channels with a stack blur. A constexpr table gives a multiplier and a shift for
 * each radius, which stand in for the division. blurLine slides a triangular weighted sum along
 * one strided line. blurPixels runs it over every row and then every column of each channel.
 * blurImage maps the image for reading and writing and passes its pixel stride as the channel
 * count.
 */
#include "ui/StackBlur.h"

#include <array>
#include <vector>

namespace StackBlur
{
namespace
{
    // For each radius r the published tables hold the largest shift s for which
    // ceil (2^s / (r + 1)^2) stays at or below 512, and that ceiling as the multiplier.
    struct Tables
    {
        std::array<juce::uint16, kMaxRadius + 1> multiplier {};
        std::array<juce::uint8, kMaxRadius + 1> shift {};

        constexpr Tables()
        {
            for (int r = 0; r <= kMaxRadius; ++r)
            {
                // Example for radius 2: the divisor is 9. For 2^12, ceil (4096 / 9) = 456; for
                // 2^13 the result would be 911, which is over 512. So the entry is shift 12 and
                // multiplier 456, and (sum * 456) >> 12 comes close to sum / 9.
                const juce::uint64 divisor = (juce::uint64) (r + 1) * (juce::uint64) (r + 1);
                int s = 0;
                juce::uint64 mul = 1;

                for (int candidate = 0; candidate < 40; ++candidate)
                {
                    const juce::uint64 value = ((juce::uint64) 1 << candidate);
                    const juce::uint64 m = (value + divisor - 1) / divisor;

                    if (m > 512)
                        break;

                    s = candidate;
                    mul = m;
                }

                multiplier[(size_t) r] = (juce::uint16) mul;
                shift[(size_t) r] = (juce::uint8) s;
            }
        }
    };

    constexpr Tables tables;

    // One pass along a line of n samples spaced `step` bytes apart.
    void blurLine (juce::uint8* line, int n, int step, int radius,
                   juce::uint64 mul, int shr, juce::uint8* stack) noexcept
    {
        // The stack is a ring of 2 * radius + 1 samples centred on the output position. sum
        // weights them 1, 2 … radius + 1 … 2, 1, a total of (radius + 1)^2. sumOut holds the
        // trailing half with the centre, and sumIn holds the leading half.
        const int div = 2 * radius + 1;
        const int last = n - 1;
        juce::uint64 sum = 0, sumIn = 0, sumOut = 0;

        const juce::uint8 first = line[0];

        for (int i = 0; i <= radius; ++i)
        {
            stack[i] = first;
            sum += (juce::uint64) first * (juce::uint64) (i + 1);
            sumOut += first;
        }

        for (int i = 1; i <= radius; ++i)
        {
            const juce::uint8 px = line[(size_t) juce::jmin (i, last) * (size_t) step];
            stack[i + radius] = px;
            sum += (juce::uint64) px * (juce::uint64) (radius + 1 - i);
            sumIn += px;
        }

        int sp = radius;
        int xp = juce::jmin (radius, last);

        for (int x = 0; x < n; ++x)
        {
            // The sum can reach 255 * 255^2 at radius 254. Times a multiplier of up to 512, that
            // is more than 32 bits can hold, hence the 64-bit arithmetic.
            line[(size_t) x * (size_t) step] = (juce::uint8) ((sum * mul) >> shr);

            sum -= sumOut;

            int stackStart = sp + div - radius;
            if (stackStart >= div)
                stackStart -= div;

            sumOut -= stack[stackStart];

            // The read position stops at the last sample, so the edge value repeats past the end.
            // It stays ahead of x until the final output, so the values written in place never
            // feed a later output.
            if (xp < last)
                ++xp;

            const juce::uint8 incoming = line[(size_t) xp * (size_t) step];
            stack[stackStart] = incoming;
            sumIn += incoming;
            sum += sumIn;

            if (++sp >= div)
                sp = 0;

            const juce::uint8 centre = stack[sp];
            sumOut += centre;
            sumIn -= centre;
        }
    }
}

int multiplierFor (int radius) noexcept { return tables.multiplier[(size_t) juce::jlimit (0, kMaxRadius, radius)]; }
int shiftFor (int radius) noexcept      { return tables.shift[(size_t) juce::jlimit (0, kMaxRadius, radius)]; }

void blurPixels (juce::uint8* pixels, int width, int height, int lineStride,
                 int channels, int radius) noexcept
{
    if (pixels == nullptr || width <= 0 || height <= 0 || channels <= 0)
        return;

    radius = juce::jlimit (kMinRadius, kMaxRadius, radius);
    const auto mul = (juce::uint64) tables.multiplier[(size_t) radius];
    const int shr = tables.shift[(size_t) radius];
    // One buffer, sized for the largest radius, serves every line, because blurLine refills it
    // from each line's own samples before using it.
    std::array<juce::uint8, 2 * kMaxRadius + 1> stack {};

    for (int y = 0; y < height; ++y)
        for (int c = 0; c < channels; ++c)
            blurLine (pixels + (size_t) y * (size_t) lineStride + (size_t) c, width, channels,
                      radius, mul, shr, stack.data());

    for (int x = 0; x < width; ++x)
        for (int c = 0; c < channels; ++c)
            blurLine (pixels + (size_t) x * (size_t) channels + (size_t) c, height, lineStride,
                      radius, mul, shr, stack.data());
}

void blurImage (juce::Image& image, int radius)
{
    if (! image.isValid())
        return;

    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    blurPixels (data.data, data.width, data.height, data.lineStride, data.pixelStride, radius);
}
}
