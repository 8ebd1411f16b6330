#include "bench/run/load_window.h"

#include <ostream>

namespace kalvona::bench {

bool ConsoleLoadWindow::ShowFullScreen() {
    if (out_ != nullptr) *out_ << "Testing, please wait..." << std::endl;
    return true;
}

void ConsoleLoadWindow::CloseFullScreen() {
    if (out_ != nullptr) *out_ << "Testing done." << std::endl;
}

LoadWindowFactory ConsoleLoadWindows(std::ostream* out) {
    return [out] { return std::make_unique<ConsoleLoadWindow>(out); };
}

}  // namespace kalvona::bench
