// The window's commands: what the menus, the accelerators and the image buttons switch, and how
// the window keeps what the listener hears in step with what it shows. After every change of
// device, of rendering system, of headphone rendering and after Stop and Play, the device has
// been sent what the window shows: an obstacle that is off has sent 0, the environments, their
// mix and the pans in force have been sent to a device that was opened anew, the System menu's
// checks show the obstacles that are on, and the pad and height fader are enabled while the
// emitter plays.
#include "common/log.h"
#include "positioning/sound/device_list.h"
#include "positioning/window/positioning_window.h"
#include "positioning/window/wave_selection.h"

namespace kalvona::positioning {

namespace {

constexpr int kObstacleCommands[] = {kCommandEnableOcclusions, kCommandEnableObstructions,
                                     kCommandEnableExclusions};

}  // namespace

void PositioningWindow::OnCommand(int id) {
    if (ended_) return;
    const auto command = commands_.find(id);
    if (command != commands_.end()) command->second();
    Changed();
}

void PositioningWindow::OpenSoundCommand() {
    OpenSound(*device_, options_.folder);
    if (CheckEnded()) return;
    // A chosen wave plays; after Cancel the emitter is as it was, and a stopped one keeps its
    // pad and height fader disabled.
    SetMovementButtonsEnabled(true);
    scene_->pad.disabled = true;
    scene_->heightFader.disabled = true;
    ControlsFollowPlayback();
}

void PositioningWindow::ChooseMovement(MovementMode movement) {
    // The pad places a playing emitter in Manual; a stopped one waits for Play.
    scene_->pad.disabled = movement != MovementMode::Manual || !device_->IsEmitterPlaying(0);
    SelectMovement(movement);
}

void PositioningWindow::ReopenWithSystem(RenderMode mode) {
    if (!device_->Reopen()) {
        ended_ = true;
        return;
    }
    if (!SelectSystem(mode) && !ended_) ReloadWave();
    if (ended_) return;
    // Another device than the one in use opened: its offers decide the System menu.
    if (device_->fallback().used) {
        RefreshSystemMenu();
        if (CheckEnded()) return;
    }
    // The reload started the emitter, even after Stop.
    ControlsFollowPlayback();
    CheckDevice(device_->currentDevice());
    UpdateDeviceText();
    UpdateHeadphoneText();
}

void PositioningWindow::ToggleHeadphones() {
    const bool on = !device_->headphones();
    device_->SetHeadphones(on);
    StoreHeadphones(on);
    SetChecked(kCommandHeadphones, on);
    // The output format is chosen when the device opens: it is opened anew, with the
    // rendering system, environments and obstacles in force.
    ReopenWithSystem(systemMode_);
}

void PositioningWindow::ControlsFollowPlayback() {
    if (!device_->IsEmitterPlaying(0)) return;
    scene_->pad.disabled = scene_->movement != MovementMode::Manual;
    scene_->heightFader.disabled = false;
}

void PositioningWindow::UpdateHeadphoneText() {
    view_->headphoneText = HeadphoneStatusText(device_->headphones(), device_->headphoneStatus());
}

void PositioningWindow::ToggleObstacle(bool Scene::*obstacle) {
    const bool on = !(scene_.get()->*obstacle);
    scene_->occlusionOn = false;
    scene_->obstructionOn = false;
    scene_->exclusionOn = false;
    scene_.get()->*obstacle = on;
    RefreshSystemMenu();
}

void PositioningWindow::PlayAction() {
    scene_->pad.disabled = scene_->movement != MovementMode::Manual;
    scene_->heightFader.disabled = false;
    device_->StartEmitter(0);
}

void PositioningWindow::StopAction() {
    scene_->pad.disabled = true;
    scene_->heightFader.disabled = true;
    device_->StopEmitter(0);
}

bool PositioningWindow::SelectSystem(RenderMode mode) {
    for (const SystemCommand& system : kSystemCommands) SetChecked(system.command, false);
    DisableEaxControls();

    systemMode_ = mode;
    view_->system = mode;
    device_->SetMode(mode);
    bool reloaded = false;
    if (device_->emitterMode() != mode) {
        device_->SetEmitterMode(mode);
        reloaded = true;
        if (!ReloadWave()) return true;
    }

    const bool eax =
        mode == RenderMode::Eax2 || mode == RenderMode::Eax3 || mode == RenderMode::Eax4;
    view_->systemText = RenderModeText(mode);
    for (const SystemCommand& system : kSystemCommands) {
        if (system.mode == mode) SetChecked(system.command, true);
    }
    if (!eax) {
        scene_->occlusionOn = false;
        scene_->obstructionOn = false;
        scene_->exclusionOn = false;
        return reloaded;
    }
    EnableEaxControls(mode);
    return reloaded;
}

void PositioningWindow::DisableEaxControls() {
    for (int command : kObstacleCommands) {
        SetChecked(command, false);
        SetEnabled(command, false);
    }
    for (SceneButtonId id :
         {SceneButtonId::Occlusion, SceneButtonId::Obstruction, SceneButtonId::Exclusion,
          SceneButtonId::Environment1, SceneButtonId::Environment2}) {
        Button(id).disabled = true;
    }
    scene_->panFader1.disabled = true;
    scene_->panFader2.disabled = true;
    scene_->mixFader.disabled = true;
}

void PositioningWindow::EnableEaxControls(RenderMode mode) {
    const bool eax3Or4 = mode == RenderMode::Eax3 || mode == RenderMode::Eax4;
    SetEnabled(kCommandEnableOcclusions, true);
    SetEnabled(kCommandEnableObstructions, true);
    SetEnabled(kCommandEnableExclusions, eax3Or4);
    if (mode == RenderMode::Eax2) scene_->exclusionOn = false;
    // An obstacle stays on across a change between EAX systems: its item shows it.
    SetChecked(kCommandEnableOcclusions, scene_->occlusionOn);
    SetChecked(kCommandEnableObstructions, scene_->obstructionOn);
    SetChecked(kCommandEnableExclusions, scene_->exclusionOn);
    // The device was opened anew: environments, mix and pans as the window shows them.
    scene_->ResendReverb();
    Button(SceneButtonId::Occlusion).disabled = false;
    Button(SceneButtonId::Obstruction).disabled = false;
    Button(SceneButtonId::Environment1).disabled = false;
    if (eax3Or4) {
        Button(SceneButtonId::Exclusion).disabled = false;
        Button(SceneButtonId::Environment2).disabled = false;
        scene_->panFader1.disabled = false;
        scene_->mixFader.disabled = false;
    }
    if (mode == RenderMode::Eax4) scene_->panFader2.disabled = false;
}

void PositioningWindow::RefreshSystemMenu() {
    for (int command :
         {kCommandSystemHardware, kCommandSystemEax2, kCommandSystemEax3, kCommandSystemEax4}) {
        SetEnabled(command, true);
    }
    for (int command : kObstacleCommands) SetChecked(command, false);

    hardwareOffered_ = device_->Offers(RenderMode::Hardware3D);
    eax2Offered_ = device_->Offers(RenderMode::Eax2);
    eax3Offered_ = device_->Offers(RenderMode::Eax3);
    eax4Offered_ = device_->Offers(RenderMode::Eax4);
    SetEnabled(kCommandSystemHardware, hardwareOffered_);
    SetEnabled(kCommandSystemEax2, eax2Offered_);
    SetEnabled(kCommandSystemEax3, eax3Offered_);
    SetEnabled(kCommandSystemEax4, eax4Offered_);

    // Whatever the last frames sent is cleared, exclusion too (its last amount would go on
    // damping the reverb); the next frame sends the switch that is on.
    device_->SetOcclusion(0.0f);
    device_->SetObstruction(0.0f);
    device_->SetExclusion(0.0f);

    if (scene_->occlusionOn) {
        SetChecked(kCommandEnableOcclusions, true);
        scene_->obstructionOn = false;
        scene_->exclusionOn = false;
    }
    if (scene_->obstructionOn) {
        SetChecked(kCommandEnableObstructions, true);
        scene_->occlusionOn = false;
        scene_->exclusionOn = false;
    }
    if (scene_->exclusionOn) {
        SetChecked(kCommandEnableExclusions, true);
        scene_->occlusionOn = false;
        scene_->obstructionOn = false;
    }

    const bool offered = systemMode_ == RenderMode::Software3D ||
                         (systemMode_ == RenderMode::Hardware3D && hardwareOffered_) ||
                         (systemMode_ == RenderMode::Eax2 && eax2Offered_) ||
                         (systemMode_ == RenderMode::Eax3 && eax3Offered_) ||
                         (systemMode_ == RenderMode::Eax4 && eax4Offered_);
    if (!offered) SelectSystem(RenderMode::Software3D);
}

void PositioningWindow::SelectMovement(MovementMode movement) {
    for (const MovementCommand& command : kMovementCommands) {
        SetChecked(command.command, command.mode == movement);
    }
    scene_->movement = movement;
    view_->movementText = MovementModeText(movement);
}

void PositioningWindow::CheckDevice(std::uint32_t index) {
    for (std::uint32_t i = 0; i < device_->devices().count; ++i) {
        SetChecked(kDeviceCommandBase + static_cast<int>(i), false);
    }
    SetChecked(kDeviceCommandBase + static_cast<int>(index), true);
}

void PositioningWindow::SelectDevice(std::uint32_t index) {
    if (ended_) return;
    CheckDevice(index);
    // The choice is kept for the next start.
    if (device_->devices().Lists(index)) StoreDevice(device_->devices()[index].text);
    const bool reopened = index != device_->currentDevice();
    if (!device_->Restart(index) || CheckEnded()) {
        ended_ = true;
        return;
    }
    scene_->occlusionOn = false;
    scene_->obstructionOn = false;
    scene_->exclusionOn = false;
    RefreshSystemMenu();
    if (CheckEnded()) return;
    if (reopened) {
        // A new device knows nothing of the environments and pans the window shows.
        scene_->ResendReverb();
        ControlsFollowPlayback();
        UpdateHeadphoneText();
    }
    // A device that failed gave way to another: its item is checked.
    CheckDevice(device_->currentDevice());
    UpdateDeviceText();
}

}  // namespace kalvona::positioning
