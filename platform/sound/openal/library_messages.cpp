#include "platform/sound/library_messages.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

namespace kalvona::platform {
namespace {

// libasound's error handler: the source file, line and function of the message, an errno
// value (0 for none) and a printf format with its arguments.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error,
                                  const char* format, ...);
using SetAlsaErrorHandler = int (*)(AlsaErrorHandler handler);

std::mutex sinkMutex;

struct SinkState {
    SoundLibraryMessageSink sink;
    std::thread::id thread;
};

SinkState& Sink() {
    static SinkState state;
    return state;
}

void OnAlsaError(const char* file, int line, const char* function, int error, const char* format,
                 ...) __attribute__((format(printf, 5, 6)));
void OnAlsaError(const char* file, int line, const char* function, int error, const char* format,
                 ...) {
    std::lock_guard lock(sinkMutex);
    if (!Sink().sink || Sink().thread != std::this_thread::get_id()) return;
    // The shape of libasound's own lines: "ALSA lib pcm.c:2666:(snd_pcm_open_noupdate) ...".
    char message[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    std::string text = std::string("ALSA lib ") + (file ? file : "") + ":" + std::to_string(line) +
                       ":(" + (function ? function : "") + ") " + message;
    if (error != 0) text += std::string(": ") + std::strerror(error);
    Sink().sink(text);
}

void Install() {
    // Set before OpenAL Soft reads its configuration (at its first call); the user's own
    // setting wins.
    ::setenv("ALSOFT_LOGLEVEL", "0", 0);
    // The same libasound that OpenAL Soft loads for its ALSA backend; kept loaded for the
    // process's life so that the handler stays in place. Without libasound there is nothing
    // to silence.
    void* library = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return;
    const auto setHandler =
        reinterpret_cast<SetAlsaErrorHandler>(::dlsym(library, "snd_lib_error_set_handler"));
    if (setHandler != nullptr) setHandler(&OnAlsaError);
}

}  // namespace

void QuietSoundLibraries() {
    static std::once_flag once;
    std::call_once(once, Install);
}

void RouteSoundLibraryMessages(SoundLibraryMessageSink sink) {
    {
        std::lock_guard lock(sinkMutex);
        Sink().sink = std::move(sink);
        Sink().thread = std::this_thread::get_id();
    }
    QuietSoundLibraries();
}

}  // namespace kalvona::platform
