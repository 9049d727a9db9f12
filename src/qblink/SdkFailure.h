#pragma once
#include <cstdint>
#include <string>

#include "qblink/RequestProcessor.h"
#include "qblink/SdkErrorTexts.h"

namespace tarn {

// The request processor's own failures that a back end raises for calls made
// out of order, with the processor's text for each.
struct SdkFailure {
    static constexpr uint32_t ParseError = 0x80040400;
    static constexpr uint32_t NoSession = 0x8004040C;
    static constexpr uint32_t BadTicket = 0x8004040D;
    static constexpr uint32_t NotConnected = 0x8004040F;
    static constexpr uint32_t SessionBegun = 0x80040411;
    static constexpr uint32_t AlreadyConnected = 0x80040412;

    static ProcessorError Make(uint32_t number, const std::string& source) {
        return ProcessorError(number, source, SdkErrorTexts[number - FirstSdkErrorNumber]);
    }
};

}  // namespace tarn
