// Result codes of the sound layer: 32-bit values with the published DirectSound and COM
// numbers, so that logs and messages name them as sound programmers know them. A negative
// value is a failure.
#pragma once

#include <cstdint>

namespace kalvona::platform {

using HRESULT = std::int32_t;

// Reinterprets a published 32-bit code as the signed HRESULT; codes with the top bit set come out
// negative and therefore count as failures.
constexpr HRESULT MakeResult(std::uint32_t value) { return static_cast<HRESULT>(value); }

inline constexpr HRESULT S_OK = 0;
// S_FALSE is positive, so SUCCEEDED and Status::Of treat it as a success even though it is not
// S_OK.
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT DS_OK = 0;

inline constexpr HRESULT E_NOTIMPL = MakeResult(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = MakeResult(0x80004002u);
inline constexpr HRESULT E_FAIL = MakeResult(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = MakeResult(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = MakeResult(0x80070057u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = MakeResult(0x80040110u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = MakeResult(0x80040154u);
inline constexpr HRESULT CO_E_NOTINITIALIZED = MakeResult(0x800401F0u);

// These DSERR names are aliases of the COM codes, so each pair compares equal and a code alone
// cannot tell which of the two names a call used.
inline constexpr HRESULT DSERR_UNSUPPORTED = E_NOTIMPL;
inline constexpr HRESULT DSERR_NOINTERFACE = E_NOINTERFACE;
inline constexpr HRESULT DSERR_GENERIC = E_FAIL;
inline constexpr HRESULT DSERR_NOAGGREGATION = CLASS_E_NOAGGREGATION;
inline constexpr HRESULT DSERR_OUTOFMEMORY = E_OUTOFMEMORY;
inline constexpr HRESULT DSERR_INVALIDPARAM = E_INVALIDARG;
// The remaining DirectSound errors have values of their own, all with the top bit set, so FAILED
// holds for every constant from here down.
inline constexpr HRESULT DSERR_ALLOCATED = MakeResult(0x8878000Au);
inline constexpr HRESULT DSERR_CONTROLUNAVAIL = MakeResult(0x8878001Eu);
inline constexpr HRESULT DSERR_INVALIDCALL = MakeResult(0x88780032u);
inline constexpr HRESULT DSERR_PRIOLEVELNEEDED = MakeResult(0x88780046u);
inline constexpr HRESULT DSERR_BADFORMAT = MakeResult(0x88780064u);
inline constexpr HRESULT DSERR_NODRIVER = MakeResult(0x88780078u);
inline constexpr HRESULT DSERR_ALREADYINITIALIZED = MakeResult(0x88780082u);
inline constexpr HRESULT DSERR_BUFFERLOST = MakeResult(0x88780096u);
inline constexpr HRESULT DSERR_OTHERAPPHASPRIO = MakeResult(0x887800A0u);
inline constexpr HRESULT DSERR_UNINITIALIZED = MakeResult(0x887800AAu);
inline constexpr HRESULT DSERR_OBJECTNOTFOUND = MakeResult(0x88781161u);

// Only the sign decides: zero and any positive value succeed and any negative value fails, so
// exactly one of the two holds for each code.
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

}  // namespace kalvona::platform
