// File names as the system has them: bytes, which need not be valid UTF-8 (a name written
// by a program in another locale, "caf\xE9.xml" in Latin-1). Qt turns such bytes into U+FFFD
// when it makes a QString of them, and that QString no longer names the file; the programs
// therefore carry names as the system's bytes and make readable text of them only to show.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace kalvona::platform {

// Readable text of a name's bytes: each valid UTF-8 sequence as its character, each other
// byte as the Latin-1 character of that value (the usual encoding of such names), so that
// "caf\xE9.xml" reads "café.xml". For showing only; the bytes stay the name.
QString ReadableFileName(std::string_view bytes);

// The bytes of the file a dialog's `chosen` text names. When the text's UTF-8 bytes name a
// file, those; otherwise each part of the path that does not exist as written is looked up
// among its directory's entries, and the one entry whose readable text (ReadableFileName) or
// whose text as Qt made it (U+FFFD for bytes that are not UTF-8) equals that part is taken,
// byte for byte. Parts that match no entry, or more than one, stay as written.
std::string NativeFileName(const QString& chosen);

}  // namespace kalvona::platform
