// One real run, end to end: OpenAL Soft's software renderer, the real CPU load sampler (with
// a short calibration), real sleeps and clocks, one second per test.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdlib>
#include <string>

#include "bench/run/bench_driver.h"
#include "platform/sound/openal_diagnostics.h"
#include "tests/bench/run/real_run_fixture.h"

namespace kalvona::bench {
namespace {

class RealRun : public test::RealRunTest {};

TEST_F(RealRun, OneSecondPerTestOnTheSoftwareRenderer) {
    writer_.SetAnalyzerProgram("/bin/true");
    DriverOptions options;
    options.calibrationIterations = 20000;
    ASSERT_TRUE(Build(options));
    const DeviceInfo& renderer = Renderer();
    const std::string displayName = renderer.displayName;

    // The modes the window would offer for this device.
    BenchSettings settings;
    settings.deviceIndex = RendererIndex();
    settings.modes.Set(BenchMode::Mode3DHardware, renderer.hw3DBuffers > 2);
    settings.modes.Set(BenchMode::Mode3DEax, renderer.eax2);
    settings.bufferCount = 8;
    settings.testSeconds = 1;
    ASSERT_EQ(Driver().RunBenchmark(settings, false, false), 1) << Log();
    ASSERT_EQ(Driver().SavedDocuments().size(), 1u);
    const std::string saved = Driver().SavedDocuments()[0];
    ShutDown();
    EXPECT_EQ(platform::LiveOpenAlObjects(), platform::OpenAlObjectCounts{});

    TiXmlDocument document;
    ASSERT_TRUE(document.LoadFile(dir_.File(saved).c_str()));
    std::vector<std::string> modes;
    for (const TiXmlElement* set = document.RootElement()->FirstChildElement("ResultsSet");
         set != nullptr; set = set->NextSiblingElement("ResultsSet")) {
        const std::string mode = set->FirstChildElement("TestMode")->GetText();
        const bool empty = mode == "Empty CPU test";
        modes.push_back(mode);
        EXPECT_EQ(set->FirstChildElement("DeviceName")->GetText(), displayName);
        EXPECT_STREQ(set->FirstChildElement("nBuffers")->GetText(), empty ? "0" : "8") << mode;
        EXPECT_STREQ(set->FirstChildElement("SampleRate")->GetText(), empty ? "0" : "44100");
        int results = 0;
        for (const TiXmlElement* r = set->FirstChildElement("Result"); r != nullptr;
             r = r->NextSiblingElement("Result")) {
            const double load = std::atof(r->FirstChildElement("Data")->GetText());
            EXPECT_GE(load, 0.01) << mode;
            EXPECT_LE(load, 100.0) << mode;
            ++results;
        }
        // A reading at once and one after half a second; a sleep that overran the second
        // leaves only the first.
        EXPECT_GE(results, 1) << mode;
        EXPECT_LE(results, 2) << mode;
    }
    std::vector<std::string> expected = {"Empty CPU test", "DirectSound 2D"};
    if (settings.modes.Has(BenchMode::Mode3DHardware))
        expected.push_back("DirectSound 3D hardware");
    if (settings.modes.Has(BenchMode::Mode3DEax)) expected.push_back("DirectSound 3D + EAX");
    EXPECT_EQ(modes, expected);
    ASSERT_EQ(ui_.Launches().size(), 1u);
    EXPECT_EQ(ui_.Launches()[0].arguments, std::vector<std::string>{saved});
}

}  // namespace
}  // namespace kalvona::bench
