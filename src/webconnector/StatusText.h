#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace tarn {

// Text from outside (a peer's user name, QuickBooks' message) made fit for
// a status line: cut to `limit` bytes, never inside a UTF-8 character, with
// "..." when cut, and every control character written \xNN, so that no
// outside text can end a status line and forge the next one.
class StatusText {
public:
    static constexpr size_t DefaultLimit = 200;
    static std::string Outside(std::string_view text, size_t limit = DefaultLimit);
};

}  // namespace tarn
