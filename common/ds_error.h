// Names and report lines for failed sound-layer calls. A failure is logged as
// "DirectSound error: <operation> <name>: <code>h" so that a log reader sees at once
// which call failed and why; the boxes say the same in plain words and point to the log.
#pragma once

#include "platform/sound/result_codes.h"
#include "platform/sound/status.h"
#include "platform/ui/user_interface.h"

namespace kalvona {

// The symbolic name of `hr` as the log gives it: exact match on one of 18 codes, and
// "Unknown error" for every other value (success codes included). Never null; the text is
// a constant.
const char* DSErrorName(platform::HRESULT hr);

// The name as the positioning program's message box gives it. Its table knows
// REGDB_E_CLASSNOTREG but neither CO_E_NOTINITIALIZED nor DSERR_OBJECTNOTFOUND.
const char* DSErrorBoxName(platform::HRESULT hr);

// Why a call failed, in words for people: "no driver is installed for it", "another program
// is using it", ... (the device being the subject); for a code without words, "the sound
// system answered with error code 88781161h".
std::string DSErrorWords(platform::HRESULT hr);

// What failed, in words for people, from the operation named in a log line: "The sound device
// could not be opened" for "DirectSoundCreate", "A test sound could not be made" for
// "CreateSoundBuffer", "An EAX setting could not be applied" for the EAX properties; for an
// operation without words, "The sound device refused an operation (<operation>)".
std::string DSOperationWords(const char* context);

// The whole failure for a message box: "<DSOperationWords>: <DSErrorWords>."
std::string DescribeDSFailure(const char* context, platform::HRESULT hr);

// Appends "DirectSound error: <context> <name>: <code>h" and a line end to the log. The
// line is formatted into a 128-character LogLine, so an over-long context is cut there.
// Returns the failure as the caller hands it up: failed with `hr`, and DescribeDSFailure's
// words as its message (what a box says of it). Nothing is kept here.
platform::Status ReportDSError(const char* context, platform::HRESULT hr);
// The same for a failed status, named by its code (Status::result), which the returned
// failure keeps.
platform::Status ReportDSError(const char* context, const platform::Status& status);

// Logs the failure as ReportDSError does, then shows DescribeDSFailure's words and the log's
// path (LogDetailsSentence) in a box titled "Error" with an OK button, and returns the answer
// once the user has closed it.
platform::MessageAnswer ShowDSError(const char* context, platform::HRESULT hr);
platform::MessageAnswer ShowDSError(const char* context, const platform::Status& status);

}  // namespace kalvona
