// KalvonaCpuBench's window on Qt's offscreen platform over the scripted sound driver, with
// clocks that move only when the code sleeps: layout, labels and check boxes per device,
// clicks, the settings a run gets, whole runs from the start button, and the fatal box.
#include "bench_app/main_window.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <tinyxml.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/device/audio_thread.h"
#include "bench/results/results_document.h"
#include "bench/run/bench_driver.h"
#include "bench_app/window_layout.h"
#include "common/about_box.h"
#include "tests/bench/support/engine_fixture.h"

namespace kalvona::bench_app {
namespace {

using platform::MessageIcon;

// Small enough for a fast calibration on any machine.
constexpr std::int64_t kTestCalibration = 2000;

// Reads one pixel as a 32-bit word straight from its scanline, so the image must use a
// 32-bit-per-pixel format and (x, y) must lie inside it. In Qt's 32-bit formats the word is
// 0xAARRGGBB.
std::uint32_t PixelAt(const QImage& image, int x, int y) {
    return reinterpret_cast<const std::uint32_t*>(image.constScanLine(y))[x];
}

// The darkest red channel in a rectangle: how dark the text drawn there is.
int DarkestRed(const QImage& image, int left, int top, int width, int height) {
    // Starting at 255 means an empty rectangle (zero width or height) reports 255, that is, no
    // dark text at all.
    int darkest = 255;
    for (int y = top; y < top + height; ++y) {
        for (int x = left; x < left + width; ++x) {
            // Shifting by 16 and masking with 0xFF keeps bits 16 to 23, the red byte. For example,
            // 0xFF787878 gives 0x78, which is 120.
            darkest = std::min(darkest, static_cast<int>((PixelAt(image, x, y) >> 16) & 0xFF));
        }
    }
    return darkest;
}

// Whether `image` shows `picture` at (left, top).
bool Shows(const QImage& image, const QImage& picture, int left, int top) {
    // Walks every pixel of `picture` and returns false at the first pixel that differs. The
    // picture must fit inside `image` when placed at (left, top).
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            // Masking with 0xFFFFFF drops the alpha byte, so only the RGB values must match.
            if ((PixelAt(image, left + x, top + y) & 0xFFFFFF) !=
                (PixelAt(picture, x, y) & 0xFFFFFF))
                return false;
        }
    }
    return true;
}

// A load window that takes nothing over.
class QuietLoadWindow final : public bench::LoadWindow {
  public:
    // `shows` is what ShowFullScreen reports. With false, the load window is refused and the run
    // does not start. With true, the run goes on with no real full-screen window.
    explicit QuietLoadWindow(bool shows) : shows_(shows) {}
    bool ShowFullScreen() override { return shows_; }
    void CloseFullScreen() override {}

  private:
    bool shows_;
};

// Returns a factory that makes a new QuietLoadWindow on each call, with `shows` captured by value.
bench::LoadWindowFactory QuietLoadWindows(bool shows) {
    return [shows] { return std::make_unique<QuietLoadWindow>(shows); };
}

// The user at the screen: at the first reading of test `testNumber` of batch step `step`, does
// `act` to the load window shown.
class UserAtTest final : public bench::RunReporter {
  public:
    UserAtTest(int step, int testNumber, std::function<void(QWidget&)> act)
        : step_(step), testNumber_(testNumber), act_(std::move(act)) {}
    // Reacts only to the first sample (samples == 1) of the chosen batch step and test number.
    // Every later sample of that test passes by, so `act` runs once per run.
    void OnSample(const bench::TestProgress& progress) override {
        if (progress.batchStep != step_ || progress.testNumber != testNumber_ ||
            progress.samples != 1) {
            return;
        }
        // Searches all top-level widgets for a visible LoadScreen. Counting the matches in `acted`
        // lets a test check that exactly one screen received the action.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (dynamic_cast<LoadScreen*>(widget) != nullptr && widget->isVisible()) {
                act_(*widget);
                ++acted;
            }
        }
    }
    // Public so a test can read how many load screens were acted on.
    int acted = 0;

  private:
    int step_;
    int testNumber_;
    std::function<void(QWidget&)> act_;
};

// Posted rather than sent, the key press waits in the queue until the running benchmark's event
// processing delivers it. Qt takes ownership of a posted event and deletes it.
void PressEscape(QWidget& screen) {
    QCoreApplication::postEvent(&screen,
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
}

// Presses at (20, 20) in the screen's own coordinates, and mapToGlobal supplies the matching
// global position. Like PressEscape, the event is queued for the run's event processing.
void ClickOn(QWidget& screen) {
    const QPointF at(20, 20);
    QCoreApplication::postEvent(
        &screen, new QMouseEvent(QEvent::MouseButtonPress, at, screen.mapToGlobal(at),
                                 Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
}

// The last of the recorded events that start with `prefix`.
std::string LastEvent(const std::vector<std::string>& events, const std::string& prefix) {
    // Stays empty when no event matches. Each later match overwrites the earlier one, so the
    // result is the last match.
    std::string last;
    for (const std::string& event : events) {
        if (event.starts_with(prefix)) last = event;
    }
    return last;
}

class MainWindowTest : public test::EngineTest {
  protected:
    // Destroys the window in the destructor body, while the base fixture's scripted driver and
    // services still exist.
    ~MainWindowTest() override { window_.reset(); }

    // The window over the scripted devices added so far; empty `loadWindows` for the real
    // full-screen window.
    MainWindow& Build(bench::LoadWindowFactory loadWindows = {}) {
        // Each Build makes a new window, and assigning to window_ destroys any window built
        // before.
        MainWindowOptions options;
        options.deviceTable = &table_;
        // The external wave file is looked for in the fixture's temporary directory, not beside
        // the program.
        options.externalWavePath = dir_.File(bench::kExternalWaveFileName);
        // A small calibration count keeps the driver's calibration quick in every test.
        options.driver.calibrationIterations = kTestCalibration;
        options.loadWindows = std::move(loadWindows);
        // outputDirectory_ must be set before Build is called, because it is read only here.
        options.outputDirectory = outputDirectory_;
        window_ = std::make_unique<MainWindow>(options);
        ResultsWriter& results = window_->Results();
        // A fixed clock gives the results the same time stamp on every run. The analyzer is
        // /bin/true, so a launch succeeds and does nothing.
        results.SetTimeSource([] { return LocalTime{2026, 12, 14, 16, 0, 0}; });
        results.SetStylesheetSource("");
        results.SetAnalyzerProgram("/bin/true");
        return *window_;
    }

    // Calls OnClick directly at the widget's centre, bypassing Qt event delivery. Integer division
    // rounds down: a box at left 20 with width 13 is clicked at x 26.
    void Click(const BitmapWidget& widget) {
        window_->OnClick(widget.left + widget.width / 2, widget.top + widget.height / 2);
    }

    // A real press of the left button, as the window system delivers it.
    void Press(const BitmapWidget& widget) {
        const QPointF at(widget.left + widget.width / 2, widget.top + widget.height / 2);
        QMouseEvent press(QEvent::MouseButtonPress, at, window_->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window_.get(), &press);
    }

    // Lists only the .xml entries directly inside dir_, as bare file names, without looking into
    // subfolders. directory_iterator's order is unspecified, so tests compare against at most one
    // name.
    std::vector<std::string> XmlFiles() const {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
            if (entry.path().extension() == ".xml") files.push_back(entry.path().filename());
        }
        return files;
    }

    std::string outputDirectory_;  // the window's output folder; empty: the current directory
    std::unique_ptr<MainWindow> window_;
};

// Follows atoi's rules. Leading spaces are skipped, parsing stops at the first non-digit, and
// empty or non-numeric text gives 0. An overflowing value comes out as INT_MAX. With 30 zeros
// followed by "12", the first 31 characters end at the '1', so the result is 1.
TEST(ReadNumberField, ReadsLikeAtoiFromTheFirst31Characters) {
    const struct {
        std::string text;
        int value;
    } cases[] = {
        {"44100", 44100},
        {"", 0},
        {"abc", 0},
        {"12abc", 12},
        {"  7", 7},
        {"-5", -5},
        {"99999999999", INT_MAX},
        {std::string(30, '0') + "12", 1},  // the 32nd character is not read
    };
    // Streams the input text into the failure message, so a failing case is named.
    for (const auto& c : cases) EXPECT_EQ(ReadNumberField(c.text), c.value) << c.text;
}

// The first device offers 64 mixing buffers, 32 3D buffers and EAX 1 and 2, so no mode box starts
// disabled.
TEST_F(MainWindowTest, StartsWithItsLayoutDefaultsAndTheFirstDeviceSelected) {
    driver_.AddDevice("Sound Card", "card.sys").HardwareBuffers(64, 32).SupportEax({1, 2});
    driver_.AddDevice("Second Card", "second.sys");
    MainWindow& window = Build();

    EXPECT_EQ(window.windowTitle(), "Kalvona: CPU Utilization test");
    EXPECT_EQ(window.size(), QSize(450, 398));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    // The back buffer is 450 pixels tall, more than the window's 398.
    EXPECT_EQ(window.BackBuffer().size(), QSize(450, 450));
    EXPECT_EQ(QFontMetrics(window.TextFont()).height(), 15);

    ASSERT_EQ(window.deviceList->count(), 2);
    EXPECT_EQ(window.deviceList->item(0)->text(), "Sound Card (card.sys)");
    EXPECT_EQ(window.deviceList->item(1)->text(), "Second Card (second.sys)");
    // The first row is selected at construction, and the window's selected index, the device layer
    // and the title all follow it.
    EXPECT_EQ(window.deviceList->currentRow(), 0);
    EXPECT_EQ(window.deviceList->geometry(), QRect(20, 40, 405, 93));
    EXPECT_EQ(window.selectedIndex, 0);
    EXPECT_EQ(window.Device().currentDevice(), 0);
    EXPECT_EQ(window.deviceTitle, "Sound Card (card.sys)");

    const struct {
        const QLineEdit* field;
        QRect geometry;
        const char* text;
    } fields[] = {
        {window.sampleRateField, {160, 150, 60, 16}, "44100"},
        {window.bufferCountField, {160, 180, 60, 16}, "16"},
        {window.testTimeField, {160, 320, 60, 16}, "120"},
    };
    // Each number field is checked for its geometry, its default text, right alignment, the
    // window's text font, and a validator that rejects letters outright.
    for (const auto& f : fields) {
        EXPECT_EQ(f.field->geometry(), f.geometry);
        EXPECT_EQ(f.field->text(), f.text);
        EXPECT_TRUE(f.field->alignment().testFlag(Qt::AlignRight));
        EXPECT_EQ(f.field->font(), window.TextFont());
        ASSERT_NE(f.field->validator(), nullptr);
        // validate() takes the text and cursor position by non-const reference, hence these local
        // variables. "12a" must be Invalid, not just Intermediate.
        QString typed = "12a";
        int position = 0;
        EXPECT_EQ(f.field->validator()->validate(typed, position), QValidator::Invalid);
    }

    const struct {
        const BitmapWidget& widget;
        QRect rect;
        bool checked;
    } widgets[] = {
        {*window.startButton, {250, 318, 140, 20}, false},
        {*window.reportButton, {20, 10, 45, 15}, false},
        {*window.aboutButton, {410, 318, 20, 20}, false},
        {window.ModeBox(BenchMode::Mode2D), {20, 210, 13, 13}, true},
        {window.ModeBox(BenchMode::Mode3DHardware), {20, 235, 13, 13}, true},
        {window.ModeBox(BenchMode::Mode3DEax), {20, 260, 13, 13}, true},
        {*window.checkBatch, {240, 182, 13, 13}, false},
        {*window.checkExternalWave, {240, 152, 13, 13}, false},
    };
    // The three mode boxes start checked, the batch and external-wave boxes start unchecked, and
    // nothing is disabled.
    for (const auto& w : widgets) {
        EXPECT_EQ(QRect(w.widget.left, w.widget.top, w.widget.width, w.widget.height), w.rect);
        EXPECT_EQ(w.widget.checked, w.checked);
        EXPECT_FALSE(w.widget.disabled);
    }
    EXPECT_EQ(window.settings.deviceIndex, 0);
    EXPECT_EQ(window.settings.sampleRate, 44100);
    EXPECT_EQ(window.settings.testSeconds, 120);
    // The CPU description is also handed to the results writer, so documents carry the same text.
    EXPECT_TRUE(window.cpuDescription.ends_with(" Mhz")) << window.cpuDescription;
    EXPECT_EQ(window.Results().CpuDescription(), window.cpuDescription);
    // Every picture was there.
    EXPECT_TRUE(ui_.Messages().empty());

    // Building the window already created the audio thread and restored priority. The thread runs
    // but stays disabled until ShowWindow.
    const std::string log = Log();
    EXPECT_NE(log.find("Create Audio thread..Ok\r\nRestore priority\r\n"), std::string::npos);
    EXPECT_TRUE(window.Audio().Running());
    EXPECT_FALSE(window.Audio().enabled());
    window.ShowWindow();
    EXPECT_TRUE(window.Audio().enabled());
}

TEST_F(MainWindowTest, LabelsAndCheckBoxesFollowTheSelectedDevice) {
    const struct Case {
        const char* description;
        std::uint32_t mixing;
        std::uint32_t threeD;
        std::initializer_list<int> eax;
        const char* label2D;
        const char* label3D;
        const char* labelEax;
        bool disabled3D;
        bool disabledEax;
    } cases[] = {
        {"Big",
         64,
         32,
         {1, 2},
         "Test DirectSound 2D hardware (64 buffers max)",
         "Test DirectSound 3D hardware (32 buffers max)",
         "Test DirectSound 3D EAX 2 (32 buffers max)",
         false,
         false},
        // Two free 3D buffers: the labels speak of them, yet the box is disabled.
        {"Two",
         2,
         2,
         {2},
         "Test DirectSound 2D hardware (2 buffers max)",
         "Test DirectSound 3D hardware (2 buffers max)",
         "Test DirectSound 3D EAX 2 (2 buffers max)",
         true,
         false},
        {"Three",
         1,
         3,
         {1},
         "Test DirectSound 2D software (128 buffers max)",
         "Test DirectSound 3D hardware (3 buffers max)",
         "Test DirectSound 3D EAX 2 ",
         false,
         true},
        {"Soft",
         0,
         0,
         {},
         "Test DirectSound 2D software (128 buffers max)",
         "Test DirectSound 3D hardware (no hw buffers)",
         "Test DirectSound 3D EAX 2 ",
         true,
         true},
    };
    // All four devices are registered before Build, so list row i is case i.
    for (const Case& c : cases) {
        driver_.AddDevice(c.description, "x.sys")
            .HardwareBuffers(c.mixing, c.threeD)
            .SupportEax(c.eax);
    }
    MainWindow& window = Build();
    const BitmapImage disabledPicture(layout::kDisabledPicture);
    const BitmapImage checkedPicture(layout::kCheckedPicture);

    // From the last device back to the first, so that every selection is a change.
    for (int index = static_cast<int>(std::size(cases)) - 1; index >= 0; --index) {
        const Case& c = cases[index];
        SCOPED_TRACE(c.description);
        // The window updates its fields inside setCurrentRow, as the checks that follow rely on.
        // "Two" shows how the 3D box depends on the 3D count: its label quotes 2 buffers, but the
        // box is disabled, while "Three" with 3 is enabled. "Three" shows the 2D label depending
        // on mixing buffers: with only 1 it reads software with 128 buffers, while "Two" with 2
        // reads hardware.
        window.deviceList->setCurrentRow(index);
        EXPECT_EQ(window.selectedIndex, index);
        EXPECT_EQ(window.Device().currentDevice(), index);
        EXPECT_EQ(window.deviceTitle, std::string(c.description) + " (x.sys)");
        EXPECT_EQ(window.ModeLabel(BenchMode::Mode2D), c.label2D);
        EXPECT_EQ(window.ModeLabel(BenchMode::Mode3DHardware), c.label3D);
        EXPECT_EQ(window.ModeLabel(BenchMode::Mode3DEax), c.labelEax);
        EXPECT_EQ(window.ModeBox(BenchMode::Mode3DHardware).disabled, c.disabled3D);
        EXPECT_EQ(window.ModeBox(BenchMode::Mode3DEax).disabled, c.disabledEax);
        EXPECT_FALSE(window.ModeBox(BenchMode::Mode2D).disabled);
        // A disabled box keeps its state.
        EXPECT_TRUE(window.ModeBox(BenchMode::Mode3DHardware).checked);
        // Both 3D boxes were checked at construction, and switching devices never clears them,
        // even when disabled.
        EXPECT_TRUE(window.ModeBox(BenchMode::Mode3DEax).checked);

        // Paint redraws the back buffer, so the checks below see the newly selected device's
        // pictures and label colours.
        window.Paint();
        const QImage& shown = window.BackBuffer();
        EXPECT_TRUE(
            Shows(shown, c.disabled3D ? disabledPicture.Image() : checkedPicture.Image(), 20, 235));
        EXPECT_TRUE(Shows(shown, c.disabledEax ? disabledPicture.Image() : checkedPicture.Image(),
                          20, 260));
        // Mode labels of disabled boxes in RGB(120, 150, 120), the others in black.
        const int label3D = DarkestRed(shown, 40, 233, 300, 15);
        const int labelEax = DarkestRed(shown, 40, 258, 300, 15);
        // A disabled label is drawn in red 120 and counted as disabled when its darkest red falls
        // between 100 and 125. A black label's darkest red stays below 60.
        EXPECT_EQ(label3D >= 100 && label3D <= 125, c.disabled3D) << label3D;
        EXPECT_EQ(labelEax >= 100 && labelEax <= 125, c.disabledEax) << labelEax;
        EXPECT_LT(DarkestRed(shown, 40, 208, 300, 15), 60);
    }
}

// The window's mode boxes come from the rows of the test modes: one per row, in their order,
// each with its row's caption, enabled as the device offers what the row needs, and all of
// them inside the band that a device change repaints.
TEST_F(MainWindowTest, TheModeBoxesAreTheRowsOfTheTestModes) {
    // One device with 64 mixing buffers, 2 3D buffers and EAX 2, so the 3D hardware row is not
    // offered and its box is disabled.
    driver_.AddDevice("Two", "x.sys").HardwareBuffers(64, 2).SupportEax({2});
    MainWindow& window = Build();
    const bench::DeviceInfo& device = window.Device().Device(0);
    // There is exactly one box per row of TestModes().
    ASSERT_EQ(window.modeBoxes.size(), TestModes().size());
    const layout::Box band = layout::kOptionsBand;
    for (std::size_t i = 0; i < TestModes().size(); ++i) {
        const TestModeRow& row = TestModes()[i];
        SCOPED_TRACE(row.name);
        const BitmapWidget& box = window.ModeBox(row.mode);
        // ModeBox returns the very object stored in modeBoxes at the row's index.
        EXPECT_EQ(&box, window.modeBoxes[i].get());
        const layout::Box at = layout::ModeCheckBox(static_cast<int>(i));
        EXPECT_EQ(QRect(box.left, box.top, box.width, box.height),
                  QRect(at.left, at.top, at.width, at.height));
        // Every box lies inside kOptionsBand, so repainting that band after a device change
        // redraws all of them.
        EXPECT_TRUE(QRect(band.left, band.top, band.width, band.height)
                        .contains(QRect(at.left, at.top, at.width, at.height)));
        EXPECT_TRUE(window.ModeLabel(row.mode).starts_with(row.boxCaption));
        // A box is disabled exactly when OffersMode says the device lacks what its row needs.
        EXPECT_EQ(box.disabled, !bench::OffersMode(device, row.needs));
    }
}

TEST_F(MainWindowTest, WithoutAnyDeviceTheEmptyFirstRecordDecides) {
    // With no device, the list is empty and the window uses a zero-filled device record. Zero
    // buffers give the software 2D label, "no hw buffers" for 3D, and an EAX label without a
    // count, and both 3D boxes are disabled.
    MainWindow& window = Build();
    EXPECT_EQ(window.deviceList->count(), 0);
    EXPECT_EQ(window.deviceTitle, "");
    EXPECT_EQ(window.ModeLabel(BenchMode::Mode2D),
              "Test DirectSound 2D software (128 buffers max)");
    EXPECT_EQ(window.ModeLabel(BenchMode::Mode3DHardware),
              "Test DirectSound 3D hardware (no hw buffers)");
    EXPECT_EQ(window.ModeLabel(BenchMode::Mode3DEax), "Test DirectSound 3D EAX 2 ");
    EXPECT_TRUE(window.ModeBox(BenchMode::Mode3DHardware).disabled);
    EXPECT_TRUE(window.ModeBox(BenchMode::Mode3DEax).disabled);
}

TEST_F(MainWindowTest, ClicksFlipEnabledBoxesOnlyAndADoubleClickFlipsTwice) {
    driver_.AddDevice("Two", "x.sys").HardwareBuffers(64, 2);
    MainWindow& window = Build();
    const BitmapImage uncheckedPicture(layout::kUncheckedPicture);
    // Snapshots the back buffer so that any drawing on a disabled box would show up as a
    // difference.
    const QImage before = window.BackBuffer().copy();

    // Disabled boxes take no click and show no change.
    Press(window.ModeBox(BenchMode::Mode3DHardware));
    Press(window.ModeBox(BenchMode::Mode3DEax));
    EXPECT_TRUE(window.ModeBox(BenchMode::Mode3DHardware).checked);
    EXPECT_TRUE(window.ModeBox(BenchMode::Mode3DEax).checked);
    EXPECT_EQ(window.BackBuffer(), before);

    // An enabled box flips and is drawn at once.
    Press(window.ModeBox(BenchMode::Mode2D));
    EXPECT_FALSE(window.ModeBox(BenchMode::Mode2D).checked);
    EXPECT_TRUE(Shows(window.BackBuffer(), uncheckedPicture.Image(), 20, 210));
    // The first row and column, and the ones just past the size, miss.
    window.OnClick(240, 188);
    window.OnClick(253, 188);
    window.OnClick(246, 182);
    window.OnClick(246, 195);
    EXPECT_FALSE(window.checkBatch->checked);

    // A double click as the window system delivers it: the second press comes as the double
    // click.
    const QPointF at(246, 188);
    // The press and the double click each flip the box, so it ends unchecked again. Release events
    // carry NoButton in their buttons because no button is held after them.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                    QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, window.mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&window, &event);
    }
    EXPECT_FALSE(window.checkBatch->checked);
}

TEST_F(MainWindowTest, HoverBlendsTheButtonUnderThePointerAtFullWeight) {
    driver_.AddDevice("Sound Card", "card.sys");
    MainWindow& window = Build();
    const BitmapImage background(layout::kBackgroundPicture);
    const BitmapImage start(layout::kStartPicture);

    // (300, 328) lies inside the start button (250 to 389 across, 318 to 337 down). That button
    // gets blend level 255, and the others stay at 128.
    window.OnMouseMove(300, 328);
    EXPECT_EQ(window.startButton->blendLevel, 255);
    EXPECT_EQ(window.reportButton->blendLevel, 128);
    EXPECT_EQ(window.aboutButton->blendLevel, 128);
    // The window pixel must be the start picture's pixel at (300 − 250, 328 − 318) = (50, 10),
    // blended over the background at full weight.
    EXPECT_EQ(PixelAt(window.BackBuffer(), 300, 328) & 0xFFFFFF,
              BitmapWidget::BlendPixel(PixelAt(start.Image(), 50, 10),
                                       PixelAt(background.Image(), 300, 328), 255));
    // Moving the pointer off every button brings the start button back to level 128, and the same
    // pixel is drawn again at that weight.
    window.OnMouseMove(5, 5);
    EXPECT_EQ(window.startButton->blendLevel, 128);
    EXPECT_EQ(PixelAt(window.BackBuffer(), 300, 328) & 0xFFFFFF,
              BitmapWidget::BlendPixel(PixelAt(start.Image(), 50, 10),
                                       PixelAt(background.Image(), 300, 328), 128));
}

TEST_F(MainWindowTest, TheRunGetsTheFieldsAndTheEnabledTickedModes) {
    driver_.AddDevice("Two", "x.sys").HardwareBuffers(64, 2).SupportEax({2});
    // The run does not start: the load window is refused, so only the settings are looked at.
    MainWindow& window = Build(QuietLoadWindows(false));
    // expected lists deviceIndex, sampleRate, modes, bufferCount and testSeconds, in the order the
    // checks below read them.
    const struct {
        const char* rate;
        const char* buffers;
        const char* seconds;
        bool untick2D;
        BenchSettings expected;
    } cases[] = {
        {"22050",
         "",
         "abc",
         false,
         {0, 22050, ModeSelection::Of({BenchMode::Mode2D, BenchMode::Mode3DEax}), 0, 0}},
        {"", "32", "12x", true, {0, 0, ModeSelection::Of({BenchMode::Mode3DEax}), 32, 12}},
    };
    // The cases share one window, so the second case's click unticks a 2D box that the first case
    // left ticked. Text is read like atoi: "" and "abc" give 0, and "12x" gives 12.
    for (const auto& c : cases) {
        window.sampleRateField->setText(c.rate);
        window.bufferCountField->setText(c.buffers);
        window.testTimeField->setText(c.seconds);
        if (c.untick2D) Click(window.ModeBox(BenchMode::Mode2D));
        Press(*window.startButton);
        const BenchSettings& s = window.settings;
        EXPECT_EQ(s.deviceIndex, c.expected.deviceIndex);
        EXPECT_EQ(s.sampleRate, c.expected.sampleRate);
        EXPECT_EQ(s.modes, c.expected.modes);  // 3D hardware ticked but disabled
        EXPECT_EQ(s.bufferCount, c.expected.bufferCount);
        EXPECT_EQ(s.testSeconds, c.expected.testSeconds);
        EXPECT_EQ(window.LastRunResult(), 0);
    }
}

TEST_F(MainWindowTest, TheStartButtonRunsTheBenchmarkBehindTheFullScreenWindow) {
    driver_.AddDevice("Sound Card", "card.sys").HardwareBuffers(64, 32).SupportEax({1, 2});
    MainWindow& window = Build();
    // ShowWindow enables the audio thread before the run.
    window.ShowWindow();
    window.bufferCountField->setText("4");
    window.testTimeField->setText("1");
    // Serviced while the run goes on.
    bool deliveredDuringRun = false;
    // The queued call runs only when events are processed. Because Press returns only after the
    // run, a true value shows that events were serviced during the run.
    QMetaObject::invokeMethod(
        &window, [&] { deliveredDuringRun = window.RunInProgress(); }, Qt::QueuedConnection);
    // Marks the log so LogSinceMark returns only this run's lines.
    MarkLog();

    Press(*window.startButton);

    EXPECT_TRUE(deliveredDuringRun);
    EXPECT_EQ(window.LastRunResult(), 1);
    EXPECT_TRUE(ui_.Messages().empty());
    const std::string log = LogSinceMark();
    // The run switches to the 640x480x32 screen and raises priority first, and restores both at
    // the end.
    EXPECT_TRUE(log.starts_with("Initialize DirectDraw 640x480x32\r\nSet Priority\r\n")) << log;
    EXPECT_NE(log.find("Restore priority\r\nRestore DirectDraw\r\n"), std::string::npos);
    // No override cursor is left behind, and the main window is visible again after the
    // full-screen run.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(window.isVisible());

    // Exactly one document is saved. With no output folder it lands in dir_, and it is the only
    // .xml file there.
    ASSERT_EQ(window.Driver().SavedDocuments().size(), 1u);
    const std::string document = window.Driver().SavedDocuments()[0];
    EXPECT_EQ(XmlFiles(), std::vector<std::string>{document});
    TiXmlDocument xml;
    ASSERT_TRUE(xml.LoadFile(dir_.File(document).c_str()));
    // Collects each ResultsSet as "TestMode/nBuffers". The empty CPU test comes first with 0
    // buffers, then the three modes, each with the 4 buffers typed in the field.
    std::vector<std::string> sets;
    for (const TiXmlElement* set = xml.RootElement()->FirstChildElement("ResultsSet");
         set != nullptr; set = set->NextSiblingElement("ResultsSet")) {
        sets.push_back(std::string(set->FirstChildElement("TestMode")->GetText()) + "/" +
                       set->FirstChildElement("nBuffers")->GetText());
    }
    EXPECT_EQ(sets,
              (std::vector<std::string>{"Empty CPU test/0", "DirectSound 2D/4",
                                        "DirectSound 3D hardware/4", "DirectSound 3D + EAX/4"}));
    EXPECT_EQ(xml.RootElement()->FirstChildElement("CPU")->GetText(), window.cpuDescription);
    // The analyzer is launched once, with the document's bare name because the output folder is
    // the current directory.
    ASSERT_EQ(ui_.Launches().size(), 1u);
    EXPECT_EQ(ui_.Launches()[0].arguments, std::vector<std::string>{document});
    EXPECT_EQ(services_.Beeps(), (std::vector<std::string>{"Beep 1000 1", "Beep 500 5"}));
}

TEST_F(MainWindowTest, AFailedRunShowsTheFatalBoxReleasesTheDeviceAndTheProgramGoesOn) {
    driver_.AddDevice("Sound Card", "card.sys").HardwareBuffers(64, 32).SupportEax({1, 2});
    // The load window "appears", so the run reaches the device, where CreateSoundBuffer fails with
    // out-of-memory.
    MainWindow& window = Build(QuietLoadWindows(true));
    window.testTimeField->setText("0");
    driver_.FailAt("CreateSoundBuffer", platform::DSERR_OUTOFMEMORY);

    // Runs twice to show that after a failure the same window can start again and report again.
    // The message count grows by one each run.
    for (std::size_t run = 1; run <= 2; ++run) {
        Press(*window.startButton);
        EXPECT_EQ(window.LastRunResult(), 0);
        ASSERT_EQ(ui_.Messages().size(), run);
        const test::RecordedMessage box = ui_.Messages().back();
        EXPECT_EQ(box.text,
                  "The sound device's output could not be set up: there is not enough memory.\n"
                  "The run stopped there and saved no results.\n"
                  "Details are in " +
                      dir_.File("KalvonaBench.log") + ".");
        EXPECT_EQ(box.title, "Benchmark failed");
        EXPECT_EQ(box.icon, MessageIcon::Error);
        // The failed test left its device open; the window released it.
        EXPECT_FALSE(window.Device().IsOpen());
        EXPECT_EQ(driver_.LiveObjects(), 0);
    }
    // A failed run saves no document, and the audio thread keeps running.
    EXPECT_TRUE(XmlFiles().empty());
    EXPECT_TRUE(window.Audio().Running());
}

TEST_F(MainWindowTest, EscapeOrAClickOnTheLoadWindowCancelsARunOrBatchAtOnce) {
    const struct {
        const char* what;
        bool batch;
        int step;
        int testNumber;
        void (*act)(QWidget&);
        std::size_t documents;  // kept: those of the batch steps done before
    } cases[] = {
        {"Escape in a run's first sound test", false, 0, 1, PressEscape, 0},
        {"a click in a batch's second step", true, 2, 0, ClickOn, 1},
    };
    // The one window serves both cases, so the second case starts from whatever the first
    // cancellation left behind.
    driver_.AddDevice("Sound Card", "card.sys").HardwareBuffers(64, 32).SupportEax({1, 2});
    MainWindow& window = Build();
    window.ShowWindow();
    window.testTimeField->setText("1");
    // The reporters live in this vector for the whole test. window_ is reset at the end, while the
    // vector still exists, so the window's driver never outlives the reporters it was given.
    std::vector<std::unique_ptr<UserAtTest>> users;
    // One window for both: a cancelled run leaves it ready for the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Click flips the batch box, so it is ticked only for the second case.
        if (c.batch) Click(*window.checkBatch);
        users.push_back(std::make_unique<UserAtTest>(c.step, c.testNumber, c.act));
        window.Driver().AddReporter(*users.back());
        // Clearing the services' events makes the priority checks below see only this run's
        // changes.
        services_.ClearEvents();
        MarkLog();

        Press(*window.startButton);

        EXPECT_EQ(users.back()->acted, 1);
        EXPECT_EQ(window.LastRunResult(), 0);
        EXPECT_TRUE(window.Driver().LastRunCancelled());
        // Nobody is told of a failure: the user stopped it.
        EXPECT_TRUE(ui_.Messages().empty());
        // The first case keeps no document, and the batch case keeps one from the steps it
        // finished.
        EXPECT_EQ(XmlFiles().size(), c.documents);
        EXPECT_EQ(window.Driver().SavedDocuments().size(), c.documents);
        const std::string log = LogSinceMark();
        const std::size_t cancelled = log.find("Run cancelled by the user\r\n");
        ASSERT_NE(cancelled, std::string::npos) << log;
        // Priority is restored after the cancellation line, and the batch never logs its end.
        EXPECT_NE(log.find("Restore priority\r\n", cancelled), std::string::npos) << log;
        EXPECT_EQ(log.find("BATCH: END"), std::string::npos);
        // Nothing of the cancelled test is logged after it: it ended there.
        EXPECT_EQ(log.find("CPU steal during test", cancelled), std::string::npos) << log;
        const std::vector<std::string> events = services_.Events();
        // The last priority-class and thread-priority events are back to Normal, and a cancelled
        // run plays no beeps.
        EXPECT_EQ(LastEvent(events, "Class "), "Class Normal");
        EXPECT_EQ(LastEvent(events, "Thread "), "Thread Normal");
        EXPECT_TRUE(services_.Beeps().empty());
        // The screen, the pointer and the device are given back; the window is there again.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        // No LoadScreen may still be visible after a cancellation.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            EXPECT_FALSE(dynamic_cast<LoadScreen*>(widget) != nullptr && widget->isVisible());
        }
        EXPECT_TRUE(window.isVisible());
        EXPECT_FALSE(window.Device().IsOpen());
        EXPECT_EQ(driver_.LiveObjects(), 0);
    }
    // Destroys the window here, before users goes out of scope at the end of the test.
    window_.reset();
}

TEST(ExpectedDuration, FromTheTestsTheirTimeAndBatchMode) {
    const struct {
        int tests;
        int seconds;
        bool batch;
        const char* text;
    } cases[] = {
        {4, 120, false, "about 8 min 10 s"},
        {4, 120, true, "about 40 min 50 s"},
        {3, 58, false, "about 3 min"},
        {2, 1, false, "about 7 s"},
        {2, 0, false, "about 6 s"},             // one reading still waits its interval
        {4, 2000, false, "about 34 min 10 s"},  // cut to 511 s as the run cuts it
        {4, 511, true, "about 2 h 51 min"},
        {0, 120, false, "no test selected"},
    };
    // In the four-test cases here, a batch takes five times a single run: 490 s becomes 2450 s (40
    // min 50 s), and 2050 s becomes 10250 s. Over an hour, the text drops seconds and rounds to
    // minutes, so 10250 s reads "2 h 51 min". 2000 s per test is treated as 511 s: 4 × 511 = 2044.
    for (const auto& c : cases) {
        EXPECT_EQ(ExpectedDurationText(ExpectedRunMs(c.tests, c.seconds, c.batch)), c.text)
            << c.tests << " tests of " << c.seconds << " s" << (c.batch ? ", batch" : "");
    }
}

TEST_F(MainWindowTest, TheWindowShowsHowLongTheRunTakesAsTheSettingsChange) {
    driver_.AddDevice("Sound Card", "card.sys").HardwareBuffers(64, 32).SupportEax({1, 2});
    driver_.AddDevice("Plain Card", "plain.sys");
    MainWindow& window = Build();
    const layout::Box& strip = layout::kDurationStrip;
    // Repaints, then counts the strip as holding text when its darkest red is below 100.
    const auto drawn = [&] {
        window.Paint();
        return DarkestRed(window.BackBuffer(), strip.left, strip.top, strip.width, strip.height) <
               100;
    };

    // The text is set when the window is built, and each change below updates it at once.
    EXPECT_EQ(window.expectedDuration, "The run takes about 8 min 10 s");
    EXPECT_TRUE(drawn());
    window.testTimeField->setText("1");
    EXPECT_EQ(window.expectedDuration, "The run takes about 13 s");
    Click(*window.checkBatch);
    // The same selection as a batch raises 13 s to 70 s.
    EXPECT_EQ(window.expectedDuration, "The batch takes about 1 min 10 s");
    // The plain card has neither 3D hardware nor EAX: two tests.
    window.deviceList->setCurrentRow(1);
    EXPECT_EQ(window.expectedDuration, "The batch takes about 36 s");
    // Unticking 2D on the plain card leaves no test at all, and the strip is still drawn.
    Click(window.ModeBox(BenchMode::Mode2D));
    EXPECT_EQ(window.expectedDuration, "No test selected");
    EXPECT_TRUE(drawn());
}

// The three buttons must each have a tooltip, and no two may share the same text.
TEST_F(MainWindowTest, EveryPictureButtonHasItsTooltip) {
    driver_.AddDevice("Sound Card", "card.sys");
    MainWindow& window = Build();
    window.ShowWindow();
    std::vector<std::string> tips;
    for (const BitmapWidget* button :
         {window.startButton.get(), window.reportButton.get(), window.aboutButton.get()}) {
        const QPoint centre(button->left + button->width / 2, button->top + button->height / 2);
        const std::string tip = window.ToolTipAt(centre.x(), centre.y());
        EXPECT_FALSE(tip.empty());
        // Counting the tips seen so far makes sure each button's text is new.
        EXPECT_EQ(std::count(tips.begin(), tips.end(), tip), 0) << tip;
        tips.push_back(tip);
        // The window system's request shows it.
        QHelpEvent help(QEvent::ToolTip, centre, window.mapToGlobal(centre));
        // A ToolTip help event sent at the centre must make QToolTip show the same text that
        // ToolTipAt gives.
        QApplication::sendEvent(&window, &help);
        EXPECT_EQ(QToolTip::text().toStdString(), tip);
    }
    // A mode box has no tooltip, so ToolTipAt returns an empty string there.
    EXPECT_EQ(window.ToolTipAt(window.ModeBox(BenchMode::Mode2D).left + 2,
                               window.ModeBox(BenchMode::Mode2D).top + 2),
              "");
    // Hides the tip so no tooltip stays open after this test.
    QToolTip::hideText();
}

TEST_F(MainWindowTest, AStartInADirectoryThatCannotTakeTheResultsIsRefusedWithABox) {
    const std::string unwritable = test::UnwritableDirectory();
    // UnwritableDirectory returns empty when it finds no directory that refuses files to the
    // test's user, and the test is skipped then.
    if (unwritable.empty()) GTEST_SKIP() << "no directory here refuses files to root";
    driver_.AddDevice("Sound Card", "card.sys").HardwareBuffers(64, 32).SupportEax({1, 2});
    int loadWindows = 0;
    // The factory counts its calls, so the test can prove that no load window was ever made.
    MainWindow& window = Build([&loadWindows] {
        ++loadWindows;
        return std::make_unique<QuietLoadWindow>(true);
    });
    window.testTimeField->setText("0");
    struct Case {
        const char* what;
        std::string log;  // the log file in force
        std::string tail;
    };
    // The log beside the program's earlier lines exists; one in the refusing directory cannot.
    for (const Case& c : {Case{"log elsewhere", dir_.File(kBenchLogFile),
                               "\nDetails are in " + dir_.File(kBenchLogFile) + "."},
                          Case{"log in the directory", std::string(kBenchLogFile), ""}}) {
        // The first case names the log outside the refusing directory, and the box then ends with
        // a pointer to it. The second case names the log relative to the refusing directory, and
        // the box then has no "Details" line.
        SetLogFileName(c.log);
        // The press happens inside the unwritable directory, and the previous directory is
        // restored at the end of each iteration.
        test::ScopedCurrentDir inside(unwritable);
        const std::size_t boxesBefore = ui_.Messages().size();
        Press(*window.startButton);
        ASSERT_EQ(ui_.Messages().size(), boxesBefore + 1) << c.what;
        const test::RecordedMessage box = ui_.Messages().back();
        EXPECT_TRUE(box.text.starts_with("Cannot save results in " + unwritable + ": "))
            << box.text;
        EXPECT_TRUE(box.text.ends_with(c.tail)) << box.text;
        EXPECT_EQ(box.text.find("Details are in") != std::string::npos, !c.tail.empty());
        EXPECT_EQ(box.title, "Error");
        EXPECT_EQ(box.icon, MessageIcon::Error);
    }
    // Restores the fixture's log path for the rest of the test.
    SetLogFileName(dir_.File(kBenchLogFile));
    // Refused before the load window or the device: nothing ran, and the window goes on.
    EXPECT_EQ(loadWindows, 0);
    // Play was never called and the audio thread is still running, so the refusal came before any
    // sound work.
    EXPECT_EQ(driver_.CallCount("Play"), 0);
    EXPECT_TRUE(window.Audio().Running());
    EXPECT_NE(Log().find("ERROR: Cannot save results: "), std::string::npos);
}

// An output folder (the documents folder's Kalvona/ of a window started at home) is named by
// path: the run's document and its stylesheet land there, the analyzer is given the document's
// path, and the current directory stays where the program was started.
TEST_F(MainWindowTest, ARunsFilesGoIntoTheOutputFolderWithoutEnteringIt) {
    driver_.AddDevice("Sound Card", "card.sys");
    // The folder sits under dir_, so any file that lands directly in dir_ would show up in the
    // checks below.
    const std::filesystem::path folder = dir_.Path() / "Documents" / "Kalvona";
    std::filesystem::create_directories(folder);
    outputDirectory_ = folder.string();
    MainWindow& window = Build();
    // The stylesheet source is set after Build, because Build resets it. The file must exist so
    // that a copy of it can appear in the output folder.
    std::ofstream(dir_.File("style.xsl")) << "<xsl/>";
    window.Results().SetStylesheetSource(dir_.File("style.xsl"));
    window.ShowWindow();
    window.bufferCountField->setText("2");
    window.testTimeField->setText("1");

    Press(*window.startButton);

    EXPECT_EQ(window.LastRunResult(), 1);
    // The run leaves the current directory at dir_, as the fixture left it.
    EXPECT_EQ(std::filesystem::current_path(), dir_.Path());
    ASSERT_EQ(window.Driver().SavedDocuments().size(), 1u);
    const std::filesystem::path document = folder / window.Driver().SavedDocuments()[0];
    EXPECT_TRUE(std::filesystem::is_regular_file(document)) << document;
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / kStylesheetFileName));
    // Neither the document nor the stylesheet appears directly in dir_.
    EXPECT_TRUE(XmlFiles().empty());
    EXPECT_FALSE(std::filesystem::exists(dir_.File(kStylesheetFileName)));
    ASSERT_EQ(ui_.Launches().size(), 1u);
    // Here the analyzer gets the document's full path inside the folder.
    EXPECT_EQ(ui_.Launches()[0].arguments, std::vector<std::string>{document.string()});
}

// A log name that is a symbolic link (another user's, in a shared directory) is told before
// the run: the log would not be written through it.
TEST_F(MainWindowTest, AStartWhereTheLogIsASymbolicLinkIsRefusedWithABox) {
    driver_.AddDevice("Sound Card", "card.sys").HardwareBuffers(64, 32).SupportEax({1, 2});
    MainWindow& window = Build(QuietLoadWindows(true));
    // The link target is an ordinary file, and it must still hold its original line after the
    // press.
    const std::string victim = dir_.File("profile");
    std::ofstream(victim) << "export PATH\n";
    std::filesystem::create_directory(dir_.File("shared"));
    // A relative log name is resolved in whatever directory is current at the time of the press.
    SetLogFileName(kBenchLogFile);
    {
        test::ScopedCurrentDir inside(dir_.File("shared"));
        // The log's name in the shared directory is a symbolic link to the profile file. The press
        // happens while that directory is current.
        std::filesystem::create_symlink(victim, kBenchLogFile);
        Press(*window.startButton);
    }
    // Restores the fixture's log path after the directory scope has ended.
    SetLogFileName(dir_.File(kBenchLogFile));
    ASSERT_EQ(ui_.Messages().size(), 1u);
    EXPECT_EQ(ui_.Messages()[0].text, "Cannot keep the log in " + dir_.File("shared") +
                                          ": KalvonaBench.log is a symbolic link (to " + victim +
                                          "); the log is not written through it");
    // The refusal comes before any sound is played, and nothing is written through the link.
    EXPECT_EQ(driver_.CallCount("Play"), 0);
    EXPECT_EQ(test::ReadFileBytes(victim), "export PATH\n");
}

// The disk fills while the window's run measures: the box gives the reason on its second line
// and where the results were kept instead.
TEST_F(MainWindowTest, AFailedSaveBoxSaysWhyAndWhereTheResultsWent) {
    const std::filesystem::path full = dir_.Path() / "full";
    std::filesystem::create_directory(full);
    // Mounts a 1 MiB tmpfs at `full`. Mounting needs privileges, and the test is skipped when the
    // mount fails.
    if (mount("tmpfs", full.c_str(), "tmpfs", 0, "size=1m") != 0) {
        GTEST_SKIP() << "no tmpfs can be mounted here (the command line's test uses a limit)";
    }
    test::TempDir temporary;
    // The value is copied right away, because a later setenv may overwrite the string that getenv
    // returned. TMPDIR then points at an empty folder, so the kept copy of the results is easy to
    // find.
    const char* previousTmp = std::getenv("TMPDIR");
    const std::string previousTmpText = previousTmp != nullptr ? previousTmp : "";
    setenv("TMPDIR", temporary.Path().c_str(), 1);
    driver_.AddDevice("Sound Card", "card.sys");
    MainWindow& window = Build(QuietLoadWindows(true));
    window.testTimeField->setText("1");
    // Fills the disk in the first settle wait (its first slice): after the start's check,
    // before the save.
    class FillingServices : public test::SteppedClockServices {
      public:
        explicit FillingServices(std::filesystem::path where) : where_(std::move(where)) {}
        // On the first sleep of kSettleSliceMs, writes 4096-byte blocks until a write fails, which
        // fills the tmpfs. Every sleep still goes on to the stepped clock, so time keeps moving.
        void Sleep(uint32_t milliseconds) override {
            if (!filled_ && milliseconds == bench::kSettleSliceMs) {
                filled_ = true;
                std::ofstream filler(where_ / "filler", std::ios::binary);
                const std::string block(4096, 'x');
                while (filler.write(block.data(), block.size())) {
                }
            }
            SteppedClockServices::Sleep(milliseconds);
        }

      private:
        std::filesystem::path where_;
        bool filled_ = false;
    } filling(full);
    {
        // For this scope, the filling services replace the system services and `full` is the
        // current directory, so the document is due to be written into the filled mount.
        platform::ScopedSystemServices scoped(filling);
        test::ScopedCurrentDir inside(full);
        Press(*window.startButton);
    }
    // MNT_DETACH detaches the mount even if something still holds it open. TMPDIR is then put back
    // or removed, as it was before.
    umount2(full.c_str(), MNT_DETACH);
    if (previousTmp != nullptr) {
        setenv("TMPDIR", previousTmpText.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }

    // The measuring itself succeeded, so the run's result is 1 even though the save failed.
    EXPECT_EQ(window.LastRunResult(), 1);
    ASSERT_EQ(ui_.Messages().size(), 1u);
    const std::string text = ui_.Messages()[0].text;
    std::vector<std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator(temporary.Path())) {
        kept.push_back(entry.path().string());
    }
    // Exactly one file is kept in the temporary folder, and its name and full path make up the
    // message: the file name, strerror(ENOSPC), and where the copy is.
    ASSERT_EQ(kept.size(), 1u);
    const std::string name = std::filesystem::path(kept[0]).filename().string();
    EXPECT_EQ(text, "Cannot save " + name + "\n" + std::strerror(ENOSPC) +
                        "\nThe results were kept in " + kept[0]);
    EXPECT_EQ(ui_.Messages()[0].title, "Error");
    EXPECT_NE(Log().find("ERROR: Cannot save " + name + ": " + std::strerror(ENOSPC) + "\r\n"),
              std::string::npos);
    // With no document saved in place, the analyzer is not launched.
    EXPECT_TRUE(ui_.Launches().empty());
}

TEST_F(MainWindowTest, TheAboutButtonOpensTheBoxThatAClickCloses) {
    driver_.AddDevice("Sound Card", "card.sys");
    MainWindow& window = Build();
    window.ShowWindow();
    QSize boxSize;
    bool wasAboutBox = false;
    // The zero-delay timer fires inside the about box's modal event loop. It records what the box
    // is and how big it is, then closes it with a press.
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (box == nullptr) return;
        wasAboutBox = dynamic_cast<AboutBox*>(box) != nullptr;
        boxSize = box->size();
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 100), QPointF(100, 100),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box, &press);
    });
    // Had no modal box come up, the callback would return early and wasAboutBox would stay false.
    Press(*window.aboutButton);  // returns once the box is closed
    EXPECT_TRUE(wasAboutBox);
    EXPECT_EQ(boxSize, QSize(226, 163));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(MainWindowTest, ClosingStopsTheAudioThreadBeforeTheDeviceIsShutDown) {
    driver_.AddDevice("Sound Card", "card.sys");
    MainWindow& window = Build();
    window.ShowWindow();
    MarkLog();
    // Closing succeeds, and the audio thread stops before the device layer logs Done().
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.Audio().Running());
    EXPECT_EQ(LogSinceMark(), "Terminate AudioThread\r\nDone()\r\n");
    // Destroying the window afterwards adds no log lines, so nothing is shut down a second time.
    window_.reset();  // nothing more to do
    EXPECT_EQ(LogSinceMark(), "Terminate AudioThread\r\nDone()\r\n");
}

}  // namespace
}  // namespace kalvona::bench_app
