#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>

namespace tarn {

// An error raised to the caller by a utility class: a number (5 invalid
// argument, 9 subscript out of range, or the errno of a failed file call), the
// operation that raised it and a description.
class RaisedError : public std::runtime_error {
public:
    RaisedError(int32_t number, std::string source, std::string description)
        : std::runtime_error(source + ": " + description), Number(number),
          Source(std::move(source)), Description(std::move(description)) {}

    int32_t Number;
    std::string Source;
    std::string Description;
};

}  // namespace tarn
