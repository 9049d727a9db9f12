#pragma once
#include <cstdint>
#include <string>

namespace tarn {

// The sentences for the request processor's error numbers. A number may come
// as the error number itself (0x80040400 to 0x8004042F, negative when read as
// signed) or as its offset number (1024 and up); only four offset numbers have
// a sentence of their own. Everything else gets "Error <n> <last error number>
// <last error text>", the last failed request of the session object.
class ErrorTexts {
public:
    static std::string Describe(int32_t iErrorNo, int32_t lastErrorNumber, const std::string& lastErrorText);
};

}  // namespace tarn
