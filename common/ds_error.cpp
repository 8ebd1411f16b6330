/*
 * Turns DirectSound result codes and operation names into two kinds of text: short code names for
 * the log and for the message box, and plain sentences for the user. The names come from one table
 * with a flag for each form. A sentence joins an operation phrase, matched against the start of
 * the context text, with a phrase for the code. ReportDSError writes the log line and returns a
 * failed Status carrying the sentence; ShowDSError reports in the same way and then shows the
 * sentence in a box.
 */
#include "common/ds_error.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "common/log.h"

namespace kalvona {
namespace {

using namespace platform;

// One table for both forms: the box's table lacks two codes of the log's and has one the
// log's lacks. The list is deliberately not completed with further codes, so that logs
// keep naming codes the way they always have.
struct NamedCode {
    HRESULT code;
    const char* name;
    // A code whose flag is false for a form reads as "Unknown error" in that form.
    bool inLog;
    bool inBox;
};

constexpr NamedCode kNames[] = {
    {DSERR_UNSUPPORTED, "DSERR_UNSUPPORTED", true, true},
    {DSERR_NOINTERFACE, "DSERR_NOINTERFACE", true, true},
    {DSERR_GENERIC, "DSERR_GENERIC", true, true},
    {DSERR_NOAGGREGATION, "DSERR_NOAGGREGATION", true, true},
    {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG", false, true},
    {CO_E_NOTINITIALIZED, "CO_E_NOTINITIALIZED", true, false},
    {DSERR_OUTOFMEMORY, "DSERR_OUTOFMEMORY", true, true},
    {DSERR_INVALIDPARAM, "DSERR_INVALIDPARAM", true, true},
    {DSERR_ALLOCATED, "DSERR_ALLOCATED", true, true},
    {DSERR_CONTROLUNAVAIL, "DSERR_CONTROLUNAVAIL", true, true},
    {DSERR_INVALIDCALL, "DSERR_INVALIDCALL", true, true},
    {DSERR_PRIOLEVELNEEDED, "DSERR_PRIOLEVELNEEDED", true, true},
    {DSERR_BADFORMAT, "DSERR_BADFORMAT", true, true},
    {DSERR_NODRIVER, "DSERR_NODRIVER", true, true},
    {DSERR_ALREADYINITIALIZED, "DSERR_ALREADYINITIALIZED", true, true},
    {DSERR_BUFFERLOST, "DSERR_BUFFERLOST", true, true},
    {DSERR_OTHERAPPHASPRIO, "DSERR_OTHERAPPHASPRIO", true, true},
    {DSERR_UNINITIALIZED, "DSERR_UNINITIALIZED", true, true},
    {DSERR_OBJECTNOTFOUND, "DSERR_OBJECTNOTFOUND", true, false},
};

constexpr const char* kUnknown = "Unknown error";

// Linear search that tests the flag through the member pointer; REGDB_E_CLASSNOTREG, for example,
// is found but gives kUnknown for the log.
const char* Lookup(HRESULT hr, bool NamedCode::*form) {
    for (const NamedCode& entry : kNames) {
        if (entry.code == hr && entry.*form) return entry.name;
    }
    return kUnknown;
}

// The code as the unsigned upper-case hexadecimal the lines show (eight digits for every
// failure code).
unsigned int Hex(HRESULT hr) {
    return static_cast<std::uint32_t>(hr);
}

// A null context counts as empty text, both in the log line and in the matching.
const char* Text(const char* context) {
    return context != nullptr ? context : "";
}

struct CodeWords {
    HRESULT code;
    const char* words;
};

// Has a phrase for every code of kNames, whichever forms name it; an unlisted code falls back to
// its hexadecimal value.
constexpr CodeWords kWords[] = {
    {DSERR_UNSUPPORTED, "it does not support what was asked"},
    {DSERR_NOINTERFACE, "it does not offer what was asked"},
    {DSERR_GENERIC, "the sound system failed without saying why"},
    {DSERR_NOAGGREGATION, "the sound system refused the request"},
    {REGDB_E_CLASSNOTREG, "that part of the sound system is not installed"},
    {CO_E_NOTINITIALIZED, "the sound system was not started"},
    {DSERR_OUTOFMEMORY, "there is not enough memory"},
    {DSERR_INVALIDPARAM, "a value asked for is outside what it takes"},
    {DSERR_ALLOCATED, "another program is using it"},
    {DSERR_CONTROLUNAVAIL, "it lacks the control asked for"},
    {DSERR_INVALIDCALL, "the request came at a moment it does not take it"},
    {DSERR_PRIOLEVELNEEDED, "the program may not take the device over"},
    {DSERR_BADFORMAT, "it does not play this sample format"},
    {DSERR_NODRIVER, "no driver is installed for it"},
    {DSERR_ALREADYINITIALIZED, "it was already set up"},
    {DSERR_BUFFERLOST, "its sound memory was taken away"},
    {DSERR_OTHERAPPHASPRIO, "another program has taken it over"},
    {DSERR_UNINITIALIZED, "it was not set up"},
    {DSERR_OBJECTNOTFOUND, "it is no longer there"},
};

// The operations of the log lines, by the start of their names, and what failing at them
// means for the user. The first that matches counts.
struct OperationWords {
    std::string_view start;
    const char* words;
};

// Matched case-sensitively by prefix after trimming, so "Play\n" finds "Play", while "UnLock"
// needs its own entry because it does not start with "Lock".
constexpr OperationWords kOperations[] = {
    {"DirectSoundCreate", "The sound device could not be opened"},
    {"Caps", "The sound device's abilities could not be read"},
    {"Cooperative Level", "The sound device could not be taken for the program"},
    {"Create Primary buffer", "The sound device's output could not be set up"},
    {"Primary SetFormat", "The sound device's output format could not be set"},
    {"QueryInterface Listener 3D", "The sound device's 3D listener could not be set up"},
    {"CreateDummy", "EAX could not be set up on the sound device"},
    {"CreateSoundBuffer", "A test sound could not be made"},
    {"Query IID_", "A test sound could not be set up"},
    {"QueryInteface:IID_IKsPropertySet", "A test sound's EAX settings could not be reached"},
    {"Lock", "A test sound could not be filled"},
    {"UnLock", "A test sound could not be filled"},
    {"SetMinDistance", "A test sound could not be placed"},
    {"SetPosition", "A test sound could not be placed"},
    {"Play", "A test sound could not be played"},
};

}  // namespace

const char* DSErrorName(HRESULT hr) {
    return Lookup(hr, &NamedCode::inLog);
}

const char* DSErrorBoxName(HRESULT hr) {
    return Lookup(hr, &NamedCode::inBox);
}

std::string DSErrorWords(HRESULT hr) {
    for (const CodeWords& entry : kWords) {
        if (entry.code == hr) return entry.words;
    }
    // The fixed words plus eight digits and the "h" come to about 51 characters, within the 64
    // bytes.
    char text[64];
    std::snprintf(text, sizeof text, "the sound system answered with error code %Xh", Hex(hr));
    return text;
}

std::string DSOperationWords(const char* context) {
    std::string_view operation = Text(context);
    // The names as the lines give them: some with a blank or a line feed after them.
    const auto blank = [](char c) { return c == ' ' || c == '\n'; };
    while (!operation.empty() && blank(operation.front())) operation.remove_prefix(1);
    while (!operation.empty() && blank(operation.back())) operation.remove_suffix(1);
    for (const OperationWords& entry : kOperations) {
        if (operation.starts_with(entry.start)) return entry.words;
    }
    // The fallback test ignores case, so "eax" or "Reverb" anywhere gives the EAX sentence;
    // failing that, the trimmed context is quoted.
    std::string upper(operation);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper.find("EAX") != std::string::npos || upper.find("REVERB") != std::string::npos) {
        return "An EAX setting could not be applied";
    }
    return "The sound device refused an operation (" + std::string(operation) + ")";
}

std::string DescribeDSFailure(const char* context, HRESULT hr) {
    // Example: "Play" with DSERR_ALLOCATED gives "A test sound could not be played: another
    // program is using it."
    return DSOperationWords(context) + ": " + DSErrorWords(hr) + ".";
}

Status ReportDSError(const char* context, HRESULT hr) {
    LogLine line;
    // The log line uses the untrimmed context and the log-form name, so an unnamed code logs
    // "Unknown error" before its hexadecimal digits.
    line.Format("DirectSound error: %s %s: %Xh\n", Text(context), DSErrorName(hr), Hex(hr));
    WriteLog(line.Text());
    return Status::Failed(hr, DescribeDSFailure(context, hr));
}

Status ReportDSError(const char* context, const Status& status) {
    // Only the result code is used; the Status's own text is replaced by a sentence built from
    // `context`.
    return ReportDSError(context, status.result());
}

MessageAnswer ShowDSError(const char* context, HRESULT hr) {
    // Logs first and drops the returned Status, so every box shown has its log line; the box adds
    // LogDetailsSentence on a second line.
    ReportDSError(context, hr);
    return CurrentUserInterface().ShowMessage(
        DescribeDSFailure(context, hr) + "\n" + LogDetailsSentence(), "Error", MessageIcon::None,
        MessageButtons::Ok);
}

MessageAnswer ShowDSError(const char* context, const Status& status) {
    return ShowDSError(context, status.result());
}

}  // namespace kalvona
