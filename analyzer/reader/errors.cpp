/*
 * Builds the out-of-bounds message with the offending index in parentheses.
 */
#include "analyzer/reader/errors.h"

namespace kalvona::analyzer {

EListError::EListError(long long index)
    : EAnalyzerError("List index out of bounds (" + std::to_string(index) + ")") {}

}  // namespace kalvona::analyzer
