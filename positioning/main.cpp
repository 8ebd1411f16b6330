// KalvonaPositioning: judge by ear where a sound device places a moving 3D source.
#include "platform/sound/beep_player.h"
#include "platform/system/system_services.h"
#include "positioning/window/positioning_app.h"

int main(int argc, char** argv) {
    kalvona::platform::InstallTonePlayer(&kalvona::platform::PlayBeep);
    return kalvona::positioning::RunPositioning(argc, argv);
}
