#pragma once
#include <cstdint>
#include <string>

namespace tarn {

// Appends the UTF-8 form of the code point (1 to 4 bytes).
void AppendUtf8(std::string& out, uint32_t code);

}  // namespace tarn
