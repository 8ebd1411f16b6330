/*
 * Opens, describes and tears down the positioning program's DirectSound device, and forwards EAX
 * calls to it by render mode. Open builds its objects in a fixed order: device, caps, cooperative
 * level, primary buffer and format, listener orientation, dummy buffer, EAX objects, headphone
 * status. It stops at the first failure, which Failed records. OpenPreferred wraps Open with a
 * fallback over the listed devices, and Restart and Reopen go through Close and OpenPreferred,
 * ending the program when nothing opens. The dispatch methods read mode_ and reach only the EAX
 * object of that mode.
 */
#include "positioning/sound/positional_device.h"

#include <cstdio>
#include <string>

#include "common/caps_lines.h"
#include "common/ds_error.h"
#include "common/dummy_buffer.h"
#include "common/log.h"
#include "platform/sound/wave_format.h"
#include "platform/ui/user_interface.h"

namespace kalvona::positioning {

using namespace platform;

const char* RenderModeText(RenderMode mode) {
    switch (mode) {
        case RenderMode::Software3D:
            return "Direct Sound 3D sofware";
        case RenderMode::Hardware3D:
            return "Direct Sound 3D hardware";
        case RenderMode::Eax2:
            return "Direct Sound 3D + EAX2";
        case RenderMode::Eax3:
            return "Direct Sound 3D + EAX3";
        case RenderMode::Eax4:
            return "Direct Sound 3D + EAX4 Advanced HD";
    }
    // Reached only for a value outside the enumerators, such as one cast from a stored integer.
    return "";
}

std::string HeadphoneStatusText(bool requested, HeadphoneStatus status) {
    switch (status) {
        case HeadphoneStatus::Active:
            // Asked off and still in use: the user's OpenAL Soft configuration ("hrtf = true")
            // forces it, and the program cannot turn it off.
            return requested ? "HRTF" : "HRTF forced by configuration";
        case HeadphoneStatus::Denied:
            return requested ? "HRTF refused by configuration" : "";
        case HeadphoneStatus::UnsupportedFormat:
            return requested ? "HRTF refused: unsupported output format" : "";
        case HeadphoneStatus::Unavailable:
            return requested ? "HRTF refused: not on this device" : "";
        // Requested but off reads the same as unavailable, at the final return.
        case HeadphoneStatus::Off:
            break;
    }
    return requested ? "HRTF refused: not on this device" : "";
}

std::uint32_t EmitterBufferFlags(RenderMode mode) {
    constexpr std::uint32_t k3D = DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRL3D;
    switch (mode) {
        case RenderMode::Software3D:
            return k3D | DSBCAPS_LOCSOFTWARE;
        case RenderMode::Hardware3D:
            return k3D | DSBCAPS_LOCHARDWARE;
        case RenderMode::Eax2:
        case RenderMode::Eax3:
        case RenderMode::Eax4:
            // The driver places EAX buffers where it can serve their properties.
            return k3D | DSBCAPS_LOCDEFER;
    }
    // Only a value outside the enumerators gets no flags.
    return 0;
}

// The device list is made once here, so an index keeps naming the same device for the object's
// whole life.
PositionalDevice::PositionalDevice(WaveMessages waveMessages)
    : waveMessages_(std::move(waveMessages)), devices_(EnumerateDevices()) {}

// ReleaseAll rather than Close: ReleaseEmitter's fade-out is skipped, though the emitter's
// references are still dropped.
PositionalDevice::~PositionalDevice() {
    ReleaseAll();
}

Status PositionalDevice::Open(std::uint32_t deviceIndex, WindowHandle window,
                              std::uint32_t sampleRate) {
    // Checked before devices_[deviceIndex] is touched; an unlisted index goes straight to
    // DSERR_NODRIVER.
    const bool listed = devices_.Lists(deviceIndex);
    WriteLogF("DirectSoundCreate: %s\n", devices_.Text(deviceIndex));
    // Reset first, so lastFailure() and headphoneStatus() describe only this attempt.
    headphoneStatus_ = HeadphoneStatus::Off;
    lastFailure_.clear();
    lastFailureWords_.clear();
    DeviceOptions options;
    options.headphones = headphones_;
    options.headphonesBothWays = true;
    Status status =
        Status::Of(listed ? DirectSoundCreate8(&devices_[deviceIndex].guid, options, directSound_)
                          : DSERR_NODRIVER);
    if (!status) {
        return Failed("DirectSoundCreate", status);
    }
    // Set as soon as the device exists, so a failure in a later step still leaves deviceIndex_
    // naming this device.
    deviceIndex_ = deviceIndex;

    caps_ = DSCAPS{};
    // GetCaps needs the size filled in; the rest is zeroed so no stale capability survives a
    // failed call.
    caps_.dwSize = sizeof(DSCAPS);
    if (status = Status::Of(directSound_->GetCaps(&caps_)); !status) {
        return Failed("Caps", status);
    }
    // Offers(Hardware3D) reads this; zero hardware 3D buffers means software emulation.
    hardware3D_ = caps_.dwMaxHw3DAllBuffers != 0;
    // Told in the log, not on standard output, where nobody asked for them.
    WriteLog(hardware3D_ ? " (Hardware accelerated mode)\n" : " (Software emulation mode)\n");
    WriteLog(" DSCAPS:\n");
    for (const std::string& line : CapsLines(caps_, CapsGroup::MaxBuffers)) WriteLog(line.c_str());

    // Kept before any later step can fail, so Restart and Reopen reuse the window even after a
    // failed Open.
    window_ = window;
    if (status = Status::Of(directSound_->SetCooperativeLevel(window, DSSCL_EXCLUSIVE)); !status) {
        return Failed("Cooperative Level", status);
    }

    WriteLog(" CreatePrimaryBuffer attempt 1\n");
    DSBUFFERDESC primary;
    primary.dwSize = kBufferDescriptionSize;
    // DSBCAPS_CTRL3D on the primary buffer is what lets the 3D listener be queried from it below.
    primary.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
    primary.guid3DAlgorithm = DS3DALG_DEFAULT;
    if (status = Status::Of(CreateSoundBuffer(*directSound_.get(), primary, primaryBuffer_));
        !status) {
        return Failed("Create Primary buffer attempt", status);
    }

    // Written before the call, as the log has always had it.
    WriteLog(" Primary SetFormat() Ok\n");
    // With kSampleRate this is 44100 Hz, two channels, 16 bits.
    const WAVEFORMATEX output = MakeWaveFormat(WAVE_FORMAT_PCM, 2, sampleRate, 16);
    if (status = Status::Of(primaryBuffer_->SetFormat(&output)); !status) {
        return Failed("Primary SetFormat", status);
    }

    WriteLog(" Create Listener3D()\n");
    if (status = Status::Of(QueryInterface(primaryBuffer_.get(), listener_)); !status) {
        return Failed("QueryInterface Listener 3D", status);
    }

    // The scene is seen from above. Facing −z with the head towards −y puts the top of the
    // screen ahead of the listener and screen right on its right, with the emitter's position
    // sent as (screen x, height, screen y); a positive height then lies below the listener in
    // its own frame.
    WriteLog("Change Listener3D Orientation\n");
    D3DVECTOR front;
    D3DVECTOR top;
    if (status = Status::Of(listener_->GetOrientation(&front, &top)); !status) {
        return Failed("GetOrientation", status);
    }
    // Only front.z and top.y are replaced; the other components come from GetOrientation, so a
    // default front (0, 0, 1) and top (0, 1, 0) become (0, 0, −1) and (0, −1, 0).
    if (status = Status::Of(listener_->SetOrientation(front.x, front.y, -1.0f, top.x, -1.0f, top.z,
                                                      DS3D_IMMEDIATE));
        !status) {
        return Failed("SetOrientation", status);
    }

    WriteLog("Create dummy buffer\n");
    // Its status is not checked: Open goes on, and the EAX objects get whatever propertySet_
    // holds, reporting nothing supported if it is null.
    CreateDummyBuffer();

    WriteLog("Create EAX2 object\n");
    // eax2_ and eax3_ are the same class on the same property set; the mode decides which of their
    // methods are called.
    eax2_ = std::make_unique<EaxListener>(propertySet_.get());
    WriteLog("Create EAX3 object\n");
    eax3_ = std::make_unique<EaxListener>(propertySet_.get());
    WriteLog("Create EAX4 object\n");
    eax4_ = std::make_unique<Eax4Context>(propertySet_.get(), true);

    // Asked after the primary format is set, which resets the output.
    HeadphoneStatus headphones = HeadphoneStatus::Off;
    if (!Status::Of(directSound_->GetHeadphoneStatus(&headphones))) {
        // A failed query counts as unavailable, so the status line still says something when
        // headphones were asked for.
        headphones = HeadphoneStatus::Unavailable;
    }
    headphoneStatus_ = headphones;
    // Logged only when headphones were asked for or are forced on.
    if (headphones_ || headphones == HeadphoneStatus::Active) {
        WriteLogF("Headphones: %s\n", HeadphoneStatusText(headphones_, headphones).c_str());
    }
    return Status::Ok();
}

Status PositionalDevice::Failed(const char* context, const Status& status) {
    ReportDSError(context, status);
    lastResult_ = DSErrorName(status.result());
    // For example "DirectSoundCreate: DSERR_NODRIVER", with lastResult_ holding "DSERR_NODRIVER".
    lastFailure_ = std::string(context) + ": " + lastResult_;
    lastFailureWords_ = DescribeDSFailure(context, status.result());
    // The returned status keeps the original result code, so callers can tell the failures apart.
    return Status::Failed(status.result(), lastFailure_);
}

Status PositionalDevice::OpenPreferred(std::uint32_t preferred, WindowHandle window) {
    // Cleared on every call, so an earlier fallback is not reported after a direct success.
    fallback_ = OpenFallback{};
    const Status preferredStatus = Open(preferred, window, kSampleRate);
    if (preferredStatus) {
        currentDevice_ = preferred;
        return preferredStatus;
    }
    // Copied because each later Open clears lastFailure_ and lastFailureWords_ and overwrites
    // lastResult_.
    const std::string reason = lastFailure_;
    const std::string result = lastResult_;
    const std::string words = lastFailureWords_;
    // The others in the list's order; the software renderer, which needs no sound hardware
    // or server, is listed last.
    for (std::uint32_t i = 0; i < devices_.count; ++i) {
        if (i == preferred) continue;
        // Releases what the previous failed Open left behind before the next attempt builds on the
        // same members.
        Close();
        // A failing Open here overwrites the recorded failure; the preferred device's failure is
        // put back after the loop.
        if (!Open(i, window, kSampleRate)) continue;
        currentDevice_ = i;
        fallback_.used = true;
        fallback_.failedDevice = preferred;
        fallback_.reason = reason;
        fallback_.result = result;
        fallback_.words = words;
        // devices_.Text is used for the failed index and devices_[i].text for the one that opened.
        const std::string failed = devices_.Text(preferred);
        // Two lines: each stays within the log's line length.
        WriteLogF("Device fallback: %s failed (%s)\n", failed.c_str(), reason.c_str());
        WriteLogF("Device fallback: playing on %s\n", devices_[i].text);
        CurrentUserInterface().ShowMessage(FallbackBoxText(), "Sound device", MessageIcon::Warning);
        return Status::Ok();
    }
    lastFailure_ = reason;
    lastFailureWords_ = words;
    return preferredStatus;
}

std::string PositionalDevice::FallbackBoxText() const {
    if (!fallback_.used) return "";
    const std::string failed = devices_.Text(fallback_.failedDevice);
    return "The sound device \"" + failed + "\" could not be used.\n" + fallback_.words +
           "\nPlaying on \"" + devices_[deviceIndex_].text + "\" instead.\n" + LogDetailsSentence();
}

std::string PositionalDevice::FallbackStatusText() const {
    if (!fallback_.used) return "";
    const std::string failed = devices_.Text(fallback_.failedDevice);
    return failed + " failed: " + fallback_.result;
}

Status PositionalDevice::CreateDummyBuffer() {
    if (!directSound_) return Status::Failed(DSERR_UNINITIALIZED);
    // The dummy buffer and its property set are written into the members, which ReleaseAll later
    // releases.
    return kalvona::CreateDummyBuffer(*directSound_.get(), dummyBuffer_, propertySet_);
}

void PositionalDevice::Close() {
    // ReleaseEmitter fades out and stops a playing emitter before its buffers go; ReleaseAll then
    // drops the device objects.
    ReleaseEmitter(0);
    ReleaseAll();
}

void PositionalDevice::ReleaseAll() {
    headphoneStatus_ = HeadphoneStatus::Off;
    // The EAX objects hold the property set without a reference: they go first.
    eax2_.reset();
    eax3_.reset();
    eax4_.reset();
    // Each interface goes before the object it came from: property set before dummy buffer,
    // listener before primary buffer, all before the device.
    propertySet_.Release();
    dummyBuffer_.Release();
    listener_.Release();
    primaryBuffer_.Release();
    directSound_.Release();
    // What a half-made emitter left behind.
    emitter_.sourceProperties.Release();
    emitter_.buffer3D.Release();
    emitter_.buffer8.Release();
    emitter_.buffer.Release();
}

std::string PositionalDevice::FatalBoxText(const char* message) const {
    std::string text = message;
    // Compares the text, not the pointer, so any message equal to kDirectSoundFailedMessage gets
    // the plain-words failure.
    if (text == kDirectSoundFailedMessage && !lastFailureWords_.empty()) {
        text += "\n" + lastFailureWords_;
    }
    return text + "\n" + LogDetailsSentence();
}

void PositionalDevice::EndProgramFatally(const char* message) {
    // Box first, then Close, then EndProgram; where EndProgram returns, callers see false and must
    // stop.
    CurrentUserInterface().ShowMessage(FatalBoxText(message), "Error...", MessageIcon::Error);
    Close();
    CurrentUserInterface().EndProgram(kFatalExitCode);
}

bool PositionalDevice::Restart(std::uint32_t deviceIndex) {
    WriteLog("Restart()\n");
    // The same device returns at once without reopening; "Restart()" is logged either way.
    if (deviceIndex == currentDevice_) return true;
    Close();
    if (!OpenPreferred(deviceIndex, window_)) {
        EndProgramFatally(kDirectSoundFailedMessage);
        return false;
    }
    const std::string path = wavePath_;
    // Reloads only when an emitter was loaded before: emitterLoaded_ is not cleared by Close.
    return ReloadEmitter(0, path, true);
}

bool PositionalDevice::Reopen() {
    // Close has released the emitter, and nothing here starts it again.
    Close();
    if (!OpenPreferred(currentDevice_, window_)) {
        EndProgramFatally(kDirectSoundFailedMessage);
        return false;
    }
    return true;
}

bool PositionalDevice::Offers(RenderMode mode) const {
    switch (mode) {
        case RenderMode::Software3D:
            return true;
        case RenderMode::Hardware3D:
            return hardware3D_;
        case RenderMode::Eax2:
            return eax2_ && eax2_->Eax2Supported();
        case RenderMode::Eax3:
            return eax3_ && eax3_->Eax3Supported();
        case RenderMode::Eax4:
            // The EAX objects exist only once Open reached them; each EAX check queries the device
            // anew.
            return eax4_ && eax4_->Available();
    }
    return false;
}

void PositionalDevice::ApplyEnvironments(std::uint32_t environment1, std::uint32_t environment2,
                                         float mix) {
    // EAX 2 takes only the first environment; every status here is discarded.
    if (mode_ == RenderMode::Eax2 && eax2_) eax2_->SetEax2Environment(environment1);
    if (mode_ == RenderMode::Eax3 && eax3_) {
        eax3_->SetEax3Environments(environment1, environment2, mix);
    }
    if (mode_ == RenderMode::Eax4 && eax4_) eax4_->SetEnvironments(environment1, environment2, mix);
}

void PositionalDevice::SetReverbPan(float angle1, float magnitude, float angle2,
                                    bool sameEnvironment) {
    // EAX 3 uses only angle1 and magnitude; angle2 and sameEnvironment reach only EAX 4.
    if (mode_ == RenderMode::Eax3 && eax3_) eax3_->SetEax3Pan(angle1, magnitude);
    if (mode_ == RenderMode::Eax4 && eax4_) {
        eax4_->SetPan(angle1, magnitude, angle2, sameEnvironment);
    }
}

void PositionalDevice::SetOcclusion(float amount) {
    // Null outside the EAX modes, since AllocateEmitter queries the set only above Hardware3D; the
    // EAX setters then do nothing.
    IKsPropertySet* source = emitter_.sourceProperties.get();
    if (mode_ == RenderMode::Eax2 && eax2_) eax2_->SetEax2Occlusion(source, amount);
    if (mode_ == RenderMode::Eax3 && eax3_) eax3_->SetEax3Occlusion(source, amount);
    if (mode_ == RenderMode::Eax4 && eax4_) eax4_->SetOcclusion(source, amount);
}

void PositionalDevice::SetObstruction(float amount) {
    IKsPropertySet* source = emitter_.sourceProperties.get();
    if (mode_ == RenderMode::Eax2 && eax2_) eax2_->SetEax2Obstruction(source, amount);
    if (mode_ == RenderMode::Eax3 && eax3_) eax3_->SetEax3Obstruction(source, amount);
    if (mode_ == RenderMode::Eax4 && eax4_) eax4_->SetObstruction(source, amount);
}

void PositionalDevice::SetExclusion(float amount) {
    IKsPropertySet* source = emitter_.sourceProperties.get();
    // There is no EAX 2 exclusion here.
    if (mode_ == RenderMode::Eax3 && eax3_) eax3_->SetEax3Exclusion(source, amount);
    if (mode_ == RenderMode::Eax4 && eax4_) eax4_->SetExclusion(source, amount);
}

}  // namespace kalvona::positioning
