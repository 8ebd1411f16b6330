// The temporaries both programs save through: "<target><mark><pid>.tmp", the mark being each
// program's own (".kalvona-<host>-" for the benchmark, ".kalvona-analyzer-<host>-" for the
// analyzer), so that a save killed on the way leaves a name the next save recognises.
#pragma once

#include <string>
#include <string_view>

namespace kalvona::results_format {

inline constexpr std::string_view kTemporarySuffix = ".tmp";

// The process id in `name` when it is a temporary made with `mark` ("<target><mark><pid>.tmp",
// a target before the mark, at most nine digits), else 0; `target`, when given, gets the name
// of the file the temporary was meant to become.
long TemporaryOwner(std::string_view name, std::string_view mark, std::string* target = nullptr);

}  // namespace kalvona::results_format
