// KalvonaCpuBench: the processor-load benchmark for sound devices.
#include <signal.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "bench_app/command_line.h"
#include "bench_app/window_app.h"
#include "platform/sound/beep_player.h"
#include "platform/system/system_services.h"

int main(int argc, char** argv) {
    // A file-size limit (ulimit -f) makes a write fail with "File too large", which the
    // program reports and survives, instead of killing it with the run's results unsaved.
    signal(SIGXFSZ, SIG_IGN);
    kalvona::platform::InstallTonePlayer(&kalvona::platform::PlayBeep);
    // Without options the program is the window; with options it runs from the command line.
    if (argc <= 1) return kalvona::bench_app::RunWindow(argc, argv);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return kalvona::bench_app::RunCommandLine(arguments, std::cout, std::cerr,
                                              isatty(STDERR_FILENO) == 1);
}
