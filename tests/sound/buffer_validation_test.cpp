// The buffer description rules, as the shared function applies them and as the OpenAL Soft
// device answers CreateSoundBuffer with them.
#include "platform/sound/buffer_validation.h"

#include <gtest/gtest.h>

#include "platform/sound/direct_sound.h"
#include "tests/sound/sound_test_support.h"

namespace kalvona::platform {
namespace {

// Builds a PCM format with MakeWaveFormat; the cases that break block align or byte rate start
// from this one and change a single field afterwards.
WAVEFORMATEX Pcm(std::uint16_t channels, std::uint16_t bits, std::uint32_t rate) {
    return MakeWaveFormat(WAVE_FORMAT_PCM, channels, rate, bits);
}

// One row serves both tests. The size defaults to the full description size and the algorithm to a
// value-initialised GUID, so only the rows that test them set either.
struct Case {
    const char* what;
    std::uint32_t flags;
    std::uint32_t bytes;
    bool withFormat;
    WAVEFORMATEX format;
    HRESULT expected;
    std::uint32_t size = kBufferDescriptionSize;
    GUID algorithm{};
};

std::vector<Case> Cases() {
    const WAVEFORMATEX mono16 = Pcm(1, 16, 44100);
    WAVEFORMATEX adpcm = mono16;
    adpcm.wFormatTag = 2;
    // A mono 16-bit frame is 2 bytes, so a block align of 4 breaks the rule. Likewise, 44100 bytes
    // a second is only half of 44100 frames × 2 bytes.
    WAVEFORMATEX badAlign = mono16;
    badAlign.nBlockAlign = 4;
    WAVEFORMATEX badRate = mono16;
    badRate.nAvgBytesPerSec = 44100;
    // Any GUID other than the default will do; it is accepted on a 3D buffer and refused on a 2D
    // one.
    const GUID someAlgorithm{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    // Sizes are picked so that only the named rule fails. 66 bytes is 11 three-channel 16-bit
    // frames and 22 one-channel 24-bit frames, so those rows fail only on the format. 63 bytes is
    // 31½ mono 16-bit frames. Rates 100 and 200000 pass while 99 and 200001 fail, so both bounds
    // are inclusive.
    return {
        // The programs' own descriptions.
        {"benchmark 2D", 0x48080, 262144, true, mono16, DS_OK},
        {"benchmark 3D software", 0x8098, 262144, true, mono16, DS_OK},
        {"benchmark 3D hardware", 0x48090, 262144, true, mono16, DS_OK},
        {"dummy buffer", 0x12, 40, true, Pcm(1, 8, 8000), DS_OK},
        {"primary", 0x1, 0, false, {}, DS_OK},
        {"primary 3D", 0x11, 0, false, {}, DS_OK},
        {"stereo 8-bit", DSBCAPS_CTRLVOLUME, 8, true, Pcm(2, 8, 22050), DS_OK},
        {"short description", 0x8098, 64, true, mono16, DS_OK, kShortBufferDescriptionSize},
        {"3D with an algorithm", 0x8098, 64, true, mono16, DS_OK, kBufferDescriptionSize,
         someAlgorithm},
        {"lowest rate", 0, 4, true, Pcm(1, 16, 100), DS_OK},
        {"highest rate", 0, 4, true, Pcm(1, 16, 200000), DS_OK},
        {"largest", 0, 0x0FFFFFFE, true, mono16, DS_OK},
        // Descriptions that break a rule.
        {"size field 0", 0, 64, true, mono16, DSERR_INVALIDPARAM, 0},
        {"unknown flag", 0x00100000, 64, true, mono16, DSERR_INVALIDPARAM},
        {"hardware and software", 0x0C, 64, true, mono16, DSERR_INVALIDPARAM},
        {"hardware and deferred", 0x40004, 64, true, mono16, DSERR_INVALIDPARAM},
        {"primary with size", 0x1, 64, false, {}, DSERR_INVALIDPARAM},
        {"primary with format", 0x1, 0, true, mono16, DSERR_INVALIDPARAM},
        {"primary with frequency control", 0x21, 0, false, {}, DSERR_INVALIDPARAM},
        {"no format", 0, 64, false, {}, DSERR_INVALIDPARAM},
        {"compressed", 0, 64, true, adpcm, DSERR_BADFORMAT},
        {"three channels", 0, 66, true, Pcm(3, 16, 44100), DSERR_BADFORMAT},
        {"24 bits", 0, 66, true, Pcm(1, 24, 44100), DSERR_BADFORMAT},
        {"block align", 0, 64, true, badAlign, DSERR_INVALIDPARAM},
        {"byte rate", 0, 64, true, badRate, DSERR_INVALIDPARAM},
        {"rate too low", 0, 64, true, Pcm(1, 16, 99), DSERR_INVALIDPARAM},
        {"rate too high", 0, 64, true, Pcm(1, 16, 200001), DSERR_INVALIDPARAM},
        {"3D stereo", 0x8098, 64, true, Pcm(2, 16, 44100), DSERR_INVALIDPARAM},
        {"3D with pan", 0x50, 64, true, mono16, DSERR_INVALIDPARAM},
        {"2D with an algorithm", 0x80, 64, true, mono16, DSERR_INVALIDPARAM, kBufferDescriptionSize,
         someAlgorithm},
        {"too small", 0, 2, true, mono16, DSERR_INVALIDPARAM},
        {"too large", 0, 0x10000000, true, mono16, DSERR_INVALIDPARAM},
        {"half a frame", 0, 63, true, mono16, DSERR_INVALIDPARAM},
    };
}

// The format pointer points into the case, so the description is valid only while that case lives.
// The range-for over Cases() keeps the returned vector alive for the whole loop.
DSBUFFERDESC Describe(const Case& c) {
    DSBUFFERDESC description;
    description.dwSize = c.size;
    description.dwFlags = c.flags;
    description.dwBufferBytes = c.bytes;
    description.lpwfxFormat = c.withFormat ? &c.format : nullptr;
    description.guid3DAlgorithm = c.algorithm;
    return description;
}

TEST(ValidateBufferDescription, AppliesTheRulesTable) {
    for (const Case& c : Cases()) {
        EXPECT_EQ(ValidateBufferDescription(Describe(c)), c.expected) << c.what;
    }
}

TEST(OpenAlCreateSoundBuffer, AnswersTheRulesTable) {
    Ref<IDirectSound8> device;
    test::OpenSoftwareRenderer(device);
    for (const Case& c : Cases()) {
        // The two largest rows ask for about 256 MiB each; they are skipped here and still checked
        // by the validation test.
        if (c.bytes > 1'000'000) continue;  // no need to hold a quarter of a gigabyte
        Ref<IDirectSoundBuffer> buffer;
        EXPECT_EQ(CreateSoundBuffer(*device.get(), Describe(c), buffer), c.expected) << c.what;
        // A buffer is handed back exactly when the call succeeds; a refused description leaves the
        // reference empty.
        EXPECT_EQ(static_cast<bool>(buffer), c.expected == DS_OK) << c.what;
    }
}

}  // namespace
}  // namespace kalvona::platform
