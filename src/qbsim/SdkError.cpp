#include "qbsim/SdkError.h"

#include <cstdio>

#include "qblink/SdkErrorTexts.h"

namespace tarn {

std::string SdkError::Text(uint32_t number) {
    const uint32_t index = number - FirstSdkErrorNumber;
    if (index < SdkErrorTexts.size()) return SdkErrorTexts[index];
    char text[48];
    std::snprintf(text, sizeof text, "Error 0x%08X.", static_cast<unsigned>(number));
    return text;
}

ProcessorError SdkError::Make(uint32_t number) {
    return ProcessorError(number, Source, Text(number));
}

ProcessorError SdkError::FromStorage(const StorageError& error) {
    if (error.HeldElsewhere()) return Make(CannotLockFile);
    return ProcessorError(Unexpected, Source,
                          std::string("The company file could not be read or written: ") + error.what());
}

}  // namespace tarn
