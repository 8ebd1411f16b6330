// KalvonaCpuBench: the processor-load benchmark for sound devices.
#include <iostream>
#include <string>
#include <vector>

#include "bench_app/command_line.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return kalvona::bench_app::RunCommandLine(arguments, std::cout, std::cerr);
}
