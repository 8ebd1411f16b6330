#include "positioning/window/positioning_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QIcon>
#include <QKeySequence>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QShortcut>

#include "common/about_box.h"
#include "common/bitmap_widget.h"
#include "common/log.h"
#include "common/tool_tip.h"
#include "positioning/sound/device_list.h"
#include "positioning/sound/eax_environments.h"
#include "positioning/window/scene_button_tips.h"
#include "positioning/window/wave_selection.h"

namespace kalvona::positioning {

namespace {

constexpr int kIconPicture = 124;
constexpr int kAboutPicture = 800;

// The buttons that exist for playing and moving the emitter: disabled until the first wave
// plays.
constexpr SceneButtonId kPlayAndMovementButtons[] = {
    SceneButtonId::Play,     SceneButtonId::Stop,    SceneButtonId::Manual,
    SceneButtonId::RotateXY, SceneButtonId::RotateZ, SceneButtonId::RotateXYZ,
};

// The buttons whose highlight a mix or pan fader drag freezes.
constexpr SceneButtonId kSuppressedDuringDrags[] = {
    SceneButtonId::Play,        SceneButtonId::Stop,      SceneButtonId::Occlusion,
    SceneButtonId::Obstruction, SceneButtonId::Exclusion, SceneButtonId::Manual,
    SceneButtonId::RotateXY,    SceneButtonId::RotateZ,   SceneButtonId::RotateXYZ,
};

}  // namespace

// The drawing area: shows the view's back buffer and hands the mouse to the window.
class SceneCanvas final : public QWidget {
  public:
    explicit SceneCanvas(PositioningWindow& window) : QWidget(&window), window_(window) {
        setFixedSize(PositioningWindow::kClientWidth, PositioningWindow::kClientHeight);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMouseTracking(true);
    }

    // A finished frame: its changed part is shown at the next paint.
    void Present(const QImage& picture, const QRegion& changed) {
        picture_ = &picture;
        presented_ = true;
        update(changed);
    }

  protected:
    void paintEvent(QPaintEvent* event) override {
        // A paint that no frame asked for (the window was exposed) first puts the knobs and
        // buttons into the back buffer, as the window's paint message does.
        if (!presented_) window_.Paint();
        presented_ = false;
        QPainter painter(this);
        // Only what is to be painted is copied: a moving emitter changes a small part.
        for (const QRect& part : event->region()) {
            if (picture_ != nullptr) {
                painter.drawImage(part.topLeft(), *picture_, part);
            } else {
                painter.fillRect(part, Qt::white);
            }
        }
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        const QPoint at = event->position().toPoint();
        window_.MouseMoveAt(at.x(), at.y());
    }
    // The image buttons' tooltips (scene_button_tips.h).
    bool event(QEvent* event) override {
        if (event->type() != QEvent::ToolTip) return QWidget::event(event);
        auto& help = *static_cast<QHelpEvent*>(event);
        ShowToolTip(*this, help, SceneTipAt(help.pos().x(), help.pos().y()));
        return true;
    }
    // A double click is its reset followed by a click. The window system's second press
    // arrives as the double-click event alone; a press that made a double click is left to it.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton ||
            event->flags().testFlag(Qt::MouseEventCreatedDoubleClick)) {
            return;
        }
        const QPoint at = event->position().toPoint();
        window_.ClickAt(at.x(), at.y());
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        const QPoint at = event->position().toPoint();
        window_.DoubleClickAt(at.x(), at.y());
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) window_.MouseUp();
    }

  private:
    PositioningWindow& window_;
    const QImage* picture_ = nullptr;
    bool presented_ = false;
};

// The pointer services the scene's drags use, on the drawing area.
class WindowPointer final : public PointerControl {
  public:
    explicit WindowPointer(QWidget& canvas) : canvas_(canvas) {}

    void CaptureMouse() override { canvas_.grabMouse(); }
    void ReleaseMouse() override { canvas_.releaseMouse(); }
    ScreenPoint CursorPosition() override {
        const QPoint at = QCursor::pos();
        return {at.x(), at.y()};
    }
    bool MoveCursor(ScreenPoint position) override {
        // Wayland does not let programs move the pointer; the fader drags then follow the
        // pointer's movement instead.
        if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return false;
        QCursor::setPos(position.x, position.y);
        return true;
    }
    void ShowCursor(bool visible) override {
        hidden_ = !visible;
        canvas_.setCursor(visible ? QCursor(shape_) : QCursor(Qt::BlankCursor));
    }
    // The hover shape; shown at once unless a drag hides the pointer.
    void SetShape(Qt::CursorShape shape) {
        shape_ = shape;
        if (!hidden_) canvas_.setCursor(QCursor(shape));
    }

  private:
    QWidget& canvas_;
    Qt::CursorShape shape_ = Qt::ArrowCursor;
    bool hidden_ = false;
};

PositioningWindow::PositioningWindow(PositioningWindowOptions options)
    : options_(std::move(options)) {
    setWindowTitle(QString::fromUtf8(PositionalDevice::kWindowTitle));
    // A caption with the system menu and close button; no minimise, maximise or sizing.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowIcon(QIcon(BitmapImage::ResourcePath(kIconPicture)));
    canvas_ = new SceneCanvas(*this);
    setCentralWidget(canvas_);
    CreateMenus();
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // Shortcuts of their own rather than the actions': an action's shortcut would be shown
    // beside its caption, and the File menu keeps its captions (Open Sound names Ctrl-O itself).
    auto* openSound = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), this);
    connect(openSound, &QShortcut::activated, this, [this] { OnCommand(kCommandOpenSound); });
    auto* exit = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_X), this);
    connect(exit, &QShortcut::activated, this, [this] { OnCommand(kCommandExit); });
    Start();
}

PositioningWindow::~PositioningWindow() {
    if (!ended_) {
        device_->ReleaseEmitter(0);
        WriteLog("Done()\n");
        device_->Close();
    }
}

void PositioningWindow::AddCommand(QMenu& menu, const char* text, int command, bool checkable,
                                   std::function<void()> run) {
    QAction* action = menu.addAction(QString::fromUtf8(text));
    action->setCheckable(checkable);
    // The menu item, the accelerators and the image buttons all go through OnCommand, so that
    // none of them acts once the program has been ended.
    connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
    actions_[command] = action;
    if (run) commands_[command] = std::move(run);
}

void PositioningWindow::CreateMenus() {
    constexpr bool kCheckable = true;
    constexpr bool kPlain = false;
    QMenuBar* bar = menuBar();
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    AddCommand(*file, "Open Sound   &Ctrl-O", kCommandOpenSound, kPlain,
               [this] { OpenSoundCommand(); });
    file->addSeparator();
    AddCommand(*file, "Exit", kCommandExit, kPlain, [this] { close(); });

    deviceMenu_ = bar->addMenu(QStringLiteral("&Device"));
    // A placeholder until Start lists the devices; it does nothing.
    AddCommand(*deviceMenu_, "Restart", kCommandRestart, kPlain, nullptr);

    QMenu* systemMenu = bar->addMenu(QStringLiteral("&System"));
    for (const SystemCommand& system : kSystemCommands) {
        AddCommand(*systemMenu, system.text, system.command, kCheckable,
                   [this, mode = system.mode] { ReopenWithSystem(mode); });
    }
    AddCommand(*systemMenu, "Enable Occlusions", kCommandEnableOcclusions, kCheckable,
               [this] { ToggleObstacle(&Scene::occlusionOn); });
    AddCommand(*systemMenu, "Enable Obstructions", kCommandEnableObstructions, kCheckable,
               [this] { ToggleObstacle(&Scene::obstructionOn); });
    AddCommand(*systemMenu, "Enable Exclusions", kCommandEnableExclusions, kCheckable,
               [this] { ToggleObstacle(&Scene::exclusionOn); });
    systemMenu->addSeparator();
    AddCommand(*systemMenu, "Headphones (HRTF)", kCommandHeadphones, kCheckable,
               [this] { ToggleHeadphones(); });

    QMenu* play = bar->addMenu(QStringLiteral("&Play"));
    AddCommand(*play, "Start", kCommandStart, kPlain, [this] { PlayAction(); });
    AddCommand(*play, "Stop", kCommandStop, kPlain, [this] { StopAction(); });

    QMenu* movementMenu = bar->addMenu(QStringLiteral("&Movement"));
    for (const MovementCommand& movement : kMovementCommands) {
        AddCommand(*movementMenu, movement.text, movement.command, kCheckable,
                   [this, mode = movement.mode] { ChooseMovement(mode); });
    }

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    AddCommand(*help, "&About", kCommandAbout, kPlain, [this] { ShowAbout(); });

    // The environment pop-up menu: item n chooses environment n − 1.
    environmentMenu_ = std::make_unique<QMenu>();
    for (std::uint32_t i = 0; i < kEnvironmentCount; ++i) {
        QAction* item = environmentMenu_->addAction(QString::fromUtf8(EnvironmentName(i)));
        item->setData(static_cast<int>(i) + 1);
    }
}

void PositioningWindow::Start() {
    aboutPicture_ = BitmapImage(kAboutPicture).Image();
    ScenePictures pictures = options_.pictures ? options_.pictures() : ScenePictures::Load();

    CentreOnScreen();

    device_ = std::make_unique<PositionalDevice>(options_.waveMessages);
    device_->SetTitleObserver(
        [this](const std::string& title) { setWindowTitle(QString::fromStdString(title)); });
    pointer_ = std::make_unique<WindowPointer>(*canvas_);
    scene_ = std::make_unique<Scene>(*device_, *pointer_);
    view_ = std::make_unique<SceneView>(*scene_, std::move(pictures));
    view_->onPresent = [this](const QImage& picture) {
        canvas_->Present(picture, view_->ChangedRegion());
    };

    // Headphone rendering as chosen last time: the output format is fixed when the device
    // opens.
    device_->SetHeadphones(ReadStoredHeadphones());
    SetChecked(kCommandHeadphones, device_->headphones());
    // The device chosen last time, or the first listed; when it cannot be opened, the next
    // that can (the box tells which and why).
    if (!device_->OpenPreferred(StoredDeviceIndex(), this)) {
        device_->EndProgramFatally(kDirectSoundFailedMessage);
        ended_ = true;
        return;
    }

    scene_->movement = MovementMode::Manual;
    scene_->pad.disabled = true;
    for (Fader* fader :
         {&scene_->heightFader, &scene_->mixFader, &scene_->panFader1, &scene_->panFader2}) {
        fader->disabled = true;
    }
    show();

    ListDevices();

    scene_->occlusionOn = false;
    scene_->obstructionOn = false;
    scene_->exclusionOn = false;
    scene_->environment1 = 0;
    scene_->environment2 = 0;
    scene_->heightFader.disabled = true;
    SetMovementButtonsEnabled(false);
    CheckDevice(device_->currentDevice());

    SelectMovement(MovementMode::Manual);
    ApplyEnvironments();
    SelectSystem(RenderMode::Software3D);
    RefreshSystemMenu();
    UpdateDeviceText();
    UpdateHeadphoneText();

    if (!device_->ReloadEmitter(0, options_.defaultWave, false)) {
        ended_ = true;
        return;
    }
    EnableAfterLoad();
}

void PositioningWindow::CentreOnScreen() {
    // By halves of the screen's and the window's extents.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        const QSize size = sizeHint();
        move(area.left() + area.width() / 2 - size.width() / 2,
             area.top() + area.height() / 2 - size.height() / 2);
    }
}

void PositioningWindow::ListDevices() {
    QAction* restart = actions_.at(kCommandRestart);
    deviceMenu_->removeAction(restart);
    actions_.erase(kCommandRestart);
    restart->deleteLater();
    const DeviceList& devices = device_->devices();
    for (std::uint32_t i = 0; i < devices.count; ++i) {
        AddCommand(*deviceMenu_, devices[i].text, kDeviceCommandBase + static_cast<int>(i), true,
                   [this, i] { SelectDevice(i); });
    }
}

std::uint32_t PositioningWindow::StoredDeviceIndex() const {
    const std::string stored = ReadStoredDevice();
    const DeviceList& devices = device_->devices();
    for (std::uint32_t i = 0; i < devices.count && !stored.empty(); ++i) {
        if (stored == devices[i].text) return i;
    }
    return 0;
}

void PositioningWindow::UpdateDeviceText() {
    view_->deviceText = device_->devices()[device_->deviceIndex()].text;
    view_->deviceNote = device_->FallbackStatusText();
}

bool PositioningWindow::Frame(float phase) {
    if (ended_) return false;
    // Minimised or hidden, the emitter goes on moving but nothing is drawn.
    const bool shown = isVisible() && !isMinimized();
    return scene_->Frame(phase, shown ? view_.get() : nullptr);
}

bool PositioningWindow::EmitterMoves() {
    return !ended_ && scene_->movement != MovementMode::Manual && device_->IsEmitterPlaying(0);
}

QAction* PositioningWindow::Action(int command) const {
    const auto found = actions_.find(command);
    return found == actions_.end() ? nullptr : found->second;
}

void PositioningWindow::SetChecked(int command, bool checked) {
    if (QAction* action = Action(command)) action->setChecked(checked);
}

void PositioningWindow::SetEnabled(int command, bool enabled) {
    if (QAction* action = Action(command)) action->setEnabled(enabled);
}

bool PositioningWindow::CheckEnded() {
    // A fatal failure closed the device on its way out.
    if (!ended_ && !device_->IsOpen()) ended_ = true;
    return ended_;
}

bool PositioningWindow::ReloadWave() {
    const std::string path = device_->wavePath();
    if (!device_->ReloadEmitter(0, path, true)) ended_ = true;
    return !CheckEnded();
}

void PositioningWindow::ApplyEnvironments() {
    device_->ApplyEnvironments(scene_->environment1, scene_->environment2,
                               1.0f - scene_->mixFader.Fraction());
}

void PositioningWindow::SetMovementButtonsEnabled(bool enabled) {
    for (SceneButtonId id : kPlayAndMovementButtons) Button(id).disabled = !enabled;
}

void PositioningWindow::EnableAfterLoad() {
    scene_->pad.disabled = false;
    scene_->heightFader.disabled = false;
    SetMovementButtonsEnabled(true);
}

void PositioningWindow::ClickAt(int x, int y) {
    if (ended_) return;
    scene_->FaderMouseDown(scene_->heightFader, x, y);
    scene_->FaderMouseDown(scene_->mixFader, x, y);
    scene_->FaderMouseDown(scene_->panFader1, x, y);
    scene_->FaderMouseDown(scene_->panFader2, x, y);
    scene_->PadMouseDown(x, y);

    if (Button(SceneButtonId::Play).HitTest(x, y)) {
        PlayAction();
    } else if (Button(SceneButtonId::Stop).HitTest(x, y)) {
        StopAction();
    } else if (Button(SceneButtonId::Occlusion).HitTest(x, y)) {
        OnCommand(kCommandEnableOcclusions);
    } else if (Button(SceneButtonId::Obstruction).HitTest(x, y)) {
        OnCommand(kCommandEnableObstructions);
    } else if (Button(SceneButtonId::Exclusion).HitTest(x, y)) {
        OnCommand(kCommandEnableExclusions);
    } else if (Button(SceneButtonId::Environment1).HitTest(x, y)) {
        ChooseEnvironment(&Scene::environment1, x, y);
    } else if (Button(SceneButtonId::Environment2).HitTest(x, y)) {
        ChooseEnvironment(&Scene::environment2, x, y);
    } else if (Button(SceneButtonId::Manual).HitTest(x, y)) {
        OnCommand(kCommandManual);
    } else if (Button(SceneButtonId::RotateXY).HitTest(x, y)) {
        OnCommand(kCommandRotateXY);
    } else if (Button(SceneButtonId::RotateZ).HitTest(x, y)) {
        OnCommand(kCommandRotateZ);
    } else if (Button(SceneButtonId::RotateXYZ).HitTest(x, y)) {
        OnCommand(kCommandRotateXYZ);
    }
    Changed();
}

void PositioningWindow::ChooseEnvironment(std::uint32_t Scene::*environment, int x, int y) {
    const QPoint screenPosition = canvas_->mapToGlobal(QPoint(x, y));
    int item = 0;
    if (options_.choosePopupItem) {
        item = options_.choosePopupItem(*environmentMenu_, screenPosition);
    } else if (const QAction* chosen = environmentMenu_->exec(screenPosition)) {
        item = chosen->data().toInt();
    }
    if (item < 1 || item > static_cast<int>(kEnvironmentCount)) return;  // dismissed
    scene_.get()->*environment = static_cast<std::uint32_t>(item - 1);
    ApplyEnvironments();
}

void PositioningWindow::DoubleClickAt(int x, int y) {
    if (ended_) return;
    scene_->ResetControls(x, y);
    if (SceneView::UpdateHover(Button(SceneButtonId::Manual), x, y)) {
        scene_->heightFader.value = 50.0f;
        scene_->pad.x = PositionPad::kCentre;
        scene_->pad.y = PositionPad::kCentre;
    }
    if (SceneView::UpdateHover(Button(SceneButtonId::RotateZ), x, y)) {
        scene_->pad.x = PositionPad::kCentre;
        scene_->pad.y = PositionPad::kCentre;
    }
    if (SceneView::UpdateHover(Button(SceneButtonId::RotateXY), x, y)) {
        scene_->heightFader.value = 50.0f;
    }
    ClickAt(x, y);
}

void PositioningWindow::MouseMoveAt(int x, int y) {
    if (ended_) return;
    switch (scene_->OnMouseMove()) {
        case MouseMoveResult::MixDrag:
        case MouseMoveResult::PanDrag:
            SuppressHover();
            Changed();
            break;
        case MouseMoveResult::NoDrag:
            // A pointer that only passes over the picture changes nothing on it.
            if (UpdateHoverAll(x, y)) Changed();
            UpdateCursor(x, y);
            break;
        case MouseMoveResult::HeightDrag:
        case MouseMoveResult::PadDrag:
            Changed();
            break;
    }
}

void PositioningWindow::SuppressHover() {
    hoverSuppressed_ = true;
    for (SceneButtonId id : kSuppressedDuringDrags) Button(id).suppressed = true;
}

bool PositioningWindow::UpdateHoverAll(int x, int y) {
    bool changed = false;
    for (int i = 0; i < kSceneButtonCount; ++i) {
        SceneButton& button = Button(static_cast<SceneButtonId>(i));
        const std::uint8_t level = button.blendLevel;
        SceneView::UpdateHover(button, x, y);
        changed = changed || button.blendLevel != level;
    }
    return changed;
}

void PositioningWindow::UpdateCursor(int x, int y) {
    cursorShape_ = view_->CursorFor(x, y);
    pointer_->SetShape(cursorShape_);
}

Qt::CursorShape PositioningWindow::CursorShape() const {
    return cursorShape_;
}

void PositioningWindow::MouseUp() {
    if (ended_) return;
    // The pointer's place at the release is the drag's last position: it is read and sent
    // before the drag ends.
    scene_->OnMouseMove();
    scene_->EndDrags();
    if (hoverSuppressed_) {
        hoverSuppressed_ = false;
        for (int i = 0; i < kSceneButtonCount; ++i) {
            Button(static_cast<SceneButtonId>(i)).suppressed = false;
        }
    }
    Changed();
}

void PositioningWindow::FocusLost() {
    if (ended_) return;
    scene_->EndDrags();
    Changed();
}

void PositioningWindow::Paint() {
    if (ended_) return;
    view_->Paint();
}

void PositioningWindow::ShowAbout() {
    AboutBox box(aboutPicture_, this);
    if (options_.runAboutBox) {
        options_.runAboutBox(box);
    } else {
        box.exec();
    }
}

void PositioningWindow::closeEvent(QCloseEvent* event) {
    if (!ended_) scene_->EndDrags();
    event->accept();
}

void PositioningWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) FocusLost();
    QMainWindow::changeEvent(event);
}

}  // namespace kalvona::positioning
