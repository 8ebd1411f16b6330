#include "platform/ui/native_file_name.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QFile>
#include <memory>
#include <optional>
#include <vector>

namespace kalvona::platform {
namespace {

// The length of the valid UTF-8 sequence at the start of `bytes`, or 0 when there is none
// (a stray continuation byte, an overlong form, a surrogate, a value beyond U+10FFFF or a
// cut sequence).
std::size_t Utf8SequenceLength(std::string_view bytes) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;   // the range of the second byte, which rules out overlong
    unsigned char high = 0xBF;  // forms, surrogates and values beyond U+10FFFF
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (bytes.size() < length) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if ((byte(i) & 0xC0) != 0x80) return 0;
    return length;
}

bool Exists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

// The one entry of `directory` that `part` names readably, or nothing.
std::optional<std::string> MatchingEntry(const std::string& directory, const QString& part) {
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(
        ::opendir(directory.empty() ? "." : directory.c_str()), &::closedir);
    if (!dir) return std::nullopt;
    std::optional<std::string> found;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (ReadableFileName(name) != part && QFile::decodeName(name.c_str()) != part) continue;
        if (found) return std::nullopt;  // ambiguous
        found = name;
    }
    return found;
}

}  // namespace

QString ReadableFileName(std::string_view bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    while (!bytes.empty()) {
        const std::size_t length = Utf8SequenceLength(bytes);
        if (length == 0) {
            text += QChar(static_cast<unsigned char>(bytes.front()));
            bytes.remove_prefix(1);
        } else {
            text += QString::fromUtf8(bytes.data(), static_cast<qsizetype>(length));
            bytes.remove_prefix(length);
        }
    }
    return text;
}

std::string NativeFileName(const QString& chosen) {
    const std::string asWritten = chosen.toStdString();
    if (chosen.isEmpty() || Exists(asWritten)) return asWritten;
    std::string path = chosen.startsWith(u'/') ? "/" : "";
    const QStringList parts = chosen.split(u'/', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        std::string part = parts[i].toStdString();
        const std::string directory = path;
        if (!Exists(directory + part)) {
            if (const std::optional<std::string> entry = MatchingEntry(directory, parts[i]))
                part = *entry;
        }
        path = directory + part;
        if (i + 1 < parts.size()) path += '/';
    }
    return path;
}

}  // namespace kalvona::platform
