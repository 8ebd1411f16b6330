#include "bench_app/main_window.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QIcon>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "bench/device/audio_thread.h"
#include "bench/device/bench_device.h"
#include "bench/results/results_document.h"
#include "bench/run/device_report.h"
#include "bench_app/output_check.h"
#include "bench_app/window_layout.h"
#include "common/about_box.h"
#include "common/log.h"
#include "common/tool_tip.h"
#include "platform/ui/user_interface.h"

namespace kalvona::bench_app {
namespace {

namespace pf = platform;

// The title of the box that refuses a run whose results could not be saved.
constexpr const char* kOutputErrorTitle = "Error";

// The window's text colours: black, and the grey-green of a mode label whose box is disabled.
const QColor kTextColor(0, 0, 0);
const QColor kDisabledLabelColor(120, 150, 120);

// The field's text as the window reads it: at most this many characters.
constexpr std::size_t kFieldReadLength = 31;

// The window's font: Arial (Liberation Sans where Arial is absent, which has the same
// metrics), normal weight, antialiased, with a character cell (ascent + descent) of 15 pixels,
// the height by which such fonts are asked for on the original platform.
QFont WindowFont() {
    const QString arial = QStringLiteral("Arial");
    if (!QFontDatabase::families().contains(arial, Qt::CaseInsensitive) &&
        QFont::substitute(arial) == arial) {
        QFont::insertSubstitution(arial, QStringLiteral("Liberation Sans"));
    }
    QFont font(arial);
    font.setWeight(QFont::Normal);
    font.setStyleStrategy(QFont::PreferAntialias);
    constexpr int kCellHeight = 15;
    for (int pixels = kCellHeight; pixels > 6; --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).height() <= kCellHeight) break;
    }
    return font;
}

std::string Format(const char* format, unsigned value) {
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

QRect ToRect(const layout::Box& box) {
    return {box.left, box.top, box.width, box.height};
}

std::unique_ptr<BitmapWidget> MakeWidget(const layout::Box& box, const QImage& background) {
    return std::make_unique<BitmapWidget>(box.left, box.top, box.width, box.height, background);
}

// A batch is five runs.
constexpr int kBatchRuns = 5;

// The tooltips of the three picture buttons.
constexpr const char* kStartTip = "Start the benchmark with these settings (Esc cancels it)";
constexpr const char* kReportTip =
    "Save a report on the selected sound device (its buffers, EAX and transfer speed) to a text "
    "file";
constexpr const char* kAboutTip = "About KalvonaCpuBench";

}  // namespace

std::string FatalBoxText(const std::string& failure) {
    return (failure.empty() ? std::string(kUnknownRunFailure) : failure) +
           "\nThe run stopped there and saved no results.\n" + LogDetailsSentence();
}

std::uint64_t ExpectedRunMs(int tests, int testSeconds, bool batch) {
    if (tests <= 0) return 0;
    const std::uint64_t testMs = PlanTestTime(testSeconds).milliseconds;
    const std::uint64_t interval = bench::kSampleIntervalMs;
    // Readings kSampleIntervalMs apart until the test's time is over, the first at once.
    const std::uint64_t readingMs =
        std::max(interval, (testMs + interval - 1) / interval * interval);
    const std::uint64_t perTest = bench::kSettleMs + readingMs + kTestOverheadMs;
    const std::uint64_t run = kRunOverheadMs + static_cast<std::uint64_t>(tests) * perTest;
    return batch ? kBatchRuns * run : run;
}

std::string ExpectedDurationText(std::uint64_t ms) {
    if (ms == 0) return "no test selected";
    std::uint64_t seconds = (ms + 500) / 1000;
    if (seconds < 60) return "about " + std::to_string(seconds) + " s";
    seconds = (seconds + 5) / 10 * 10;
    if (seconds < 3600) {
        std::string text = "about " + std::to_string(seconds / 60) + " min";
        if (seconds % 60 != 0) text += " " + std::to_string(seconds % 60) + " s";
        return text;
    }
    const std::uint64_t minutes = (seconds + 30) / 60;
    std::string text = "about " + std::to_string(minutes / 60) + " h";
    if (minutes % 60 != 0) text += " " + std::to_string(minutes % 60) + " min";
    return text;
}

int ReadNumberField(const std::string& text) {
    const std::string head = text.substr(0, kFieldReadLength);
    const long value = std::strtol(head.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

MainWindow::MainWindow(MainWindowOptions options) : options_(std::move(options)) {
    setWindowTitle(QString::fromUtf8(kWindowTitle));
    // A caption with a close button only: no minimise, maximise or sizing.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowIcon(QIcon(BitmapImage::ResourcePath(layout::kIcon)));
    setFixedSize(layout::kWindowWidth, layout::kWindowHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);

    aboutPicture_ = std::make_unique<BitmapImage>(layout::kAboutPicture);

    // Centred on the screen, by halves of the screen's and the window's extents.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->geometry();
        move(available.left() + available.width() / 2 - layout::kWindowWidth / 2,
             available.top() + available.height() / 2 - layout::kWindowHeight / 2);
    }

    backBuffer_ = QImage(layout::kBackWidth, layout::kBackHeight, QImage::Format_RGB32);
    backBuffer_.fill(Qt::black);
    for (std::size_t i = 0; i < images_.size(); ++i) {
        images_[i] =
            std::make_unique<BitmapImage>(layout::kBackgroundPicture + static_cast<int>(i));
    }
    font_ = WindowFont();

    benchDevice_ =
        options_.deviceTable != nullptr
            ? std::make_unique<bench::BenchDevice>(*options_.deviceTable, options_.externalWavePath)
            : std::make_unique<bench::BenchDevice>(options_.externalWavePath);
    const bench::DeviceTable& table = benchDevice_->Devices();
    audioThread_ = std::make_unique<bench::AudioThread>(*benchDevice_);
    audioThread_->Start();

    // Measuring the clock raises the priorities for a moment; RestorePriority puts them back.
    cpuDescription = bench::DescribeProcessor(options_.systemCpuInfoPath);
    bench::RestorePriority();
    results_ = std::make_unique<ResultsWriter>(cpuDescription);
    results_->SetOutputDirectory(options_.outputDirectory);

    fixedLabels_[0] = "Device sample rate, Hz";
    fixedLabels_[1] = "Benchmark time, sec.";
    fixedLabels_[2] = "Number of buffers";
    fixedLabels_[3] = "Batch mode: 8,16,24,32,max";
    fixedLabels_[4] = "Use external wave file";
    UpdateModeLabels();

    CreateControls();
    CreateWidgets();
    for (const auto& box : modeBoxes) box->checked = true;

    for (int i = 0; i < table.deviceCount; ++i) {
        deviceList->addItem(
            QString::fromUtf8(table.devices[static_cast<std::size_t>(i)].displayName));
    }
    settings = BenchSettings{};

    deviceList->setFocus();
    benchDevice_->SetCurrentDevice(0);
    selectedIndex = 0;
    deviceList->setCurrentRow(0);
    // Only changes made by the user from here on count as a new selection.
    connect(deviceList, &QListWidget::currentRowChanged, this, [this] { OnDeviceSelected(); });

    UpdateModeStates();
    UpdateDeviceTitle();
    UpdateModeLabels();
    UpdateExpectedDuration();
    connect(testTimeField, &QLineEdit::textChanged, this, [this] { UpdateExpectedDuration(); });
    Paint();

    bench::DriverOptions driverOptions = options_.driver;
    driverOptions.window = this;
    bench::LoadWindowFactory loadWindows = options_.loadWindows;
    if (!loadWindows) {
        loadWindows = FullScreenLoadWindows(this, images_[kLoad]->Image(), &eventServicer_);
    }
    driver_ = std::make_unique<bench::BenchDriver>(*benchDevice_, *audioThread_, *results_,
                                                   std::move(loadWindows), driverOptions);
    driver_->AddReporter(eventServicer_);
}

MainWindow::~MainWindow() {
    OnDestroy();
}

void MainWindow::CreateControls() {
    deviceList = new QListWidget(this);
    deviceList->setGeometry(ToRect(layout::kDeviceList));
    deviceList->setFont(font_);
    // The black field of the background picture is the list's one-pixel border.
    deviceList->setFrameShape(QFrame::NoFrame);
    deviceList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    deviceList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    deviceList->setSelectionMode(QAbstractItemView::SingleSelection);
    // The selection in the window's own deep green rather than the desktop's accent colour.
    QPalette colours = deviceList->palette();
    colours.setColor(QPalette::Highlight, QColor(0x2F, 0x66, 0x3C));
    colours.setColor(QPalette::HighlightedText, Qt::white);
    deviceList->setPalette(colours);

    const auto makeField = [this](const layout::Box& box, const char* text) {
        auto* field = new QLineEdit(QString::fromLatin1(text), this);
        field->setGeometry(ToRect(box));
        field->setFont(font_);
        field->setFrame(false);
        field->setTextMargins(0, 0, 2, 0);
        field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Digits only, as typed; text put in by other means is read as the window reads it.
        field->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), field));
        return field;
    };
    sampleRateField = makeField(layout::kSampleRateField, "44100");
    bufferCountField = makeField(layout::kBufferCountField, "16");
    testTimeField = makeField(layout::kTestTimeField, "120");
    setTabOrder(deviceList, sampleRateField);
    setTabOrder(sampleRateField, bufferCountField);
    setTabOrder(bufferCountField, testTimeField);
}

void MainWindow::CreateWidgets() {
    const QImage& background = images_[kBackground]->Image();
    startButton = MakeWidget(layout::kStartButton, background);
    reportButton = MakeWidget(layout::kReportButton, background);
    aboutButton = MakeWidget(layout::kAboutButton, background);
    for (std::size_t i = 0; i < modeBoxes.size(); ++i) {
        modeBoxes[i] = MakeWidget(layout::ModeCheckBox(static_cast<int>(i)), background);
    }
    checkBatch = MakeWidget(layout::kCheckBatch, background);
    checkExternalWave = MakeWidget(layout::kCheckExternalWave, background);
}

void MainWindow::ShowWindow() {
    show();
    audioThread_->SetEnabled(true);
}

const bench::DeviceInfo& MainWindow::SelectedDevice() const {
    return benchDevice_->Device(selectedIndex);
}

void MainWindow::Paint() {
    Compose();
    update();
}

void MainWindow::Compose() {
    CopyPixels(images_[kBackground]->Image(), 0, 0, layout::kWindowWidth, layout::kWindowHeight,
               backBuffer_, 0, 0);
    startButton->DrawBlended(backBuffer_, images_[kStart]->Image());
    reportButton->DrawBlended(backBuffer_, images_[kReport]->Image());
    aboutButton->DrawBlended(backBuffer_, images_[kAbout]->Image());
    for (const BitmapWidget* box : CheckBoxes()) {
        box->DrawState(backBuffer_, images_[kChecked]->Image(), images_[kUnchecked]->Image(),
                       images_[kDisabled]->Image());
    }

    QPainter painter(&backBuffer_);
    painter.setFont(font_);
    painter.setPen(kTextColor);
    DrawText(painter, layout::kDeviceTitle.x, layout::kDeviceTitle.y, deviceTitle);
    DrawText(painter, layout::kSampleRateLabel.x, layout::kSampleRateLabel.y, fixedLabels_[0]);
    DrawText(painter, layout::kTestTimeLabel.x, layout::kTestTimeLabel.y, fixedLabels_[1]);
    DrawText(painter, layout::kBufferCountLabel.x, layout::kBufferCountLabel.y, fixedLabels_[2]);
    DrawText(painter, layout::kBatchLabel.x, layout::kBatchLabel.y, fixedLabels_[3]);
    DrawText(painter, layout::kExternalWaveLabel.x, layout::kExternalWaveLabel.y, fixedLabels_[4]);
    for (std::size_t i = 0; i < modeBoxes.size(); ++i) {
        const layout::Point at = layout::ModeLabel(static_cast<int>(i));
        painter.setPen(modeBoxes[i]->disabled ? kDisabledLabelColor : kTextColor);
        DrawText(painter, at.x, at.y, modeLabels[i]);
    }
    painter.setPen(kTextColor);
    DrawText(painter, layout::kDurationText.x, layout::kDurationText.y, expectedDuration);
    painter.end();
    composeNeeded_ = false;
}

void MainWindow::DrawText(QPainter& painter, int x, int y, const std::string& text) const {
    // (x, y) is the top-left corner of the line's character cell.
    painter.drawText(QPoint(x, y + QFontMetrics(font_).ascent()), QString::fromUtf8(text));
}

void MainWindow::paintEvent(QPaintEvent* /*event*/) {
    if (composeNeeded_) Compose();
    QPainter painter(this);
    painter.drawImage(0, 0, backBuffer_, 0, 0, layout::kWindowWidth, layout::kWindowHeight);
}

void MainWindow::Invalidate(int left, int top, int width, int height) {
    composeNeeded_ = true;
    update(left, top, width, height);
}

void MainWindow::ShowBox(const BitmapWidget& widget) {
    update(widget.left, widget.top, widget.width, widget.height);
}

void MainWindow::DrawButtons() {
    startButton->DrawBlended(backBuffer_, images_[kStart]->Image());
    reportButton->DrawBlended(backBuffer_, images_[kReport]->Image());
    aboutButton->DrawBlended(backBuffer_, images_[kAbout]->Image());
    ShowBox(*startButton);
    ShowBox(*reportButton);
    ShowBox(*aboutButton);
}

void MainWindow::DrawCheckBox(const BitmapWidget& box) {
    box.DrawState(backBuffer_, images_[kChecked]->Image(), images_[kUnchecked]->Image(),
                  images_[kDisabled]->Image());
    ShowBox(box);
}

std::vector<BitmapWidget*> MainWindow::CheckBoxes() const {
    std::vector<BitmapWidget*> boxes;
    for (const auto& box : modeBoxes) boxes.push_back(box.get());
    boxes.push_back(checkBatch.get());
    boxes.push_back(checkExternalWave.get());
    return boxes;
}

void MainWindow::DrawCheckBoxes() {
    for (const BitmapWidget* box : CheckBoxes()) DrawCheckBox(*box);
}

void MainWindow::OnMouseMove(int x, int y) {
    for (BitmapWidget* widget : {startButton.get(), reportButton.get(), aboutButton.get()}) {
        widget->UpdateHover(x, y);
    }
    for (BitmapWidget* box : CheckBoxes()) box->UpdateHover(x, y);
    DrawButtons();
}

void MainWindow::OnClick(int x, int y) {
    std::vector<BitmapWidget*> boxes{checkBatch.get(), checkExternalWave.get()};
    for (const auto& box : modeBoxes) boxes.push_back(box.get());
    for (BitmapWidget* box : boxes) {
        if (box->HitTest(x, y)) {
            DrawCheckBox(*box);
            UpdateExpectedDuration();
        }
    }
    // A button's hit flips its checked state too, which means nothing for a button.
    if (reportButton->HitTest(x, y)) WriteReport();
    if (aboutButton->HitTest(x, y)) ShowAbout();
    if (startButton->HitTest(x, y)) StartRun();
}

void MainWindow::StartRun() {
    const auto field = [](const QLineEdit* edit) {
        return ReadNumberField(edit->text().toStdString());
    };
    settings.deviceIndex = selectedIndex;
    settings.sampleRate = field(sampleRateField);
    for (std::size_t i = 0; i < modeBoxes.size(); ++i) {
        settings.modes.Set(kTestModeRows[i].mode, CheckedAndEnabled(*modeBoxes[i]));
    }
    settings.bufferCount = field(bufferCountField);
    settings.testSeconds = field(testTimeField);
    const bool externalWave = CheckedAndEnabled(*checkExternalWave);

    // The results go into the output directory: a run whose document could not be saved
    // there is refused before the screen is taken over.
    if (const std::optional<OutputProblem> problem = CheckOutputDirectory(
            options_.outputDirectory.empty() ? "." : options_.outputDirectory)) {
        std::string text = problem->text;
        text[0] = 'C';
        if (!problem->logPath.empty()) text += "\nDetails are in " + problem->logPath + ".";
        pf::CurrentUserInterface().ShowMessage(text, kOutputErrorTitle, pf::MessageIcon::Error);
        return;
    }

    running_ = true;
    eventServicer_.ClearCancel();
    const int result = CheckedAndEnabled(*checkBatch)
                           ? driver_->RunBatch(settings, externalWave)
                           : driver_->RunBenchmark(settings, false, externalWave);
    running_ = false;
    lastRunResult_ = result;
    if (result == 0) {
        // A cancelled run needs no words: the user stopped it.
        if (!driver_->LastRunCancelled()) {
            pf::CurrentUserInterface().ShowMessage(FatalBoxText(driver_->LastRunFailure()),
                                                   kFatalErrorTitle, pf::MessageIcon::Error);
        }
        // The program goes on: the next run opens the device again.
        benchDevice_->ReleaseDevice();
    }
    if (closeAfterRun_) {
        closeAfterRun_ = false;
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
}

void MainWindow::WriteReport() {
    bench::WriteDeviceReport(*benchDevice_, this, options_.outputDirectory);
}

void MainWindow::OnDeviceSelected() {
    selectedIndex = deviceList->currentRow();
    deviceList->setCurrentRow(selectedIndex);
    benchDevice_->SetCurrentDevice(selectedIndex);
    UpdateDeviceTitle();
    UpdateModeStates();
    UpdateModeLabels();
    UpdateExpectedDuration();
    DrawCheckBoxes();
    const layout::Box& band = layout::kOptionsBand;
    Invalidate(band.left, band.top, band.width, band.height);
}

void MainWindow::UpdateDeviceTitle() {
    deviceTitle = SelectedDevice().displayName;
    const layout::Box& strip = layout::kTitleStrip;
    Invalidate(strip.left, strip.top, strip.width, strip.height);
}

void MainWindow::UpdateModeStates() {
    const bench::DeviceInfo& device = SelectedDevice();
    for (std::size_t i = 0; i < modeBoxes.size(); ++i) {
        modeBoxes[i]->disabled = !bench::OffersMode(device, kTestModeRows[i].needs);
    }
}

void MainWindow::UpdateModeLabels() {
    const bench::DeviceInfo& device = SelectedDevice();
    // The labels speak of hardware buffers from 2 on, while the 3D box needs more than 2.
    const std::string mixing = device.hwMixingBuffers >= 2
                                   ? Format("hardware (%u buffers max)", device.hwMixingBuffers)
                                   : Format("software (%u buffers max)", 128);
    const std::string threeD = device.hw3DBuffers >= 2
                                   ? Format("(%u buffers max)", device.hw3DBuffers)
                                   : std::string("(no hw buffers)");
    // Each caption goes on with the buffers that its mode plays on (nothing for EAX while the
    // device lacks EAX 2).
    for (std::size_t i = 0; i < modeLabels.size(); ++i) {
        const TestModeRow& row = kTestModeRows[i];
        std::string buffers;
        switch (row.needs) {
            case ModeNeeds::Nothing:
                buffers = mixing;
                break;
            case ModeNeeds::Hardware3DBuffers:
                buffers = threeD;
                break;
            case ModeNeeds::Eax2:
                if (device.eax2) buffers = threeD;
                break;
        }
        modeLabels[i] = row.boxCaption + buffers;
    }
}

void MainWindow::UpdateExpectedDuration() {
    int modeTests = 0;
    for (const auto& box : modeBoxes) modeTests += CheckedAndEnabled(*box) ? 1 : 0;
    const bool batch = CheckedAndEnabled(*checkBatch);
    const int seconds = ReadNumberField(testTimeField->text().toStdString());
    const std::uint64_t ms = modeTests == 0 ? 0 : ExpectedRunMs(1 + modeTests, seconds, batch);
    std::string text = ExpectedDurationText(ms);
    if (ms != 0) {
        text = (batch ? "The batch takes " : "The run takes ") + text;
    } else {
        text[0] = 'N';
    }
    if (text == expectedDuration) return;
    expectedDuration = text;
    const layout::Box& strip = layout::kDurationStrip;
    Invalidate(strip.left, strip.top, strip.width, strip.height);
}

std::string MainWindow::ToolTipAt(int x, int y) const {
    const auto inside = [x, y](const BitmapWidget& widget) {
        return x >= widget.left && x < widget.left + widget.width && y >= widget.top &&
               y < widget.top + widget.height;
    };
    if (inside(*startButton)) return kStartTip;
    if (inside(*reportButton)) return kReportTip;
    if (inside(*aboutButton)) return kAboutTip;
    return {};
}

void MainWindow::ShowAbout() {
    AboutBox box(aboutPicture_->Image(), this, font_, kVersionText);
    box.exec();
}

void MainWindow::OnDestroy() {
    if (destroyed_) return;
    destroyed_ = true;
    // The audio thread has left its last pass before the device goes away.
    audioThread_->Terminate();
    benchDevice_->ShutdownDevice();
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    OnMouseMove(at.x(), at.y());
}

// A double click counts as two clicks. The window system's second press arrives as the
// double-click event alone (press, release, double click, release); a platform that also
// delivers that press marks it as the one that made the double click, and it is left to the
// double-click event.
void MainWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton ||
        event->flags().testFlag(Qt::MouseEventCreatedDoubleClick)) {
        return;
    }
    const QPoint at = event->position().toPoint();
    OnClick(at.x(), at.y());
}

void MainWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    OnClick(at.x(), at.y());
}

void MainWindow::leaveEvent(QEvent* /*event*/) {
    // No button is under a pointer that has left the window.
    OnMouseMove(-1, -1);
}

bool MainWindow::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    auto& help = *static_cast<QHelpEvent*>(event);
    ShowToolTip(*this, help, ToolTipAt(help.pos().x(), help.pos().y()));
    return true;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A run's devices and threads are in use until it returns: a close request during a run
    // cancels it, and the window closes once the run has ended.
    if (running_) {
        closeAfterRun_ = true;
        eventServicer_.RequestCancel();
        event->ignore();
        return;
    }
    OnDestroy();
    event->accept();
}

}  // namespace kalvona::bench_app
