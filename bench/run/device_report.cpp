/*
 * Builds and saves the text report of the current device: its features, its capability lines in
 * four sections, a measured transfer speed and the machine's facts. WriteDeviceReport asks the
 * user for a file, asking once more with a name made from the device index when the first
 * suggestion is rejected. WriteDeviceReportFile then deletes the file and appends the report line
 * by line. MeasureTransferRate opens the device, times the creation of test buffers on the finest
 * clock there is, and releases them again. Afterwards the file is checked, and the user is told
 * whether it was saved.
 */
#include "bench/run/device_report.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>
#include <utility>

#include "bench/device/bench_device.h"
#include "bench/machine/machine_facts.h"
#include "bench/measure/run_timer.h"
#include "common/caps_lines.h"
#include "common/format_text.h"
#include "common/log.h"
#include "common/utf8_cut.h"
#include "platform/system/system_services.h"
#include "platform/ui/user_interface.h"

namespace kalvona::bench {
namespace {

namespace pf = platform;

// The longest file name Linux file systems take, in bytes.
constexpr std::size_t kMaxFileNameBytes = 255;
constexpr const char* kReportExtension = ".txt";

// This one test also picks the report's wording and the modes of the transfer measurement.
bool HasHardware3D(const DeviceInfo& device) {
    return device.hw3DBuffers >= kHardwareBufferThreshold;
}

// A reading of the finest clock there is: the performance counter, or without one the
// millisecond tick count.
struct ClockReading {
    std::uint64_t ticks;
    std::uint64_t ticksPerSecond;
    bool tickCount;
};

// A performance frequency of 0 means there is no counter, so the tick count is used at 1000 ticks
// per second, and the flag tells TicksSince which clock to read again.
ClockReading ReadFinestClock() {
    const std::uint64_t frequency = pf::QueryPerformanceFrequency();
    if (frequency != 0) return {pf::QueryPerformanceCounter(), frequency, false};
    return {pf::GetTickCount(), 1000, true};
}

std::uint64_t TicksSince(const ClockReading& start) {
    // Example across the wrap: a start of 0xFFFFFFF0 and a reading of 0x10 give 0x20, that is 32
    // ms.
    if (start.tickCount) {
        // The 32-bit tick count wraps; its differences are taken in 32 bits.
        return static_cast<std::uint32_t>(pf::GetTickCount() -
                                          static_cast<std::uint32_t>(start.ticks));
    }
    const std::uint64_t now = pf::QueryPerformanceCounter();
    return now >= start.ticks ? now - start.ticks : 0;
}

}  // namespace

const char* TransferKindWord(const DeviceInfo& device) {
    return HasHardware3D(device) ? "hardware" : "software";
}

// Path separators and the colon become underscores, e.g. "Speakers / Line:1" gives "Speakers _
// Line_1". The name is then handed to CutUtf8 with 251 bytes of room: the 255 bytes a name may
// take, less the four of ".txt".
std::string DeviceReportFileName(const DeviceInfo& device) {
    std::string name = device.description;
    for (char& c : name) {
        if (c == '\\' || c == '/' || c == ':') c = '_';
    }
    const std::size_t extension = std::char_traits<char>::length(kReportExtension);
    return CutUtf8(name, kMaxFileNameBytes - extension) + kReportExtension;
}

// Device 2 gives Device_2_log.txt.
std::string FallbackReportFileName(int deviceIndex) {
    return FormatText("Device_%d_log.txt", deviceIndex);
}

float TransferRate(std::uint64_t elapsedTicks, std::uint64_t ticksPerSecond) {
    // A zero clock rate yields 0 instead of dividing by zero.
    if (ticksPerSecond == 0) return 0.0f;
    // A creation the clock cannot see is counted as one step of the clock.
    const std::uint64_t ticks = elapsedTicks == 0 ? 1 : elapsedTicks;
    // The rate is one signal's size over the whole timed span. Were the signal 0.25 MiB and the
    // span 500 ticks at 1000 per second (0.5 s), the rate would be 0.5 MiB/s.
    const double signalMiB = static_cast<double>(kSynthPatternBytes) / 1048576.0;
    const double seconds = static_cast<double>(ticks) / static_cast<double>(ticksPerSecond);
    return static_cast<float>(signalMiB / seconds);
}

std::vector<std::string> DeviceReportLines(const DeviceInfo& device) {
    std::vector<std::string> lines = {
        FormatText("Device: %s\n\n", device.displayName),
        "Features:\n",
        HasHardware3D(device) ? "DirectSound 3D Hardware: Yes\n"
                              : "Device has not enough hardware 3D buffers\n",
        device.hwMixingBuffers >= kHardwareBufferThreshold
            ? "DirectSound 2D Hardware: Yes\n"
            : "Device has not enough hardware 2D buffers\n",
        device.eax1 ? "EAX 1: Available \n" : "EAX1: N/A\n",
        device.eax2 ? "EAX 2: Available \n" : "EAX2: N/A\n",
        device.eax3 ? "EAX 3: Available \n" : "EAX3: N/A\n",
        device.eax4 ? "EAX 4 Advanced HD: Available\n" : "EAX4 Advanced HD: N/A\n",
    };
    const std::pair<const char*, CapsGroup> sections[] = {
        {"\n\nRates:\n", CapsGroup::Rates},
        {"\n\nFree buffers stats:\n", CapsGroup::FreeBuffers},
        {"\n\nMax buffers stats:\n", CapsGroup::MaxBuffers},
        {"\n\nMisc stats:\n", CapsGroup::Misc},
    };
    for (const auto& [heading, group] : sections) {
        lines.push_back(heading);
        for (std::string& line : CapsLines(device.caps, group)) lines.push_back(std::move(line));
    }
    return lines;
}

std::string TransferRateLine(const DeviceInfo& device, float rate) {
    return FormatText("\n\nAudio transfer speed (%s): %3.3f Mb/sec.\n", TransferKindWord(device),
                      static_cast<double>(rate));
}

float MeasureTransferRate(BenchDevice& device, pf::WindowHandle window, int deviceIndex) {
    // A device with hardware 3D is opened in the hardware 3D mode and its buffers are made as
    // hardware-located 3D; any other device uses the software 3D mode for both.
    const bool hardware = HasHardware3D(device.CurrentDeviceInfo());
    const BenchMode openMode = hardware ? BenchMode::Mode3DHardware : BenchMode::Mode3DSoftware;
    const BenchMode bufferKind =
        hardware ? BenchMode::Mode3DLocHardware : BenchMode::Mode3DSoftware;

    std::uint64_t elapsedTicks = 0;
    std::uint64_t ticksPerSecond = 0;
    try {
        device.OpenDevice(window, deviceIndex, kTransferSampleRate, openMode);
        // Keeps the timer resolution at 1 ms while the creation is timed, as for every test.
        RunTimer resolution;
        const std::span<const std::uint8_t> signal = device.SynthPattern();
        const ClockReading start = ReadFinestClock();
        WriteLogF("Transfer: Attempting to create %d buffers\n", kTransferBufferCount);
        // Creation stops at the first buffer that cannot be made; the time taken up to then still
        // gives the rate.
        for (int slot = 0; slot < kTransferBufferCount; ++slot) {
            if (!device.CreateTestBuffer(slot, static_cast<std::uint32_t>(signal.size()),
                                         signal.data(), kTransferSampleRate, bufferKind)) {
                break;
            }
        }
        // The span is read while the resolution timer still lives; the timer ends with the try
        // block, before anything is released.
        elapsedTicks = TicksSince(start);
        ticksPerSecond = start.ticksPerSecond;
    } catch (...) {
        // Nothing the measurement made outlives it, even when the sound layer throws.
        device.ReleaseDevice();
        throw;
    }
    WriteLogF("Transfer: Attempting to release %d buffers\n", kTransferBufferCount);
    // Every slot up to kTransferBufferCount is released, including those after a creation that
    // stopped early, and then the device.
    for (int slot = 0; slot < kTransferBufferCount; ++slot) device.ReleaseSlot(slot);
    device.ReleaseDevice();
    return TransferRate(elapsedTicks, ticksPerSecond);
}

void WriteDeviceReportFile(BenchDevice& device, pf::WindowHandle window, const std::string& path) {
    // The report starts empty. Only a file is deleted (never a directory of that name); a
    // missing file is fine.
    ::unlink(path.c_str());
    const DeviceInfo& record = device.CurrentDeviceInfo();
    for (const std::string& line : DeviceReportLines(record)) {
        AppendToFile(path.c_str(), line.c_str());
    }
    std::string last;
    try {
        last =
            TransferRateLine(record, MeasureTransferRate(device, window, device.currentDevice()));
    } catch (...) {
        // Any exception from the measurement becomes the transfer error line, so the report is
        // still finished with the machine facts.
        last = kTransferErrorLine;
    }
    AppendToFile(path.c_str(), last.c_str());
    // What a reader of the figures needs to know about the machine they were measured on.
    AppendToFile(path.c_str(), "\n\nMachine:\n");
    for (const std::string& line : MachineFactLines(ReadMachineFacts())) {
        AppendToFile(path.c_str(), ("  " + line + "\n").c_str());
    }
}

bool WriteDeviceReport(BenchDevice& device, pf::WindowHandle window,
                       const std::string& initialDirectory) {
    pf::UserInterface& ui = pf::CurrentUserInterface();
    pf::SaveFileRequest request;
    request.title = kDeviceReportTitle;
    request.filter = kDeviceReportFilter;
    request.initialFileName = DeviceReportFileName(device.CurrentDeviceInfo());
    request.initialDirectory = initialDirectory;
    pf::SaveFileAnswer answer = ui.GetSaveFileName(request);
    if (answer.outcome == pf::SaveFileAnswer::Outcome::InvalidFileName) {
        request.initialFileName = FallbackReportFileName(device.currentDevice());
        answer = ui.GetSaveFileName(request);
    }
    // False only when the user chose no file; a report that could not be written still returns
    // true after its error message.
    if (!answer.chosen()) return false;

    WriteDeviceReportFile(device, window, answer.path);
    pf::Beep(1000, 10);
    // AppendToFile drops what it cannot write; the file was deleted first, so it is there and
    // not empty exactly when the report could be written.
    std::error_code missing;
    const bool written = std::filesystem::is_regular_file(answer.path, missing) &&
                         std::filesystem::file_size(answer.path, missing) > 0;
    if (written) {
        ui.ShowMessage(ReportSavedText(answer.path), kDeviceReportTitle,
                       pf::MessageIcon::Information);
    } else {
        ui.ShowMessage(ReportFailedText(answer.path), kDeviceReportTitle, pf::MessageIcon::Error);
    }
    return true;
}

namespace {

std::string FullPath(const std::string& path) {
    std::error_code ignored;
    // A path that cannot be made absolute comes back as given; otherwise its "." and ".." parts
    // are folded.
    const std::filesystem::path full = std::filesystem::absolute(path, ignored);
    return full.empty() ? path : full.lexically_normal().string();
}

}  // namespace

std::string ReportSavedText(const std::string& path) {
    return "The device report was saved to " + FullPath(path) + ".";
}

std::string ReportFailedText(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::string why;
    // A bare file name has an empty parent, which is taken as the current folder.
    const fs::path parent =
        fs::path(path).parent_path().empty() ? fs::path(".") : fs::path(path).parent_path();
    // The checks run in order and the first match wins. A link is named as one even when it points
    // at a folder, because symlink_status does not follow it. A full disk is guessed only after
    // the path and its folder pass every check.
    if (fs::is_symlink(fs::symlink_status(path, ec))) {
        why = "it is a symbolic link, and the report is not written through one";
    } else if (fs::is_directory(path, ec)) {
        why = "it is a folder";
    } else if (!fs::is_directory(parent, ec)) {
        why = "its folder does not exist";
    } else if (::access(parent.c_str(), W_OK) != 0) {
        why = "this user may not write in its folder";
    } else {
        why = "the file could not be written (is the disk full?)";
    }
    return "The device report could not be written to " + FullPath(path) + ": " + why + ".";
}

}  // namespace kalvona::bench
