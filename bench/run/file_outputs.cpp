#include "bench/run/file_outputs.h"

#include <algorithm>

#include "bench/run/run_json_recorder.h"

namespace kalvona::bench {
namespace {

template <class Reporter>
std::unique_ptr<FileReporter> Make(const RunContext& context) {
    return std::make_unique<Reporter>(context);
}

constexpr FileOutput kFileOutputs[] = {
    {"json", ".json", "JSON document", "JSON", Make<RunJsonRecorder>},
};

}  // namespace

std::span<const FileOutput> FileOutputs() {
    return kFileOutputs;
}

const FileOutput* FindFileOutput(std::string_view name) {
    const auto found =
        std::find_if(std::begin(kFileOutputs), std::end(kFileOutputs),
                     [name](const FileOutput& output) { return output.name == name; });
    return found == std::end(kFileOutputs) ? nullptr : found;
}

}  // namespace kalvona::bench
