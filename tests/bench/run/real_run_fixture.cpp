/*
 * Implements the real-run fixture. It moves the log into the temporary directory for the test's
 * life and restores the earlier log name afterwards. It builds the engine in dependency order
 * (table, device, audio thread, driver) and tears it down in reverse.
 */
#include "tests/bench/run/real_run_fixture.h"

#include "bench/run/load_window.h"
#include "common/log.h"
#include "platform/sound/sound_drivers.h"

namespace kalvona::test {

// The first device whose display name ends with the software renderer's module in parentheses.
int FindSoftwareRenderer(const bench::DeviceTable& table) {
    const std::string module = std::string("(") + platform::openal::kSoftwareRendererModule + ")";
    for (int i = 0; i < table.deviceCount; ++i) {
        if (std::string(table.devices[static_cast<std::size_t>(i)].displayName).ends_with(module)) {
            return i;
        }
    }
    return -1;
}

RealRunTest::RealRunTest() : previousLog_(LogFileName()) {
    SetLogFileName(dir_.File(kBenchLogFile));
    writer_.SetUserInterface(&ui_);
    writer_.SetStylesheetSource("");
    writer_.SetAnalyzerProgram("");
}

RealRunTest::~RealRunTest() {
    ShutDown();
    SetLogFileName(previousLog_);
}

bool RealRunTest::Build(bench::DriverOptions options) {
    table_ = std::make_unique<bench::DeviceTable>();
    device_ = std::make_unique<bench::BenchDevice>(*table_);
    rendererIndex_ = FindSoftwareRenderer(*table_);
    EXPECT_GE(rendererIndex_, 0) << "OpenAL Soft's software renderer is not listed";
    if (rendererIndex_ < 0) return false;
    device_->SetCurrentDevice(rendererIndex_);
    audio_ = std::make_unique<bench::AudioThread>(*device_);
    EXPECT_TRUE(audio_->Start());
    audio_->SetEnabled(true);
    driver_ = std::make_unique<bench::BenchDriver>(*device_, *audio_, writer_,
                                                   bench::ConsoleLoadWindows(), options);
    return true;
}

// The driver goes first, since it is built over the audio thread and device. A second call, as the
// destructor makes after a test's own ShutDown, finds null pointers and does nothing.
void RealRunTest::ShutDown() {
    driver_.reset();
    if (audio_) audio_->Terminate();
    audio_.reset();
    if (device_) device_->ShutdownDevice();
    device_.reset();
}

std::string RealRunTest::Log() const {
    return ReadFileBytes(LogFileName());
}

}  // namespace kalvona::test
