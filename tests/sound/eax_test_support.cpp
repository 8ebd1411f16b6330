/*
 * Sets up the EAX fixture. SetUp opens the software renderer, then makes a primary buffer with 3D
 * control and the 40-byte static 3D dummy buffer, and takes the dummy's property set; any failed
 * assertion ends SetUp early. MakeSource adds a volume-controlled, global-focus buffer with its
 * own property set. Set and Get pass records to a property set as raw byte vectors.
 */
#include "tests/sound/eax_test_support.h"

namespace kalvona::test {

using namespace platform;

void EaxScene::SetUp() {
    OpenSoftwareRenderer(device_);
    DSBUFFERDESC description;
    description.dwSize = kBufferDescriptionSize;
    description.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
    ASSERT_EQ(CreateSoundBuffer(*device_.get(), description, primary_), DS_OK);
    // The programs' dummy buffer: 40 bytes of 8-bit mono at 8000 Hz, static and 3D.
    const WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 8000, 8000, 1, 8, 0};
    // The description is reused: dwSize stays as set above, and only the flags, byte count and
    // format change for the dummy.
    description.dwFlags = DSBCAPS_CTRL3D | DSBCAPS_STATIC;
    description.dwBufferBytes = 40;
    description.lpwfxFormat = &format;
    ASSERT_EQ(CreateSoundBuffer(*device_.get(), description, dummy_), DS_OK);
    ASSERT_EQ(QueryInterface(dummy_.get(), dummyProperties_), DS_OK);
}

EaxBuffer EaxScene::MakeSource(const std::vector<std::int16_t>& samples) {
    EaxBuffer source;
    source.buffer =
        MakeMonoBuffer(*device_.get(), DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS, samples);
    // If MakeMonoBuffer yields no buffer, the property set is left empty too, and the caller gets
    // both empty.
    if (source.buffer) {
        EXPECT_EQ(QueryInterface(source.buffer.get(), source.properties), DS_OK);
    }
    return source;
}

HRESULT EaxScene::Set(IKsPropertySet& target, const GUID& set, std::uint32_t id,
                      const Bytes& data) {
    return target.Set(set, id, nullptr, 0, data.data(), static_cast<std::uint32_t>(data.size()));
}

Bytes EaxScene::Get(IKsPropertySet& target, const GUID& set, std::uint32_t id, Bytes probe) {
    std::uint32_t returned = 0;
    EXPECT_EQ(target.Get(set, id, nullptr, 0, probe.data(),
                         static_cast<std::uint32_t>(probe.size()), &returned),
              DS_OK)
        << GuidToString(set) << " id " << id;
    // Get writes into probe in place, so its size is both the space offered and the count expected
    // back. For example, an 8-byte probe must come back with 8 bytes returned.
    EXPECT_EQ(returned, probe.size()) << GuidToString(set) << " id " << id;
    return probe;
}

}  // namespace kalvona::test
