// The notice shown last and its time, in the surface font on a dark band.
#include "desktop/notice.h"

#include "desktop/font.h"

namespace mainwin {

namespace {

constexpr uint32_t BandColour = Rgb(16, 16, 16);
constexpr uint32_t TextColour = Rgb(255, 255, 255);

std::string Text;
PaceClock::time_point Shown;

} // namespace

void ShowNotice(std::string_view text, PaceClock::time_point now) {
    Text = text;
    Shown = now;
}

void ClearNotice() { Text.clear(); }

void NoticeWhileHeld(std::string_view text, bool held, bool& wasHeld, PaceClock::time_point now) {
    if (held && (!wasHeld || NoticeText(now).empty())) ShowNotice(text, now);
    if (!held && wasHeld && NoticeText(now) == text) ClearNotice();
    wasHeld = held;
}

std::string_view NoticeText(PaceClock::time_point now) {
    if (Text.empty() || now < Shown || now - Shown >= NoticeLifetime) return {};
    return Text;
}

void DrawNotice(Canvas canvas, std::string_view text) {
    const int top = canvas.Height - NoticeBandHeight;
    FillRect(canvas, NoticeBandLeft, top, NoticeBandWidth, NoticeBandHeight, BandColour);
    const int width = static_cast<int>(text.size()) * CharAdvance - 1;
    DrawText(canvas, NoticeBandLeft + (NoticeBandWidth - width) / 2,
             top + (NoticeBandHeight - GlyphHeight + 1) / 2, text, TextColour);
}

} // namespace mainwin
