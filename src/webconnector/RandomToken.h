#pragma once
#include <string>

namespace tarn {

// Unpredictable identifiers from the system's random source (getrandom).
class RandomToken {
public:
    // 128 random bits as 32 lower-case hexadecimal digits: a session ticket.
    static std::string Hex128();
    // A random GUID in braces, upper case: {8-4-4-4-12}, version 4.
    static std::string Guid();
};

}  // namespace tarn
