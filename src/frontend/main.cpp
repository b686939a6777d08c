// Program entry: the command line picks the desktop program, the headless
// run, or prints help or the version. A closed pipe (standard output or
// error, an output) and a file-size limit fail the write with an error the
// program reports, instead of ending it before the battery file is written.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "desktop/desktop.h"
#include "frontend/command_line.h"
#include "headless/headless_run.h"

int main(int argc, char** argv) {
    using namespace mainwin;
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    const ParsedCommandLine command =
        ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!command.Ok) {
        std::fprintf(stderr, "vobix: %s\n%s", command.Error.c_str(), UsageText().c_str());
        return ExitUsage;
    }
    switch (command.Parsed.Mode) {
    case RunMode::Help: std::fputs(HelpText().c_str(), stdout); return ExitOk;
    case RunMode::Version: std::fputs(VersionText().c_str(), stdout); return ExitOk;
    case RunMode::Headless: return RunHeadless(command.Parsed);
    case RunMode::Desktop: break;
    }
    return RunDesktop(command.Parsed);
}
