// BenchDevice: construction, the device open and release, the listener's moves and the
// external test wave. The test buffers are in test_buffers.cpp.
#include "bench/device/bench_device.h"

#include <cmath>
#include <new>

#include "bench/device/detail/bench_rand.h"
#include "common/caps_lines.h"
#include "common/ds_error.h"
#include "common/dummy_buffer.h"
#include "common/log.h"
#include "common/wave_check.h"
#include "common/wave_file.h"
#include "platform/sound/wave_format.h"
#include "platform/ui/user_interface.h"

namespace kalvona::bench {
namespace {

using namespace platform;

// Primary buffer flags: plain, or with the 3D listener.
constexpr std::uint32_t kPrimaryFlags = DSBCAPS_PRIMARYBUFFER;                     // 1
// CTRL3D on the primary buffer is what lets OpenDevice query the 3D listener from it.
constexpr std::uint32_t kPrimary3DFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;  // 17

constexpr const char* kWaveErrorCaption = "Error...";

// Any other mode, Mode2D among them, gets the plain primary buffer and no listener.
bool Is3DMode(BenchMode mode) {
    return mode == BenchMode::Mode3DSoftware || mode == BenchMode::Mode3DHardware ||
           mode == BenchMode::Mode3DEax;
}

void ShowWaveError(const char* text) {
    CurrentUserInterface().ShowMessage(text, kWaveErrorCaption, MessageIcon::Error);
}

// For the %d log formats, which expect an int.
int AsInt(std::uint32_t value) {
    return static_cast<int>(value);
}

}  // namespace

BenchDevice::BenchDevice(DeviceTable& table, const std::string& externalWavePath,
                         const WaveMessages& waveMessages)
    : BenchDevice(&table, nullptr, externalWavePath, waveMessages) {}

BenchDevice::BenchDevice(const std::string& externalWavePath, const WaveMessages& waveMessages)
    : BenchDevice(nullptr, std::make_unique<DeviceTable>(), externalWavePath, waveMessages) {}

// ownTable_ is declared before table_, so it is already built when table_ binds to it here;
// exactly one of `shared` and `own` is set by the two public constructors.
BenchDevice::BenchDevice(DeviceTable* shared, std::unique_ptr<DeviceTable> own,
                         const std::string& externalWavePath, const WaveMessages& waveMessages)
    : ownTable_(std::move(own)),
      table_(shared != nullptr ? *shared : *ownTable_),
      slots_(kSlotCount) {
    // A failed wave load only logs or shows a box and leaves externalWaveLoaded_ false;
    // construction still succeeds.
    ResetSlots();
    EnumerateDevices(table_);
    BuildSynthPattern();
    LoadExternalWave(externalWavePath, waveMessages);
}

BenchDevice::~BenchDevice() {
    ReleaseDevice();
}

const DeviceInfo& BenchDevice::Device(int index) const {
    // A static empty record, so the returned reference stays valid for any index.
    static const DeviceInfo kNoDevice{};
    if (index < 0 || index >= DeviceTable::kMaxDevices) return kNoDevice;
    return table_.devices[static_cast<std::size_t>(index)];
}

// The steps run in order: device, caps, cooperative level, primary buffer, primary format,
// listener, EAX object. Each failure returns at once and leaves what was made for ReleaseDevice.
Status BenchDevice::OpenDevice(WindowHandle window, int deviceIndex, int rate, BenchMode mode) {
    const DeviceInfo& record = Device(deviceIndex);
    WriteLogF("\n\nAttempt Device:%d %s (%d) ", deviceIndex, record.displayName, rate);
    const bool is3D = Is3DMode(mode);
    const bool eax = mode == BenchMode::Mode3DEax;
    WriteLog(ModeLogWord(mode));
    // A zero maxRate is only logged; the clamp then gives 0 and the later calls fail.
    if (record.maxRate == 0) WriteLog("ERROR: Device Rate is 0\n");
    WriteLog("\n");
    // Example: with minRate 4000 and maxRate 48000, a rate of 96000 becomes 48000 and a rate of
    // 2000 becomes 4000.
    const std::uint32_t fixedRate = ClampRate(static_cast<std::uint32_t>(rate), record);
    WriteLogF("Fixed rate: %d Hz\n", AsInt(fixedRate));

    // Checked before any device object is created, so this failure leaves nothing to release.
    if (eax && !record.eax2) {
        WriteLog("Device has no EAX2 support\n");
        return Status::Failed("Device has no EAX2 support");
    }

    WriteLog("DirectSoundCreate\n");
    // A record beyond the enumerated ones holds a null GUID, which the drivers read as "the
    // default device"; testing some other device than the one named would be worse than
    // failing.
    const bool enumerated = deviceIndex >= 0 && deviceIndex < table_.deviceCount;
    Status status =
        Status::Of(enumerated ? DirectSoundCreate8(&record.guid, deviceOptions_, directSound_)
                              : DSERR_NODRIVER);
    if (!status) {
        return ReportDSError("DirectSoundCreate", status);
    }

    // Set only after the device was created, so a failed creation keeps the previous current
    // device.
    currentDevice_ = deviceIndex;
    liveCaps_ = DSCAPS{};
    // GetCaps reads the structure's size, so it is set after clearing.
    liveCaps_.dwSize = sizeof(DSCAPS);
    status = Status::Of(directSound_->GetCaps(&liveCaps_));
    if (!status) {
        return ReportDSError("Caps", status);
    }
    for (const std::string& line : CapsLines(liveCaps_, CapsGroup::FreeBuffers)) {
        WriteLog(line.c_str());
    }

    window_ = window;
    status = Status::Of(directSound_->SetCooperativeLevel(window, DSSCL_EXCLUSIVE));
    if (!status) {
        return ReportDSError("Cooperative Level", status);
    }

    WriteLog(" CreatePrimaryBuffer attempt\n");
    DSBUFFERDESC primaryDescription;
    primaryDescription.dwSize = kBufferDescriptionSize;
    // The 3D flags are needed for the listener query below; 2D modes must not ask for them.
    primaryDescription.dwFlags = is3D ? kPrimary3DFlags : kPrimaryFlags;
    status = Status::Of(CreateSoundBuffer(*directSound_.get(), primaryDescription, primary_));
    if (!status) {
        return ReportDSError("Create Primary buffer attempt", status);
    }

    WriteLog(" Primary SetFormat() Ok\n");
    // The primary format is always 16-bit stereo PCM at the clamped rate; only the rate depends on
    // the request.
    WAVEFORMATEX format = MakeWaveFormat(WAVE_FORMAT_PCM, 2, fixedRate, 16);
    status = Status::Of(primary_->SetFormat(&format));
    if (!status) {
        return ReportDSError("Primary SetFormat", status);
    }

    if (is3D) {
        WriteLog(" Create Listener3D()\n");
        Ref<IDirectSound3DListener> listener;
        status = Status::Of(QueryInterface(primary_.get(), listener));
        if (!status) {
            return ReportDSError("QueryInterface Listener 3D", status);
        }
        // The audio thread reads listener_ during its pass, so it is published under the pass
        // lock.
        std::lock_guard lock(passMutex_);
        listener_ = std::move(listener);
    }

    if (eax) {
        WriteLog("Create dummy buffer\n");
        // Its Status is not checked; on failure the EAX object is built over whatever
        // dummyPropertySet_ then holds.
        CreateDummyBuffer();  // without a property set the EAX object answers "unsupported"
        WriteLog("Create EAX2 object\n");
        eax_.emplace(dummyPropertySet_.get());
    }
    return Status::Ok();
}

Status BenchDevice::CreateDummyBuffer() {
    if (!directSound_) {
        const Status status = Status::Failed(DSERR_UNINITIALIZED);
        return ReportDSError("CreateDummy", status);
    }
    return kalvona::CreateDummyBuffer(*directSound_.get(), dummyBuffer_, dummyPropertySet_);
}

platform::MixDeadlineCounter* BenchDevice::MixDeadline() const {
    platform::MixDeadlineCounter* counter = nullptr;
    // Without an open device the counter stays null.
    if (directSound_) directSound_->GetMixDeadline(&counter);
    return counter;
}

void BenchDevice::ReleaseDevice() {
    // Taking the pass lock first makes a pass that has begun finish before anything it reads is
    // released.
    std::lock_guard lock(passMutex_);
    for (std::size_t slot = 0; slot < slots_.size(); ++slot) ReleaseSlotLocked(slot);
    dummyPropertySet_.Release();
    dummyBuffer_.Release();
    listener_.Release();
    primary_.Release();
    directSound_.Release();
    ResetSlotsLocked();
}

void BenchDevice::ShutdownDevice() {
    WriteLog("Done()\n");
    // The signals are dropped before the device is released; the object cannot run another test
    // afterwards until they are rebuilt.
    externalWaveData_.reset();
    externalWaveBytes_ = 0;
    externalWaveLoaded_ = false;
    synthPattern_.clear();
    synthPattern_.shrink_to_fit();
    ReleaseDevice();
}

void BenchDevice::MoveListener() {
    std::lock_guard lock(passMutex_);
    MoveListenerLocked();
}

void BenchDevice::AudioPass() {
    std::lock_guard lock(passMutex_);
    MoveListenerLocked();
    MoveBuffersLocked();
}

void BenchDevice::MoveListenerLocked() {
    // Returns before drawing, so outside a 3D test the generator's sequence is not consumed.
    if (!playing_.load() || !listener_) return;
    // A heading between 0 and 1 radian about the vertical axis; no pitch.
    const float a = RandUnit();
    const float b = 0.0f;
    // With b fixed at 0 the front vector is (sin a, 0, −cos a) and the top vector (0, −1, 0); for
    // a = 0 the listener faces (0, 0, −1).
    listener_->SetOrientation(std::sin(a) * std::cos(b), -std::sin(b), -std::cos(a) * std::cos(b),
                              -std::sin(a) * std::sin(b), -std::cos(b), std::cos(a) * std::sin(b),
                              DS3D_IMMEDIATE);
    // Each coordinate lies between −0.5 and 0.5, a unit cube around the origin.
    const float x = RandUnit() - 0.5f;
    const float y = RandUnit() - 0.5f;
    const float z = RandUnit() - 0.5f;
    listener_->SetPosition(x, y, z, DS3D_IMMEDIATE);
}

bool BenchDevice::LoadExternalWave(const std::string& path, const WaveMessages& messages) {
    try {
        WriteLogF("LOAD: Attempt load wave file %s\n", path.c_str());
        // An allocation failure returns false instead of throwing.
        std::unique_ptr<WaveFile> wave(new (std::nothrow) WaveFile(messages));
        if (!wave) return false;
        WriteLog("LOAD: Loading wave header \n");
        if (!wave->Open(path)) {
            WriteLogF("ERROR: File %s not found or I/O error \n", path.c_str());
            return false;
        }
        const WAVEFORMATEX& format = wave->format;
        if (format.nChannels > 1) {
            ShowWaveError("ERROR: Stereo files are not supported");
            WriteLog("ERROR: Stereo files are not supported \n");
            return false;
        }
        if (format.wFormatTag != WAVE_FORMAT_PCM) {
            ShowWaveError("Sorry, compressed files are not supported.");
            return false;
        }
        // Other sample sizes, 16 among them, pass here and are judged by PlanWave below.
        if (format.wBitsPerSample == 8 || format.wBitsPerSample == 24 ||
            format.wBitsPerSample == 32) {
            ShowWaveError("Sorry, 16 bit data only");
            return false;
        }

        // The header's size may promise more than the file holds (a damaged or hostile
        // file can claim gigabytes); only what is really there is checked, allocated and
        // loaded. Data the test buffers cannot take (empty, odd, too short or too long) is
        // refused here, so that the runs play the built-in signal instead of failing.
        const WavePlan plan = PlanWave(format, wave->AvailableDataBytes(), WaveUse::AsBufferBytes);
        if (!plan.Usable()) {
            ShowWaveError(WaveFaultBoxText(plan).c_str());
            WriteLog(WaveFaultLogLine(plan).c_str());
            return false;
        }
        const std::uint32_t bytes = plan.bufferBytes;
        // The buffer is zero-initialised, which is what makes a short read leave zeros.
        std::unique_ptr<std::uint8_t[]> data(new (std::nothrow) std::uint8_t[bytes]());
        if (!data) {
            WriteLogF("ERROR: No memory for %u bytes of wave data \n", bytes);
            return false;
        }
        WriteLogF("LOAD: Loading wave data %d bytes\n", AsInt(bytes));
        wave->Read(data.get(), bytes);  // a short read leaves zeros, and the load still counts

        // The members change only here, after every check passed, so any earlier return keeps the
        // previous external signal intact.
        externalWaveData_ = std::move(data);
        externalWaveRate_ = format.nSamplesPerSec;
        externalWaveBytes_ = bytes;
        externalWaveLoaded_ = true;
        return true;
    } catch (...) {
        ShowWaveError("Load Wave fatal error (exception)");
        return false;
    }
}

}  // namespace kalvona::bench
