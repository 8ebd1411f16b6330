/*
 * Tests the mix-settings sweep end to end. ParseCommandLine turns comma lists for --hrtf,
 * --resampler, --mix-rate and --period into options, and MixCombinations expands them into one
 * MixSettings per combination, which DescribeSettings names. RefusedSetting compares what was
 * asked with the MixReport the library reads back and returns an empty string when nothing
 * differs. RunCommandLine must reject unusable resampler setups with kExitBadArguments before any
 * bench log exists, and every resampler OfferedResamplers lists must pass ProbeMixSettings on the
 * software renderer.
 */
#include "bench_app/mix_sweep.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "bench/device/device_table.h"
#include "bench_app/command_line.h"
#include "common/log.h"
#include "tests/support/temp_dir.h"

namespace kalvona::bench_app {
namespace {

// Combinations come out with the earlier option as the outer loop: "on,off" with "point,cubic"
// gives on/point, on/cubic, off/point, off/cubic. The cap case multiplies 17 mix rates by 16
// periods, 272, which exceeds the 256 a command may run.
TEST(MixSweep, SettingsParseIntoListsAndEveryCombination) {
    struct Case {
        std::vector<std::string> arguments;
        bool ok;
        std::string error;
        // Left empty for refused cases, since those never reach the expansion.
        std::vector<std::string> combinations;  // DescribeSettings of each
    };
    const Case cases[] = {
        {{"--run"}, true, "", {"library defaults"}},
        {{"--run", "--hrtf", "on,off", "--resampler=point,cubic"},
         true,
         "",
         {"hrtf on, resampler point", "hrtf on, resampler cubic", "hrtf off, resampler point",
          "hrtf off, resampler cubic"}},
        {{"--run", "--mix-rate", "48000", "--period", "256,512", "--rounds", "3"},
         true,
         "",
         {"mix rate 48000 Hz, period 256 frames", "mix rate 48000 Hz, period 512 frames"}},
        {{"--run", "--hrtf", "maybe"}, false, "--hrtf: 'maybe' is neither on nor off", {}},
        {{"--run", "--resampler", "cubic,"}, false, "--resampler: an empty value in 'cubic,'", {}},
        {{"--run", "--mix-rate", "4000"},
         false,
         "--mix-rate: '4000' is not a whole number from 8000 to 192000",
         {}},
        {{"--run", "--period", "0"},
         false,
         "--period: '0' is not a whole number from 16 to 192000",
         {}},
        {{"--run", "--rounds", "0"},
         false,
         "--rounds: '0' is not a whole number from 1 to 100",
         {}},
        {{"--hrtf", "on"}, false, "--hrtf needs --run", {}},
        {{"--run", "--rounds", "3"},
         false,
         "--rounds has no effect without --hrtf, --resampler, --mix-rate or --period (the rounds "
         "repeat their combinations)",
         {}},
        {{"--run", "--hrtf", "off,off", "--rounds", "2"},
         false,
         "--hrtf: 'off' is given twice",
         {}},
        {{"--run", "--hrtf", "on", "--hrtf", "on"}, false, "--hrtf: 'on' is given twice", {}},
        {{"--run", "--resampler", "cubic,point,Cubic"},
         false,
         "--resampler: 'Cubic' is given twice",
         {}},
        {{"--run", "--mix-rate", "8000,48000,8000"},
         false,
         "--mix-rate: '8000' is given twice",
         {}},
        {{"--run", "--period", "256,512,256"}, false, "--period: '256' is given twice", {}},
        {{"--run", "--mix-rate",
          "8000,8001,8002,8003,8004,8005,8006,8007,8008,8009,8010,8011,8012,"
          "8013,8014,8015,8016",
          "--period", "16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31"},
         false,
         "--hrtf, --resampler, --mix-rate and --period give 272 combinations; at most 256 run in "
         "one "
         "command",
         {}},
        {{"--run", "--capacity", "--batch"},
         false,
         "--batch has no effect with --capacity (it plays rising counts from 8 up to the "
         "device's limit)",
         {}},
    };
    for (const Case& c : cases) {
        CommandLine commandLine;
        std::string error;
        ASSERT_EQ(ParseCommandLine(c.arguments, commandLine, error), c.ok) << c.arguments[1];
        EXPECT_EQ(error, c.error);
        // A refused command line has no options worth expanding, so only its error text is
        // checked.
        if (!c.ok) continue;
        std::vector<std::string> described;
        for (const platform::MixSettings& s : MixCombinations(commandLine.options.mix)) {
            described.push_back(DescribeSettings(s));
        }
        EXPECT_EQ(described, c.combinations);
    }
    // Rounds do not show up in DescribeSettings, so an accepted --rounds is checked through the
    // parsed options instead.
    CommandLine rounds;
    std::string error;
    ASSERT_TRUE(ParseCommandLine({"--run", "--hrtf", "off", "--rounds", "3"}, rounds, error));
    EXPECT_EQ(rounds.options.mix.rounds, 3);
}

// Every case below is checked against this one report of what the library gave.
TEST(MixSweep, ASettingIsRefusedWhenTheLibraryGivesAnythingElse) {
    platform::MixReport got;
    got.hrtf = "denied";
    got.hrtfActive = false;
    got.resampler = "linear";
    got.mixRate = 44100;
    got.periodFrames = 441;
    // Builds settings with only the chosen fields set; a nullopt field asks for nothing, so it can
    // never be refused.
    const auto asked = [](std::optional<bool> hrtf, std::optional<std::string> resampler,
                          std::optional<std::uint32_t> rate, std::optional<std::uint32_t> period) {
        platform::MixSettings settings;
        settings.hrtf = hrtf;
        settings.resampler = std::move(resampler);
        settings.mixRate = rate;
        settings.periodFrames = period;
        return settings;
    };
    // "LINEAR" is accepted against the library's "linear", so resampler names compare without
    // regard to case. HRTF "on" is refused because hrtfActive is false.
    const std::vector<std::pair<platform::MixSettings, std::string>> cases = {
        {platform::MixSettings{}, ""},
        {asked(false, "LINEAR", 44100u, 441u), ""},
        {asked(true, std::nullopt, std::nullopt, std::nullopt),
         "HRTF on was asked for; the library reports it denied"},
        {asked(std::nullopt, "sinc4", std::nullopt, std::nullopt),
         "resampler 'sinc4' was asked for; the library uses 'linear' (--list-devices lists the "
         "resamplers it offers)"},
        {asked(std::nullopt, std::nullopt, 48000u, std::nullopt),
         "mix rate 48000 Hz was asked for; the device mixes at 44100 Hz"},
        {asked(std::nullopt, std::nullopt, std::nullopt, 256u),
         "a period of 256 frames was asked for; the device mixes 441 frames a period"},
    };
    // Structured bindings pair each setting with the expected refusal; an empty string means
    // accepted.
    for (const auto& [settings, refused] : cases) EXPECT_EQ(RefusedSetting(settings, got), refused);
    // A period longer than the 500 ms between two load readings, as the library gave it.
    const struct {
        std::uint32_t rate;
        std::uint32_t period;
        std::string refused;
    } periods[] = {
        {8000, 192000,
         "a period of 192000 frames at 8000 Hz is longer than the 500 ms between two load "
         "readings; give at most 4000 frames at this rate"},
        {8000, 4000, ""},
        {8000, 4001,
         "a period of 4001 frames at 8000 Hz is longer than the 500 ms between two load "
         "readings; give at most 4000 frames at this rate"},
        {192000, 96000, ""},
    };
    // The limit is rate × 0.5 s: at 8000 Hz that is 4000 frames, so 4000 passes and 4001 fails. At
    // 192000 Hz, 96000 frames is exactly 500 ms and passes, so the bound is inclusive.
    for (const auto& p : periods) {
        // Copies the base report so each case changes only the rate and period it tests.
        platform::MixReport report = got;
        report.mixRate = p.rate;
        report.periodFrames = p.period;
        EXPECT_EQ(RefusedSetting(asked(std::nullopt, std::nullopt, p.rate, p.period), report),
                  p.refused);
    }
    EXPECT_EQ(DescribeReport(got),
              "hrtf denied, resampler linear, mix rate 44100 Hz, period 441 frames");
    // The optional second argument is the voices' rate: when it equals the mix rate the text says
    // no resampling, and 22050 adds "22050 → 44100 Hz".
    EXPECT_EQ(DescribeReport(got, 44100),
              "hrtf denied, resampler linear, mix rate 44100 Hz, period 441 frames, no "
              "resampling");
    EXPECT_EQ(DescribeReport(got, 22050),
              "hrtf denied, resampler linear, mix rate 44100 Hz, period 441 frames, resampling "
              "22050 → 44100 Hz");
}

// A resampler is only at work where the voices play at another rate than the mix rate: a
// resampler list that would measure plain copies is refused before any test.
TEST(MixSweep, AResamplerAtTheMixRateIsRefusedBeforeAnyTest) {
    // Three ways the voices end up at the mix rate: library defaults, explicit equal --mix-rate
    // and --source-rate, and --rate matching --mix-rate. Each is refused with the same hint.
    const std::vector<std::vector<std::string>> cases = {
        {"--resampler", "linear"},
        {"--resampler", "linear,cubic", "--mix-rate", "48000", "--source-rate", "48000"},
        {"--resampler", "linear", "--rate", "22050", "--mix-rate", "22050"},
    };
    for (const std::vector<std::string>& settings : cases) {
        // A fresh directory per case, so a missing log proves this case wrote nothing.
        test::TempDir dir;
        std::vector<std::string> arguments = {"--run",   "--device",     "software renderer",
                                              "--modes", "2d",           "--seconds",
                                              "1",       "--output-dir", dir.Path()};
        // The case's own settings follow the shared arguments.
        arguments.insert(arguments.end(), settings.begin(), settings.end());
        std::ostringstream out, err;
        // settings[1] names the resampler list, which identifies the failing case.
        EXPECT_EQ(RunCommandLine(arguments, out, err), kExitBadArguments) << settings[1];
        EXPECT_NE(err.str().find("Hz, the rate the device mixes at, so no resampler runs and "
                                 "every resampler would cost the same; give the voices another "
                                 "rate than the mix rate with --source-rate"),
                  std::string::npos)
            << err.str();
        // The refusal comes before any test, so no log is created in the output directory.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir.Path()) / kBenchLogFile));
    }
}

// The real library on the software renderer: a resampler it does not offer ends the command
// before any test, with exit status 2, and leaves no log of a run.
TEST(MixSweep, ARefusedSettingEndsTheRunBeforeAnyTest) {
    test::TempDir dir;
    std::ostringstream out, err;
    // No scripted driver here: the real library decides whether the resampler is taken.
    const int code =
        RunCommandLine({"--run", "--device", "software renderer", "--modes", "2d", "--seconds", "1",
                        "--resampler", "no-such-resampler", "--output-dir", dir.Path()},
                       out, err);
    EXPECT_EQ(code, kExitBadArguments) << err.str();
    // The expected text stops at "uses '" because the resampler the library falls back to depends
    // on the library.
    EXPECT_NE(err.str().find("the device refuses resampler no-such-resampler: resampler "
                             "'no-such-resampler' was asked for; the library uses '"),
              std::string::npos)
        << err.str();
    // Nothing reaches standard output when the command ends this early.
    EXPECT_EQ(out.str(), "");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir.Path()) / kBenchLogFile));
}

// What the library offers is what it reads back: every name --list-devices lists is accepted
// on the software renderer.
TEST(MixSweep, EveryOfferedResamplerIsGivenOnTheSoftwareRenderer) {
    // Empty when the library lacks the source-resampler extension; the test then has nothing to
    // check.
    const std::vector<std::string> offered = platform::OfferedResamplers();
    if (offered.empty()) GTEST_SKIP() << "this OpenAL Soft has no AL_SOFT_source_resampler";
    std::string list;
    // Joins the names with commas, adding a comma only before the second and later names.
    for (const std::string& name : offered) list += (list.empty() ? "" : ",") + name;
    CommandLine commandLine;
    std::string error;
    // The parser must accept the library's own names unchanged, including any characters they
    // contain.
    ASSERT_TRUE(ParseCommandLine({"--run", "--resampler", list}, commandLine, error)) << error;
    bench::DeviceTable table;
    bench::EnumerateDevices(table);
    // Stays -1 unless a device name contains "software renderer". When several match, the last one
    // wins.
    int renderer = -1;
    for (int i = 0; i < table.deviceCount; ++i) {
        if (std::string(table.devices[static_cast<std::size_t>(i)].displayName)
                .find("software renderer") != std::string::npos) {
            renderer = i;
        }
    }
    // Stops here if no such device was found, before the index would be used.
    ASSERT_GE(renderer, 0);
    for (const platform::MixSettings& settings : MixCombinations(commandLine.options.mix)) {
        platform::MixReport report;
        // Probing at 44100 Hz sets neither mix rate nor period, so the report should show 44100 Hz
        // and 441 frames, that is 10 ms.
        ASSERT_TRUE(ProbeMixSettings(table.devices[static_cast<std::size_t>(renderer)], 44100,
                                     settings, report, error))
            << error;
        // Only --resampler was given, so every combination has a resampler and dereferencing the
        // optional is valid.
        EXPECT_EQ(RefusedSetting(settings, report), "") << *settings.resampler;
        EXPECT_EQ(report.mixRate, 44100u);
        EXPECT_EQ(report.periodFrames, 441u);
    }
}

}  // namespace
}  // namespace kalvona::bench_app
