// The positioning program's sound device: the open DirectSound device with its primary buffer,
// its listener (turned so that the scene's screen maps onto the listener's space), the dummy
// buffer whose property set carries the listener-side EAX calls, the EAX objects, and the one
// emitter, a looping mono 3D buffer. The window owns one and calls it from its commands, its
// controls and its frame loop; every step is logged to the program's log.
//
// Fatal failures (the device cannot be opened, the emitter cannot be loaded) show their box,
// close the device and end the program with exit code −1 through EndProgramFatally. The
// user interface's EndProgram does not return in the programs; in tests it does, so every
// operation that ends the program also returns false, and callers stop there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/wave_check.h"
#include "common/wave_file.h"
#include "platform/sound/direct_sound.h"
#include "platform/sound/status.h"
#include "positioning/sound/device_list.h"
#include "positioning/sound/eax4_context.h"
#include "positioning/sound/eax_listener.h"

namespace kalvona::positioning {

// The rendering systems the user can choose.
enum class RenderMode : std::uint32_t {
    Software3D = 0,
    Hardware3D = 1,
    Eax2 = 2,
    Eax3 = 3,
    Eax4 = 4,
};

// "Direct Sound 3D sofware", "Direct Sound 3D hardware", "Direct Sound 3D + EAX2",
// "Direct Sound 3D + EAX3", "Direct Sound 3D + EAX4 Advanced HD"; "" for other values.
const char* RenderModeText(RenderMode mode);

// The emitter buffer's creation flags in `mode` (0 for a value above Eax4).
std::uint32_t EmitterBufferFlags(RenderMode mode);

// What the status line says of headphone rendering (HRTF): "HRTF" while it is in use, the
// reason when it was asked for and refused, "HRTF forced by configuration" when it was asked
// off and is in use all the same, "" when it is off and not asked for.
std::string HeadphoneStatusText(bool requested, platform::HeadphoneStatus status);

// The box texts of the two fatal failures (EndProgramFatally adds why, when known, and where
// the log is).
inline constexpr const char* kDirectSoundFailedMessage =
    "No sound device could be opened, so the program has to end.";
inline constexpr const char* kEmitterLoadFailedMessage =
    "The sound could not be loaded and played, so the program has to end.\n"
    "Perhaps its wave file is missing.";
inline constexpr int kFatalExitCode = -1;

// The emitter's objects.
struct EmitterSlot {
    platform::Ref<platform::IDirectSoundBuffer> buffer;        // volume
    platform::Ref<platform::IDirectSoundBuffer8> buffer8;      // play, stop, status, lock
    platform::Ref<platform::IDirectSound3DBuffer8> buffer3D;   // position, minimum distance
    platform::Ref<platform::IKsPropertySet> sourceProperties;  // EAX modes only
    // PCM, mono, the file's rate, 16 bits.
    platform::WAVEFORMATEX format;
};

// The emitter's mono samples from a wave file's data (common/wave_check.h).
using kalvona::MixToMono;

class PositionalDevice {
  public:
    // The window's title after a wave is loaded: "<kWindowTitle> - <name><extension>".
    static constexpr const char* kWindowTitle = "Kalvona: Positioning Accuracy test";
    static constexpr std::uint32_t kSampleRate = 44100;

    // Enumerates the devices (devices()); nothing is open. The wave reader's texts about a
    // wave that fails to load go to `waveMessages`.
    explicit PositionalDevice(WaveMessages waveMessages = {});
    // Closes whatever is still open, without logging.
    ~PositionalDevice();
    PositionalDevice(const PositionalDevice&) = delete;
    PositionalDevice& operator=(const PositionalDevice&) = delete;

    // -- device --
    // Opens devices()[deviceIndex] with `window` as owner and a primary format of
    // `sampleRate` Hz, 16-bit stereo, turns the listener to front (0, 0, −1) and top
    // (0, −1, 0), creates the dummy buffer and the EAX objects. Fails (logged) at the first
    // failing step, keeping what was made for Close; the failure's message is its step and
    // result, as lastFailure() keeps them. An index that names no listed device fails at the
    // creation step with DSERR_NODRIVER.
    platform::Status Open(std::uint32_t deviceIndex, platform::WindowHandle window,
                          std::uint32_t sampleRate = kSampleRate);
    // Opens `preferred` (Open at kSampleRate); when that fails, the other listed devices in
    // list order, the software renderer (listed last) last of all. Ok when one opened:
    // currentDevice() and deviceIndex() name it. A device other than `preferred` is told in
    // the log and in one box, and fallback() keeps why `preferred` failed for the status
    // line. When none opened, `preferred`'s failure (Open's), which lastFailure() tells too.
    platform::Status OpenPreferred(std::uint32_t preferred, platform::WindowHandle window);
    // What the last OpenPreferred had to do.
    struct OpenFallback {
        bool used = false;               // another device than the preferred one plays
        std::uint32_t failedDevice = 0;  // the preferred device, which failed
        std::string reason;              // its failing step and result, e.g.
                                         // "DirectSoundCreate: DSERR_NODRIVER"
        std::string result;              // the result alone, "DSERR_NODRIVER"
        std::string words;               // the failure for people (DescribeDSFailure)
    };
    const OpenFallback& fallback() const { return fallback_; }
    // The box text of a fallback, and the status note beside the movement's text
    // ("<device> failed: <result>"); "" without a fallback.
    std::string FallbackBoxText() const;
    std::string FallbackStatusText() const;
    // The failing step and result of the last failed Open ("" after a successful one).
    const std::string& lastFailure() const { return lastFailure_; }
    // The 40-byte static 3D buffer whose property set carries the listener, context and slot
    // calls of EAX. Its failure (logged), DSERR_UNINITIALIZED while closed.
    platform::Status CreateDummyBuffer();
    // Releases the emitter, the EAX objects and every device object. Harmless when closed.
    void Close();
    // Logs "Restart()"; to another device than the current one: Close, OpenPreferred, reload
    // the emitter. False when the program was ended (no device opened).
    bool Restart(std::uint32_t deviceIndex);
    // Close and OpenPreferred the current device again (the emitter is not reloaded). False
    // when the program was ended (no device opened).
    bool Reopen();
    // Whether Open asks for headphone rendering (HRTF on a stereo output); takes effect at the
    // next Open (Reopen, Restart to another device).
    void SetHeadphones(bool on) { headphones_ = on; }
    bool headphones() const { return headphones_; }
    // What the open device reported after Open; Off while closed.
    platform::HeadphoneStatus headphoneStatus() const { return headphoneStatus_; }
    // Shows `message` (caption "Error...", error icon), with the last device failure in plain
    // words after kDirectSoundFailedMessage and the log's path after any (FatalBoxText),
    // closes the device and ends the program with kFatalExitCode. The one way the positioning
    // program ends on a failure; the window uses it when its first Open fails.
    void EndProgramFatally(const char* message);
    std::string FatalBoxText(const char* message) const;

    // -- emitter (index 0 is the only one; other indices do nothing) --
    // Reads a PCM wave (16-bit; 8, 24 and 32 bits and compressed files are refused with a
    // box), makes it mono and creates the emitter buffer from it. False on failure.
    bool LoadEmitterFromFile(int index, const std::string& path);
    // Creates the emitter buffer of `bytes` bytes in emitter().format for the current mode
    // and fills it from `samples`. False (logged) on failure.
    bool AllocateEmitter(int index, std::uint32_t bytes, const void* samples);
    // Starts looping with a fade-in; nothing if it plays already or there is no buffer.
    void StartEmitter(int index);
    bool IsEmitterPlaying(int index);
    void StopEmitter(int index);
    // Volume ramps, 5 ms per 2 dB step: −50 dB to 0 dB, and 0 dB down to silence.
    void FadeIn(int index);
    void FadeOut(int index);
    // Fades out a playing emitter, stops it and releases its buffer.
    void ReleaseEmitter(int index);
    // With `reloadOnly` false, `path` becomes the emitter's wave; with it true, only an
    // emitter loaded before is rebuilt (from `path`). Releases, loads and starts the emitter;
    // a failed load ends the program (false).
    bool ReloadEmitter(int index, const std::string& path, bool reloadOnly);

    // -- EAX dispatch by mode; nothing in Software3D and Hardware3D --
    // `mix` (0 to 1) is the share of `environment2`.
    void ApplyEnvironments(std::uint32_t environment1, std::uint32_t environment2, float mix);
    // Angles in degrees, `magnitude` 0 to 1.
    void SetReverbPan(float angle1, float magnitude, float angle2, bool sameEnvironment);
    // Amounts 0 to 1 for the emitter.
    void SetOcclusion(float amount);
    void SetObstruction(float amount);
    void SetExclusion(float amount);

    // -- state for the window and the scene --
    // The devices listed when the device was made; an index into it names a device
    // everywhere in the program (the Device menu, Open and Restart).
    const DeviceList& devices() const { return devices_; }
    // Whether the System menu may offer `mode` on the open device: Software3D always,
    // Hardware3D with hardware 3D buffers, EAX 2 to 4 when served (asked anew each time).
    bool Offers(RenderMode mode) const;
    RenderMode mode() const { return mode_; }
    void SetMode(RenderMode mode) { mode_ = mode; }
    RenderMode emitterMode() const { return emitterMode_; }
    void SetEmitterMode(RenderMode mode) { emitterMode_ = mode; }
    bool hardware3D() const { return hardware3D_; }
    bool IsOpen() const { return static_cast<bool>(directSound_); }
    const platform::DSCAPS& caps() const { return caps_; }
    std::uint32_t deviceIndex() const { return deviceIndex_; }
    std::uint32_t currentDevice() const { return currentDevice_; }
    const std::string& wavePath() const { return wavePath_; }
    // The wave that a change of device or system reloads (Open Sound sets it too).
    void SetWavePath(const std::string& path) { wavePath_ = path; }
    bool emitterLoaded() const { return emitterLoaded_; }
    const EmitterSlot& emitter() const { return emitter_; }
    platform::WindowHandle window() const { return window_; }
    // The parts of the last loaded wave's path ("" drive on Linux; the directory keeps its
    // final '/'; the extension its '.').
    const std::string& drive() const { return drive_; }
    const std::string& directory() const { return directory_; }
    const std::string& fileName() const { return fileName_; }
    const std::string& extension() const { return extension_; }
    // "Kalvona: Positioning Accuracy test - loop1.wav" after a load; empty before.
    const std::string& windowTitle() const { return windowTitle_; }
    // Where the wave reader's texts go, for this device's waves and for the Open Sound
    // dialog's panel that chooses them.
    const WaveMessages& waveMessages() const { return waveMessages_; }
    // Called with the new title after every successful load (the window sets its title).
    void SetTitleObserver(std::function<void(const std::string&)> observer) {
        titleObserver_ = std::move(observer);
    }
    // The dummy buffer's property set, which carries the listener-side EAX calls; null while
    // closed.
    platform::IKsPropertySet* propertySet() const { return propertySet_.get(); }
    // The EAX objects of the current opening; null while closed.
    EaxListener* eax2() const { return eax2_.get(); }
    EaxListener* eax3() const { return eax3_.get(); }
    Eax4Context* eax4() const { return eax4_.get(); }

  private:
    EmitterSlot* Slot(int index) { return index == 0 ? &emitter_ : nullptr; }
    bool LoadEmitter(int index, const std::string& path);
    // Logs the failing step of Open and keeps it as lastFailure(); Open's failure.
    platform::Status Failed(const char* context, const platform::Status& status);
    void SplitWavePath(const std::string& path);
    void ReleaseAll();

    WaveMessages waveMessages_;
    DeviceList devices_;
    platform::DSCAPS caps_;
    platform::Ref<platform::IDirectSound8> directSound_;
    platform::Ref<platform::IDirectSoundBuffer> primaryBuffer_;
    platform::Ref<platform::IDirectSound3DListener> listener_;
    platform::Ref<platform::IKsPropertySet> propertySet_;
    platform::Ref<platform::IDirectSoundBuffer> dummyBuffer_;
    EmitterSlot emitter_;
    platform::WindowHandle window_ = nullptr;
    std::unique_ptr<EaxListener> eax2_;
    std::unique_ptr<EaxListener> eax3_;
    std::unique_ptr<Eax4Context> eax4_;
    bool hardware3D_ = false;
    bool headphones_ = false;
    platform::HeadphoneStatus headphoneStatus_ = platform::HeadphoneStatus::Off;
    RenderMode mode_ = RenderMode::Software3D;
    RenderMode emitterMode_ = RenderMode::Software3D;
    std::string wavePath_;
    bool emitterLoaded_ = false;
    std::uint32_t deviceIndex_ = 0;
    std::uint32_t currentDevice_ = 0;
    OpenFallback fallback_;
    std::string lastFailure_;
    std::string lastResult_;
    std::string lastFailureWords_;  // lastFailure_ for people
    std::string drive_, directory_, fileName_, extension_;
    std::string windowTitle_;
    std::function<void(const std::string&)> titleObserver_;
};

}  // namespace kalvona::positioning
