// What the real runs' tests share: a temporary current directory holding the log and the
// documents, a recording user interface, and the engine as the program builds it on OpenAL
// Soft's software renderer (the real device table, audio thread, results writer and driver,
// with the real CPU load sampler, sleeps and clocks).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bench/device/audio_thread.h"
#include "bench/device/bench_device.h"
#include "bench/run/bench_driver.h"
#include "bench/device/device_table.h"
#include "bench/results/results_document.h"
#include "tests/support/recording_user_interface.h"
#include "tests/support/temp_dir.h"

namespace kalvona::test {

// The index of OpenAL Soft's software renderer in `table`, or -1.
int FindSoftwareRenderer(const bench::DeviceTable& table);

class RealRunTest : public ::testing::Test {
  protected:
    RealRunTest();
    ~RealRunTest() override;

    // Enumerates the devices, makes the software renderer current, starts and enables the
    // audio thread and builds the driver over writer_ with `options`; false (with a failed
    // expectation) when there is no software renderer.
    bool Build(bench::DriverOptions options);
    // As the program ends: the audio thread stopped and the device shut down, every sound
    // object released.
    void ShutDown();

    int RendererIndex() const { return rendererIndex_; }
    const bench::DeviceInfo& Renderer() const { return device_->Device(rendererIndex_); }
    bench::BenchDriver& Driver() { return *driver_; }
    std::string Log() const;

    TempDir dir_;
    ScopedCurrentDir currentDir_{dir_.Path()};
    RecordingUserInterface ui_;
    ScopedUserInterface scopedUi_{ui_};
    // Saves beside the log, shows its boxes on ui_; starts no analyzer unless told to.
    ResultsWriter writer_{"Test CPU 1000.00 Mhz"};

  private:
    std::string previousLog_;
    int rendererIndex_ = -1;
    std::unique_ptr<bench::DeviceTable> table_;
    std::unique_ptr<bench::BenchDevice> device_;
    std::unique_ptr<bench::AudioThread> audio_;
    std::unique_ptr<bench::BenchDriver> driver_;
};

}  // namespace kalvona::test
