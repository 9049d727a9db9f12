#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarn {

// A message between a second start and the running instance: a list of
// tagged texts. On the wire each field is its one-letter tag, the length of
// its text in decimal, ":" and the text's bytes, so any bytes may travel.
class OperatorMessage {
public:
    void Add(char tag, std::string text) { fields_.emplace_back(tag, std::move(text)); }
    // The text of the first field with this tag.
    std::optional<std::string> Get(char tag) const;

    std::string Encode() const;
    // nullopt when the bytes are not a whole, well-formed message.
    static std::optional<OperatorMessage> Decode(const std::string& bytes);

private:
    std::vector<std::pair<char, std::string>> fields_;
};

}  // namespace tarn
