/*
 * Implements the IDirectSound8 device object as a thin layer over a shared DeviceCore, which holds
 * the OpenAL state and the source pool. Reference counting is intrusive: the object starts at one
 * reference and deletes itself when the count reaches zero. GetCaps and GetHeadphoneStatus read
 * the core under its guard. CreateSoundBuffer validates the description and passes the core to
 * PrimaryBuffer or SecondaryBuffer. Each buffer keeps its own shared reference to the core, so the
 * core outlives the device for as long as any buffer remains.
 */
#include "platform/sound/openal/openal_device.h"

#include <algorithm>

#include "platform/sound/buffer_validation.h"
#include "platform/sound/openal/primary_buffer.h"
#include "platform/sound/openal/secondary_buffer.h"

namespace kalvona::platform::openal {

std::uint32_t OpenAlDevice::AddRef() {
    return ++references_;
}

// The decremented count is kept in a local because no member may be read after delete this.
std::uint32_t OpenAlDevice::Release() {
    const std::uint32_t left = --references_;
    if (left == 0) delete this;
    return left;
}

HRESULT OpenAlDevice::QueryInterface(InterfaceId, Unknown** facet) {
    // The out pointer is cleared before the failure is returned, so the caller never reads a stale
    // value.
    if (facet == nullptr) return E_INVALIDARG;
    *facet = nullptr;
    return E_NOINTERFACE;
}

HRESULT OpenAlDevice::GetCaps(DSCAPS* caps) {
    if (caps == nullptr || caps->dwSize != sizeof(DSCAPS)) return DSERR_INVALIDPARAM;
    // All three counts are read under one guard, so that total, mono and free describe the same
    // moment.
    DeviceCore::Guard guard(*core_);
    const std::uint32_t total = core_->TotalSources();
    const std::uint32_t mono = core_->MonoSources();
    const std::uint32_t free = core_->FreeSources();
    *caps = DSCAPS{};
    caps->dwSize = sizeof(DSCAPS);
    caps->dwFlags = DSCAPS_PRIMARYMONO | DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY8BIT |
                    DSCAPS_PRIMARY16BIT | DSCAPS_CONTINUOUSRATE | DSCAPS_SECONDARYMONO |
                    DSCAPS_SECONDARYSTEREO | DSCAPS_SECONDARY8BIT | DSCAPS_SECONDARY16BIT;
    caps->dwMinSecondarySampleRate = kMinBufferRate;
    caps->dwMaxSecondarySampleRate = kMaxBufferRate;
    caps->dwPrimaryBuffers = 1;
    caps->dwMaxHwMixingAllBuffers = total;
    caps->dwMaxHwMixingStaticBuffers = total;
    caps->dwMaxHwMixingStreamingBuffers = total;
    caps->dwFreeHwMixingAllBuffers = free;
    caps->dwFreeHwMixingStaticBuffers = free;
    caps->dwFreeHwMixingStreamingBuffers = free;
    caps->dwMaxHw3DAllBuffers = mono;
    caps->dwMaxHw3DStaticBuffers = mono;
    caps->dwMaxHw3DStreamingBuffers = mono;
    // Free 3D buffers are bounded by both pools. With 16 mono sources and 10 free, 10 is reported;
    // with 16 mono and 20 free, 16 is reported.
    caps->dwFreeHw3DAllBuffers = std::min(mono, free);
    caps->dwFreeHw3DStaticBuffers = std::min(mono, free);
    caps->dwFreeHw3DStreamingBuffers = std::min(mono, free);
    return DS_OK;
}

HRESULT OpenAlDevice::SetCooperativeLevel(WindowHandle window, std::uint32_t level) {
    // The check treats levels as an ordered range, so any value between the two ends is stored.
    if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
    window_.store(window);
    core_->SetCooperativeLevel(level);
    return DS_OK;
}

HRESULT OpenAlDevice::CreateSoundBuffer(const DSBUFFERDESC* description,
                                        IDirectSoundBuffer** buffer) {
    if (buffer == nullptr) return DSERR_INVALIDPARAM;
    *buffer = nullptr;
    if (description == nullptr) return DSERR_INVALIDPARAM;
    if (const HRESULT hr = ValidateBufferDescription(*description); FAILED(hr)) return hr;
    if ((description->dwFlags & DSBCAPS_PRIMARYBUFFER) != 0) {
        // A level of 0 is taken to mean that no cooperative level has been set yet.
        if (core_->CooperativeLevel() == 0) return DSERR_PRIOLEVELNEEDED;
        return PrimaryBuffer::Create(core_, *description, buffer);
    }
    return SecondaryBuffer::Create(core_, *description, buffer);
}

HRESULT OpenAlDevice::GetHeadphoneStatus(HeadphoneStatus* status) {
    if (status == nullptr) return DSERR_INVALIDPARAM;
    DeviceCore::Guard guard(*core_);
    *status = core_->Headphones();
    return DS_OK;
}

}  // namespace kalvona::platform::openal

namespace kalvona::platform::openal {

HRESULT OpenAlDevice::GetMixReport(MixReport* report) {
    if (report == nullptr) return DSERR_INVALIDPARAM;
    *report = core_->ReportMix();
    return DS_OK;
}

HRESULT OpenAlDevice::GetMixDeadline(MixDeadlineCounter** counter) {
    if (counter == nullptr) return DSERR_INVALIDPARAM;
    *counter = core_->MixDeadline();
    // The out pointer is written even on failure, with null, and that null value is what selects
    // the error.
    return *counter != nullptr ? DS_OK : DSERR_UNSUPPORTED;
}

}  // namespace kalvona::platform::openal
