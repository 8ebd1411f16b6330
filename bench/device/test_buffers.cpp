// BenchDevice: the test-buffer slots (128, more for a capacity run), the built-in test signal, and
// the creation, playing, stopping, release and movement of the test buffers.
#include <algorithm>
#include <cstring>

#include "bench/device/bench_device.h"
#include "bench/device/detail/bench_rand.h"
#include "common/ds_error.h"
#include "platform/sound/wave_format.h"
#include "platform/system/system_services.h"

namespace kalvona::bench {
namespace {

using namespace platform;

// How long StopAll waits before it stops anything, in ms: one audio-thread period.
constexpr std::uint32_t kStopSettleMs = 50;

// A coordinate drawn uniformly from −1 to 1.
float RandCoordinate() {
    return RandUnit() * 2.0f - 1.0f;
}

// Point n of an even spread over the cube from −1 to 1 (the additive recurrence of the
// plastic number in three dimensions): fixed for each slot, no draw from the generator.
D3DVECTOR SpreadPoint(std::size_t n) {
    constexpr double kA[3] = {0.8191725133961645, 0.6710436067037893, 0.5497004779019703};
    const auto coordinate = [n](double a) {
        const double t = 0.5 + a * static_cast<double>(n);
        return static_cast<float>((t - static_cast<double>(static_cast<std::uint64_t>(t))) * 2.0 -
                                  1.0);
    };
    return D3DVECTOR{coordinate(kA[0]), coordinate(kA[1]), coordinate(kA[2])};
}

bool IsPlaying(IDirectSoundBuffer8& buffer) {
    std::uint32_t status = 0;
    buffer.GetStatus(&status);
    return (status & DSBSTATUS_PLAYING) != 0;
}

}  // namespace

std::uint32_t TestBufferFlags(BenchMode mode) {
    switch (mode) {
        case BenchMode::Mode2D:
            return DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS | DSBCAPS_LOCDEFER;
        case BenchMode::Mode3DSoftware:
            return DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRL3D | DSBCAPS_LOCSOFTWARE;
        case BenchMode::Mode3DHardware:
        case BenchMode::Mode3DEax:
            return DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRL3D | DSBCAPS_LOCDEFER;
        case BenchMode::Mode3DLocHardware:
            return DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRL3D | DSBCAPS_LOCHARDWARE;
    }
    return 0;
}

std::uint32_t ClampRate(std::uint32_t rate, const DeviceInfo& device) {
    if (rate < device.minRate) rate = device.minRate;
    if (rate >= device.maxRate) rate = device.maxRate;
    return rate;
}

void BenchDevice::ResetSlots() {
    std::lock_guard lock(passMutex_);
    ResetSlotsLocked();
}

void BenchDevice::ResetSlotsLocked() {
    // Callers release first; whatever one left is given back here rather than leaked.
    for (TestBuffer& slot : slots_) {
        slot.propertySet.Release();
        slot.buffer3D.Release();
        slot.buffer8.Release();
        slot.buffer.Release();
    }
    eax_.reset();
    directSound_.Release();
    primary_.Release();
    listener_.Release();
    dummyBuffer_.Release();
    dummyPropertySet_.Release();
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        TestBuffer& slot = slots_[i];
        if (i < static_cast<std::size_t>(kSlotCount)) {
            slot.position.x = RandCoordinate();
            slot.position.y = RandCoordinate();
            slot.position.z = RandCoordinate();
        } else {
            slot.position = SpreadPoint(i);
        }
    }
}

void BenchDevice::SetSlotCount(int count) {
    count = std::clamp(count, kSlotCount, kMaxSlotCount);
    std::lock_guard lock(passMutex_);
    const std::size_t old = slots_.size();
    // Slots beyond the new count are given back first; none should hold a buffer.
    for (std::size_t i = static_cast<std::size_t>(count); i < old; ++i) ReleaseSlotLocked(i);
    slots_.resize(static_cast<std::size_t>(count));
    for (std::size_t i = old; i < slots_.size(); ++i) slots_[i].position = SpreadPoint(i);
}

void BenchDevice::BuildSynthPattern() {
    synthPattern_.assign(kSynthPatternBytes, 0);
    // Word n holds v × 65793 with v = (n mod 256) AND (n div 256): the bytes v, v, v, 0.
    for (std::uint32_t n = 0; n < kSynthPatternBytes / 4; ++n) {
        const auto v = static_cast<std::uint8_t>((n & 0xFFu) & (n >> 8));
        std::uint8_t* word = synthPattern_.data() + n * 4;
        word[0] = v;
        word[1] = v;
        word[2] = v;
        word[3] = 0;
    }
}

Status BenchDevice::CreateTestBuffers(int count, int rate, BenchMode mode, bool externalWave) {
    count = std::clamp(count, 0, SlotCount());
    const bool useExternal = externalWave && externalWaveLoaded_;
    const std::uint8_t* data = useExternal ? externalWaveData_.get() : synthPattern_.data();
    const std::uint32_t bytes =
        useExternal ? externalWaveBytes_ : static_cast<std::uint32_t>(synthPattern_.size());
    const int sourceRate = voiceRate_    ? static_cast<int>(*voiceRate_)
                           : useExternal ? static_cast<int>(externalWaveRate_)
                                         : rate;

    for (int slot = 0; slot < count; ++slot) {
        if (Status status = CreateTestBuffer(slot, bytes, data, sourceRate, mode); !status) {
            return status;
        }
        // The environment is set again after every buffer; a failure changes nothing.
        if (mode == BenchMode::Mode3DEax && eax_) eax_->SetEnvironment(kTestEaxEnvironment);
    }
    std::lock_guard lock(passMutex_);
    activeMode_ = mode;
    activeCount_ = count;
    return Status::Ok();
}

Status BenchDevice::CreateTestBuffer(int slot, std::uint32_t byteCount, const std::uint8_t* data,
                                     int rate, BenchMode mode) {
    if (slot < 0 || slot >= SlotCount()) return Status::Failed("no such slot");
    std::lock_guard lock(passMutex_);
    return CreateTestBufferLocked(slot, byteCount, data, rate, mode);
}

Status BenchDevice::CreateTestBufferLocked(int slotIndex, std::uint32_t byteCount,
                                           const std::uint8_t* data, int rate, BenchMode mode) {
    TestBuffer& slot = slots_[static_cast<std::size_t>(slotIndex)];
    const std::uint32_t flags = TestBufferFlags(mode);
    const bool is3D = mode != BenchMode::Mode2D;
    const bool withPropertySet = mode == BenchMode::Mode3DEax;
    const std::uint32_t fixedRate =
        ClampRate(static_cast<std::uint32_t>(rate), CurrentDeviceInfo());

    slot.format = MakeWaveFormat(WAVE_FORMAT_PCM, 1, fixedRate, 16);

    DSBUFFERDESC description;
    description.dwSize = kBufferDescriptionSize;
    description.dwFlags = flags;
    description.dwBufferBytes = byteCount;
    description.lpwfxFormat = &slot.format;
    description.guid3DAlgorithm = DS3DALG_DEFAULT;

    // Without an open device (a failed open inside the transfer-rate test) every creation
    // fails and is logged like any other.
    Status status =
        Status::Of(directSound_ ? CreateSoundBuffer(*directSound_.get(), description, slot.buffer)
                                : DSERR_UNINITIALIZED);
    if (!status) {
        return ReportDSError("CreateSoundBuffer ", status);
    }
    status = Status::Of(QueryInterface(slot.buffer.get(), slot.buffer8));
    if (!status) {
        return ReportDSError("Query IID_IDirectSoundBuffer8", status);
    }
    if (is3D) {
        status = Status::Of(QueryInterface(slot.buffer8.get(), slot.buffer3D));
        if (!status) {
            return ReportDSError("Query IID_IDirectSound3DBuffer8", status);
        }
    }
    if (withPropertySet) {
        status = Status::Of(QueryInterface(slot.buffer3D.get(), slot.propertySet));
        if (!status) {
            return ReportDSError("QueryInteface:IID_IKsPropertySet", status);
        }
    }

    void* region1 = nullptr;
    void* region2 = nullptr;
    std::uint32_t bytes1 = 0;
    std::uint32_t bytes2 = 0;
    status = Status::Of(slot.buffer8->Lock(0, byteCount, &region1, &bytes1, &region2, &bytes2, 0));
    if (!status) {
        return ReportDSError("Lock", status);
    }
    // The whole buffer comes back as one region; a second one is filled all the same.
    if (data != nullptr) {
        const std::uint32_t first = std::min(bytes1, byteCount);
        if (region1 != nullptr) std::memcpy(region1, data, first);
        if (region2 != nullptr)
            std::memcpy(region2, data + first, std::min(bytes2, byteCount - first));
    }
    status = Status::Of(slot.buffer8->Unlock(region1, bytes1, region2, bytes2));
    if (!status) {
        return ReportDSError("UnLock", status);
    }
    // A test buffer is written once: the driver's own copy of its samples can go (a capacity
    // step of 4096 voices would otherwise hold 1 GiB of them twice).
    slot.buffer8->ReleaseLocalCopy();

    if (is3D) {
        // Neither failure ends the creation: the buffer plays where it was put.
        status = Status::Of(slot.buffer3D->SetMinDistance(kTestBufferMinDistance, DS3D_IMMEDIATE));
        if (!status) ReportDSError("SetMinDistance", status);
        status = Status::Of(slot.buffer3D->SetPosition(slot.position.x, slot.position.y,
                                                       slot.position.z, DS3D_IMMEDIATE));
        if (!status) ReportDSError("SetPosition", status);
    }
    return Status::Ok();
}

void BenchDevice::PlayAll() {
    std::lock_guard lock(passMutex_);
    for (int i = 0; i < activeCount_; ++i) {
        TestBuffer& slot = slots_[static_cast<std::size_t>(i)];
        if (!slot.buffer8 || IsPlaying(*slot.buffer8.get())) continue;
        slot.buffer->SetVolume(kTestBufferVolume);
        const Status status = Status::Of(slot.buffer8->Play(0, 0, DSBPLAY_LOOPING));
        if (!status) ReportDSError("Play ", status);
    }
    playing_.store(true);
}

void BenchDevice::StopAll() {
    Sleep(kStopSettleMs);
    std::lock_guard lock(passMutex_);
    playing_.store(false);
    for (int i = 0; i < activeCount_; ++i) {
        TestBuffer& slot = slots_[static_cast<std::size_t>(i)];
        if (slot.buffer8 && IsPlaying(*slot.buffer8.get())) slot.buffer8->Stop();
    }
    activeCount_ = 0;
}

void BenchDevice::ReleaseSlot(int slot) {
    if (slot < 0 || slot >= SlotCount()) return;
    std::lock_guard lock(passMutex_);
    ReleaseSlotLocked(static_cast<std::size_t>(slot));
}

void BenchDevice::ReleaseSlotLocked(std::size_t index) {
    TestBuffer& slot = slots_[index];
    if (slot.buffer8 && IsPlaying(*slot.buffer8.get())) slot.buffer8->Stop();
    slot.propertySet.Release();
    slot.buffer3D.Release();
    slot.buffer8.Release();
    slot.buffer.Release();
}

void BenchDevice::MoveBuffers() {
    std::lock_guard lock(passMutex_);
    MoveBuffersLocked();
}

void BenchDevice::MoveBuffersLocked() {
    // One new point per pass, drawn whether or not anything moves.
    const float x = RandCoordinate();
    const float y = RandCoordinate();
    const float z = RandCoordinate();
    if (!playing_.load() || activeMode_ == BenchMode::Mode2D) return;
    for (int i = 0; i < activeCount_; ++i) {
        TestBuffer& slot = slots_[static_cast<std::size_t>(i)];
        if (slot.buffer3D) slot.buffer3D->SetPosition(x, y, z, DS3D_IMMEDIATE);
    }
}

}  // namespace kalvona::bench
