// KalvonaCpuBench's command line: the options, their parsing and the actions that run without
// the window. Exit codes: 0 success, 1 a failed run, 2 bad arguments; errors go to stderr.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "bench/device_table.h"

namespace kalvona::bench_app {

// What one invocation does.
enum class Action {
    None,         // no option given
    Help,         // --help
    ListDevices,  // --list-devices
};

struct CommandLine {
    Action action = Action::None;
};

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitBadArguments = 2;

// Parses the arguments that follow the program name. On a bad argument returns false with a
// one-line `error` (no line end).
bool ParseCommandLine(const std::vector<std::string>& arguments, CommandLine& commandLine,
                      std::string& error);

// The --help text, ending with a line end.
std::string UsageText();

// One device as --list-devices prints it, without line end:
// "0: Sound Card (card.sys)  hw mixing 128, hw 3D 128, rates 100-200000 Hz, EAX: 1 2"
std::string FormatDeviceLine(int index, const bench::DeviceInfo& device);
// Every filled record of `table`, one line each.
void WriteDeviceList(const bench::DeviceTable& table, std::ostream& out);

// --list-devices: starts a fresh benchmark log, enumerates the devices (which logs them) and
// lists them on `out`. Exit code 1 with a message on `err` when there is no device.
int ListDevices(std::ostream& out, std::ostream& err);

// Parses `arguments` and runs what they ask for; returns the exit code.
int RunCommandLine(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace kalvona::bench_app
