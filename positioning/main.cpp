// KalvonaPositioning: judge by ear where a sound device places a moving 3D source.
#include "positioning/window/positioning_app.h"

int main(int argc, char** argv) {
    return kalvona::positioning::RunPositioning(argc, argv);
}
