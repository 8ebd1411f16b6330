// The emitter of PositionalDevice: loading a wave into it, creating and filling its buffer,
// playing, fading and releasing it.
#include <algorithm>
#include <cinttypes>
#include <cstring>

#include "common/ds_error.h"
#include "common/log.h"
#include "common/wave_check.h"
#include "common/wave_file.h"
#include "platform/sound/wave_format.h"
#include "platform/system/system_services.h"
#include "platform/ui/user_interface.h"
#include "positioning/sound/positional_device.h"
#include "positioning/wave/wave_playability.h"

namespace kalvona::positioning {

using namespace platform;

namespace {

// Copies the `bytes` of `samples` into the buffer from its start; false, the failure reported,
// when the buffer cannot be locked or unlocked.
bool FillBuffer(IDirectSoundBuffer8& buffer, std::uint32_t bytes, const void* samples) {
    void* region1 = nullptr;
    void* region2 = nullptr;
    std::uint32_t bytes1 = 0;
    std::uint32_t bytes2 = 0;
    if (Status status = Status::Of(buffer.Lock(0, bytes, &region1, &bytes1, &region2, &bytes2, 0));
        !status) {
        ReportDSError("Lock", status);
        return false;
    }
    // Never more than the sample block holds, whatever regions the driver hands out.
    const auto* source = static_cast<const std::uint8_t*>(samples);
    const std::uint32_t first = std::min(bytes1, bytes);
    if (region1 != nullptr && first > 0) std::memcpy(region1, source, first);
    const std::uint32_t second = std::min(bytes2, bytes - first);
    if (region2 != nullptr && second > 0) std::memcpy(region2, source + first, second);
    if (Status status = Status::Of(buffer.Unlock(region1, bytes1, region2, bytes2)); !status) {
        ReportDSError("UnLock", status);
        return false;
    }
    return true;
}

}  // namespace

bool PositionalDevice::LoadEmitterFromFile(int index, const std::string& path) {
    try {
        return LoadEmitter(index, path);
    } catch (...) {
        // Out of memory for a huge wave, or a driver that throws: told, never fatal here.
    }
    CurrentUserInterface().ShowMessage("Fatal error (exception)", "Error...", MessageIcon::Error);
    return false;
}

bool PositionalDevice::LoadEmitter(int index, const std::string& path) {
    const auto refuse = [](const std::string& text) {
        CurrentUserInterface().ShowMessage(text, "Error...", MessageIcon::Error);
        return false;
    };
    std::vector<std::int16_t> mono;
    {
        WaveFile wave(waveMessages_);
        if (!wave.Open(path)) return refuse("File not found or load error (" + path + ")\n");
        // The one check the Open Sound dialog's panel shows too.
        const WaveVerdict verdict = JudgeEmitterWave(HeaderOf(wave));
        switch (verdict.refusal) {
            case WaveRefusal::None:
            case WaveRefusal::NoData:  // Open already failed
            case WaveRefusal::Buffer:  // the buffer's creation refuses it, logged
                break;
            case WaveRefusal::Compressed:
                return refuse("Sorry, compressed files are not supported.");
            case WaveRefusal::Not16Bit:
                return refuse("Sorry, 16 bit data only");
            case WaveRefusal::BadFormat:
                WriteLog(WaveFaultLogLine(verdict.plan).c_str());
                return refuse(WaveFaultBoxText(verdict.plan));
        }
        // Every size, division and count below comes from the checked plan; the data is
        // sized by what the file really holds, never by the header's claim.
        std::vector<std::uint8_t> data(wave.AvailableDataBytes(), 0);
        wave.Read(data.data(), static_cast<std::uint32_t>(data.size()));
        mono = MixToMono(data.data(), data.size(), wave.format);

        emitter_.format = MakeWaveFormat(WAVE_FORMAT_PCM, 1, wave.format.nSamplesPerSec, 16);
    }
    const auto bytes = static_cast<std::uint32_t>(mono.size() * sizeof(std::int16_t));
    if (!AllocateEmitter(index, bytes, mono.data())) return false;

    SplitWavePath(path);
    windowTitle_ = std::string(kWindowTitle) + " - " + fileName_ + extension_;
    if (titleObserver_) titleObserver_(windowTitle_);
    emitterLoaded_ = true;
    return true;
}

void PositionalDevice::SplitWavePath(const std::string& path) {
    // Linux paths have no drive; the directory keeps its last '/', the extension its '.'.
    drive_.clear();
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    directory_ = path.substr(0, nameStart);
    const std::string name = path.substr(nameStart);
    const std::size_t dot = name.rfind('.');
    fileName_ = dot == std::string::npos ? name : name.substr(0, dot);
    extension_ = dot == std::string::npos ? std::string() : name.substr(dot);
}

bool PositionalDevice::AllocateEmitter(int index, std::uint32_t bytes, const void* samples) {
    WriteLogF("EmitterAlloc(%d) %d %d bytes %" PRIXPTR "\n", static_cast<int>(mode_), index,
              static_cast<int>(bytes), reinterpret_cast<std::uintptr_t>(samples));
    EmitterSlot* slot = Slot(index);
    if (slot == nullptr || !directSound_) {
        // No emitter of that number, or no open device to make it on.
        ReportDSError("Create SoundBuffer ", DSERR_UNINITIALIZED);
        return false;
    }

    DSBUFFERDESC description;
    description.dwSize = kBufferDescriptionSize;
    description.dwFlags = EmitterBufferFlags(mode_);
    description.dwBufferBytes = bytes;
    description.lpwfxFormat = &slot->format;
    description.guid3DAlgorithm = DS3DALG_DEFAULT;
    Status status = Status::Of(CreateSoundBuffer(*directSound_.get(), description, slot->buffer));
    if (!status) {
        ReportDSError("Create SoundBuffer ", status);
        return false;
    }
    if (status = Status::Of(QueryInterface(slot->buffer.get(), slot->buffer8)); !status) {
        ReportDSError("Query IID_IDirectSoundBuffer8", status);
        return false;
    }
    if (status = Status::Of(QueryInterface(slot->buffer8.get(), slot->buffer3D)); !status) {
        ReportDSError("Query IID_IDirectSound3DBuffer8", status);
        return false;
    }
    if (mode_ > RenderMode::Hardware3D) {
        if (status = Status::Of(QueryInterface(slot->buffer3D.get(), slot->sourceProperties));
            !status) {
            ReportDSError("QueryInteface:IID_IKsPropertySet", status);
            return false;
        }
    }

    if (!FillBuffer(*slot->buffer8.get(), bytes, samples)) return false;

    if (status = Status::Of(slot->buffer3D->SetMinDistance(0.5f, DS3D_IMMEDIATE)); !status) {
        ReportDSError("SetMinDistance", status);
        return false;
    }
    return true;
}

bool PositionalDevice::IsEmitterPlaying(int index) {
    EmitterSlot* slot = Slot(index);
    if (slot == nullptr || !slot->buffer8) return false;
    std::uint32_t status = 0;
    if (!Status::Of(slot->buffer8->GetStatus(&status))) return false;
    return (status & DSBSTATUS_PLAYING) != 0;
}

void PositionalDevice::StartEmitter(int index) {
    EmitterSlot* slot = Slot(index);
    if (slot == nullptr || !slot->buffer8 || !slot->buffer) return;
    if (IsEmitterPlaying(index)) return;
    slot->buffer->SetVolume(DSBVOLUME_MIN);
    slot->buffer8->Play(0, 0, DSBPLAY_LOOPING);
    if (IsEmitterPlaying(index) && mode_ == RenderMode::Eax4 && eax4_ &&
        !eax4_->InitSends(slot->sourceProperties.get())) {
        ReportDSError("EAX4: Can not initialize Sends configuration", MakeResult(0xDEADBEEFu));
    }
    FadeIn(index);
}

void PositionalDevice::StopEmitter(int index) {
    EmitterSlot* slot = Slot(index);
    if (slot == nullptr || !slot->buffer8) return;
    slot->buffer8->Stop();
}

void PositionalDevice::FadeIn(int index) {
    EmitterSlot* slot = Slot(index);
    if (slot == nullptr || !slot->buffer) return;
    // 26 steps of 2 dB from −50 dB, 5 ms apart.
    for (std::int32_t volume = -5000; volume <= 0; volume += 200) {
        slot->buffer->SetVolume(volume);
        Sleep(5);
    }
    slot->buffer->SetVolume(DSBVOLUME_MAX);
}

void PositionalDevice::FadeOut(int index) {
    EmitterSlot* slot = Slot(index);
    if (slot == nullptr || !slot->buffer) return;
    // 25 steps of 2 dB from 0 dB down to −48 dB, 5 ms apart, then silence.
    for (std::int32_t volume = 0; volume >= -4800; volume -= 200) {
        slot->buffer->SetVolume(volume);
        Sleep(5);
    }
    slot->buffer->SetVolume(DSBVOLUME_MIN);
}

void PositionalDevice::ReleaseEmitter(int index) {
    EmitterSlot* slot = Slot(index);
    if (slot == nullptr || !slot->buffer || !slot->buffer8 || !slot->buffer3D) return;
    if (IsEmitterPlaying(index)) {
        FadeOut(index);
        slot->buffer8->Stop();
    }
    slot->sourceProperties.Release();
    slot->buffer3D.Release();
    slot->buffer8.Release();
    slot->buffer.Release();
}

bool PositionalDevice::ReloadEmitter(int index, const std::string& path, bool reloadOnly) {
    if (!reloadOnly) {
        wavePath_ = path;
    } else if (!emitterLoaded_) {
        return true;
    }
    ReleaseEmitter(index);
    if (!LoadEmitterFromFile(index, path)) {
        WriteLogF("ERROR: LoadEmitterFromFile (%s) ", path.c_str());
        EndProgramFatally(kEmitterLoadFailedMessage);
        return false;
    }
    StartEmitter(index);
    return true;
}

}  // namespace kalvona::positioning
