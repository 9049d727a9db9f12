#pragma once
#include <string>

#include "ui/Observed.h"
#include "ui/Observers.h"

namespace tarn {

enum class WindowState { Normal, Minimized, Maximized };

// A window as a front end shows it: caption, whether it is shown, and its
// state. The headless front end keeps it as data only; a desktop front end
// hears every change through the Changed observers and renders it.
class FormWindow {
public:
    explicit FormWindow(std::string caption) : Caption(Notifier(), std::move(caption)) {}
    FormWindow(const FormWindow&) = delete;
    FormWindow& operator=(const FormWindow&) = delete;

    Observers<const FormWindow&> Changed;
    // Asked to come to the front (a second start, the icon's Open), also
    // when it is shown already.
    Observers<const FormWindow&> Activated;
    void Activate() { Activated.Notify(*this); }

    Observed<std::string> Caption;
    Observed<bool> Visible{Notifier(), false};
    Observed<WindowState> State{Notifier(), WindowState::Normal};

private:
    std::function<void()> Notifier() {
        return [this] { Changed.Notify(*this); };
    }
};

}  // namespace tarn
