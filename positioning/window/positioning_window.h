// KalvonaPositioning's window: a fixed window with a menu bar over the 820 × 575 picture of the
// scene, in which the listener hears one emitter that the user places on the pad or lets orbit,
// with a choice of sound device, rendering system (DirectSound 3D in software or hardware, EAX 2,
// 3 or 4), EAX environments and obstacles.
//
// The window owns the positional device, the scene and its view. Commands arrive from the menu
// bar, the two accelerators (Ctrl+O, Alt+X) and the image buttons, all through OnCommand and
// ClickAt, and only change the selections, the device's mode or device, and the emitter; each
// tells the change observer that the picture changed. The program's frame loop (frame_loop.h)
// calls Frame after such a change and once per display refresh while the emitter moves; each
// frame computes the emitter's place, sends it and draws the scene.
//
// Fatal failures (the device cannot be opened, the wave cannot be loaded) show their box and end
// the program with exit code −1 (PositionalDevice::EndProgramFatally). Where the user interface
// returns from that call (tests), the window stops acting: `Ended()` is true.
#pragma once

#include <QImage>
#include <QMainWindow>
#include <QPoint>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "common/wave_file.h"
#include "positioning/scene/scene.h"
#include "positioning/sound/positional_device.h"
#include "positioning/window/scene_view.h"

class QAction;
class QMenu;

namespace kalvona::positioning {

class SceneCanvas;
class WindowPointer;

// Command numbers of the menus and the accelerators. Device items are kDeviceCommandBase + the
// device's index in the device list.
enum Command : int {
    kCommandEnableOcclusions = 0,
    kCommandOpenSound = 102,
    kCommandExit = 104,
    kCommandSystemEax2 = 107,
    kCommandSystemEax3 = 108,
    kCommandSystemSoftware = 109,
    kCommandStart = 115,
    kCommandStop = 116,
    kCommandManual = 120,
    kCommandRotateXY = 121,
    kCommandSystemHardware = 123,
    kCommandRestart = 125,
    kCommandRotateZ = 126,
    kCommandRotateXYZ = 127,
    kCommandAbout = 128,
    kCommandSystemEax4 = 130,
    // "Headphones (HRTF)" in the System menu.
    kCommandHeadphones = 131,
    kCommandEnableObstructions = 1058,
    kCommandEnableExclusions = 1059,
    kDeviceCommandBase = 60,
};

// The System menu's rendering systems, in menu order.
struct SystemCommand {
    int command;
    RenderMode mode;
    const char* text;
};
inline constexpr SystemCommand kSystemCommands[] = {
    {kCommandSystemSoftware, RenderMode::Software3D, "DirectSound3D &Software"},
    {kCommandSystemHardware, RenderMode::Hardware3D, "DirectSound3D &Hardware"},
    {kCommandSystemEax2, RenderMode::Eax2, "DirectSound3D + EAX&2"},
    {kCommandSystemEax3, RenderMode::Eax3, "DirectSound3D + EAX&3"},
    {kCommandSystemEax4, RenderMode::Eax4, "DirectSound3D + EAX&4 Advanced HD"},
};

// The Movement menu, in menu order.
struct MovementCommand {
    int command;
    MovementMode mode;
    const char* text;
};
inline constexpr MovementCommand kMovementCommands[] = {
    {kCommandManual, MovementMode::Manual, "Manual"},
    {kCommandRotateXY, MovementMode::RotateXY, "Rotate XY"},
    {kCommandRotateZ, MovementMode::RotateZ, "Rotate Z"},
    {kCommandRotateXYZ, MovementMode::RotateXYZ, "Rotate XYZ"},
};

// The phase a rotating emitter advances by per frame of a 60 frames/s display: one revolution
// per 500 such frames. The program takes the phase from MovementClock (elapsed time at this
// pace); tests step it by hand.
inline constexpr float kPhaseStep = 0.002f;

struct PositioningWindowOptions {
    // The wave the emitter plays from the start.
    std::string defaultWave = "loop1.wav";
    // The folder the program keeps its files in when it is not the current directory (started
    // from the home folder: the documents folder); the Open dialog starts there until a wave
    // has been opened. Empty: the current directory.
    std::string folder;
    // Where the wave reader's texts go (the emitter's waves and the Open Sound dialog's
    // panel); standard output unless set.
    WaveMessages waveMessages;
    // Pictures of the scene; empty: the program's own (ScenePictures::Load).
    std::function<ScenePictures()> pictures;
    // Shows the environment pop-up menu (its actions carry 1 to 26) at a screen position and
    // returns the chosen item, 0 when dismissed. Empty: the real pop-up menu.
    std::function<int(QMenu& menu, QPoint screenPosition)> choosePopupItem;
    // Shows the About box. Empty: the real modal box.
    std::function<void(QWidget& box)> runAboutBox;
};

class PositioningWindow final : public QMainWindow {
  public:
    static constexpr int kClientWidth = 820;
    // The drawing area under the menu bar: the background picture's height.
    static constexpr int kClientHeight = 575;

    explicit PositioningWindow(PositioningWindowOptions options = {});
    // Releases the emitter (a playing one fades out), logs "Done()" and closes the device.
    ~PositioningWindow() override;
    PositioningWindow(const PositioningWindow&) = delete;
    PositioningWindow& operator=(const PositioningWindow&) = delete;

    // One frame of the scene at `phase`; true when the emitter plays (the caller's movement
    // clock then counts the time to the next frame). Minimised or hidden, the emitter is
    // placed but nothing is drawn. Nothing after the program was ended.
    bool Frame(float phase);
    // Whether the emitter moves by itself: it plays in one of the rotating movements.
    bool EmitterMoves();
    // Told after every reaction that may have changed what a frame shows (a command, a click,
    // a drag, a hover highlight). Empty: nobody is told.
    void SetChangeObserver(std::function<void()> observer) {
        changeObserver_ = std::move(observer);
    }

    // -- reactions, as the menus, accelerators and mouse use them --
    void OnCommand(int id);
    // True when it rebuilt the emitter for the new mode.
    bool SelectSystem(RenderMode mode);
    void RefreshSystemMenu();
    void SelectMovement(MovementMode movement);
    void SelectDevice(std::uint32_t index);
    void CheckDevice(std::uint32_t index);
    // Mouse events in client coordinates of the drawing area.
    void ClickAt(int x, int y);
    void DoubleClickAt(int x, int y);
    void MouseMoveAt(int x, int y);
    void MouseUp();
    // The window lost the keyboard focus: every drag ends.
    void FocusLost();
    // The paint message of an exposed window: knobs and buttons into the back buffer.
    void Paint();

    // -- state, read by tests and the picture renderer --
    bool Ended() const { return ended_; }
    QAction* Action(int command) const;
    QMenu* DeviceMenu() const { return deviceMenu_; }
    PositionalDevice& Device() { return *device_; }
    Scene& SceneState() { return *scene_; }
    SceneView& View() { return *view_; }
    RenderMode systemMode() const { return systemMode_; }
    bool hardwareOffered() const { return hardwareOffered_; }
    bool eax2Offered() const { return eax2Offered_; }
    bool eax3Offered() const { return eax3Offered_; }
    bool eax4Offered() const { return eax4Offered_; }
    bool hoverSuppressed() const { return hoverSuppressed_; }
    // The cursor shape the pointer shows over the drawing area.
    Qt::CursorShape CursorShape() const;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void CreateMenus();
    void CentreOnScreen();
    // The Device menu lists the devices in place of its placeholder.
    void ListDevices();
    // The obstacle items unchecked and greyed, the environment and obstacle buttons and the mix
    // and pan faders disabled: the state outside EAX.
    void DisableEaxControls();
    // What `mode`, an EAX system, offers: its obstacle items (checked as the scene has them),
    // buttons and faders; the environments, mix and pans resent to the device.
    void EnableEaxControls(RenderMode mode);
    // A menu item for `command` that runs `run` (nothing when empty) through OnCommand.
    void AddCommand(QMenu& menu, const char* text, int command, bool checkable,
                    std::function<void()> run);
    void Start();
    void SetChecked(int command, bool checked);
    void SetEnabled(int command, bool enabled);
    // Reloads the emitter's wave for the current mode; false when the program was ended.
    bool ReloadWave();
    void ApplyEnvironments();
    // Opens the device anew and selects `mode` on it, with the emitter rebuilt and playing.
    void ReopenWithSystem(RenderMode mode);
    void ToggleHeadphones();
    // While the emitter plays, the pad (in Manual) and the height fader are enabled.
    void ControlsFollowPlayback();
    void UpdateHeadphoneText();
    // The status lines' device: the one that plays, and when another was asked for, a note
    // of which and why it failed.
    void UpdateDeviceText();
    // The stored device choice's index in the device list; 0 when none is stored or it is
    // no longer listed.
    std::uint32_t StoredDeviceIndex() const;
    void ToggleObstacle(bool Scene::*obstacle);
    void OpenSoundCommand();
    void ChooseMovement(MovementMode movement);
    void PlayAction();
    void StopAction();
    void ChooseEnvironment(std::uint32_t Scene::*environment, int x, int y);
    void EnableAfterLoad();
    void SetMovementButtonsEnabled(bool enabled);
    // True when a button's highlight changed.
    bool UpdateHoverAll(int x, int y);
    void Changed() {
        if (changeObserver_) changeObserver_();
    }
    void SuppressHover();
    void UpdateCursor(int x, int y);
    void ShowAbout();
    // Whether the program was ended by a fatal failure (the device is then closed).
    bool CheckEnded();
    SceneButton& Button(SceneButtonId id) { return view_->Button(id); }

    PositioningWindowOptions options_;
    QImage aboutPicture_;
    std::unique_ptr<PositionalDevice> device_;
    std::unique_ptr<WindowPointer> pointer_;
    std::unique_ptr<Scene> scene_;
    std::unique_ptr<SceneView> view_;
    SceneCanvas* canvas_ = nullptr;
    QMenu* deviceMenu_ = nullptr;
    std::unique_ptr<QMenu> environmentMenu_;
    std::map<int, QAction*> actions_;
    // What each command does, by its number: the menus' items, the accelerators and the image
    // buttons run these through OnCommand.
    std::map<int, std::function<void()>> commands_;
    RenderMode systemMode_ = RenderMode::Software3D;
    bool hardwareOffered_ = false;
    bool eax2Offered_ = false;
    bool eax3Offered_ = false;
    bool eax4Offered_ = false;
    bool hoverSuppressed_ = false;
    bool ended_ = false;
    Qt::CursorShape cursorShape_ = Qt::ArrowCursor;
    std::function<void()> changeObserver_;
};

}  // namespace kalvona::positioning
