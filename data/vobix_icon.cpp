// Draws the program's icon, a game pad, at SIZE x SIZE pixels and writes it
// as an RGBA PNG: vobix_icon SIZE FILE.png. The shapes are given in units
// of the icon's side, each pixel the average of 4x4 samples, so every size
// comes out with smooth edges from the same drawing.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Colour {
    float R, G, B;
};

// Inside the rectangle (x0, y0)-(x1, y1) with corners rounded by `radius`.
bool InRoundedRect(float x, float y, float x0, float y0, float x1, float y1, float radius) {
    if (x < x0 || x > x1 || y < y0 || y > y1) return false;
    const float cx = std::clamp(x, x0 + radius, x1 - radius);
    const float cy = std::clamp(y, y0 + radius, y1 - radius);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}

bool InCircle(float x, float y, float cx, float cy, float radius) {
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}

constexpr Colour Outline{0.16f, 0.16f, 0.18f};
constexpr Colour Body{0.84f, 0.84f, 0.86f};
constexpr Colour Face{0.15f, 0.15f, 0.17f};
constexpr Colour Pad{0.62f, 0.62f, 0.66f};
constexpr Colour Pill{0.48f, 0.48f, 0.52f};
constexpr Colour Button{0.83f, 0.13f, 0.16f};

// The colour at point (x, y) of the unit square, or false where the icon is
// transparent. Later shapes lie over earlier ones.
bool Sample(float x, float y, Colour& colour) {
    bool ink = false;
    auto paint = [&](bool inside, Colour c) {
        if (inside) colour = c, ink = true;
    };
    paint(InRoundedRect(x, y, 0.02f, 0.22f, 0.98f, 0.78f, 0.18f), Outline);
    paint(InRoundedRect(x, y, 0.05f, 0.25f, 0.95f, 0.75f, 0.15f), Body);
    paint(InRoundedRect(x, y, 0.11f, 0.34f, 0.89f, 0.68f, 0.06f), Face);
    // The direction cross.
    paint(InRoundedRect(x, y, 0.15f, 0.475f, 0.37f, 0.545f, 0.01f), Pad);
    paint(InRoundedRect(x, y, 0.225f, 0.40f, 0.295f, 0.62f, 0.01f), Pad);
    // Select and Start.
    paint(InRoundedRect(x, y, 0.42f, 0.545f, 0.49f, 0.575f, 0.015f), Pill);
    paint(InRoundedRect(x, y, 0.52f, 0.545f, 0.59f, 0.575f, 0.015f), Pill);
    // B and A.
    paint(InCircle(x, y, 0.68f, 0.55f, 0.058f), Button);
    paint(InCircle(x, y, 0.81f, 0.48f, 0.058f), Button);
    return ink;
}

constexpr int Samples = 4; // per pixel and axis

} // namespace

int main(int argc, char** argv) {
    const int size = argc == 3 ? std::atoi(argv[1]) : 0;
    if (size < 16 || size > 1024) {
        std::fprintf(stderr, "usage: vobix_icon SIZE FILE.png (SIZE 16 to 1024)\n");
        return 2;
    }
    std::vector<png_byte> rgba(static_cast<size_t>(size) * size * 4);
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px) {
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < Samples; ++sy)
                for (int sx = 0; sx < Samples; ++sx) {
                    Colour c{};
                    if (!Sample((px + (sx + 0.5f) / Samples) / size,
                                (py + (sy + 0.5f) / Samples) / size, c))
                        continue;
                    r += c.R, g += c.G, b += c.B, a += 1;
                }
            png_byte* out = &rgba[(static_cast<size_t>(py) * size + px) * 4];
            // Colours are averaged over the covered samples only, so edges
            // fade by alpha and not towards black.
            const float n = Samples * Samples;
            out[0] = static_cast<png_byte>(a ? std::lround(255 * r / a) : 0);
            out[1] = static_cast<png_byte>(a ? std::lround(255 * g / a) : 0);
            out[2] = static_cast<png_byte>(a ? std::lround(255 * b / a) : 0);
            out[3] = static_cast<png_byte>(std::lround(255 * a / n));
        }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(size);
    image.height = static_cast<png_uint_32>(size);
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, argv[2], 0, rgba.data(), 0, nullptr)) {
        std::fprintf(stderr, "vobix_icon: %s: %s\n", argv[2], image.message);
        return 1;
    }
    return 0;
}
