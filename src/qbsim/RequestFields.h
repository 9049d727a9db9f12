#pragma once
#include <cstddef>
#include <optional>
#include <string>

#include "qbsim/XmlElement.h"

namespace tarn {

// Fields of a request that QuickBooks checks before it keeps them; a field
// it refuses is a StatusError.
class RequestFields {
public:
    // The text at `path`, refused (3070, naming the field) beyond `maxLength` characters.
    static std::optional<std::string> Limited(const XmlElement& element, const std::string& path, size_t maxLength);
    // The date `field`, refused (3020) when it is no date of the calendar.
    static std::optional<std::string> Date(const XmlElement& element, const char* field);
};

}  // namespace tarn
