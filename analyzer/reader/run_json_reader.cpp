#include "analyzer/reader/run_json_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "analyzer/reader/file_handle.h"
#include "results_format/results_format.h"

namespace kalvona::analyzer {

namespace json = results_format::json;
namespace {

// Files larger than this are no run's JSON (a long capacity run writes a few hundred KB).
constexpr qint64 kMaxJsonBytes = 64 * 1024 * 1024;

[[noreturn]] void Fail(const QString& what) {
    throw std::runtime_error(what.toStdString());
}

// A number where one must be, or nothing where the benchmark writes null (or leaves it out).
std::optional<double> OptionalNumber(const QJsonObject& object, const QString& key,
                                     const QString& where) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) return std::nullopt;
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        Fail(QStringLiteral("%1.%2 is not a number").arg(where, key));
    return value.toDouble();
}

double Number(const QJsonObject& object, const QString& key, const QString& where) {
    const std::optional<double> value = OptionalNumber(object, key, where);
    if (!value) Fail(QStringLiteral("%1.%2 is missing").arg(where, key));
    return *value;
}

QJsonObject OptionalObject(const QJsonObject& object, const QString& key, const QString& where) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) return {};
    if (!value.isObject()) Fail(QStringLiteral("%1.%2 is not an object").arg(where, key));
    return value.toObject();
}

QString MixSetting(const QJsonObject& mix) {
    if (mix.isEmpty()) return {};
    QStringList parts;
    if (const QString hrtf = mix.value(QLatin1String(json::kHrtf)).toString(); !hrtf.isEmpty())
        parts << QStringLiteral("HRTF ") + hrtf;
    if (const QString resampler = mix.value(QLatin1String(json::kResampler)).toString();
        !resampler.isEmpty())
        parts << QStringLiteral("resampler ") + resampler;
    if (const qint64 rate = mix.value(QLatin1String(json::kMixRate)).toInteger(); rate > 0)
        parts << QStringLiteral("%1 Hz").arg(rate);
    if (const qint64 period = mix.value(QLatin1String(json::kPeriodFrames)).toInteger(); period > 0)
        parts << QStringLiteral("%1 frames").arg(period);
    // The voices' own rate: whether the mixer resampled them.
    const qint64 rate = mix.value(QLatin1String(json::kMixRate)).toInteger();
    if (const qint64 voices = mix.value(QLatin1String(json::kSourceRate)).toInteger();
        voices > 0 && rate > 0) {
        parts << (voices == rate ? QStringLiteral("no resampling")
                                 : QStringLiteral("resampling %1 → %2 Hz").arg(voices).arg(rate));
    }
    return parts.join(QStringLiteral(", "));
}

// A count (buffers, points): a whole number that an int holds. 16.7 or 1e10 is no count, so
// that such a set never matches a document's.
int WholeCount(const QJsonObject& object, const QString& key, const QString& where) {
    const double value = Number(object, key, where);
    if (value != std::floor(value) || value < 0 || value > INT_MAX)
        Fail(QStringLiteral("%1.%2 is not a whole count").arg(where, key));
    return static_cast<int>(value);
}

TRunJsonSet ParseSet(const QJsonValue& value, qsizetype index) {
    const QString where = QStringLiteral("sets[%1]").arg(index);
    if (!value.isObject()) Fail(where + QStringLiteral(" is not an object"));
    const QJsonObject object = value.toObject();
    TRunJsonSet set;
    set.testMode = object.value(QLatin1String(json::kTestMode)).toString();
    if (set.testMode.isEmpty()) Fail(where + QStringLiteral(".testMode is missing"));
    set.buffers = WholeCount(object, QLatin1String(json::kBuffers), where);
    set.mean = OptionalNumber(object, QLatin1String(json::kMean), where);
    const QJsonObject attribution =
        OptionalObject(object, QLatin1String(json::kAttribution), where);
    if (!attribution.isEmpty())
        set.soundPercent = Number(attribution, QLatin1String(json::kSound),
                                  where + QStringLiteral(".attribution"));
    const QJsonObject core = OptionalObject(object, QLatin1String(json::kCore), where);
    if (!core.isEmpty())
        set.mixerCorePercent =
            Number(core, QLatin1String(json::kMixerCorePercent), where + QStringLiteral(".core"));
    set.soundUs = OptionalNumber(object, QLatin1String(json::kSoundUs), where);
    if (!set.soundUs && !attribution.isEmpty() && set.mixerCorePercent) {
        // The mixer's core share is its share of the machine times the processors.
        const QString at = where + QStringLiteral(".attribution");
        const double mixer = Number(attribution, QLatin1String(json::kMixer), at);
        const double audio =
            OptionalNumber(attribution, QLatin1String(json::kAudio), at).value_or(0);
        const double server =
            OptionalNumber(attribution, QLatin1String(json::kServer), at).value_or(0);
        if (mixer > 0)
            set.soundUs = (mixer + audio + server) / mixer * *set.mixerCorePercent * 1.0e4;
    }
    if (set.mixerCorePercent && *set.mixerCorePercent > kSaturatedCorePercent) {
        set.saturation = QStringLiteral("the mixer took %1 % of its processor (limit %2 %)")
                             .arg(*set.mixerCorePercent, 0, 'f', 1)
                             .arg(kSaturatedCorePercent, 0, 'f', 0);
    } else if (const QJsonObject deadline = OptionalObject(core, QLatin1String(json::kDeadline),
                                                           where + QStringLiteral(".core"));
               !deadline.isEmpty()) {
        const QString at = where + QStringLiteral(".core.deadline");
        const double periods = Number(deadline, QLatin1String(json::kPeriods), at);
        const double late = Number(deadline, QLatin1String(json::kLatePeriods), at);
        if (late > kSaturatedLateShare * periods)
            set.saturation =
                QStringLiteral("%1 of %2 periods were mixed late").arg(late).arg(periods);
    }
    return set;
}

TRunJsonVoiceCost ParseVoiceCost(const QString& mode, const QJsonValue& value) {
    const QString where = QStringLiteral("voiceCost.") + mode;
    if (!value.isObject()) Fail(where + QStringLiteral(" is not an object"));
    const QJsonObject object = value.toObject();
    TRunJsonVoiceCost cost;
    cost.mode = mode;
    cost.points = WholeCount(object, QLatin1String(json::kPoints), where);
    for (const QJsonValue count : object.value(QLatin1String(json::kSaturatedCounts)).toArray()) {
        if (!count.isDouble() || count.toDouble() != std::floor(count.toDouble()))
            Fail(where + QStringLiteral(".saturatedCounts holds no whole count"));
        cost.saturatedCounts.push_back(count.toInt());
    }
    if (object.contains(QLatin1String(json::kMeasuredCapacity)) &&
        !object.value(QLatin1String(json::kMeasuredCapacity)).isNull())
        cost.measuredCapacity = WholeCount(object, QLatin1String(json::kMeasuredCapacity), where);
    cost.stopReason = object.value(QLatin1String(json::kStopReason)).toString();
    cost.valid = object.contains(QLatin1String(json::kCostPerVoiceUs));
    if (!cost.valid) {
        cost.reason = object.value(QLatin1String(json::kReason)).toString();
        return cost;
    }
    cost.costPerVoiceUs = Number(object, QLatin1String(json::kCostPerVoiceUs), where);
    const QJsonArray interval = object.value(QLatin1String(json::kInterval95Us)).toArray();
    if (interval.size() != 2 || !interval[0].isDouble() || !interval[1].isDouble())
        Fail(where + QStringLiteral(".interval95Us is not two numbers"));
    cost.intervalLowUs = interval[0].toDouble();
    cost.intervalHighUs = interval[1].toDouble();
    cost.fixedCostUs = Number(object, QLatin1String(json::kFixedCostUs), where);
    cost.voicesPerCore = OptionalNumber(object, QLatin1String(json::kVoicesPerCore), where);
    cost.projected = object.value(QLatin1String(json::kProjected)).toBool();
    return cost;
}

}  // namespace

const TRunJsonSet* TRunJson::FindSet(const QString& testMode, int buffers) const {
    for (const TRunJsonSet& set : sets)
        if (set.testMode == testMode && set.buffers == buffers) return &set;
    return nullptr;
}

TRunJson ParseRunJson(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        Fail(QStringLiteral("%1 at byte %2").arg(error.errorString()).arg(error.offset));
    if (!document.isObject()) Fail(QStringLiteral("not a JSON object"));
    const QJsonObject root = document.object();
    const QJsonValue sets = root.value(QLatin1String(json::kSets));
    if (!sets.isArray()) Fail(QStringLiteral("sets is missing"));
    TRunJson json;
    json.resultsDocument = root.value(QLatin1String(json::kResultsDocument)).toString();
    json.date = root.value(QLatin1String(json::kDate)).toString();
    const QJsonObject machine = OptionalObject(root, QLatin1String(json::kMachine), QString());
    json.processorModel = machine.value(QLatin1String(json::kProcessorModel)).toString();
    json.hostName = machine.value(QLatin1String(json::kHostName)).toString();
    const QJsonArray array = sets.toArray();
    for (qsizetype i = 0; i < array.size(); ++i) json.sets.push_back(ParseSet(array[i], i));
    const QJsonObject settings = OptionalObject(root, QLatin1String(json::kSettings), QString());
    json.mixSetting = MixSetting(
        OptionalObject(settings, QLatin1String(json::kMix), QLatin1String(json::kSettings)));
    const QJsonObject voiceCost = OptionalObject(root, QLatin1String(json::kVoiceCost), QString());
    for (auto it = voiceCost.begin(); it != voiceCost.end(); ++it)
        json.voiceCost.push_back(ParseVoiceCost(it.key(), it.value()));
    return json;
}

namespace {

// The file name of `path` without its folder.
std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Why the opened twin (`twin`) is not to be trusted beside `document`; empty when it is.
std::string WhyNotOwnedLikeDocument(const struct stat& twin, const std::string& document) {
    struct stat owner {};
    if (::stat(document.c_str(), &owner) != 0) return "the document's owner is unknown";
    if (twin.st_uid != owner.st_uid) return "owned by another user than the document";
    return {};
}

}  // namespace

TRunJsonRead ReadRunJsonBeside(const std::string& document) {
    TRunJsonRead read;
    const std::string name = results_format::TwinJsonName(document);
    struct stat entry {};
    if (::lstat(name.c_str(), &entry) != 0) return read;
    read.found = true;
    // O_NONBLOCK: a fifo would otherwise hold the open until someone writes to it.
    const TFileHandle handle(::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened {};
    if (handle.get() < 0) {
        read.refusal = errno == ELOOP ? "a symbolic link" : std::strerror(errno);
        return read;
    }
    if (::fstat(handle.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) {
        read.refusal = "not a regular file";
        return read;
    }
    if (read.refusal = WhyNotOwnedLikeDocument(opened, document); !read.refusal.empty()) {
        return read;
    }
    if (opened.st_size > kMaxJsonBytes) {
        read.error = "larger than any run's JSON";
        return read;
    }
    // Bounded while read as well: the file may grow after its size was seen.
    QByteArray bytes;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(handle.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            read.refusal = std::strerror(errno);
            return read;
        }
        if (got == 0) break;
        if (bytes.size() + got > kMaxJsonBytes) {
            read.error = "larger than any run's JSON";
            return read;
        }
        bytes.append(buffer, got);
    }
    try {
        read.json = ParseRunJson(bytes);
    } catch (const std::exception& error) {
        read.error = error.what();
    }
    return read;
}

std::string WhyNotTwinOf(const TRunJson& json, const std::string& document,
                         const std::vector<TDocumentSetMean>& sets) {
    const std::string named = BaseName(json.resultsDocument.toStdString());
    if (named.empty()) return "not this document's JSON: it names no document";
    if (QString::fromStdString(named) != QString::fromStdString(BaseName(document)))
        return "not this document's JSON: it names " + named;
    int agreeing = 0;
    for (const TDocumentSetMean& set : sets) {
        const TRunJsonSet* twin = json.FindSet(set.testMode, set.buffers);
        if (twin == nullptr || !twin->mean || std::isnan(set.mean)) continue;
        // The document holds the samples with eight decimals, the JSON as measured.
        if (std::fabs(*twin->mean - set.mean) > 1e-4 * std::max(1.0, std::fabs(set.mean)))
            return "not this document's JSON: the means of its sets differ from the document's";
        ++agreeing;
    }
    if (agreeing == 0) return "not this document's JSON: none of its sets is the document's";
    return {};
}

}  // namespace kalvona::analyzer
