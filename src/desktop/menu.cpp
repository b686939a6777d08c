// The frame timer's tick, the menu with its highlights, the pointer and the
// mouse handlers. A point is tested against an item's box with
// dx = x - MenuX and dy = y - 9 - MenuY, all bounds strict; the boxes lie
// about ten rows below the words they belong to.
#include "desktop/menu.h"

#include "desktop/form.h"
#include "desktop/pictures.h"
#include "desktop/surface.h"

namespace mainwin {

bool MenuHover[MenuItemCount] = {};
bool MouseHeld = false;
platform::Point CursorPos = {0, 0};

namespace {

constexpr int ScreenX = 10;
constexpr int ScreenY = 10;
constexpr int PointerHotspot = 8; // the glove's fingertip within its picture

// Open bounds: left < dx < right, top < dy < bottom.
struct Box {
    int Left, Right, Top, Bottom;
};

struct MenuItemBoxes {
    Box Hover;
    Box Click;
};

constexpr MenuItemBoxes ItemBoxes[MenuItemCount] = {
    {{34, 99, 29, 38}, {35, 99, 29, 38}},     // Load Rom: one column narrower to click
    {{34, 92, 56, 66}, {34, 92, 56, 66}},     // Options
    {{34, 99, 81, 91}, {34, 99, 81, 91}},     // Rom info
    {{35, 84, 111, 119}, {35, 84, 111, 119}}, // About
    {{35, 74, 139, 146}, {35, 74, 139, 146}}, // Quit
};

bool InBox(const Box& box, int x, int y) {
    const int dx = x - MenuX, dy = y - 9 - MenuY;
    return box.Left < dx && dx < box.Right && box.Top < dy && dy < box.Bottom;
}

void ClickItem(int item) {
    switch (item) {
    case LoadRomItem: LoadRom(); break;
    case OptionsItem:
        MenuShown = false;
        OptionsShown = true;
        break;
    case RomInfoItem:
        MenuShown = false;
        RomInfoShown = true;
        break;
    case AboutItem:
        MenuShown = false;
        AboutShown = true;
        break;
    case QuitItem: Quit(); break;
    }
}

} // namespace

void DXTimer1Timer() {
    CursorPos = platform::CursorPos();
    ClearSurface();
    if (MenuShown) DrawMenu(MenuX, MenuY);
    if (OptionsShown) DrawOptionsScreen(ScreenX, ScreenY);
    if (RomInfoShown) DrawRomInfoScreen(ScreenX, ScreenY);
    DrawPointer(CursorPos.X, CursorPos.Y, MouseHeld ? PointerHeldPicture : PointerPicture);
    if (AboutShown) AboutStep();
    platform::Flip();
}

void DrawMenu(int x, int y) {
    const Canvas surface = SurfaceCanvas();
    DrawPicture(surface, MenuPanelPicture, x, y);
    for (int item = 0; item < MenuItemCount; ++item)
        if (MenuHover[item])
            DrawPicture(surface, LoadRomHighlight + item, x + MenuWords[item].X,
                        y + MenuWords[item].Y);
}

void DrawPointer(int x, int y, int picture) {
    DrawPicture(SurfaceCanvas(), picture, x - PointerHotspot, y - PointerHotspot);
}

void DXDraw1MouseDown(platform::MouseButton, int, int) { MouseHeld = true; }

void DXDraw1MouseUp(platform::MouseButton button, int x, int y) {
    MouseHeld = false;
    if (button != platform::MouseButton::Left) return;
    if (!MenuShown) return;
    for (int item = 0; item < MenuItemCount; ++item)
        if (InBox(ItemBoxes[item].Click, x, y)) ClickItem(item);
}

void DXDraw1MouseMove(int x, int y) {
    for (int item = 0; item < MenuItemCount; ++item)
        MenuHover[item] = InBox(ItemBoxes[item].Hover, x, y);
}

} // namespace mainwin
