#include "bench_app/command_line.h"

#include <memory>
#include <ostream>

#include "common/log.h"

namespace kalvona::bench_app {
namespace {

constexpr const char* kProgram = "KalvonaCpuBench";

// The options that select an action. Options that take values or modify an action are added
// beside this table as the program grows.
struct ActionOption {
    const char* name;
    Action action;
};
constexpr ActionOption kActionOptions[] = {
    {"--help", Action::Help},
    {"--list-devices", Action::ListDevices},
};

const char* OptionName(Action action) {
    for (const ActionOption& option : kActionOptions) {
        if (option.action == action) return option.name;
    }
    return "";
}

}  // namespace

bool ParseCommandLine(const std::vector<std::string>& arguments, CommandLine& commandLine,
                      std::string& error) {
    commandLine = CommandLine{};
    bool help = false;
    for (const std::string& argument : arguments) {
        const ActionOption* match = nullptr;
        for (const ActionOption& option : kActionOptions) {
            if (argument == option.name) match = &option;
        }
        if (match == nullptr) {
            error = argument.starts_with("-") ? "unknown option '" + argument + "'"
                                              : "unexpected argument '" + argument + "'";
            return false;
        }
        // --help wins over any other action, as users expect.
        if (match->action == Action::Help) {
            help = true;
        } else if (commandLine.action != Action::None && commandLine.action != match->action) {
            error = std::string(OptionName(commandLine.action)) + " and " + match->name +
                    " cannot be combined";
            return false;
        } else {
            commandLine.action = match->action;
        }
    }
    if (help) commandLine.action = Action::Help;
    return true;
}

std::string UsageText() {
    return std::string("Usage: ") + kProgram +
           " [OPTION]\n"
           "Measures how much processor time a sound device and its driver cost while many\n"
           "looping buffers play.\n"
           "\n"
           "  --list-devices  list the sound devices: hardware mixing and 3D buffers, sample\n"
           "                  rate range and EAX levels (the log goes to KalvonaBench.log)\n"
           "  --help          show this help\n"
           "\n"
           "Exit status: 0 on success, 1 when the run failed, 2 on bad arguments.\n";
}

std::string FormatDeviceLine(int index, const bench::DeviceInfo& device) {
    std::string line = std::to_string(index) + ": " + device.displayName + "  hw mixing " +
                       std::to_string(device.hwMixingBuffers) + ", hw 3D " +
                       std::to_string(device.hw3DBuffers) + ", rates " +
                       std::to_string(device.minRate) + "-" + std::to_string(device.maxRate) +
                       " Hz, EAX:";
    const bool levels[] = {device.eax1, device.eax2, device.eax3, device.eax4};
    bool any = false;
    for (int level = 1; level <= 4; ++level) {
        if (!levels[level - 1]) continue;
        line += " " + std::to_string(level);
        any = true;
    }
    if (!any) line += " none";
    return line;
}

void WriteDeviceList(const bench::DeviceTable& table, std::ostream& out) {
    for (int i = 0; i < table.deviceCount; ++i) {
        out << FormatDeviceLine(i, table.devices[static_cast<std::size_t>(i)]) << '\n';
    }
}

int ListDevices(std::ostream& out, std::ostream& err) {
    // A fresh log first, as every run of the program starts.
    SetLogFileName(kBenchLogFile);
    DeleteLog();
    // About 20 KB: kept off the stack.
    auto table = std::make_unique<bench::DeviceTable>();
    bench::EnumerateDevices(*table);
    if (table->deviceCount == 0) {
        err << kProgram << ": no sound device found (details in " << kBenchLogFile << ")\n";
        return kExitFailure;
    }
    WriteDeviceList(*table, out);
    return kExitSuccess;
}

int RunCommandLine(const std::vector<std::string>& arguments, std::ostream& out,
                   std::ostream& err) {
    CommandLine commandLine;
    std::string error;
    if (!ParseCommandLine(arguments, commandLine, error)) {
        err << kProgram << ": " << error << "\nTry '" << kProgram << " --help'.\n";
        return kExitBadArguments;
    }
    switch (commandLine.action) {
        case Action::Help:
            out << UsageText();
            return kExitSuccess;
        case Action::ListDevices:
            return ListDevices(out, err);
        case Action::None:
            // The window is not part of this program yet: say how to use it.
            err << UsageText();
            return kExitBadArguments;
    }
    return kExitBadArguments;
}

}  // namespace kalvona::bench_app
