// How an operation of the programs ended: ok, or failed with why. The sound layer answers in
// result codes (result_codes.h); the code above it answers in a Status, which keeps the code of
// the call that failed, so that the log and the boxes can still name it ("DSERR_NODRIVER"),
// and may carry a message of its own for a failure no call reported.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "platform/sound/result_codes.h"

namespace kalvona::platform {

class Status {
  public:
    // Ok, without a code.
    Status() = default;

    static Status Ok() { return Status(); }
    // Failed with the sound layer's `code` and, optionally, a message.
    static Status Failed(HRESULT code, std::string message = {}) {
        return Status(false, code, std::move(message));
    }
    // Failed without a code: the failure is the program's own.
    static Status Failed(std::string message) {
        return Status(false, std::nullopt, std::move(message));
    }
    // The answer of a sound-layer call: ok for a success code (S_FALSE too), failed for a
    // failure code. The code is kept either way.
    static Status Of(HRESULT code) { return Status(code >= 0, code, {}); }

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    // The code the status was made with; none for Ok() and Failed(message).
    const std::optional<HRESULT>& code() const { return code_; }
    // The code as the sound layer would give it: the kept code, else S_OK when ok and E_FAIL
    // (DSERR_GENERIC) for a failure without one.
    HRESULT result() const { return code_.value_or(ok_ ? S_OK : E_FAIL); }
    const std::string& message() const { return message_; }

  private:
    Status(bool ok, std::optional<HRESULT> code, std::string message)
        : ok_(ok), code_(code), message_(std::move(message)) {}

    bool ok_ = true;
    std::optional<HRESULT> code_;
    std::string message_;
};

}  // namespace kalvona::platform
