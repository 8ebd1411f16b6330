// OpenAL Soft and ALSA's libasound print their own diagnostics on standard error: on a
// machine without a default ALSA device every program start prints a dozen lines about
// cards it cannot find. They belong in the program's log, not mixed into what a terminal or a
// script reads. OpenAL Soft's log is turned off (ALSOFT_LOGLEVEL=0, unless the user set
// ALSOFT_LOGLEVEL to see it on purpose: its log file setting would truncate our log), and
// libasound's error lines are handed to a sink of the program's choosing.
#pragma once

#include <functional>
#include <string>

namespace kalvona::platform {

// Receives one of libasound's error lines, without line end.
using SoundLibraryMessageSink = std::function<void(const std::string& line)>;

// Silences both libraries' terminal output for the rest of the process; idempotent. Must run
// before the first OpenAL call: the driver calls it before it enumerates or opens a device.
void QuietSoundLibraries();

// As QuietSoundLibraries, and from now on libasound's error lines that arise on the calling
// thread go to `sink` (lines from other threads, such as OpenAL Soft's mixer, are dropped:
// the program's log is written from its main thread only). An empty sink drops them all.
void RouteSoundLibraryMessages(SoundLibraryMessageSink sink);

}  // namespace kalvona::platform
