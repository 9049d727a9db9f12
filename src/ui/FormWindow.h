#pragma once
#include <string>

namespace tarn {

enum class WindowState { Normal, Minimized, Maximized };

// A window as a front end shows it: caption, whether it is shown, and its
// state. The headless front end keeps it as data only.
class FormWindow {
public:
    explicit FormWindow(std::string caption) : Caption(std::move(caption)) {}

    std::string Caption;
    bool Visible = false;
    WindowState State = WindowState::Normal;
};

}  // namespace tarn
