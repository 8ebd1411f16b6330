// Identifies this machine's processor and measures its clock the way the benchmark does at
// start-up, and prints every value on the way, the name the old tables alone would give, and
// the processor line that results documents carry.
//
//   kalvona_cpu_info [WINDOW_MS]   (default 50)
#include "bench/machine/cpu_info.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "bench/machine/cpu_tables.h"

int main(int argc, char** argv) {
    using namespace kalvona::bench;
    unsigned long windowMs = kStartupClockWindowMs;
    if (argc > 2 || (argc == 2 && (windowMs = std::strtoul(argv[1], nullptr, 10)) == 0)) {
        std::fprintf(stderr, "usage: %s [WINDOW_MS]   (a positive number of milliseconds)\n",
                     argv[0]);
        return 2;
    }
    try {
        CpuInfo cpu;
        cpu.Identify();
        std::printf("vendor           %s\n", cpu.vendor.c_str());
        std::printf("family/model     %u/%u stepping %u, type %u, brand index %u\n", cpu.family,
                    cpu.model, cpu.stepping, cpu.processorType, cpu.brandIndex);
        std::printf("extended         family %u, model %u\n", cpu.extendedFamily,
                    cpu.extendedModel);
        std::printf("brand string     %s\n", cpu.brandString.c_str());
        std::string tableName = "Unknown";
        if (cpu.vendor.rfind("Genu", 0) == 0) {
            tableName = IntelTableName(cpu.family, cpu.model, cpu.brandIndex);
        } else if (cpu.vendor.rfind("Auth", 0) == 0) {
            tableName = AmdTypePrefix(cpu.processorType) + AmdTableName(cpu.family, cpu.model);
        }
        std::printf("tables alone     %s\n", tableName.c_str());
        std::printf("name             %s\n", cpu.name.c_str());
        const uint64_t clockHz = cpu.MeasureClock(static_cast<uint32_t>(windowMs));
        std::printf("clock            %llu Hz over %lu ms\n",
                    static_cast<unsigned long long>(clockHz), windowMs);
        std::printf("line             %s\n", ProcessorLine(cpu.name, clockHz).c_str());
    } catch (const std::exception& error) {
        std::printf("identification failed: %s\n", error.what());
    }
    std::printf("as the window    %s\n", DescribeProcessor().c_str());
    return 0;
}
