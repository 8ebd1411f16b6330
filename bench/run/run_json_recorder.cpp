#include "bench/run/run_json_recorder.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "results_format/results_format.h"

namespace kalvona::bench {

RunJsonRecorder::RunJsonRecorder(const RunContext& context)
    : outputDirectory_(context.outputDirectory) {
    run_.cpuDescription = context.cpuDescription;
    run_.machine = context.machine;
    run_.deviceIndex = context.deviceIndex;
    run_.device = context.device;
    run_.settings = context.settings;
    run_.batch = context.batch;
    run_.externalWave = context.externalWave;
}

void RunJsonRecorder::OnSeriesStarted(const RunSeries& series) {
    run_.mix = series.mix;
    run_.capacity = series.capacity;
    run_.voicesRate = series.voicesRate;
    voiceCosts_.Clear();
}

void RunJsonRecorder::OnTestStarted(const TestProgress& progress) {
    // Every run starts with its empty test: what an earlier, failed run left is dropped.
    if (progress.testNumber == 0) run_.sets.clear();
    // A capacity step's document is about its own count.
    if (run_.capacity && progress.testNumber != 0) run_.settings.bufferCount = progress.bufferCount;
    if (progress.batchStep > 0) {
        run_.settings.bufferCount = BatchBufferCounts(
            run_.device.hw3DBuffers)[static_cast<std::size_t>(progress.batchStep - 1)];
    }
}

void RunJsonRecorder::OnTestEnded(const TestProgress& progress, std::span<const float> samples) {
    RunJsonSet set;
    set.testMode = progress.testName;
    set.buffers = progress.bufferCount;
    // As the document's SampleRate: the requested rate, 0 for the empty test.
    set.sampleRate = progress.testNumber == 0 ? 0 : run_.settings.sampleRate;
    set.samples.assign(samples.begin(), samples.end());
    set.stealPercent = progress.stealPercent;
    if (progress.attribution.valid) set.attribution = progress.attribution;
    if (progress.core.valid) set.core = progress.core;
    if (progress.testNumber != 0) {
        voiceCosts_.Add(progress.testName, progress.bufferCount, progress.attribution,
                        progress.core.processors, &progress.core);
        if (progress.attribution.valid && progress.core.processors > 0)
            set.soundUs = SoundMicroseconds(progress.attribution, progress.core.processors);
    }
    run_.sets.push_back(std::move(set));
}

void RunJsonRecorder::OnDocument(RunDocument& document) {
    if (document.saved) {
        OnResultsSaved(document.fileName, document.savedAt, document.reservedCompanions);
    } else {
        OnResultsNotSaved(document.recoveryFile, document.savedAt);
    }
}

std::string RunJsonRecorder::KeptFor(const std::string& recoveryFile) const {
    for (const auto& [document, json] : kept_)
        if (document == recoveryFile) return json;
    return {};
}

std::string RunJsonRecorder::WriteTwin(const std::string& document, const LocalTime& savedAt,
                                       const std::vector<std::string>& reserved) {
    run_.resultsDocument = document;
    run_.savedAt = savedAt;
    run_.voiceCost = voiceCosts_.Fits();
    const std::string jsonFile = results_format::TwinJsonName(document);
    // A saved document's name is relative to the output directory; a recovery copy's is
    // absolute and stays so.
    const std::filesystem::path jsonPath = std::filesystem::path(outputDirectory_) / jsonFile;
    std::string error;
    std::string writtenPath;
    const bool isReserved =
        std::find(reserved.begin(), reserved.end(), jsonPath.string()) != reserved.end();
    if (WriteRunJson(jsonPath.string(), run_, error, &writtenPath, isReserved)) {
        written_.push_back(writtenPath);
        // Told as the document's name is: the name within the directory.
        const std::string writtenName = (std::filesystem::path(jsonFile).parent_path() /
                                         std::filesystem::path(writtenPath).filename())
                                            .string();
        if (writtenName != jsonFile) {
            notes_.push_back(jsonFile + " is taken; the JSON was saved as " + writtenName);
        }
        return writtenPath;
    }
    failures_.push_back(jsonFile + ": " + error);
    return {};
}

void RunJsonRecorder::OnResultsSaved(const std::string& fileName, const LocalTime& savedAt,
                                     const std::vector<std::string>& reserved) {
    WriteTwin(fileName, savedAt, reserved);
    // A capacity run's next document shares this one's empty test (a new run's empty test
    // replaces it).
    std::erase_if(run_.sets,
                  [](const RunJsonSet& set) { return set.testMode != kEmptyTestModeName; });
}

void RunJsonRecorder::OnResultsNotSaved(const std::string& recoveryFile, const LocalTime& savedAt) {
    // The JSON alone holds the attribution, the core figures and the fit: it goes beside the
    // document's recovery copy.
    if (!recoveryFile.empty()) {
        const std::string json = WriteTwin(recoveryFile, savedAt, {});
        if (!json.empty()) kept_.emplace_back(recoveryFile, json);
    }
    // As after a save: a capacity run's next step still shares the empty test.
    std::erase_if(run_.sets,
                  [](const RunJsonSet& set) { return set.testMode != kEmptyTestModeName; });
}

}  // namespace kalvona::bench
