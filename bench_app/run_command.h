// The command-line actions that drive the benchmark engine: a run (or batch) as the window's
// start button does it, and the device report without a dialog.
//
// Files. Like the window, a run writes into the current directory: KalvonaBench.log (deleted at
// the start), the results documents and the stylesheet copy beside them. With --output-dir
// they all go into that directory (made if missing), the log too, next to the documents it
// explains; the run names its files there and never changes its current directory, so the
// external wave and a relative --report file are taken from the directory the program was
// started in.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "bench_app/command_line.h"

namespace kalvona::bench_app {

// The calibration count from kCalibrationEnvironment: nothing when it is not set, an error
// (with a one-line `error`) when it is set to anything but a positive whole number.
bool CalibrationFromEnvironment(std::optional<std::int64_t>& iterations, std::string& error);

// --run: enumerates the devices, picks the device and modes (refusals exit 2), starts the
// audio thread, identifies the processor, and runs RunBenchmark or RunBatch with a console
// load window, showing progress on `err`. The analyzer starts only with --open-analyzer. At
// the end prints each saved document and its sets on `out`. Each chosen file output
// (bench/run/file_outputs.h; --json: the JSON twin, bench/results/run_json.h) writes its file
// beside each document, whose path is printed too; a file that cannot be written is named on
// `err` and makes the exit code 1. A --rate outside the device's
// range is refused (exit 2) before anything runs. A document that could not be saved still
// has its figures printed on `out` ("Results not saved, kept in <recovery file>"). Exit 0 when
// the run succeeded and saved its documents, 1 when it failed or a document could not be
// saved (naming the log only when the log tells why).
int RunBenchmarkCommand(const RunOptions& options, std::ostream& out, std::ostream& err,
                        bool errIsTerminal);

// --report FILE: the device report of the chosen device, written to FILE without a dialog.
// Exit 0 when the file was written, 1 when it could not be, 2 for a bad device or a FILE
// that is one of the benchmark's inputs (the external wave, the installed stylesheet, the
// program), its log or a results document (same file by device and inode).
int WriteReportCommand(const RunOptions& options, std::ostream& out, std::ostream& err);

}  // namespace kalvona::bench_app
