// The JSON the benchmark writes beside a results document with --json ("<document>.json"):
// the figures of it that the comparison shows beside the document's load readings. Only what
// is read here is checked; fields the reader does not know are left alone, so newer files
// still read.
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace kalvona::analyzer {

// One set ("sets"): matched to the document's set by test mode and buffer count.
struct TRunJsonSet {
    QString testMode;
    int buffers = 0;
    // "attribution"."sound": mixer + audio thread + sound server + interrupts, percent of
    // the whole machine; absent when the run could not attribute its time.
    std::optional<double> soundPercent;
    // "core"."mixerCorePercent": the mixing thread's processor time, percent of one
    // processor.
    std::optional<double> mixerCorePercent;
};

// One mode of "voiceCost": the least-squares line of sound time against voices.
struct TRunJsonVoiceCost {
    QString mode;
    int points = 0;  // buffer counts the line was fitted to
    bool valid = false;
    QString reason;             // why there is no line, when !valid
    double costPerVoiceUs = 0;  // processor µs per second of sound, per voice
    double intervalLowUs = 0;   // the 95 % interval of costPerVoiceUs
    double intervalHighUs = 0;
    double fixedCostUs = 0;               // at zero voices
    std::optional<double> voicesPerCore;  // voices that fill one processor
    bool projected = false;               // voicesPerCore lies beyond the largest count measured
};

struct TRunJson {
    // "settings"."mix" as one text ("HRTF off, resampler cubic, 48000 Hz, 512 frames"); empty
    // when the run recorded no mixer settings.
    QString mixSetting;
    std::vector<TRunJsonSet> sets;
    std::vector<TRunJsonVoiceCost> voiceCost;

    const TRunJsonSet* FindSet(const QString& testMode, int buffers) const;
};

// "<document without its extension>.json", as the benchmark names it.
std::string RunJsonFileFor(const std::string& document);

struct TRunJsonRead {
    bool found = false;  // a JSON lies beside the document
    std::string error;   // why it could not be read; empty when it was
    TRunJson json;
};

// Reads the JSON beside `document`. No file is no error; a file that is no JSON of the
// benchmark's shape is found with `error` saying what is wrong.
TRunJsonRead ReadRunJsonBeside(const std::string& document);

// The same from the file's bytes; throws std::runtime_error naming what is wrong.
TRunJson ParseRunJson(const QByteArray& bytes);

}  // namespace kalvona::analyzer
