#pragma once
#include <string>

namespace tarn {

// A fixed text on a window.
class Label {
public:
    explicit Label(std::string caption) : Caption(std::move(caption)) {}

    std::string Caption;
};

}  // namespace tarn
