// One real run, end to end: OpenAL Soft's software renderer, the real CPU load sampler (with
// a short calibration), real sleeps and clocks, one second per test.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdlib>
#include <string>

#include "bench/audio_thread.h"
#include "bench/bench_device.h"
#include "bench/bench_driver.h"
#include "common/log.h"
#include "platform/sound/openal_diagnostics.h"
#include "platform/sound/sound_drivers.h"
#include "tests/support/recording_user_interface.h"
#include "tests/support/temp_dir.h"

namespace kalvona::bench {
namespace {

// Returns the index of the first device whose display name ends in the software renderer's module
// name in parentheses, or -1 when there is none. The ASSERT_GE in the test turns -1 into a
// failure.
int FindSoftwareRenderer(const DeviceTable& table) {
    for (int i = 0; i < table.deviceCount; ++i) {
        const std::string module =
            std::string("(") + platform::openal::kSoftwareRendererModule + ")";
        if (std::string(table.devices[static_cast<std::size_t>(i)].displayName).ends_with(module)) {
            return i;
        }
    }
    return -1;
}

TEST(RealRun, OneSecondPerTestOnTheSoftwareRenderer) {
    // Working in a temporary directory, with the log redirected there, keeps the saved results and
    // the log out of the real working directory. The previous log name is restored at the end.
    test::TempDir dir;
    test::ScopedCurrentDir currentDir(dir.Path());
    const std::string previousLog = LogFileName();
    SetLogFileName(dir.File(kBenchLogFile));
    // The recording user interface keeps the analyzer launches, which are checked after the run.
    test::RecordingUserInterface ui;
    test::ScopedUserInterface scopedUi(ui);

    std::string saved;
    std::string displayName;
    BenchSettings settings;
    {
        DeviceTable table;
        BenchDevice device(table);
        const int index = FindSoftwareRenderer(table);
        ASSERT_GE(index, 0);
        const DeviceInfo& renderer = device.Device(index);
        displayName = renderer.displayName;
        device.SetCurrentDevice(index);

        AudioThread audio(device);
        ASSERT_TRUE(audio.Start());
        audio.SetEnabled(true);
        ResultsWriter writer("Test CPU 1000.00 Mhz");
        writer.SetUserInterface(&ui);
        writer.SetStylesheetSource("");
        // With /bin/true as the analyzer, a launch does nothing but is still recorded.
        writer.SetAnalyzerProgram("/bin/true");
        DriverOptions options;
        // A short calibration keeps the run quick.
        options.calibrationIterations = 20000;
        BenchDriver bench(device, audio, writer, ConsoleLoadWindows(), options);

        // The modes the window would offer for this device.
        settings.deviceIndex = index;
        settings.run2D = 1;
        // 3D hardware is offered only when the renderer has more than 2 hardware 3D buffers, and
        // EAX only with eax2, so the expected modes follow the device.
        settings.run3DHardware = renderer.hw3DBuffers > 2 ? 1 : 0;
        settings.runEax = renderer.eax2 ? 1 : 0;
        settings.bufferCount = 8;
        settings.testSeconds = 1;
        // Exactly one saved document is expected. On failure, the log is printed to show why.
        ASSERT_EQ(bench.RunBenchmark(settings, false, false), 1)
            << test::ReadFileBytes(LogFileName());
        ASSERT_EQ(bench.SavedDocuments().size(), 1u);
        saved = bench.SavedDocuments()[0];
        // The audio thread is stopped before the device is shut down.
        audio.Terminate();
        device.ShutdownDevice();
    }
    EXPECT_EQ(platform::LiveOpenAlObjects(), platform::OpenAlObjectCounts{});

    TiXmlDocument document;
    // The saved name is relative to the temporary directory the run worked in.
    ASSERT_TRUE(document.LoadFile(dir.File(saved).c_str()));
    std::vector<std::string> modes;
    for (const TiXmlElement* set = document.RootElement()->FirstChildElement("ResultsSet");
         set != nullptr; set = set->NextSiblingElement("ResultsSet")) {
        const std::string mode = set->FirstChildElement("TestMode")->GetText();
        const bool empty = mode == "Empty CPU test";
        modes.push_back(mode);
        EXPECT_EQ(set->FirstChildElement("DeviceName")->GetText(), displayName);
        // The empty test plays nothing, so it reports 0 buffers and a sample rate of 0. Every mode
        // plays the 8 buffers at 44100 Hz.
        EXPECT_STREQ(set->FirstChildElement("nBuffers")->GetText(), empty ? "0" : "8") << mode;
        EXPECT_STREQ(set->FirstChildElement("SampleRate")->GetText(), empty ? "0" : "44100");
        int results = 0;
        for (const TiXmlElement* r = set->FirstChildElement("Result"); r != nullptr;
             r = r->NextSiblingElement("Result")) {
            const double load = std::atof(r->FirstChildElement("Data")->GetText());
            // Each load reading must lie between 0.01 and 100 percent.
            EXPECT_GE(load, 0.01) << mode;
            EXPECT_LE(load, 100.0) << mode;
            ++results;
        }
        // A reading at once and one after half a second; a sleep that overran the second
        // leaves only the first.
        EXPECT_GE(results, 1) << mode;
        EXPECT_LE(results, 2) << mode;
    }
    // The empty test comes first, then the modes in plan order.
    std::vector<std::string> expected = {"Empty CPU test", "DirectSound 2D"};
    if (settings.run3DHardware != 0) expected.push_back("DirectSound 3D hardware");
    if (settings.runEax != 0) expected.push_back("DirectSound 3D + EAX");
    EXPECT_EQ(modes, expected);
    // The analyzer was launched once, with the saved document's name as its only argument.
    ASSERT_EQ(ui.Launches().size(), 1u);
    EXPECT_EQ(ui.Launches()[0].arguments, std::vector<std::string>{saved});
    SetLogFileName(previousLog);
}

}  // namespace
}  // namespace kalvona::bench
