#pragma once
#include <string_view>

namespace tarn {

// The qbXML message schema the program carries: the one the built-in
// QuickBooks stand-in refuses requests by. Requests are checked against it
// when the QuickBooks SDK's schema is not in place.
struct BuiltInQbxmlSchema {
    static std::string_view Text();
    // How a validation report names it.
    static constexpr const char* Name = "the gateway's built-in qbXML schema (the QuickBooks stand-in's)";
};

}  // namespace tarn
