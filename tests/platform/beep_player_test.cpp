#include "platform/sound/beep_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "platform/system/linux_system_services.h"

namespace kalvona::platform {
namespace {

TEST(MakeTone, HasTheRequestedLengthPitchAndQuietEnds) {
    struct Case {
        uint32_t frequencyHz, durationMs, sampleRate;
        size_t samples;
        int cycles;
    };
    for (const Case& c : {Case{1000, 5, 44100, 220, 5}, Case{500, 200, 44100, 8820, 100},
                          Case{1000, 1, 48000, 48, 1}}) {
        const std::vector<int16_t> tone = MakeTone(c.frequencyHz, c.durationMs, c.sampleRate);
        ASSERT_EQ(tone.size(), c.samples) << c.frequencyHz << " Hz " << c.durationMs << " ms";
        int rising = 0;  // upward zero crossings: one per cycle
        for (size_t i = 1; i < tone.size(); ++i) rising += tone[i - 1] < 0 && tone[i] >= 0;
        EXPECT_NEAR(rising, c.cycles, 1);
        EXPECT_LE(std::abs(tone.front()), 1000);
        EXPECT_LE(std::abs(tone.back()), 1000);
        const int peak =
            std::abs(*std::max_element(tone.begin(), tone.end(), [](int16_t a, int16_t b) {
                return std::abs(a) < std::abs(b);
            }));
        EXPECT_LE(peak, 32767 * 3 / 10 + 1);
    }
}

TEST(BeepPlayer, PlaysQueuedTonesOneAfterTheOther) {
    // The test main selects OpenAL Soft's null output, which always opens.
    BeepPlayer player;
    player.Enqueue(1000, 1);
    player.Enqueue(500, 5);
    player.Enqueue(0, 5);  // no tone
    player.WaitUntilIdle();
    EXPECT_EQ(player.TonesPlayed(), 2);
}

// How the programs make the system layer's Beep audible: the sound layer's player installed as
// its tone player.
TEST(BeepPlayer, PlaysTheSystemBeepOnceInstalledAsTheTonePlayer) {
    LinuxSystemServices services;
    ScopedSystemServices scoped(services);
    const int before = SharedBeepPlayer().TonesPlayed();
    const TonePlayer previous = InstallTonePlayer(&PlayBeep);
    Beep(1000, 1);
    SharedBeepPlayer().WaitUntilIdle();
    EXPECT_EQ(SharedBeepPlayer().TonesPlayed(), before + 1);
    InstallTonePlayer(previous);
}

}  // namespace
}  // namespace kalvona::platform
