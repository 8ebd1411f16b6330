// What the positioning tests share: a temporary current directory holding the log and the
// test waves, the scriptable sound driver, a recording user interface, system services whose
// Sleep returns at once (and is counted), a pointer that records what the mouse handlers ask
// of it, and helpers to build waves and devices.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/log.h"
#include "platform/system/linux_system_services.h"
#include "positioning/scene/scene_controls.h"
#include "positioning/sound/positional_device.h"
#include "tests/support/recording_user_interface.h"
#include "tests/support/scripted_sound_driver.h"
#include "tests/support/temp_dir.h"

namespace kalvona::test {

class InstantSleepServices : public platform::LinuxSystemServices {
  public:
    void Sleep(uint32_t milliseconds) override { sleeps.push_back(milliseconds); }
    void Beep(uint32_t frequencyHz, uint32_t durationMs) override {
        beeps.push_back(std::to_string(frequencyHz) + " " + std::to_string(durationMs));
    }
    std::vector<uint32_t> sleeps;
    std::vector<std::string> beeps;
};

class RecordingPointer final : public positioning::PointerControl {
  public:
    void CaptureMouse() override { events.push_back("capture"); }
    void ReleaseMouse() override { events.push_back("release"); }
    positioning::ScreenPoint CursorPosition() override { return cursor; }
    bool MoveCursor(positioning::ScreenPoint position) override;
    void ShowCursor(bool visible) override { events.push_back(visible ? "show" : "hide"); }

    positioning::ScreenPoint cursor{900, 700};
    bool movable = true;  // false: the window system refuses to move the pointer
    std::vector<std::string> events;
};

// The header of a RIFF WAVE file whose "fmt " chunk says `channels`, `rate`, `bits` and
// `blockAlign` (0: channels × bytes per sample), followed by `data`.
std::string WaveBytes(uint16_t channels, uint32_t rate, uint16_t bits,
                      const std::vector<uint8_t>& data, uint16_t formatTag = 1,
                      uint16_t blockAlign = 0);
std::vector<uint8_t> Samples16(const std::vector<int16_t>& samples);

class PositioningTest : public ::testing::Test {
  protected:
    PositioningTest();
    ~PositioningTest() override;

    std::string Log() const;
    void MarkLog() { logMark_ = Log().size(); }
    std::string LogSinceMark() const { return Log().substr(logMark_); }

    // Writes `bytes` to `name` in the temporary directory; returns its path.
    std::string WriteFile(const std::string& name, const std::string& bytes) const;
    // A mono 16-bit wave of `frames` frames of a 441 Hz tone at 44100 Hz.
    std::string WriteToneWave(const std::string& name = "tone.wav", std::size_t frames = 4410);

    // A scripted device that serves every EAX property the program uses at levels 2 to 4
    // (the probed ones and the slot and source properties it sets and reads).
    ScriptedDevice& AddEaxDevice(const std::string& description = "EAX Card",
                                 const std::string& module = "eax.sys");
    // The device object over the scripted entries added so far (enumerated and logged).
    positioning::PositionalDevice& MakeDevice();
    // MakeDevice, Open(0) in `mode` and the tone loaded and playing, as the window does it.
    positioning::PositionalDevice& OpenPlaying(positioning::RenderMode mode);

    // "Set" calls since the last ClearCalls, each as "set={...} id=N bytes=N[ value=N]".
    std::vector<std::string> SetCalls() const;
    // Calls whose line starts with `prefix`.
    std::vector<std::string> CallsStartingWith(const std::string& prefix) const;

    TempDir dir_;
    ScopedCurrentDir currentDir_{dir_.Path()};
    std::string previousLog_;
    InstantSleepServices services_;
    platform::ScopedSystemServices scopedServices_{services_};
    RecordingUserInterface ui_;
    ScopedUserInterface scopedUi_{ui_};
    ScriptedSoundDriverChoice scopedDriver_;
    ScriptedSoundDriver& driver_ = scopedDriver_.Driver();
    std::unique_ptr<positioning::PositionalDevice> device_;

  private:
    std::size_t logMark_ = 0;
};

}  // namespace kalvona::test
