// KalvonaPositioning's help, as --help prints it and as its manual page.
#include "platform/help/help_page.h"
#include "common/log.h"
#include "kalvona_version.h"
#include "positioning/window/positioning_app.h"

namespace kalvona::positioning {
namespace {

// The one description that UsageText and ManualPageText both render, so the --help text and the
// manual page cannot disagree. It is built anew on each call.
help::Page HelpPage() {
    help::Page page;
    page.program = "KalvonaPositioning";
    page.summary = "judge by ear where a sound device places a 3D source";
    page.usage = {"[OPTION]"};
    page.description =
        "Lets a listener judge by ear how accurately a sound device places a moving 3D "
        "source: the window shows the listener from above and one looping source, rendered "
        "in software or hardware 3D or with EAX 2, 3 or 4 reverberation, with walls and "
        "doorways that occlude it.\n\n"
        "Without options the program opens its window. When the sound device cannot be "
        "opened it says so and goes on with the software renderer.";
    page.options = {{"--help", "show this help"},
                    {"--version", "show the program's name and version"},
                    {"--manual-page", "write this help as a manual page (roff), as the package "
                                      "installs it"}};
    // The exit statuses match the program's behaviour: the −1 that a fatal failure passes to exit
    // reaches the shell as 255, because only the low eight bits of the status are kept.
    page.sections = {
        {"Exit status",
         "",
         {{"0", "the window was closed, or a text was printed"},
          {"1", "there is no display to open the window on"},
          {"255", "the sound could not go on (a box said what failed; the log has the details)"}}},
        {"Files",
         "",
         {{kPositioningLogFile,
           "the log of every device operation, in the current directory; when that is the "
           "home folder or cannot be written, in Kalvona in the documents folder"},
          {"~/.config/Morvel Software/Kalvona.conf",
           "the device chosen last, whether headphones are worn, and the folder the Open Sound "
           "dialog starts in"}}},
        {"See also", "KalvonaCpuBench(1), KalvonaDataAnalyzer(1).", {}},
    };
    return page;
}

}  // namespace

std::string UsageText() {
    return help::HelpText(HelpPage());
}

std::string VersionText() {
    return std::string("KalvonaPositioning ") + kSuiteVersion + "\n";
}

std::string ManualPageText() {
    const std::string version = VersionText();
    // VersionText ends in a newline for printing. The manual page takes the same text with its
    // last character, that newline, cut off.
    return help::ManualPage(HelpPage(), std::string_view(version).substr(0, version.size() - 1));
}

}  // namespace kalvona::positioning
