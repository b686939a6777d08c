// Drives the real desktop program under a virtual X display: Xvfb on a
// free display number with the openbox window manager, the program as a
// child process, xdotool for the mouse and keys, ImageMagick's import for
// screenshots. Every process a session starts is ended with it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace desktop {

// The tools the sessions need; empty when all are installed.
std::string MissingTools();

// An RGB picture, pixels 0x00RRGGBB.
struct Picture {
    int Width = 0;
    int Height = 0;
    std::vector<uint32_t> Pixels;
    uint32_t At(int x, int y) const { return Pixels[static_cast<size_t>(y) * Width + x]; }
};

// Writes `picture` as an RGB PNG file (to look at after a failure).
bool SavePng(const Picture& picture, const std::string& path);

// Polls `condition` every 50 ms until it holds or `seconds` have passed.
bool WaitFor(const std::function<bool()>& condition, double seconds);

class Session {
  public:
    static constexpr int ScreenWidth = 640; // the surface at twice its size
    static constexpr int ScreenHeight = 480;

    // Starts Xvfb and openbox, with HOME and the configuration under `home`.
    bool Start(const std::string& home, std::string& error);
    ~Session(); // ends every process started, the program first

    // Starts the program in `folder` with `args` and the variables `env`
    // (NAME=VALUE) added or replacing the session's own (its sound goes to
    // SDL's dummy driver); its output goes to `home`/vobix.log, its
    // standard error there too unless `errorFd` names another descriptor.
    bool Launch(const std::vector<std::string>& args, const std::string& folder,
                const std::vector<std::string>& env = {}, int errorFd = -1);
    // The same for another program: `command` is its path (or name on
    // PATH) and arguments.
    bool LaunchCommand(const std::vector<std::string>& command, const std::string& folder,
                       const std::vector<std::string>& env = {}, int errorFd = -1);
    pid_t Program() const { return ProgramPid; }
    // Waits for the program to end; its exit status, or -1 on a signal or
    // when it does not end in time.
    int WaitForExit(double seconds);
    std::string ProgramLog() const;

    // Runs a tool (xdotool, import) on the display and waits for it.
    bool Tool(const std::vector<std::string>& args) const;
    // Its standard output.
    std::string ToolOutput(const std::vector<std::string>& args) const;

    bool WindowExists(const std::string& namePattern) const;
    bool Screenshot(Picture& screen) const;
    // The screen as the program's 320x240 surface: every second pixel.
    bool Surface(Picture& surface) const;

    // The pointer to surface point (x, y); a click there; a key.
    bool MoveTo(int x, int y) const;
    bool ClickAt(int x, int y) const;
    bool Key(const std::string& key) const;

  private:
    pid_t Spawn(const std::vector<std::string>& args, const std::string& folder,
                const std::string& log, const std::vector<std::string>& extraEnv = {},
                int errorFd = -1) const;
    std::vector<std::string> Environment() const;

    std::string Home;
    std::string DisplayName;
    std::vector<pid_t> Started; // Xvfb, openbox
    pid_t ProgramPid = -1;
};

} // namespace desktop
