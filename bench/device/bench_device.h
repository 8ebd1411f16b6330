// The benchmark's one sound-device object: it enumerates the devices into the device table,
// opens the chosen device for one test mode (device, cooperative level, primary format, 3D
// listener, EAX 2 object), owns the 128 test-buffer slots and the two test signals (the
// built-in pattern and the external wave file), creates, plays, stops and releases the test
// buffers, and releases everything again after each test.
//
// Threads. The main thread does everything except the audio thread's pass (AudioPass, or
// MoveListener and MoveBuffers), which runs every 50 ms on the audio thread. One mutex, the
// pass lock, serialises each pass with every change to the listener, the slots and the
// active count: buffer creation, PlayAll, StopAll, ReleaseSlot, ReleaseDevice and ResetSlots
// all take it. So a pass that has started always finishes before anything it reads is
// released. `playing` is atomic; the buffers are fully created before PlayAll sets it, and
// StopAll clears it before it stops anything. The main thread reads its own fields without
// the lock (it is their only writer). Nothing else here is meant for other threads; in
// particular the log is written by the main thread only.
//
// Rates: the device's secondary-buffer range clamps every rate, unsigned: below minRate
// becomes minRate, then at or above maxRate becomes maxRate (so a device whose maxRate is 0
// clamps everything to 0, and the buffer calls then fail and are logged).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bench/device/device_table.h"
#include "bench/device/eax_support.h"
#include "bench/plan/bench_settings.h"
#include "common/wave_file.h"
#include "platform/sound/direct_sound.h"
#include "platform/sound/status.h"

namespace kalvona::bench {

// The external test wave, looked for in the current directory.
inline constexpr const char* kExternalWaveFileName = "kalvonatestfile.wav";

// The built-in test signal: 65,536 32-bit words, 256 KiB.
inline constexpr std::uint32_t kSynthPatternBytes = 262144;

// What every test buffer gets: volume in hundredths of a decibel (−10 dB) and minimum
// distance in metres.
inline constexpr std::int32_t kTestBufferVolume = -1000;
inline constexpr float kTestBufferMinDistance = 0.5f;
// The EAX 2.0 listener environment set after every buffer of an EAX test: the last preset.
inline constexpr std::uint32_t kTestEaxEnvironment = 25;

// Creation flags of a test buffer by mode (0 for a value above Mode3DLocHardware).
std::uint32_t TestBufferFlags(BenchMode mode);

// The rate `rate` clamped to `device`'s secondary-buffer range (unsigned comparisons).
std::uint32_t ClampRate(std::uint32_t rate, const DeviceInfo& device);

// One test-buffer slot. A test uses slots 0 to N − 1.
struct TestBuffer {
    platform::Ref<platform::IDirectSoundBuffer> buffer;       // as created
    platform::Ref<platform::IDirectSoundBuffer8> buffer8;     // lock, play, status, stop
    platform::Ref<platform::IDirectSound3DBuffer8> buffer3D;  // every mode but Mode2D
    platform::Ref<platform::IKsPropertySet> propertySet;      // Mode3DEax only; not used
    platform::WAVEFORMATEX format;                            // as passed at creation
    platform::D3DVECTOR position;                             // start position, −1 to 1
};

class BenchDevice {
  public:
    // The test buffers' slots of every ordinary test. A capacity run may add more for its
    // own tests (SetSlotCount); they never change what an ordinary test does.
    static constexpr int kSlotCount = 128;
    // The most slots SetSlotCount gives.
    static constexpr int kMaxSlotCount = 1 << 16;

    // Clears everything, gives the slots their start positions, enumerates the devices into
    // `table` (logged), builds the built-in signal and loads the external wave from
    // `externalWavePath` (logged; its failures are boxes or log lines, never fatal; the wave
    // reader's own texts go to `waveMessages`).
    // The program builds one, on the main thread, before its audio thread exists.
    explicit BenchDevice(DeviceTable& table,
                         const std::string& externalWavePath = kExternalWaveFileName,
                         const WaveMessages& waveMessages = {});
    // The same with a device table of its own (Devices()).
    explicit BenchDevice(const std::string& externalWavePath = kExternalWaveFileName,
                         const WaveMessages& waveMessages = {});
    // Releases whatever is still open, without logging.
    ~BenchDevice();
    BenchDevice(const BenchDevice&) = delete;
    BenchDevice& operator=(const BenchDevice&) = delete;

    // -- device table and current device --
    const DeviceTable& Devices() const { return table_; }
    // Record `index`; an index outside the table's 32 records gives an empty record.
    const DeviceInfo& Device(int index) const;
    // The device in use: set by OpenDevice, and by the window when its selection changes.
    // A command line that runs without the window sets it to the device it tests.
    int currentDevice() const { return currentDevice_; }
    void SetCurrentDevice(int index) { currentDevice_ = index; }
    const DeviceInfo& CurrentDeviceInfo() const { return Device(currentDevice_); }

    // -- one test's device --
    // Opens device `deviceIndex` for `mode` (Mode2D to Mode3DEax) at `rate` (clamped to the
    // device's range for the primary format). Its failure is logged and returned, a sound
    // call's in words for people (ReportDSError); a failed open leaves what it created for
    // ReleaseDevice. An index that names no enumerated device fails at
    // the device creation step with DSERR_NODRIVER.
    platform::Status OpenDevice(platform::WindowHandle window, int deviceIndex, int rate,
                                BenchMode mode);
    // What every device OpenDevice opens from now on is asked for besides its rate and mode:
    // the mixer's settings (a command line's sweep gives each run its own) and the sources (a
    // capacity run asks for more for its steps). The defaults ask for nothing.
    platform::DeviceOptions& deviceOptions() { return deviceOptions_; }
    const platform::DeviceOptions& deviceOptions() const { return deviceOptions_; }
    // The deadline counter of the open device's own mixing loop (mix_deadline.h); null when
    // no device is open or its mixing is not ours to watch. Lives until ReleaseDevice.
    platform::MixDeadlineCounter* MixDeadline() const;
    // Creates the dummy buffer on the open device and its property set; its failure is
    // logged (DSERR_UNINITIALIZED without an open device).
    platform::Status CreateDummyBuffer();
    // Releases every slot, the dummy's property set, the dummy buffer, the listener, the
    // primary buffer and the device, in this order, then resets the slots and drops the EAX
    // object. Safe when nothing is open.
    void ReleaseDevice();
    // Logs "Done()", frees both signals and releases the device. The audio thread must have
    // ended before.
    void ShutdownDevice();
    // Audio thread: gives the listener a random heading and position while playing in a 3D
    // mode; otherwise makes no call and draws nothing.
    void MoveListener();

    // -- test buffers and signals --
    // Empties the four facets of every slot, the device's objects and the EAX object (callers
    // release first; whatever one left is given back here rather than leaked) and draws new
    // start positions, slot by slot, x, y, z.
    void ResetSlots();
    void BuildSynthPattern();
    // Loads a mono PCM wave file (not 8, 24 or 32 bits) as the external test signal; the
    // wave reader's texts go to `messages`. True when loaded; on failure the previous
    // external signal is kept.
    bool LoadExternalWave(const std::string& path, const WaveMessages& messages);
    // The number of slots: kSlotCount, or more for a capacity run's tests (at most
    // kMaxSlotCount; never fewer than kSlotCount). Call only while no test buffer exists (a
    // slot that holds one is kept). The first kSlotCount slots draw their start positions
    // from the benchmark's generator as always; a slot beyond them takes a fixed point of an
    // even spread over the cube instead, so that the generator's sequence, and with it every
    // ordinary test, stays the same.
    void SetSlotCount(int count);
    int SlotCount() const { return static_cast<int>(slots_.size()); }
    // Creates slots 0 to count − 1 (count at most SlotCount(), 128 unless widened) from the
    // external wave when `externalWave` is set and one is loaded, else from the built-in pattern at
    // `rate`. Ends at the first failure (logged and returned as CreateTestBuffer's), leaving
    // the slots made so far in place.
    platform::Status CreateTestBuffers(int count, int rate, BenchMode mode, bool externalWave);
    // The rate every test buffer plays at from now on, whatever the primary format and the
    // wave (its pitch: a voice at another rate than the mix rate is resampled); none gives
    // back the usual rate. Clamped to the device's range like any buffer rate.
    void SetVoiceRate(std::optional<std::uint32_t> rate) { voiceRate_ = rate; }
    std::optional<std::uint32_t> VoiceRate() const { return voiceRate_; }
    // Creates one buffer in `slot` from `byteCount` bytes of `data` at `rate` (clamped to the
    // current device's range). Its failure is logged and returned, a sound call's in words
    // for people (ReportDSError); a slot outside SlotCount() fails without a call.
    platform::Status CreateTestBuffer(int slot, std::uint32_t byteCount, const std::uint8_t* data,
                                      int rate, BenchMode mode);
    // Starts the active buffers that are not playing (failures logged, the others go on) and
    // sets `playing`.
    void PlayAll();
    // Waits 50 ms, clears `playing`, stops the playing active buffers, sets the active count
    // to 0.
    void StopAll();
    // Stops `slot` if it plays and releases its facets.
    void ReleaseSlot(int slot);
    // Audio thread: draws one random point and, while playing in a 3D mode, moves every
    // active 3D buffer there.
    void MoveBuffers();
    // Audio thread: one pass, MoveListener then MoveBuffers, under the pass lock.
    void AudioPass();

    // -- state, for the driver, the device report and tests (main thread) --
    bool playing() const { return playing_.load(); }
    int activeBufferCount() const { return activeCount_; }
    BenchMode activeMode() const { return activeMode_; }
    const TestBuffer& Slot(int slot) const { return slots_[static_cast<std::size_t>(slot)]; }
    std::span<const std::uint8_t> SynthPattern() const { return synthPattern_; }
    bool externalWaveLoaded() const { return externalWaveLoaded_; }
    std::span<const std::uint8_t> ExternalWaveData() const {
        return {externalWaveData_.get(), externalWaveBytes_};
    }
    std::uint32_t externalWaveBytes() const { return externalWaveBytes_; }
    std::uint32_t externalWaveRate() const { return externalWaveRate_; }
    // The capabilities read when the device was last opened.
    const platform::DSCAPS& LiveCaps() const { return liveCaps_; }
    bool IsOpen() const { return static_cast<bool>(directSound_); }
    bool HasListener() const { return static_cast<bool>(listener_); }
    bool HasEaxObject() const { return eax_.has_value(); }

  private:
    // The same operations for callers that hold the pass lock.
    void ReleaseSlotLocked(std::size_t slot);
    void ResetSlotsLocked();
    void MoveListenerLocked();
    void MoveBuffersLocked();
    platform::Status CreateTestBufferLocked(int slot, std::uint32_t byteCount,
                                            const std::uint8_t* data, int rate, BenchMode mode);

    BenchDevice(DeviceTable* shared, std::unique_ptr<DeviceTable> own,
                const std::string& externalWavePath, const WaveMessages& waveMessages);

    std::unique_ptr<DeviceTable> ownTable_;  // when no table was given
    DeviceTable& table_;
    int currentDevice_ = 0;
    platform::WindowHandle window_ = nullptr;
    platform::DSCAPS liveCaps_;

    platform::Ref<platform::IDirectSound8> directSound_;
    platform::Ref<platform::IDirectSoundBuffer> primary_;
    platform::Ref<platform::IDirectSound3DListener> listener_;
    platform::Ref<platform::IKsPropertySet> dummyPropertySet_;
    platform::Ref<platform::IDirectSoundBuffer> dummyBuffer_;
    std::optional<EaxSupport> eax_;

    // The pass lock (see the file comment).
    std::mutex passMutex_;
    std::vector<TestBuffer> slots_;
    int activeCount_ = 0;
    BenchMode activeMode_ = BenchMode::Mode2D;
    std::atomic<bool> playing_{false};

    std::vector<std::uint8_t> synthPattern_;
    std::unique_ptr<std::uint8_t[]> externalWaveData_;
    std::uint32_t externalWaveBytes_ = 0;
    std::uint32_t externalWaveRate_ = 0;
    bool externalWaveLoaded_ = false;
    std::optional<std::uint32_t> voiceRate_;
    platform::DeviceOptions deviceOptions_;
};

}  // namespace kalvona::bench
