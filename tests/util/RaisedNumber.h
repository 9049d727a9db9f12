#pragma once
#include <cstdint>
#include <functional>

#include "util/RaisedError.h"

namespace tarn::test {

// The number of the RaisedError the call raises; 0 when it raises none.
inline int32_t RaisedNumber(const std::function<void()>& call) {
    try {
        call();
    } catch (const RaisedError& error) {
        return error.Number;
    }
    return 0;
}

}  // namespace tarn::test
