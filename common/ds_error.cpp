#include "common/ds_error.h"

#include <cstdint>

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

const char* Text(const char* context) {
    return context != nullptr ? context : "";
}

}  // namespace

const char* DSErrorName(HRESULT hr) {
    return Lookup(hr, &NamedCode::inLog);
}

const char* DSErrorBoxName(HRESULT hr) {
    return Lookup(hr, &NamedCode::inBox);
}

void ReportDSError(const char* context, HRESULT hr) {
    LogLine line;
    line.Format("DirectSound error: %s %s: %Xh\n", Text(context), DSErrorName(hr), Hex(hr));
    WriteLog(line.Text());
}

MessageAnswer ShowDSError(const char* context, HRESULT hr) {
    LogLine line;
    line.Format("DirectSound ERROR: %s %s: %Xh\n", Text(context), DSErrorBoxName(hr), Hex(hr));
    return CurrentUserInterface().ShowMessage(line.Text(), "Error", MessageIcon::None,
                                              MessageButtons::Ok);
}

}  // namespace kalvona
