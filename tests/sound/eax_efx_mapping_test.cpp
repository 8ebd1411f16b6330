// The compiled-in environments and their EFX form, checked against the EFX reverb presets that
// OpenAL's own headers publish for the same 26 environments.
#include <AL/efx-presets.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "platform/sound/eax/eax_presets.h"
#include "platform/sound/eax/efx_mapping.h"

namespace kalvona::platform {
namespace {

// Spot-checks three names and two full records. Then, for every index below
// kEaxEnvironmentPresetCount, it checks that each table's entry carries its own index as the
// environment number.
TEST(EaxEnvironments, NamesAndRecordsAreThePublishedPresets) {
    EXPECT_STREQ(environmentNames[0], "Generic");
    EXPECT_STREQ(environmentNames[11], "Carpet Hallway");
    EXPECT_STREQ(environmentNames[25], "Psychotic");
    const EAXLISTENERPROPERTIES generic{0,    7.5f,  1.0f,   -1000, -100,    0,      1.49f, 0.83f,
                                        1.0f, -2602, 0.007f, {},    200,     0.011f, {},    0.25f,
                                        0.0f, 0.25f, 0.0f,   -5.0f, 5000.0f, 250.0f, 0.0f,  0x3F};
    const EAXLISTENERPROPERTIES psychotic{25,   1.0f, 0.5f,  -1000, -151,    0,      7.56f, 0.91f,
                                          1.0f, -626, 0.02f, {},    774,     0.03f,  {},    0.25f,
                                          0.0f, 4.0f, 1.0f,  -5.0f, 5000.0f, 250.0f, 0.0f,  0x1F};
    EXPECT_EQ(kEaxEnvironmentPresets[0], generic);
    EXPECT_EQ(kEaxEnvironmentPresets[25], psychotic);
    for (std::uint32_t i = 0; i < kEaxEnvironmentPresetCount; ++i) {
        EXPECT_EQ(kEaxEnvironmentPresets[i].ulEnvironment, i);
        EXPECT_EQ(kEax1EnvironmentPresets[i].environment, i);
    }
    // The first EAX 1 record is compared whole, because the loop above checked only the
    // environment numbers.
    EXPECT_EQ(kEax1EnvironmentPresets[0], (EAX_REVERBPROPERTIES{0, 0.5f, 1.493f, 0.5f}));
}

TEST(EaxEnvironments, BecomeTheEfxReverbPresets) {
    // Listed in environment-number order, so published[i] pairs with kEaxEnvironmentPresets[i] and
    // environmentNames[i]; a longer list would not compile against the array size.
    const EFXEAXREVERBPROPERTIES published[kEaxEnvironmentPresetCount] = {
        EFX_REVERB_PRESET_GENERIC,    EFX_REVERB_PRESET_PADDEDCELL,
        EFX_REVERB_PRESET_ROOM,       EFX_REVERB_PRESET_BATHROOM,
        EFX_REVERB_PRESET_LIVINGROOM, EFX_REVERB_PRESET_STONEROOM,
        EFX_REVERB_PRESET_AUDITORIUM, EFX_REVERB_PRESET_CONCERTHALL,
        EFX_REVERB_PRESET_CAVE,       EFX_REVERB_PRESET_ARENA,
        EFX_REVERB_PRESET_HANGAR,     EFX_REVERB_PRESET_CARPETEDHALLWAY,
        EFX_REVERB_PRESET_HALLWAY,    EFX_REVERB_PRESET_STONECORRIDOR,
        EFX_REVERB_PRESET_ALLEY,      EFX_REVERB_PRESET_FOREST,
        EFX_REVERB_PRESET_CITY,       EFX_REVERB_PRESET_MOUNTAINS,
        EFX_REVERB_PRESET_QUARRY,     EFX_REVERB_PRESET_PLAIN,
        EFX_REVERB_PRESET_PARKINGLOT, EFX_REVERB_PRESET_SEWERPIPE,
        EFX_REVERB_PRESET_UNDERWATER, EFX_REVERB_PRESET_DRUGGED,
        EFX_REVERB_PRESET_DIZZY,      EFX_REVERB_PRESET_PSYCHOTIC,
    };
    // The published values carry four decimals.
    const auto near = [](float expected, float actual) {
        // Allows an absolute 0.00051 plus a relative 0.05%; for an expected 1.49 the limit is
        // 0.00051 + 0.000745 = 0.001255.
        return std::abs(expected - actual) <= 0.00051f + 0.0005f * std::abs(expected);
    };
    for (std::size_t i = 0; i < kEaxEnvironmentPresetCount; ++i) {
        const eax::EfxReverbParameters p = eax::ToEfxReverb(kEaxEnvironmentPresets[i]);
        const EFXEAXREVERBPROPERTIES& e = published[i];
        const std::string name = environmentNames[i];
        // Published value first, converted value second; the field number in a failure message is
        // the position in this list, counting from 0.
        const std::pair<float, float> values[] = {
            {e.flDensity, p.density},
            {e.flDiffusion, p.diffusion},
            {e.flGain, p.gain},
            {e.flGainHF, p.gainHF},
            {e.flGainLF, p.gainLF},
            {e.flDecayTime, p.decayTime},
            {e.flDecayHFRatio, p.decayHFRatio},
            {e.flDecayLFRatio, p.decayLFRatio},
            {e.flReflectionsGain, p.reflectionsGain},
            {e.flReflectionsDelay, p.reflectionsDelay},
            {e.flLateReverbGain, p.lateReverbGain},
            {e.flLateReverbDelay, p.lateReverbDelay},
            {e.flEchoTime, p.echoTime},
            {e.flEchoDepth, p.echoDepth},
            {e.flModulationTime, p.modulationTime},
            {e.flModulationDepth, p.modulationDepth},
            {e.flAirAbsorptionGainHF, p.airAbsorptionGainHF},
            {e.flHFReference, p.hfReference},
            {e.flLFReference, p.lfReference},
            {e.flRoomRolloffFactor, p.roomRolloffFactor},
        };
        for (std::size_t f = 0; f < std::size(values); ++f) {
            EXPECT_TRUE(near(values[f].first, values[f].second))
                << name << " field " << f << ": " << values[f].first << " vs " << values[f].second;
        }
        // The published limit is an integer flag, so it is compared as nonzero or zero against the
        // converted limit.
        EXPECT_EQ(e.iDecayHFLimit != 0, p.decayHFLimit) << name;
    }
}

// EAX pan vectors have z pointing ahead, while OpenAL's right-handed space has it pointing behind.
// The conversion therefore negates z and keeps x and y, for both the reflections pan and the late
// reverb pan.
TEST(EaxToEfx, PansTurnIntoOpenAlsRightHandedSpace) {
    EAXLISTENERPROPERTIES reverb = kEaxEnvironmentPresets[0];
    reverb.vReflectionsPan = {0.5f, 0.25f, 0.75f};  // right, up, ahead
    reverb.vReverbPan = {-0.6f, 0.0f, -0.8f};       // left, behind
    const eax::EfxReverbParameters p = eax::ToEfxReverb(reverb);
    // Ahead at z 0.75 becomes −0.75, and behind at −0.8 becomes 0.8.
    EXPECT_EQ(p.reflectionsPan, (std::array<float, 3>{0.5f, 0.25f, -0.75f}));
    EXPECT_EQ(p.lateReverbPan, (std::array<float, 3>{-0.6f, 0.0f, 0.8f}));
}

}  // namespace
}  // namespace kalvona::platform
