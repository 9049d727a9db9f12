#pragma once
#include <string>
#include <vector>

#include "ui/Observed.h"
#include "ui/Observers.h"

namespace tarn {

// One menu or menu item of a window, as a front end draws it: its control
// name, caption ("-" is a separator line), check mark, enabled and visible
// flags, and the items under it in their order. The items are owned by the
// window's menu model; a MenuItem only points at them. A change of caption,
// check mark, enabled or visible flag is told to the Changed observers.
class MenuItem {
public:
    MenuItem(std::string name, std::string caption) : Name(std::move(name)), Caption(Notifier(), std::move(caption)) {}
    MenuItem(const MenuItem&) = delete;
    MenuItem& operator=(const MenuItem&) = delete;

    bool IsSeparator() const { return Caption == "-"; }

    Observers<const MenuItem&> Changed;
    const std::string Name;
    Observed<std::string> Caption;
    Observed<bool> Checked{Notifier(), false};
    Observed<bool> Enabled{Notifier(), true};
    Observed<bool> Visible{Notifier(), true};
    std::vector<MenuItem*> Items;

private:
    std::function<void()> Notifier() {
        return [this] { Changed.Notify(*this); };
    }
};

}  // namespace tarn
