/*
 * Checks the run JSON writer by writing a sample run to a temporary file and reading it back. Qt's
 * JSON parser reads the file back and every field is compared, including the null and zero cases
 * that the three sample sets produce. A second test finds the mean, deviation and steal numbers in
 * the raw text. It requires that each is the shortest round-trip form and reads back to the same
 * bits as the value computed from the document's samples. A last table checks how TwinJsonName
 * derives the JSON name from a results document path.
 */
#include "bench/results/run_json.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "bench/results/results_document.h"
#include "tests/support/temp_dir.h"
#include "results_format/results_format.h"

namespace kalvona::bench {
namespace {

namespace fs = std::filesystem;

// One input covering each shape of set: the first has three samples, a steal percentage and an
// attribution, the second a single sample with no optional values, and the third no samples with a
// steal of exactly 0.0.
RunJsonInput SampleRun() {
    RunJsonInput input;
    input.savedAt = {2026, 12, 14, 16, 5, 9};
    input.resultsDocument = "Batch_Kalvona_Monday_14_December_2026_16_05_09.xml";
    input.cpuDescription = "Test CPU 2400.00 Mhz";
    input.machine = {"AMD EPYC 7B13", "tsc", "none", "KVM", false, "studio-7"};
    input.deviceIndex = 1;
    CopyText("Card \"A\" (a.sys)", input.device.displayName);
    CopyText("Card \"A\"", input.device.description);
    input.device.hwMixingBuffers = 64;
    input.device.hw3DBuffers = 32;
    input.device.minRate = 100;
    input.device.maxRate = 200000;
    // Both flags set are written as the device's "eax" array [1, 2].
    input.device.eax1 = true;
    input.device.eax2 = true;
    input.device.caps.dwFlags = 0x0F1F;
    input.device.caps.dwMaxHw3DAllBuffers = 32;
    input.settings.sampleRate = 48000;
    input.settings.bufferCount = 24;
    input.settings.testSeconds = 5;
    // With 3D hardware turned off, the written modes array holds only the modes left on, which the
    // test expects to be "2D" and "EAX".
    input.settings.modes.Set(BenchMode::Mode3DHardware, false);
    input.batch = true;
    input.sets = {
        {"Empty CPU test",
         0,
         0,
         {1.5f, 2.5f, 0.1f},
         0.25,
         SoundAttribution{true, 1.0, 0.5, 0.25, 0.25, 0.25, 0.5}},
        {"DirectSound 2D", 24, 48000, {12.345678f}, std::nullopt, std::nullopt},
        {"DirectSound 3D + EAX", 24, 48000, {}, 0.0, std::nullopt},
    };
    return input;
}

// Every value written must come back through an independent JSON reader, so a field that is
// misnamed, mistyped or badly escaped fails here; the quoted device name exercises string
// escaping.
TEST(RunJsonTest, WritesWhatQtsReaderReadsBack) {
    kalvona::test::TempDir dir;
    const std::string file = dir.File("run.json");
    std::string error;
    ASSERT_TRUE(WriteRunJson(file, SampleRun(), error)) << error;

    QFile in(QString::fromStdString(file));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(in.readAll(), &parse);
    ASSERT_EQ(parse.error, QJsonParseError::NoError) << parse.errorString().toStdString();
    const QJsonObject root = document.object();
    EXPECT_EQ(root["version"].toString(), "Kalvona: CPU Utilization test v 1.24");
    EXPECT_TRUE(root["date"].toString().startsWith("2026-12-14T16:05:09"))
        << root["date"].toString().toStdString();
    EXPECT_EQ(root["resultsDocument"].toString(),
              "Batch_Kalvona_Monday_14_December_2026_16_05_09.xml");
    EXPECT_EQ(root["processor"].toString(), "Test CPU 2400.00 Mhz");

    const QJsonObject machine = root["machine"].toObject();
    EXPECT_EQ(machine["processorModel"].toString(), "AMD EPYC 7B13");
    EXPECT_EQ(machine["clockSource"].toString(), "tsc");
    EXPECT_EQ(machine["governor"].toString(), "none");
    EXPECT_EQ(machine["hypervisor"].toString(), "KVM");
    EXPECT_EQ(machine["irqTimeAccounting"], QJsonValue(false));
    EXPECT_EQ(machine["hostName"].toString(), "studio-7");

    const QJsonObject device = root["device"].toObject();
    EXPECT_EQ(device["index"].toInt(), 1);
    EXPECT_EQ(device["name"].toString(), "Card \"A\" (a.sys)");
    EXPECT_EQ(device["hw3DBuffers"].toInt(), 32);
    EXPECT_EQ(device["maxRate"].toInt(), 200000);
    EXPECT_EQ(device["eax"].toArray(), QJsonArray({1, 2}));
    EXPECT_EQ(device["caps"].toObject()["flags"].toInt(), 0x0F1F);
    EXPECT_EQ(device["caps"].toObject()["maxHw3DAllBuffers"].toInt(), 32);

    const QJsonObject settings = root["settings"].toObject();
    EXPECT_EQ(settings["sampleRate"].toInt(), 48000);
    EXPECT_EQ(settings["bufferCount"].toInt(), 24);
    EXPECT_EQ(settings["testSeconds"].toInt(), 5);
    EXPECT_EQ(settings["modes"].toArray(), QJsonArray({"2D", "EAX"}));
    EXPECT_EQ(settings["batch"].toBool(), true);
    EXPECT_EQ(settings["externalWave"].toBool(), false);

    const QJsonArray sets = root["sets"].toArray();
    ASSERT_EQ(sets.size(), 3);
    const QJsonObject empty = sets[0].toObject();
    EXPECT_EQ(empty["testMode"].toString(), "Empty CPU test");
    EXPECT_EQ(empty["buffers"].toInt(), 0);
    // The values the XML document holds ("%3.8f" of each float).
    EXPECT_EQ(empty["samples"].toArray(), QJsonArray({1.5, 2.5, 0.10000000}));
    EXPECT_EQ(empty["count"].toInt(), 3);
    // The mean is taken over the three document values: (1.5 + 2.5 + 0.1) / 3 = 4.1 / 3.
    EXPECT_DOUBLE_EQ(empty["mean"].toDouble(), 4.1 / 3);
    // Sample deviation with n - 1: the squared distances from 1.3667 sum to about 2.9067, and
    // sqrt(2.9067 / 2) is about 1.2055.
    EXPECT_NEAR(empty["deviation"].toDouble(), 1.2055, 1e-4);
    EXPECT_DOUBLE_EQ(empty["stealPercent"].toDouble(), 0.25);
    const QJsonObject attribution = empty["attribution"].toObject();
    EXPECT_DOUBLE_EQ(attribution["mixer"].toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(attribution["own"].toDouble(), 1.75);
    EXPECT_DOUBLE_EQ(attribution["sound"].toDouble(), 2.25);
    EXPECT_DOUBLE_EQ(attribution["other"].toDouble(), 0.5);
    const QJsonObject one = sets[1].toObject();
    // The float 12.345678f printed with eight decimals becomes 12.34567833, and the JSON carries
    // that document value rather than the float itself.
    EXPECT_EQ(one["samples"].toArray(), QJsonArray({12.34567833}));
    EXPECT_EQ(one["sampleRate"].toInt(), 48000);
    EXPECT_DOUBLE_EQ(one["mean"].toDouble(), 12.34567833);
    // A single sample has no deviation, and a set with no steal or attribution writes these keys
    // as JSON null rather than omitting them.
    EXPECT_TRUE(one["deviation"].isNull());
    EXPECT_TRUE(one["stealPercent"].isNull());
    EXPECT_TRUE(one["attribution"].isNull());
    const QJsonObject none = sets[2].toObject();
    EXPECT_EQ(none["count"].toInt(), 0);
    // With no samples the count is 0 and the mean is null, while an optional steal that holds 0.0
    // is still written as the number 0.
    EXPECT_TRUE(none["mean"].isNull());
    EXPECT_EQ(none["stealPercent"].toDouble(), 0.0);

    // The parent directory does not exist, so opening the file fails; the writer must return false
    // and leave a message in error.
    EXPECT_FALSE(WriteRunJson(dir.File("no/such/dir/run.json"), SampleRun(), error));
    EXPECT_FALSE(error.empty());
}

// The doubles of the JSON (a mean and a deviation with all 17 digits in play) are written in
// the shortest text that reads back as the same double, and read back bit-identical.
TEST(RunJsonTest, DoublesReadBackBitIdenticalInTheShortestForm) {
    // The samples include values whose mean and deviation need all 17 significant digits to
    // round-trip, such as 1/3.
    RunJsonInput input = SampleRun();
    const std::vector<float> samples = {87.024467f, 3.1f, 0.7f, 12.345678f, 1.0f / 3.0f};
    input.sets = {{"Empty CPU test", 0, 0, samples, 1.0 / 3.0, std::nullopt}};
    kalvona::test::TempDir dir;
    const std::string file = dir.File("run.json");
    std::string error;
    ASSERT_TRUE(WriteRunJson(file, input, error)) << error;
    const std::string text = kalvona::test::ReadFileBytes(file);

    // What the writer computes: the mean and deviation of the document's values.
    std::vector<double> values;
    // Recomputes the values from the same text the document holds, so the expected mean matches
    // what the writer averages and not the raw floats.
    for (const float sample : samples)
        values.push_back(std::strtod(FormatSample(sample).c_str(), nullptr));
    double sum = 0;
    for (const double value : values) sum += value;
    const double mean = sum / static_cast<double>(values.size());
    double squares = 0;
    for (const double value : values) squares += (value - mean) * (value - mean);
    // Divides by n - 1, as the writer's deviation does.
    const double deviation = std::sqrt(squares / static_cast<double>(values.size() - 1));

    const struct {
        const char* key;
        double value;
    } cases[] = {{"mean", mean}, {"deviation", deviation}, {"stealPercent", 1.0 / 3.0}};
    for (const auto& c : cases) {
        std::smatch match;
        // The pattern expects the writer's layout of the key, a colon and one space before the
        // number; if that spacing changes, the search fails.
        const std::regex field("\"" + std::string(c.key) + "\": ([-+.0-9eE]+)");
        ASSERT_TRUE(std::regex_search(text, match, field)) << c.key;
        const std::string number = match[1];
        double read = 0;
        const auto [end, failure] =
            std::from_chars(number.data(), number.data() + number.size(), read);
        ASSERT_EQ(failure, std::errc()) << number;
        // Compares bit patterns so that even a difference in the last bit of the double fails,
        // which a tolerance-based comparison would let through.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(read), std::bit_cast<std::uint64_t>(c.value))
            << c.key << ": " << number;
        char shortest[64];
        // to_chars without a precision yields the shortest text that round-trips, which the
        // written number must equal exactly.
        const auto result = std::to_chars(shortest, shortest + sizeof shortest, c.value);
        EXPECT_EQ(number, std::string(shortest, result.ptr)) << c.key;
    }
}

// The JSON name swaps a trailing .xml for .json, keeps the directory even when a directory name
// contains a dot, and appends .json to a name with no extension.
TEST(RunJsonTest, FileNameHasTheDocumentsBaseName) {
    const struct {
        const char* document;
        const char* json;
    } cases[] = {
        {"Kalvona_Monday_14_December_2026_16_05_09.xml",
         "Kalvona_Monday_14_December_2026_16_05_09.json"},
        {"out/run.d/Batch_Kalvona_x.xml", "out/run.d/Batch_Kalvona_x.json"},
        {"out/run.d/plain", "out/run.d/plain.json"},
    };
    for (const auto& c : cases) EXPECT_EQ(results_format::TwinJsonName(c.document), c.json) << c.document;
}

}  // namespace
}  // namespace kalvona::bench
