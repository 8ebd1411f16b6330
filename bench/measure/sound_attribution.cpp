/*
 * Splits the processor time between two snapshots among the program's own threads by name, the
 * sound server processes and interrupts. Each share is a percent of all processors' capacity over
 * the wall span. The meter's counting threads are left out, and whatever the meter's load exceeds
 * the attributed sound time by becomes other.
 */
#include "bench/measure/sound_attribution.h"

#include <algorithm>

namespace kalvona::bench {
namespace {

namespace pf = platform;

enum class ThreadKind { Mixer, Audio, Meter, Rest };

// Exact names select the mixer and audio threads, the prefixes catch the counting and calibration
// threads, and any other name falls to the rest.
ThreadKind KindOf(const std::string& name) {
    // Our software renderer; OpenAL Soft's mixer (ALSA, OSS, null output); libpulse's
    // threaded main loop, on which OpenAL Soft's PulseAudio output mixes.
    if (name == "kalvona-soft" || name == "alsoft-mixer" || name == "threaded-ml") {
        return ThreadKind::Mixer;
    }
    if (name == "kalvona-audio") return ThreadKind::Audio;
    if (name.starts_with("kalvona-idle") || name.starts_with("kalvona-cal")) {
        return ThreadKind::Meter;
    }
    return ThreadKind::Rest;
}

// The time of an entry over the span: the difference where it was there at both ends, all
// of it where it appeared during the span, nothing where it vanished.
template <class Entry, class Key>
uint64_t TimeDuring(const std::vector<Entry>& before, const Entry& now, Key key) {
    // Entries match by thread or process id; a time that went down under the same id gives 0
    // rather than wrapping.
    for (const Entry& then : before) {
        if (key(then) == key(now)) return now.runNs >= then.runNs ? now.runNs - then.runNs : 0;
    }
    return now.runNs;
}

}  // namespace

AttributionSnapshot TakeAttributionSnapshot() {
    AttributionSnapshot snapshot;
    const uint64_t frequency = pf::QueryPerformanceFrequency();
    // Without a performance counter or readable own-thread times the snapshot stays invalid, and
    // any attribution using it stays empty.
    if (frequency == 0) return snapshot;
    if (!pf::CurrentSystemServices().ReadOwnThreadTimes(snapshot.ownThreads)) return snapshot;
    snapshot.servers = pf::CurrentSystemServices().FindProcessTimes(kSoundServerNames);
    std::vector<pf::ProcessorTimes> processors;
    // Unreadable processor times leave irqNs at 0 but do not make the snapshot invalid.
    if (pf::ReadProcessorTimes(processors)) {
        for (const pf::ProcessorTimes& times : processors) {
            snapshot.irqNs += times.irq + times.softirq;
        }
    }
    // Counter counts to nanoseconds through double: at 10,000,000 per second a count of 25,000,000
    // gives 2,500,000,000 ns.
    snapshot.wallNs = static_cast<uint64_t>(static_cast<double>(pf::QueryPerformanceCounter()) *
                                            1e9 / static_cast<double>(frequency));
    snapshot.valid = true;
    return snapshot;
}

SoundAttribution Attribute(const AttributionSnapshot& before, const AttributionSnapshot& after,
                           int processors, double meterPercent) {
    SoundAttribution result;
    if (!before.valid || !after.valid || after.wallNs <= before.wallNs || processors <= 0) {
        return result;
    }
    // Capacity counts every processor: 1 s of wall time on 4 processors is 4e9 ns, so 200 ms of
    // mixer time reads as 5 %.
    const double capacity =
        static_cast<double>(after.wallNs - before.wallNs) * static_cast<double>(processors);
    const auto percent = [capacity](uint64_t ns) {
        return 100.0 * static_cast<double>(ns) / capacity;
    };

    uint64_t mixer = 0, audio = 0, rest = 0;
    for (const pf::TaskTime& thread : after.ownThreads) {
        const uint64_t ns =
            TimeDuring(before.ownThreads, thread, [](const pf::TaskTime& t) { return t.tid; });
        switch (KindOf(thread.name)) {
            case ThreadKind::Mixer:
                mixer += ns;
                break;
            case ThreadKind::Audio:
                audio += ns;
                break;
            case ThreadKind::Rest:
                rest += ns;
                break;
            case ThreadKind::Meter:
                break;
        }
    }
    uint64_t server = 0;
    for (const pf::ProcessTime& process : after.servers) {
        // A server that restarted is a new process: counted from its start.
        server +=
            TimeDuring(before.servers, process, [](const pf::ProcessTime& p) { return p.pid; });
    }
    result.mixer = percent(mixer);
    result.audio = percent(audio);
    result.rest = percent(rest);
    result.server = percent(server);
    result.irq = percent(after.irqNs >= before.irqNs ? after.irqNs - before.irqNs : 0);
    // The part of the meter's figure that the attributed sound total does not cover, never below
    // 0.
    result.other = std::max(0.0, meterPercent - result.Sound());
    result.valid = true;
    return result;
}

}  // namespace kalvona::bench
