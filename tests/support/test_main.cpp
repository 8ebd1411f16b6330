// One QApplication per test process, on Qt's offscreen platform unless the caller chose
// another, and OpenAL Soft's null output unless a driver was chosen; the scripted sound
// driver is on the sound driver list.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <cstdlib>
#include <string>

#include "tests/support/scripted_sound_driver.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    if (getenv("XDG_RUNTIME_DIR") == nullptr) {
        // Qt wants a private runtime directory; headless machines often have none.
        const std::string runtime = "/tmp/kalvona-runtime-" + std::to_string(getuid());
        mkdir(runtime.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    kalvona::test::RegisterScriptedSoundDriver();
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
