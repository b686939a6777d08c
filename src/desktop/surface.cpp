// Clipped pixel drawing.
#include "desktop/surface.h"

#include <algorithm>

#include "platform/platform.h"

namespace mainwin {

Canvas SurfaceCanvas() {
    return {&platform::DXDraw1.Surface[0][0], platform::SurfaceWidth, platform::SurfaceHeight};
}

uint32_t PixelAt(Canvas canvas, int x, int y) {
    if (x < 0 || y < 0 || x >= canvas.Width || y >= canvas.Height) return 0;
    return canvas.Pixels[y * canvas.Width + x];
}

void PutPixel(Canvas canvas, int x, int y, uint32_t colour) {
    if (x < 0 || y < 0 || x >= canvas.Width || y >= canvas.Height) return;
    canvas.Pixels[y * canvas.Width + x] = colour;
}

void FillRect(Canvas canvas, int x, int y, int width, int height, uint32_t colour) {
    const int left = std::max(x, 0), right = std::min(x + width, canvas.Width);
    const int top = std::max(y, 0), bottom = std::min(y + height, canvas.Height);
    for (int row = top; row < bottom; ++row)
        std::fill(canvas.Pixels + row * canvas.Width + left,
                  canvas.Pixels + row * canvas.Width + std::max(left, right), colour);
}

void Fill(Canvas canvas, uint32_t colour) {
    FillRect(canvas, 0, 0, canvas.Width, canvas.Height, colour);
}

} // namespace mainwin
