// What the EAX tests share: the software renderer opened as the programs open it for EAX (a 3D
// primary buffer and the small 3D "dummy" buffer whose property set carries listener, context
// and slot properties), sources with their own property sets, and records as raw bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/sound/direct_sound.h"
#include "tests/sound/sound_test_support.h"

namespace kalvona::test {

using Bytes = std::vector<std::uint8_t>;

template <class T>
Bytes BytesOf(const T& record) {
    Bytes bytes(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}

// A buffer that plays and its property set.
struct EaxBuffer {
    platform::Ref<platform::IDirectSoundBuffer8> buffer;
    platform::Ref<platform::IKsPropertySet> properties;
};

class EaxScene : public testing::Test {
  protected:
    void SetUp() override;

    // A looping 2D buffer of `samples` (16-bit mono, 44100 Hz) with its property set.
    EaxBuffer MakeSource(const std::vector<std::int16_t>& samples);

    platform::HRESULT Set(platform::IKsPropertySet& target, const platform::GUID& set,
                          std::uint32_t id, const Bytes& data);
    // Gets into a buffer that starts as `probe` (records of slot sends name their slots there);
    // fails the test unless the call succeeds and returns all of it.
    Bytes Get(platform::IKsPropertySet& target, const platform::GUID& set, std::uint32_t id,
              Bytes probe);

    platform::Ref<platform::IDirectSound8> device_;
    platform::Ref<platform::IDirectSoundBuffer> primary_;
    platform::Ref<platform::IDirectSoundBuffer> dummy_;
    platform::Ref<platform::IKsPropertySet> dummyProperties_;
};

}  // namespace kalvona::test
