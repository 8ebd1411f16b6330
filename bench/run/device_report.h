// The device report: a plain-text file about the current sound device (its hardware 2D and 3D
// buffers, EAX levels, the whole capability record taken at enumeration) that ends with an
// audio transfer speed measured on the spot by creating and filling 32 test buffers.
//
// The file is written line by line with AppendToFile, so each line that ends in a line feed
// ends in CR LF, and it is deleted first, so a report never continues an older file.
//
// Transfer speed. The figure divides the size of one test signal (0.25 MiB) by the time that
// creating and filling all 32 buffers took. That time is read from the high-resolution
// performance counter (a nanosecond clock on Linux), not from the millisecond timer, so a fast
// device still gets a real figure. A creation that the counter sees as taking no time at all
// is counted as one step of the counter, the finest time it can tell: the report then shows
// the highest rate the clock can measure, which the true rate is at least. Without a
// performance counter the millisecond tick count serves, with the same rule.
//
// Initial file name. The device's description with "\", "/" and ":" replaced by "_", then
// ".txt". A description too long for that name to fit the 255 bytes a Linux file name may
// have is cut (at a character boundary) so that the whole name, ".txt" included, fits. When
// the dialog refuses the initial name anyway, it is asked once more with
// "Device_<index>_log.txt".
//
// Main thread only. The audio thread may keep running: no buffer plays here, so its passes
// touch nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/device/device_table.h"
#include "platform/sound/direct_sound.h"

namespace kalvona::bench {

class BenchDevice;

inline constexpr const char* kDeviceReportTitle = "Save Device log";
// The dialog's filter, as the user-interface seam takes it (description|pattern).
inline constexpr const char* kDeviceReportFilter = "Plain text files [*.txt]|*.txt";
inline constexpr const char* kTransferErrorLine = "\n\nError getting transfer rate\n";

// Buffers the transfer-rate test creates, and at which rate.
inline constexpr int kTransferBufferCount = 32;
inline constexpr int kTransferSampleRate = 44100;
// A device needs this many free hardware 3D buffers for the report to call it hardware.
inline constexpr std::uint32_t kHardwareBufferThreshold = 3;

// "hardware" when the device has at least 3 free hardware 3D buffers, else "software".
const char* TransferKindWord(const DeviceInfo& device);

// The name the save dialog offers first (rules in the file comment).
std::string DeviceReportFileName(const DeviceInfo& device);
// The name offered when the dialog refused the first one: "Device_<index>_log.txt".
std::string FallbackReportFileName(int deviceIndex);

// Megabytes (2^20 bytes) per second for one 0.25 MiB test signal created in `elapsedTicks`
// ticks of a clock running at `ticksPerSecond`; 0 ticks count as 1. 0 when the clock has no
// frequency.
float TransferRate(std::uint64_t elapsedTicks, std::uint64_t ticksPerSecond);

// Texts 1 to 31 of the report for `device` (everything but the transfer speed), one
// AppendToFile call each (which turns each text's final line feed into CR LF).
std::vector<std::string> DeviceReportLines(const DeviceInfo& device);
// Text 32: the transfer speed with the kind word.
std::string TransferRateLine(const DeviceInfo& device, float rate);

// Opens device `deviceIndex` for the 3D mode its kind asks for (software, or hardware with
// buffers forced into hardware), creates and fills up to 32 test buffers from the built-in
// signal at 44100 Hz (stopping at the first that fails), releases them and the device, and
// returns the rate in MB/s. The buffer kind comes from the current device's record. A failed
// open makes every creation fail at once; the rate is still computed. An exception from the
// sound layer propagates, after the buffers and the device have been released.
float MeasureTransferRate(BenchDevice& device, platform::WindowHandle window, int deviceIndex);

// Replaces `path` with the report of the current device: lines 1 to 31, then the transfer
// speed line (or kTransferErrorLine when the measurement threw). A file that cannot be
// written drops the lines silently, as AppendToFile does.
void WriteDeviceReportFile(BenchDevice& device, platform::WindowHandle window,
                           const std::string& path);

// The report button: asks for the file in the save dialog ("Save Device log"), writes the
// report there and beeps (1000 Hz, 10 ms), then says in a box where the report went or, when
// the file could not be written, that it could not and why. The dialog starts in
// `initialDirectory` (empty: the current directory). False when no file was chosen.
bool WriteDeviceReport(BenchDevice& device, platform::WindowHandle window,
                       const std::string& initialDirectory = "");

// The box texts after the report went to `path` (made a full path): "The device report was
// saved to <path>." when the file is there and not empty, else "The device report could not be
// written to <path>: <why>." (a link, a folder, a missing or closed folder, else a full disk).
std::string ReportSavedText(const std::string& path);
std::string ReportFailedText(const std::string& path);

}  // namespace kalvona::bench
