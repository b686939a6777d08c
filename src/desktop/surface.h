// Drawing on pixel rectangles: the window's surface and the menu pictures.
#pragma once

#include <cstdint>

namespace mainwin {

// A rectangle of 0x00RRGGBB pixels, rows top-down.
struct Canvas {
    uint32_t* Pixels;
    int Width;
    int Height;
};

constexpr uint32_t Rgb(int r, int g, int b) {
    return (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) |
           static_cast<uint32_t>(b);
}

// The 320x240 surface of DXDraw1.
Canvas SurfaceCanvas();

uint32_t PixelAt(Canvas canvas, int x, int y); // 0 outside the canvas

// Drawing is clipped to the canvas.
void PutPixel(Canvas canvas, int x, int y, uint32_t colour);
void FillRect(Canvas canvas, int x, int y, int width, int height, uint32_t colour);
void Fill(Canvas canvas, uint32_t colour);

} // namespace mainwin
