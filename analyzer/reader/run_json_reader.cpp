#include "analyzer/reader/run_json_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "analyzer/reader/file_handle.h"

namespace kalvona::analyzer {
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
    if (const QString hrtf = mix.value(QStringLiteral("hrtf")).toString(); !hrtf.isEmpty())
        parts << QStringLiteral("HRTF ") + hrtf;
    if (const QString resampler = mix.value(QStringLiteral("resampler")).toString();
        !resampler.isEmpty())
        parts << QStringLiteral("resampler ") + resampler;
    if (const qint64 rate = mix.value(QStringLiteral("mixRate")).toInteger(); rate > 0)
        parts << QStringLiteral("%1 Hz").arg(rate);
    if (const qint64 period = mix.value(QStringLiteral("periodFrames")).toInteger(); period > 0)
        parts << QStringLiteral("%1 frames").arg(period);
    return parts.join(QStringLiteral(", "));
}

TRunJsonSet ParseSet(const QJsonValue& value, qsizetype index) {
    const QString where = QStringLiteral("sets[%1]").arg(index);
    if (!value.isObject()) Fail(where + QStringLiteral(" is not an object"));
    const QJsonObject object = value.toObject();
    TRunJsonSet set;
    set.testMode = object.value(QStringLiteral("testMode")).toString();
    if (set.testMode.isEmpty()) Fail(where + QStringLiteral(".testMode is missing"));
    set.buffers = static_cast<int>(Number(object, QStringLiteral("buffers"), where));
    const QJsonObject attribution = OptionalObject(object, QStringLiteral("attribution"), where);
    if (!attribution.isEmpty())
        set.soundPercent =
            Number(attribution, QStringLiteral("sound"), where + QStringLiteral(".attribution"));
    const QJsonObject core = OptionalObject(object, QStringLiteral("core"), where);
    if (!core.isEmpty())
        set.mixerCorePercent =
            Number(core, QStringLiteral("mixerCorePercent"), where + QStringLiteral(".core"));
    return set;
}

TRunJsonVoiceCost ParseVoiceCost(const QString& mode, const QJsonValue& value) {
    const QString where = QStringLiteral("voiceCost.") + mode;
    if (!value.isObject()) Fail(where + QStringLiteral(" is not an object"));
    const QJsonObject object = value.toObject();
    TRunJsonVoiceCost cost;
    cost.mode = mode;
    cost.points = static_cast<int>(Number(object, QStringLiteral("points"), where));
    cost.valid = object.contains(QStringLiteral("costPerVoiceUs"));
    if (!cost.valid) {
        cost.reason = object.value(QStringLiteral("reason")).toString();
        return cost;
    }
    cost.costPerVoiceUs = Number(object, QStringLiteral("costPerVoiceUs"), where);
    const QJsonArray interval = object.value(QStringLiteral("interval95Us")).toArray();
    if (interval.size() != 2 || !interval[0].isDouble() || !interval[1].isDouble())
        Fail(where + QStringLiteral(".interval95Us is not two numbers"));
    cost.intervalLowUs = interval[0].toDouble();
    cost.intervalHighUs = interval[1].toDouble();
    cost.fixedCostUs = Number(object, QStringLiteral("fixedCostUs"), where);
    cost.voicesPerCore = OptionalNumber(object, QStringLiteral("voicesPerCore"), where);
    cost.projected = object.value(QStringLiteral("projected")).toBool();
    return cost;
}

}  // namespace

const TRunJsonSet* TRunJson::FindSet(const QString& testMode, int buffers) const {
    for (const TRunJsonSet& set : sets)
        if (set.testMode == testMode && set.buffers == buffers) return &set;
    return nullptr;
}

std::string RunJsonFileFor(const std::string& document) {
    const std::size_t slash = document.rfind('/');
    const std::size_t dot = document.rfind('.');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? document.substr(0, dot) : document) + ".json";
}

TRunJson ParseRunJson(const QByteArray& bytes) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        Fail(QStringLiteral("%1 at byte %2").arg(error.errorString()).arg(error.offset));
    if (!document.isObject()) Fail(QStringLiteral("not a JSON object"));
    const QJsonObject root = document.object();
    const QJsonValue sets = root.value(QStringLiteral("sets"));
    if (!sets.isArray()) Fail(QStringLiteral("sets is missing"));
    TRunJson json;
    const QJsonArray array = sets.toArray();
    for (qsizetype i = 0; i < array.size(); ++i) json.sets.push_back(ParseSet(array[i], i));
    const QJsonObject settings = OptionalObject(root, QStringLiteral("settings"), QString());
    json.mixSetting =
        MixSetting(OptionalObject(settings, QStringLiteral("mix"), QStringLiteral("settings")));
    const QJsonObject voiceCost = OptionalObject(root, QStringLiteral("voiceCost"), QString());
    for (auto it = voiceCost.begin(); it != voiceCost.end(); ++it)
        json.voiceCost.push_back(ParseVoiceCost(it.key(), it.value()));
    return json;
}

namespace {

// Opens the twin `name` by its bytes as the system holds them (a document named in Latin-1
// has a twin named in Latin-1, which no QString spells). -1 with errno when it cannot.
int OpenTwin(const std::string& name) {
    return ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
}

}  // namespace

TRunJsonRead ReadRunJsonBeside(const std::string& document) {
    TRunJsonRead read;
    const TFileHandle handle(OpenTwin(RunJsonFileFor(document)));
    if (handle.get() < 0 && errno == ENOENT) return read;
    read.found = true;
    QFile file;
    if (handle.get() < 0 || !file.open(handle.get(), QIODevice::ReadOnly)) {
        read.error = handle.get() < 0 ? std::strerror(errno) : file.errorString().toStdString();
        return read;
    }
    if (file.size() > kMaxJsonBytes) {
        read.error = "larger than any run's JSON";
        return read;
    }
    try {
        read.json = ParseRunJson(file.readAll());
    } catch (const std::exception& error) {
        read.error = error.what();
    }
    return read;
}

}  // namespace kalvona::analyzer
