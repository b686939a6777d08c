// The web back end.
#include "platform/web.h"

#include <emscripten.h>

namespace platform::web {

namespace {

uint8_t Keys[256];
uint8_t Rgba[FrameHeight][FrameWidth][4];
void (*Handler)() = nullptr;
uint64_t Gamepad = 0; // input states of the first gamepad, as the page last read them
bool Flipped = false; // the surface was flipped since the picture was taken
constexpr int PictureLeft = 32;

// clang-format off
EM_JS(void, JsShowMessage, (const char* text, const char* caption), {
    Module.vobixPage.showMessage(UTF8ToString(text), UTF8ToString(caption));
});
EM_JS(void, JsSetTitle, (const char* title), { document.title = UTF8ToString(title); });
EM_JS(bool, JsHasFocus, (), { return document.hasFocus(); });
EM_JS(double, JsNow, (), { return performance.now(); });
// clang-format on

// The picture is converted when the page takes it, at most once a display
// frame however many frames are flipped meanwhile.
void WebFlip() { Flipped = true; }

void WebProcessMessages() {
    if (Handler) Handler();
}

// The page reads the Gamepad API at each display frame (SetGamepadStates).
void WebUpdateInput() {}

bool WebKeyDown(int virtualKey) { return virtualKey > 0 && virtualKey < 256 && Keys[virtualKey]; }

// The gamepad moves both pads alike.
uint64_t WebDeviceStates(int pad) { return pad == 1 || pad == 2 ? Gamepad : 0; }

void WebShowMessage(const std::string& text, const std::string& caption) {
    JsShowMessage(text.c_str(), caption.c_str());
}

void WebSleep(uint32_t) {}
Point WebCursorPos() { return {0, 0}; }
bool WebHasFocus() { return JsHasFocus(); }
void WebActivate() {}
// The page opens images itself (its "Open" button and drag and drop).
bool WebOpenImageDialog(std::string&) { return false; }
void WebGoFullScreen() {}
void WebToggleFullScreen() {}
void WebSetTitle(const std::string& title) { JsSetTitle(title.c_str()); }
void WebExit(int) {}

} // namespace

uint8_t* KeyStates() { return Keys; }
void SetMessageHandler(void (*handler)()) { Handler = handler; }
uint8_t* Picture() { return &Rgba[0][0][0]; }

bool TakeFlip() {
    const bool flipped = Flipped;
    Flipped = false;
    return flipped;
}

void ConvertPicture() {
    for (int y = 0; y < FrameHeight; ++y)
        for (int x = 0; x < FrameWidth; ++x) {
            const uint32_t pixel = DXDraw1.Surface[y][PictureLeft + x];
            Rgba[y][x][0] = static_cast<uint8_t>(pixel >> 16);
            Rgba[y][x][1] = static_cast<uint8_t>(pixel >> 8);
            Rgba[y][x][2] = static_cast<uint8_t>(pixel);
            Rgba[y][x][3] = 255;
        }
}

void SetGamepadStates(uint64_t states) { Gamepad = states; }
double Now() { return JsNow(); }

const Backend& WebBackend() {
    static const Backend backend = {WebFlip,
                                    WebProcessMessages,
                                    WebUpdateInput,
                                    WebKeyDown,
                                    WebDeviceStates,
                                    WebShowMessage,
                                    WebSleep,
                                    WebCursorPos,
                                    WebHasFocus,
                                    WebActivate,
                                    WebOpenImageDialog,
                                    WebGoFullScreen,
                                    WebToggleFullScreen,
                                    WebSetTitle,
                                    WebExit};
    return backend;
}

} // namespace platform::web
