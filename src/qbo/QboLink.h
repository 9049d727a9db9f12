#pragma once
#include <cstdint>

#include "qblink/RequestProcessor.h"

namespace tarn {

// The error numbers and source of the QuickBooks Online back end's
// failures, as the Web Connector back end gives them: QuickBooks cannot be
// reached (1046), or a write was sent and its answer not had (1025).
struct QboLink {
    static constexpr uint32_t NotReachable = 0x80040416;
    static constexpr uint32_t RequestLost = 0x80040401;
    static constexpr const char* ErrorSource = "QuickBooksOnline";
};

}  // namespace tarn
