// The kinds of file a command-line run can write beside each results document, chosen by name
// ("json" with --json). An output is one FileReporter (bench/results/file_reporter.h) and one
// entry here: the program takes the names from its command line, makes each chosen output from
// the run's context and hands it to the driver after the document's writer; it keeps the
// companion's name free beside each document and tells what each output wrote, noted and could
// not write in the entry's words.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "bench/results/file_reporter.h"

namespace kalvona::bench {

struct FileOutput {
    std::string_view name;  // as chosen: "json"
    // The companion's extension: a document is only saved as X.xml when X<extension> is free,
    // and takes that name with it.
    std::string_view extension;
    // A written file is listed as "<title>: <absolute path>"; one that could not be written is
    // told as "cannot write the <title> <file>: <reason>".
    std::string_view title;
    // Beside a document's recovery copy: "... and their <kept> in <absolute path>".
    std::string_view kept;
    std::unique_ptr<FileReporter> (*make)(const RunContext& context);
};

// Every kind, in the order their lines are told.
std::span<const FileOutput> FileOutputs();

// The kind called `name`, or null.
const FileOutput* FindFileOutput(std::string_view name);

}  // namespace kalvona::bench
