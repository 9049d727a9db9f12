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

void RequestProcessorFactory::Register(const std::string& name, Creator creator) {
    creators_[Folded(name)] = std::move(creator);
}

void RequestProcessorFactory::Register(const std::string& name,
                                       std::function<std::shared_ptr<RequestProcessor>()> creator) {
    Register(name, [creator = std::move(creator)](const RequestProcessorContext&) {
        return creator ? creator() : nullptr;
    });
}

bool RequestProcessorFactory::Knows(const std::string& name) const {
    return creators_.count(Folded(name)) != 0;
}

std::shared_ptr<RequestProcessor> RequestProcessorFactory::Create(const std::string& name,
                                                                  const RequestProcessorContext& context) const {
    auto found = creators_.find(Folded(name));
    if (found == creators_.end() || !found->second) {
        return nullptr;
    }
    try {
        return found->second(context);
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace tarn
