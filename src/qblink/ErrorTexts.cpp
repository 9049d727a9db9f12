#include "qblink/ErrorTexts.h"

#include "qblink/SdkErrorTexts.h"

namespace tarn {

namespace {

constexpr const char* BeginSessionNeedsFileText =
    "If QuickBooks is not running, a call to the 'BeginSession' method must include the name of the QuickBooks "
    "company data file.";

const char* OffsetNumberText(int32_t offset) {
    switch (offset) {
        case 1030:
            return SdkErrorTexts[0x06];
        case 1046:
            return BeginSessionNeedsFileText;
        case 1050:
            return SdkErrorTexts[0x1A];
        default:
            return nullptr;
    }
}

}  // namespace

std::string ErrorTexts::Describe(int32_t iErrorNo, int32_t lastErrorNumber, const std::string& lastErrorText) {
    const char* text = nullptr;
    if (iErrorNo > 1024) {
        text = OffsetNumberText(iErrorNo);
    } else if (iErrorNo == 1024) {
        text = SdkErrorTexts[0];
    } else {
        const uint32_t index = static_cast<uint32_t>(iErrorNo) - FirstSdkErrorNumber;
        if (index < SdkErrorTexts.size()) {
            text = SdkErrorTexts[index];
        }
    }
    if (text) {
        return text;
    }
    return "Error " + std::to_string(iErrorNo) + " " + std::to_string(lastErrorNumber) + " " + lastErrorText;
}

}  // namespace tarn
