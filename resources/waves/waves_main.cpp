// kalvona_waves: writes the positioning program's default wave. The build runs it and puts
// the file beside the programs; nothing it makes is kept in the repository.
//
//   kalvona_waves OUTPUT.wav
//
// Exit status 0 when the file was written, 1 when it could not be, 2 on bad arguments.
#include <cstdio>
#include <string>

#include "resources/waves/loop_pattern.h"
#include "resources/waves/pcm_wave_writer.h"

int main(int argc, char** argv) {
    using namespace kalvona::waves;
    if (argc != 2) {
        std::fprintf(stderr, "usage: kalvona_waves OUTPUT.wav\n");
        return 2;
    }
    std::string error;
    if (!WritePcmWave(argv[1], kLoopSampleRate, MakeLoopSamples(), error)) {
        std::fprintf(stderr, "kalvona_waves: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
