#pragma once
#include <string>
#include <vector>

namespace tarn {

// One menu or menu item of a window, as a front end draws it: its control
// name, caption ("-" is a separator line), check mark, enabled and visible
// flags, and the items under it in their order. The items are owned by the
// window's menu model; a MenuItem only points at them.
class MenuItem {
public:
    MenuItem(std::string name, std::string caption) : Name(std::move(name)), Caption(std::move(caption)) {}
    MenuItem(const MenuItem&) = delete;
    MenuItem& operator=(const MenuItem&) = delete;

    bool IsSeparator() const { return Caption == "-"; }

    const std::string Name;
    std::string Caption;
    bool Checked = false;
    bool Enabled = true;
    bool Visible = true;
    std::vector<MenuItem*> Items;
};

}  // namespace tarn
