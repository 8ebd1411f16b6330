// Model names of x86 processors from the time before the extended family and model fields
// were in use (up to about 2003), decoded from the 4-bit family and model fields of cpuid
// leaf 1 alone. The texts are UTF-8 (the micro sign is U+00B5).
#pragma once

#include <string>

namespace kalvona::bench {

// The full name of an Intel processor; `brandIndex` is the low four bits of the brand index.
std::string IntelTableName(unsigned family, unsigned model, unsigned brandIndex);

// The model text of an AMD processor, written after AmdTypePrefix.
std::string AmdTableName(unsigned family, unsigned model);

// "Original OEM ", "Overdrive ", "Dual-capable " or nothing, for processor types 0 to 3.
std::string AmdTypePrefix(unsigned processorType);

}  // namespace kalvona::bench
