#include "qblink/RequestProcessorFactory.h"

#include <algorithm>
#include <cctype>

namespace tarn {

namespace {

// Back-end names are matched without regard to case, as settings values are
// written by hand.
std::string Folded(const std::string& name) {
    std::string folded = name;
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return folded;
}

}  // namespace

const RequestProcessorFactory& RequestProcessorFactory::BuiltIn() {
    static const RequestProcessorFactory factory;
    return factory;
}

void RequestProcessorFactory::Register(const std::string& name, Creator creator) {
    creators_[Folded(name)] = std::move(creator);
}

bool RequestProcessorFactory::Knows(const std::string& name) const {
    return creators_.count(Folded(name)) != 0;
}

std::shared_ptr<RequestProcessor> RequestProcessorFactory::Create(const std::string& name) const {
    auto found = creators_.find(Folded(name));
    if (found == creators_.end() || !found->second) {
        return nullptr;
    }
    try {
        return found->second();
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace tarn
