/*
 * Reads the owner's pid back out of a temporary's name, working from the end: first the ".tmp"
 * suffix, then the last occurrence of the mark, then digits only.
 */
#include "results_format/temporary_name.h"

namespace kalvona::results_format {

long TemporaryOwner(std::string_view name, std::string_view mark, std::string* target) {
    if (!name.ends_with(kTemporarySuffix)) return 0;
    name.remove_suffix(kTemporarySuffix.size());
    const std::size_t at = name.rfind(mark);
    if (at == std::string_view::npos || at == 0) return 0;
    const std::string_view digits = name.substr(at + mark.size());
    // The limit of nine digits keeps the pid below 10^9. Example: "r.xml.m-42.tmp" with mark ".m-"
    // yields 42 and the target "r.xml".
    if (digits.empty() || digits.size() > 9) return 0;
    long pid = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return 0;
        pid = pid * 10 + (c - '0');
    }
    if (target != nullptr) *target = std::string(name.substr(0, at));
    return pid;
}

}  // namespace kalvona::results_format
