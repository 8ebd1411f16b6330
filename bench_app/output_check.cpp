#include "bench_app/output_check.h"

#include <filesystem>
#include <system_error>

#include "bench/results/atomic_file.h"
#include "common/log.h"

namespace kalvona::bench_app {

namespace fs = std::filesystem;

std::optional<OutputProblem> CheckOutputDirectory(const std::string& directory) {
    std::error_code ignored;
    fs::path where = fs::absolute(directory, ignored).lexically_normal();
    // "/sys/." normalises to "/sys/": shown without the final separator.
    if (!where.has_filename() && where.has_relative_path()) where = where.parent_path();
    // The log explains every run; one that would be silently dropped is told before the run.
    if (const std::string why = LogFileProblem(); !why.empty()) {
        OutputProblem problem;
        problem.text = "cannot keep the log in " + where.string() + ": " + why;
        return problem;
    }
    const int error = ProbeWritableDirectory(directory);
    if (error == 0) return std::nullopt;
    OutputProblem problem;
    problem.text =
        "cannot save results in " + where.string() + ": " + std::generic_category().message(error);
    WriteLogF("ERROR: Cannot save results: %s\n", std::generic_category().message(error).c_str());
    const fs::path log = fs::absolute(LogFileName(), ignored);
    if (fs::is_regular_file(log, ignored)) problem.logPath = log.string();
    return problem;
}

}  // namespace kalvona::bench_app
