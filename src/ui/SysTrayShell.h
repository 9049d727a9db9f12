#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tarn {

// One item of the icon's popup menu: caption ("-" a separator line), key,
// enabled and visible flags.
struct SysTrayMenuItem {
    std::string Caption;
    std::string Key;
    bool Enabled = true;
    bool Visible = true;
};

// The desktop's notification area as the icon window talks to it: the record
// of the icon passed with an add, modify or delete, and the popup menu. A
// desktop front end implements it on its platform's status icon.
class SysTrayShell {
public:
    enum class Operation { Add, Modify, Delete };
    // Which fields of the record a call carries.
    static constexpr uint32_t FlagMessage = 1;
    static constexpr uint32_t FlagIcon = 2;
    static constexpr uint32_t FlagTip = 4;

    struct Record {
        uint32_t Flags = 0;
        int32_t IconHandle = 0;
        std::string ToolTip;
    };

    virtual ~SysTrayShell() = default;
    // Whether the desktop has a notification area at all.
    virtual bool Available() const = 0;
    virtual void Notify(Operation operation, const Record& record) = 0;
    // Opens the popup at the pointer with `defaultIndex` shown bold; the
    // choice is reported to the icon window's MenuChosen.
    virtual void PopupMenu(const std::vector<SysTrayMenuItem>& items, int defaultIndex) = 0;
};

}  // namespace tarn
