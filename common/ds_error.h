// Names and report lines for failed sound-layer calls. A failure is logged as
// "DirectSound error: <operation> <name>: <code>h" so that a log reader sees at once
// which call failed and why; the positioning program can show the same line in a box.
#pragma once

#include "platform/sound/result_codes.h"
#include "platform/ui/user_interface.h"

namespace kalvona {

// The symbolic name of `hr` as the log gives it: exact match on one of 18 codes, and
// "Unknown error" for every other value (success codes included). Never null; the text is
// a constant.
const char* DSErrorName(platform::HRESULT hr);

// The name as the positioning program's message box gives it. Its table knows
// REGDB_E_CLASSNOTREG but neither CO_E_NOTINITIALIZED nor DSERR_OBJECTNOTFOUND.
const char* DSErrorBoxName(platform::HRESULT hr);

// Appends "DirectSound error: <context> <name>: <code>h" and a line end to the log. The
// line is formatted into a 128-character LogLine, so an over-long context is cut there.
void ReportDSError(const char* context, platform::HRESULT hr);

// Shows "DirectSound ERROR: <context> <name>: <code>h\n" in a box titled "Error" with an
// OK button and returns the answer once the user has closed it. Nothing is logged.
platform::MessageAnswer ShowDSError(const char* context, platform::HRESULT hr);

}  // namespace kalvona
