/*
 * Builds and writes the JSON twin of a results document. BuildRunJson puts one object together
 * from RunJsonInput: a set object per test from SetObject, which reparses each sample through
 * FormatSample so its numbers equal the XML's, a fit object per mode from VoiceCostObject, and the
 * machine, device and settings objects. Missing, empty or non-finite values become JSON null
 * rather than being left out. WriteRunJson serializes the object indented, then either fills the
 * empty file reserved beside the document or creates a new file under the first free numbered
 * name.
 */
#include "bench/results/run_json.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimeZone>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <system_error>

#include "bench/results/atomic_file.h"
#include "bench/results/results_document.h"
#include "results_format/results_format.h"

namespace kalvona::bench {

namespace json = results_format::json;
namespace {

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

// Empty text stands for an unknown value here, so it is written as null rather than as "".
QJsonValue TextOrNull(const std::string& text) {
    return text.empty() ? QJsonValue(QJsonValue::Null) : QJsonValue(Text(text));
}

// Null both when the value is absent and when it is NaN or infinite, since JSON has no literal for
// those.
QJsonValue NumberOrNull(const std::optional<double>& value) {
    return value && std::isfinite(*value) ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// The moment with the offset from UTC it had where it was taken.
QString IsoDate(const LocalTime& time) {
    const QDate date(time.year, time.month, time.day);
    const QTime clock(time.hour, time.minute, time.second);
    // The offset comes from the local zone at that date and time, so a summer moment and a winter
    // moment each carry their own offset. The second QDateTime fixes that offset, so ISODate
    // appends it; a zone one hour east of UTC gives 2026-12-14T16:05:09+01:00.
    const int offset = QDateTime(date, clock).offsetFromUtc();
    return QDateTime(date, clock, QTimeZone(offset)).toString(Qt::ISODate);
}

QJsonObject DeviceObject(int index, const DeviceInfo& device) {
    QJsonArray eax;
    const bool levels[] = {device.eax1, device.eax2, device.eax3, device.eax4};
    // Only the supported levels are listed, by number: eax1 and eax3 set give [1, 3], and none set
    // gives [].
    for (int level = 1; level <= 4; ++level)
        if (levels[level - 1]) eax.append(level);
    const platform::DSCAPS& caps = device.caps;
    // Each cast picks QJsonValue's 64-bit integer constructor, whatever the field's declared type.
    const QJsonObject capabilities{
        {"flags", static_cast<qint64>(caps.dwFlags)},
        {"minSecondarySampleRate", static_cast<qint64>(caps.dwMinSecondarySampleRate)},
        {"maxSecondarySampleRate", static_cast<qint64>(caps.dwMaxSecondarySampleRate)},
        {"primaryBuffers", static_cast<qint64>(caps.dwPrimaryBuffers)},
        {"maxHwMixingAllBuffers", static_cast<qint64>(caps.dwMaxHwMixingAllBuffers)},
        {"maxHwMixingStaticBuffers", static_cast<qint64>(caps.dwMaxHwMixingStaticBuffers)},
        {"maxHwMixingStreamingBuffers", static_cast<qint64>(caps.dwMaxHwMixingStreamingBuffers)},
        {"freeHwMixingAllBuffers", static_cast<qint64>(caps.dwFreeHwMixingAllBuffers)},
        {"freeHwMixingStaticBuffers", static_cast<qint64>(caps.dwFreeHwMixingStaticBuffers)},
        {"freeHwMixingStreamingBuffers", static_cast<qint64>(caps.dwFreeHwMixingStreamingBuffers)},
        {"maxHw3DAllBuffers", static_cast<qint64>(caps.dwMaxHw3DAllBuffers)},
        {"maxHw3DStaticBuffers", static_cast<qint64>(caps.dwMaxHw3DStaticBuffers)},
        {"maxHw3DStreamingBuffers", static_cast<qint64>(caps.dwMaxHw3DStreamingBuffers)},
        {"freeHw3DAllBuffers", static_cast<qint64>(caps.dwFreeHw3DAllBuffers)},
        {"freeHw3DStaticBuffers", static_cast<qint64>(caps.dwFreeHw3DStaticBuffers)},
        {"freeHw3DStreamingBuffers", static_cast<qint64>(caps.dwFreeHw3DStreamingBuffers)},
        {"totalHwMemBytes", static_cast<qint64>(caps.dwTotalHwMemBytes)},
        {"freeHwMemBytes", static_cast<qint64>(caps.dwFreeHwMemBytes)},
        {"maxContigFreeHwMemBytes", static_cast<qint64>(caps.dwMaxContigFreeHwMemBytes)},
        {"unlockTransferRateHwBuffers", static_cast<qint64>(caps.dwUnlockTransferRateHwBuffers)},
        {"playCpuOverheadSwBuffers", static_cast<qint64>(caps.dwPlayCpuOverheadSwBuffers)},
    };
    return QJsonObject{
        {"index", index},
        {"name", Text(device.displayName)},
        {"description", Text(device.description)},
        {"hwMixingBuffers", static_cast<qint64>(device.hwMixingBuffers)},
        {"hw3DBuffers", static_cast<qint64>(device.hw3DBuffers)},
        {"minRate", static_cast<qint64>(device.minRate)},
        {"maxRate", static_cast<qint64>(device.maxRate)},
        {"eax", eax},
        {"caps", capabilities},
    };
}

QJsonObject BaseSettingsObject(const RunJsonInput& input);

QJsonObject SettingsObject(const RunJsonInput& input) {
    // capacity is always written. mix is added only when the run reported mixer settings;
    // otherwise the key is absent.
    QJsonObject settings = BaseSettingsObject(input);
    settings["capacity"] = input.capacity;
    if (input.mix) {
        // resampler becomes null when empty, and sourceRate becomes null when voicesRate is 0. A
        // default QJsonValue is null.
        settings[json::kMix] = QJsonObject{
            {json::kHrtf, Text(input.mix->hrtf)},
            {json::kResampler, TextOrNull(input.mix->resampler)},
            {json::kMixRate, static_cast<qint64>(input.mix->mixRate)},
            {json::kPeriodFrames, static_cast<qint64>(input.mix->periodFrames)},
            {json::kSourceRate, input.voicesRate == 0
                                    ? QJsonValue()
                                    : QJsonValue(static_cast<qint64>(input.voicesRate))},
        };
    }
    return settings;
}

QJsonObject BaseSettingsObject(const RunJsonInput& input) {
    QJsonArray modes;
    // Modes follow TestModes() order, not the order they were selected in. Each label is a byte
    // view read as Latin-1.
    for (const TestModeRow& row : TestModes()) {
        if (input.settings.modes.Has(row.mode)) {
            modes.append(
                QString::fromLatin1(row.label.data(), static_cast<qsizetype>(row.label.size())));
        }
    }
    return QJsonObject{
        {"sampleRate", input.settings.sampleRate},
        {"bufferCount", input.settings.bufferCount},
        {"testSeconds", input.settings.testSeconds},
        {"modes", modes},
        {"batch", input.batch},
        {"externalWave", input.externalWave},
    };
}

QJsonObject AttributionObject(const SoundAttribution& a) {
    // own and sound are what SoundAttribution's Own() and Sound() compute. They are written beside
    // the raw parts as separate keys.
    return QJsonObject{
        {json::kMixer, a.mixer},   {json::kAudio, a.audio},   {"rest", a.rest},
        {"own", a.Own()},          {json::kServer, a.server}, {"irq", a.irq},
        {json::kSound, a.Sound()}, {"other", a.other},
    };
}

QJsonValue CoreObject(const std::optional<CoreFigures>& core) {
    // A missing or invalid core figure is null as a whole. Inside a valid one, deadline alone is
    // null when it was not measured.
    if (!core || !core->valid) return QJsonValue(QJsonValue::Null);
    const platform::MixDeadlineSpan& d = core->deadline;
    const QJsonValue deadline = d.measured
                                    ? QJsonValue(QJsonObject{
                                          {json::kPeriods, static_cast<qint64>(d.periods)},
                                          {json::kLatePeriods, static_cast<qint64>(d.latePeriods)},
                                          {"longestMixShareOfPeriod", 100.0 * d.longestMixShare},
                                      })
                                    : QJsonValue(QJsonValue::Null);
    return QJsonObject{
        {json::kMixerCorePercent, core->mixerCorePercent},
        {"busiestProcessorPercent", NumberOrNull(core->busiestProcessorPercent)},
        {json::kDeadline, deadline},
    };
}

QJsonObject VoiceCostObject(const VoiceCostFit& fit) {
    QJsonObject object{
        {json::kPoints, fit.points},
        {"counts", fit.counts},
        {"largestCount", fit.largestCount},
    };
    // The steps whose mixer did not keep up (shown, not points of the line), the largest
    // count that kept up and why a capacity ramp ended.
    QJsonArray saturated;
    for (const int count : fit.saturatedCounts) saturated.append(count);
    object[json::kSaturatedCounts] = saturated;
    // measuredCapacity and stopReason are written even for an invalid fit, as null when absent or
    // empty.
    object[json::kMeasuredCapacity] =
        fit.measuredCapacity ? QJsonValue(*fit.measuredCapacity) : QJsonValue();
    object[json::kStopReason] = fit.stopReason.empty() ? QJsonValue() : Text(fit.stopReason);
    // Without a valid line only reason is added, so costPerVoiceUs and every figure after it are
    // absent, not null.
    if (!fit.valid) {
        object[json::kReason] = Text(fit.reason);
        return object;
    }
    object[json::kCostPerVoiceUs] = fit.costPerVoiceUs;
    // The interval is symmetric around the cost: 12.5 with intervalUs 1.5 gives [11, 14].
    object[json::kInterval95Us] =
        QJsonArray{fit.costPerVoiceUs - fit.intervalUs, fit.costPerVoiceUs + fit.intervalUs};
    object[json::kFixedCostUs] = fit.fixedCostUs;
    object["rSquared"] = NumberOrNull(fit.rSquared);
    object[json::kVoicesPerCore] = NumberOrNull(fit.voicesPerCore);
    object["voicesPerHalfCore"] = NumberOrNull(fit.voicesPerHalfCore);
    object[json::kProjected] = fit.projected;
    object["halfProjected"] = fit.halfProjected;
    return object;
}

QJsonObject SetObject(const RunJsonSet& set) {
    // The values the XML document holds ("%3.8f"), so both files tell the same numbers.
    QJsonArray samples;
    // Each float goes through FormatSample's text and back. The float nearest 0.1 becomes the
    // 0.10000000 that the XML shows, not its full binary value 0.100000001490116.
    std::vector<double> values;
    for (const float sample : set.samples) {
        const std::string text = FormatSample(sample);
        double value = 0;
        std::from_chars(text.data(), text.data() + text.size(), value);  // never the locale's
        values.push_back(value);
        samples.append(value);
    }
    // Mean and deviation come from the reparsed values, so they match what a reader of the XML
    // would compute from its Data elements.
    const results_format::SetMoments moments = results_format::Summarize(values);
    return QJsonObject{
        {json::kTestMode, Text(set.testMode)},
        {json::kBuffers, set.buffers},
        {"sampleRate", set.sampleRate},
        {"samples", samples},
        {"count", static_cast<qint64>(values.size())},
        {json::kMean, NumberOrNull(moments.mean)},
        {"deviation", NumberOrNull(moments.deviation)},
        {"stealPercent", NumberOrNull(set.stealPercent)},
        {json::kAttribution, set.attribution ? QJsonValue(AttributionObject(*set.attribution))
                                             : QJsonValue(QJsonValue::Null)},
        {json::kCore, CoreObject(set.core)},
        {json::kSoundUs, NumberOrNull(set.soundUs)},
    };
}

}  // namespace

QJsonDocument BuildRunJson(const RunJsonInput& input) {
    QJsonArray sets;
    // Sets keep the input order, which is the document's order.
    for (const RunJsonSet& set : input.sets) sets.append(SetObject(set));
    QJsonObject voiceCost;
    // Fits are keyed by their mode text, so a mode listed twice keeps only its last fit.
    for (const auto& [mode, fit] : input.voiceCost) voiceCost[Text(mode)] = VoiceCostObject(fit);
    const QJsonObject machine{
        {json::kProcessorModel, TextOrNull(input.machine.processor)},
        {"clockSource", TextOrNull(input.machine.clockSource)},
        {"governor", TextOrNull(input.machine.governor)},
        {"hypervisor", TextOrNull(input.machine.hypervisor)},
        {"irqTimeAccounting", input.machine.irqTimeAccounting
                                  ? QJsonValue(*input.machine.irqTimeAccounting)
                                  : QJsonValue(QJsonValue::Null)},
        {json::kHostName, TextOrNull(input.machine.hostName)},
    };
    return QJsonDocument(QJsonObject{
        {"version", kResultsVersion},
        {json::kDate, IsoDate(input.savedAt)},
        {json::kResultsDocument, Text(input.resultsDocument)},
        {"processor", Text(input.cpuDescription)},
        {json::kMachine, machine},
        {"device", DeviceObject(input.deviceIndex, input.device)},
        {json::kSettings, SettingsObject(input)},
        {json::kSets, sets},
        {json::kVoiceCost, voiceCost},
    });
}

bool WriteRunJson(const std::string& fileName, const RunJsonInput& input, std::string& error,
                  std::string* writtenName, bool reserved) {
    const QByteArray bytes = BuildRunJson(input).toJson(QJsonDocument::Indented);
    const std::string_view content(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    // The name taken with the document holds an empty file of ours: it is filled in one step.
    // In a shared (sticky) folder no one else can remove or rename that file meanwhile.
    struct stat info {};
    // Only a zero-length regular file owned by the effective user counts as the reservation. lstat
    // does not follow a symbolic link, so a link at that name fails the S_ISREG test. Anything
    // else at that name, or a false `reserved`, falls through to a new numbered name.
    if (reserved && lstat(fileName.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        info.st_uid == geteuid() && info.st_size == 0) {
        // Replace lets the atomic write take the place of the empty file in one step.
        const AtomicWriteResult replaced =
            WriteFileAtomically(fileName, content, Existing::Replace);
        if (replaced.Ok()) {
            if (writtenName != nullptr) *writtenName = fileName;
            return true;
        }
        // When the write fails, the empty reservation is removed so no empty twin stays beside the
        // document. `error` gets the system's message for the failure code.
        unlink(fileName.c_str());
        error = std::generic_category().message(replaced.error);
        return false;
    }
    // WriteNewFileAtomically asks the lambda for the name to try under each number. The name it
    // ends up using goes to `writtenName`.
    const NewFileResult written = WriteNewFileAtomically(
        [&fileName](int number) { return NumberedFileName(fileName, number); }, content);
    if (written.Ok()) {
        if (writtenName != nullptr) *writtenName = written.fileName;
        return true;
    }
    // Nothing is removed on this path, since no file of ours was created.
    error = std::generic_category().message(written.error);
    return false;
}

}  // namespace kalvona::bench
