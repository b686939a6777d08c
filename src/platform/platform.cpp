// Forwarding of the platform functions to the active back end.
#include "platform/platform.h"

namespace platform {

TDXDraw DXDraw1;
TDXDIB DXDIB;

namespace {
Backend Active = HeadlessBackend();
} // namespace

void UseBackend(const Backend& backend) { Active = backend; }

void Flip() { Active.Flip(); }
void ProcessMessages() { Active.ProcessMessages(); }
void UpdateInput() { Active.UpdateInput(); }
bool KeyDown(int virtualKey) { return Active.KeyDown(virtualKey); }
uint64_t DeviceStates(int pad) { return Active.DeviceStates(pad); }
void ShowMessage(const std::string& text, const std::string& caption) {
    Active.ShowMessage(text, caption);
}
void Sleep(uint32_t ms) { Active.Sleep(ms); }

} // namespace platform
