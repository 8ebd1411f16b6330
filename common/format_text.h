// printf-style formatting into a string of whatever length the text needs: the one formatter
// behind the log's lines, the device report, the wave reader's messages and the test
// doubles' records. Header-only, so that any layer can use it without a link to this
// library. The format attribute has the compiler check every call's arguments against its
// format, the va_list form included (it checks that the format is passed through unchanged).
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

namespace kalvona {

// `args` as vprintf takes them (and uses up). Empty when the format cannot be applied.
inline std::string FormatTextV(const char* format, va_list args)
    __attribute__((format(printf, 1, 0)));

inline std::string FormatTextV(const char* format, va_list args) {
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length <= 0) return {};
    std::string text(static_cast<std::size_t>(length), '\0');
    // The string's own terminator slot takes vsnprintf's final NUL.
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

inline std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

inline std::string FormatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatTextV(format, args);
    va_end(args);
    return text;
}

}  // namespace kalvona
