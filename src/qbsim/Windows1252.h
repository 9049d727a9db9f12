#pragma once
#include <string>
#include <string_view>

namespace tarn {

// Turns UTF-8 text (what the XML parser hands out) back into the 8-bit
// Windows-1252 bytes of a client that declared no encoding; a character
// outside that code page becomes a character reference (&#8364; style).
// Meant for XML text whose markup is plain ASCII.
class Windows1252 {
public:
    static std::string FromUtf8(std::string_view utf8);
};

}  // namespace tarn
