// Where a test's processor time went, from the kernel's accounting over exactly the test's
// sampling span: this process's own threads (split into the mixer, the audio thread and the
// rest, without the load meter's counting threads), the sound server's processes, and the
// kernel's interrupt and softirq time. Each is a share of the machine in percent, like the
// meter's readings; "other" is whatever of the meter's busy share none of them explains.
//
// The sound server is found by executable name (kSoundServerNames): PipeWire with its
// PulseAudio front end and session manager, PulseAudio, and JACK.
//
// What it leaves out, by construction:
// - Work the sound card's driver does in a kernel thread (a workqueue, a threaded interrupt
//   handler) rather than in an interrupt: that is a kernel thread of its own and shows up in
//   "other".
// - Threads that end during a test: their time up to their end is not seen (the kernel keeps
//   no per-thread figure after a thread is gone). Threads and server processes that start
//   during a test are counted from their start.
// - On a kernel without interrupt time accounting the irq figure is sampled at the timer tick,
//   and an interrupt's time is also charged to the thread it interrupted, so a little of it
//   can be counted twice; with accounting, the threads' times leave it out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/system/system_services.h"

namespace kalvona::bench {

// The executable names of the sound servers whose processes count as the server's share.
inline const std::vector<std::string> kSoundServerNames = {
    "pipewire", "pipewire-pulse", "wireplumber", "pulseaudio", "jackd", "jackdbus"};

// The kernel's figures at one moment.
struct AttributionSnapshot {
    bool valid = false;
    uint64_t wallNs = 0;  // the performance counter, ns
    std::vector<platform::TaskTime> ownThreads;
    std::vector<platform::ProcessTime> servers;
    uint64_t irqNs = 0;  // irq + softirq of every processor
};

// Shares of the machine, percent.
struct SoundAttribution {
    bool valid = false;
    double mixer = 0;   // the threads that mix: our software renderer, OpenAL Soft's mixer
    double audio = 0;   // the benchmark's audio thread (moves the 3D sources)
    double rest = 0;    // every other thread of ours but the load meter's
    double server = 0;  // the sound server's processes
    double irq = 0;     // the kernel's interrupt and softirq time
    double other = 0;   // the meter's busy share that none of the above explains

    double Own() const { return mixer + audio + rest; }
    // What playing sound cost the machine: ours, the server's and the kernel's interrupts.
    double Sound() const { return Own() + server + irq; }
};

// "Other" above this share of the machine during a test is worth a warning: the meter's
// reading of that test includes other work.
inline constexpr double kOtherWarningPercent = 2.0;

// Takes the figures now, through the system services.
AttributionSnapshot TakeAttributionSnapshot();

// The shares between two snapshots over `processors` processors; `meterPercent` is the
// meter's mean reading over the same span (for "other"). Invalid when either snapshot is, or
// no time passed.
SoundAttribution Attribute(const AttributionSnapshot& before, const AttributionSnapshot& after,
                           int processors, double meterPercent);

}  // namespace kalvona::bench
