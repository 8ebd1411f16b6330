// KalvonaCpuBench's window: a fixed 450 × 398 custom-drawn window in which the user picks a sound
// device, types the sample rate, the number of buffers and the test time, ticks the test modes,
// batch mode and the external wave, and starts a run. It also offers the device report and an
// About box.
//
// Drawing. Everything is composed in a 450 × 450 back buffer (Paint: the background picture,
// the three buttons blended at their hover levels, the five check boxes, the texts) and shown
// in one piece by paintEvent. A pointer move redraws only the three buttons, a click on a check
// box only that box, each straight into the back buffer. The device list and the three number
// fields are real child controls lying on black fields of the background picture.
//
// The window owns the benchmark's sound device, its audio thread (running from construction,
// working only while the window is shown), the results writer and the test driver. A run is
// carried out on the main thread inside the click on the start button; meanwhile the
// full-screen load window covers the screen and the window system's events are serviced
// between readings without acting on user input (bench_app/load_window.h).
//
// After a failed run the failure box says what failed and where the log is, and the sound
// device is released; the program then goes on (window, audio thread and all), so that another
// run can be started: each run opens the device afresh, and the log the box points to stays as
// the failed run left it. A run the user cancelled (Escape or a click on the load window) ends
// the same way but without a box.
//
// Under the start button the window shows how long a run with the current settings takes
// (ExpectedDurationText), updated as the fields, the boxes and the device change.
#pragma once

#include <QFont>
#include <QImage>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/device/bench_device.h"
#include "bench/device/device_table.h"
#include "bench/machine/cpu_info.h"
#include "bench/plan/bench_settings.h"
#include "bench/run/bench_driver.h"
#include "bench_app/load_window.h"
#include "common/bitmap_widget.h"

class QLineEdit;
class QListWidget;
class QPainter;

namespace kalvona {
class ResultsWriter;
}

namespace kalvona::bench {
class AudioThread;
class BenchDevice;
}  // namespace kalvona::bench

namespace kalvona::bench_app {

inline constexpr const char* kWindowTitle = "Kalvona: CPU Utilization test";
// Drawn over the About box's picture.
inline constexpr const char* kVersionText = "v 1.24";
inline constexpr const char* kFatalErrorTitle = "Benchmark failed";
// Said in the failure box when nothing tells what failed.
inline constexpr const char* kUnknownRunFailure = "A test of the run could not be carried out.";

// The failure box's text: what failed (`failure`, in words for people; kUnknownRunFailure when
// empty), that the run saved nothing, and where the log is (LogDetailsSentence).
std::string FatalBoxText(const std::string& failure);

// The time a window run takes beyond its tests' settle waits and readings: the load window,
// the load meter's calibration (about 0.2 s at its default iteration count) and the saving of
// the document, once per run; opening the device and making and releasing its buffers, once
// per test. Measured with runs of 1, 3 and 10 s tests on the software renderer: 1.35 s for a
// run of four tests at best, more on a busy machine.
inline constexpr std::uint32_t kRunOverheadMs = 800;
inline constexpr std::uint32_t kTestOverheadMs = 150;

// How long a window run of `tests` tests (the empty test included) of `testSeconds` each
// takes, five of them for a batch: each test waits kSettleMs and then reads until its time is
// over (in readings kSampleIntervalMs apart, one at least), plus the overheads above. 0 for no
// test.
std::uint64_t ExpectedRunMs(int tests, int testSeconds, bool batch);
// That time as the window shows it: "about 8 min 10 s" (whole seconds below a minute, tens of
// seconds below an hour, whole minutes above: "about 1 h 22 min"); "no test selected" for 0.
std::string ExpectedDurationText(std::uint64_t ms);

// A number field's value as the window reads it: the first 31 characters, converted like C's
// atoi (leading blanks, an optional sign, then digits); no digits read as 0, and values beyond
// the int range are cut to it.
int ReadNumberField(const std::string& text);

// What a window is built with; the defaults are the program's.
struct MainWindowOptions {
    // The device table the sound device fills; null for the sound device's own.
    bench::DeviceTable* deviceTable = nullptr;
    std::string externalWavePath = bench::kExternalWaveFileName;
    // The driver's options; the window handle is filled in by the window.
    bench::DriverOptions driver;
    // Makes each run's load window; empty for the full-screen window on picture 702.
    bench::LoadWindowFactory loadWindows;
    std::string systemCpuInfoPath = bench::kSystemCpuInfoPath;
    // Where the documents, their stylesheet and (offered first) the device report go; empty:
    // the current directory.
    std::string outputDirectory;
};

class MainWindow final : public QWidget {
  public:
    explicit MainWindow(MainWindowOptions options = {});
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Shows the window and lets the audio thread work from now on.
    void ShowWindow();

    // Composes the whole window in the back buffer and has it shown.
    void Paint();
    // Hover: every enabled widget's level from the point, then the three buttons redrawn.
    void OnMouseMove(int x, int y);
    // Offers the point to the widgets (check boxes first, then the report, About and start
    // buttons) and acts on the one it hits.
    void OnClick(int x, int y);
    // The device list's selection changed.
    void OnDeviceSelected();
    void UpdateDeviceTitle();
    // Enables the 3D hardware box only for more than 2 free hardware 3D buffers and the EAX box
    // only with EAX 2; a disabled box keeps its checked state.
    void UpdateModeStates();
    void UpdateModeLabels();
    // The modal About box; it closes on a click anywhere in it.
    void ShowAbout();
    // Recomputes the expected duration from the fields, boxes and device, and shows it.
    void UpdateExpectedDuration();
    // The tooltip of the button at (x, y), or empty.
    std::string ToolTipAt(int x, int y) const;
    // Stops the audio thread and then shuts the sound device down; safe to call twice.
    void OnDestroy();

    // -- what the window shows and holds (read by tests; changed by the window alone) --
    const QImage& BackBuffer() const { return backBuffer_; }
    const QFont& TextFont() const { return font_; }
    int selectedIndex = 0;
    BenchSettings settings;
    std::string deviceTitle;
    // Each test mode's box caption, in the order of the rows (test_modes.h).
    std::array<std::string, kTestModeCount> modeLabels;
    std::string cpuDescription;
    std::string expectedDuration;  // what the window shows under the start button
    QListWidget* deviceList = nullptr;
    QLineEdit* sampleRateField = nullptr;
    QLineEdit* bufferCountField = nullptr;
    QLineEdit* testTimeField = nullptr;
    std::unique_ptr<BitmapWidget> startButton;
    std::unique_ptr<BitmapWidget> reportButton;
    std::unique_ptr<BitmapWidget> aboutButton;
    // Each test mode's check box, in the order of the rows.
    std::array<std::unique_ptr<BitmapWidget>, kTestModeCount> modeBoxes;
    std::unique_ptr<BitmapWidget> checkBatch;
    std::unique_ptr<BitmapWidget> checkExternalWave;

    // The box and the caption of `mode`, a test mode.
    BitmapWidget& ModeBox(BenchMode mode) const { return *modeBoxes[*TestModeIndex(mode)]; }
    const std::string& ModeLabel(BenchMode mode) const { return modeLabels[*TestModeIndex(mode)]; }

    bench::BenchDevice& Device() { return *benchDevice_; }
    bench::AudioThread& Audio() { return *audioThread_; }
    ResultsWriter& Results() { return *results_; }
    bench::BenchDriver& Driver() { return *driver_; }
    // The last run's result (1 or 0); -1 before any run.
    int LastRunResult() const { return lastRunResult_; }
    bool RunInProgress() const { return running_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

  private:
    enum Picture { kBackground, kLoad, kStart, kChecked, kUnchecked, kReport, kDisabled, kAbout };

    // Paint without asking for the window to be shown again (for paintEvent).
    void Compose();
    void CreateControls();
    void CreateWidgets();
    void StartRun();
    void WriteReport();
    // Draws one check box into the back buffer and shows it.
    void DrawCheckBox(const BitmapWidget& box);
    void DrawCheckBoxes();
    // The mode boxes in the order of the rows, then the batch and the external wave boxes.
    std::vector<BitmapWidget*> CheckBoxes() const;
    void DrawButtons();
    void ShowBox(const BitmapWidget& widget);
    // Marks the window for a full Paint and has the rectangle shown again.
    void Invalidate(int left, int top, int width, int height);
    void DrawText(QPainter& painter, int x, int y, const std::string& text) const;
    const bench::DeviceInfo& SelectedDevice() const;
    bool CheckedAndEnabled(const BitmapWidget& box) const { return box.checked && !box.disabled; }

    MainWindowOptions options_;
    QImage backBuffer_;
    std::array<std::unique_ptr<BitmapImage>, 8> images_;
    std::unique_ptr<BitmapImage> aboutPicture_;
    QFont font_;
    std::string fixedLabels_[5];
    std::unique_ptr<bench::BenchDevice> benchDevice_;
    std::unique_ptr<bench::AudioThread> audioThread_;
    std::unique_ptr<ResultsWriter> results_;
    std::unique_ptr<bench::BenchDriver> driver_;
    RunEventServicer eventServicer_;
    bool composeNeeded_ = true;
    bool running_ = false;
    bool closeAfterRun_ = false;
    bool destroyed_ = false;
    int lastRunResult_ = -1;
};

}  // namespace kalvona::bench_app
