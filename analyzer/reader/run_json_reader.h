// The JSON the benchmark writes beside a results document with --json ("<document>.json"):
// the figures of it that the comparison shows beside the document's load readings. Only what
// is read here is checked; fields the reader does not know are left alone, so newer files
// still read.
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "results_format/results_format.h"

namespace kalvona::analyzer {

// One set ("sets"): matched to the document's set by test mode and buffer count.
struct TRunJsonSet {
    QString testMode;
    int buffers = 0;
    // "mean": of the samples as measured (before any outlier analysis), percent.
    std::optional<double> mean;
    // "attribution"."sound": mixer + audio thread + sound server + interrupts, percent of
    // the whole machine; absent when the run could not attribute its time.
    std::optional<double> soundPercent;
    // "core"."mixerCorePercent": the mixing thread's processor time, percent of one
    // processor.
    std::optional<double> mixerCorePercent;
    // "soundUs": the sound time the benchmark fits the cost per voice to (mixer + audio
    // thread + sound server), processor µs per second. A JSON written before it was saved
    // tells it through the attribution and the mixer's core share (which hold the number of
    // processors between them); none when neither tells it.
    std::optional<double> soundUs;
    // Why the mixer did not keep up during the test, by the benchmark's limits (more than
    // kSaturatedCorePercent of its processor, or more than kSaturatedLateShare of its periods
    // mixed late); empty when it kept up or the JSON does not tell.
    QString saturation;
};

// The benchmark's limits of a mixer that keeps up (results_format.h).
inline constexpr double kSaturatedCorePercent = results_format::kSaturatedCorePercent;
inline constexpr double kSaturatedLateShare = results_format::kSaturatedLateShare;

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
    std::vector<int> saturatedCounts;     // counts left out of the line: the mixer fell behind
    std::optional<int> measuredCapacity;  // the largest count that kept up
    QString stopReason;                   // why a capacity ramp ended; empty outside one
};

struct TRunJson {
    // "date": the moment the document was saved, ISO 8601 with its offset; empty without it.
    QString date;
    // "machine"."processorModel" and "machine"."hostName"; empty where unknown (a JSON
    // written before the host name was saved has none).
    QString processorModel;
    QString hostName;
    // "resultsDocument": the file name of the document the run saved with this JSON.
    QString resultsDocument;
    // "settings"."mix" as one text ("HRTF off, resampler cubic, 48000 Hz, 512 frames"); empty
    // when the run recorded no mixer settings.
    QString mixSetting;
    std::vector<TRunJsonSet> sets;
    std::vector<TRunJsonVoiceCost> voiceCost;

    const TRunJsonSet* FindSet(const QString& testMode, int buffers) const;
};

// The JSON's name beside its document is results_format::TwinJsonName's.

struct TRunJsonRead {
    bool found = false;  // a JSON lies beside the document
    std::string error;   // why it is no JSON of the benchmark's shape; empty when it is
    // Why the file was not read at all (not a regular file, a link, another owner's than the
    // document's); empty when it was.
    std::string refusal;
    TRunJson json;
};

// Reads the JSON beside `document`, as carefully as a document: a regular file only (never
// through a link, never waiting on a fifo), of a JSON's size at most (bounded while read),
// and owned by the document's owner. No file is no error.
TRunJsonRead ReadRunJsonBeside(const std::string& document);

// A set of a document, for telling whether a JSON is that document's.
struct TDocumentSetMean {
    QString testMode;
    int buffers = 0;
    double mean = 0;  // of the set's samples before any analysis; NaN without samples
};

// Why `json` is not the twin of `document` (whose sets are `sets`), or empty when it is: it
// must name the document (its file name, without the folder) and every set both tell a mean
// of must agree on it (at least one such set).
std::string WhyNotTwinOf(const TRunJson& json, const std::string& document,
                         const std::vector<TDocumentSetMean>& sets);

// The same from the file's bytes; throws std::runtime_error naming what is wrong.
TRunJson ParseRunJson(const QByteArray& bytes);

}  // namespace kalvona::analyzer
