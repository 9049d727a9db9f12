#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "qblink/RequestProcessor.h"
#include "qblink/RequestProcessorContext.h"

namespace tarn {

// Makes the back end that answers qbXML, chosen by name (the setting
// [Quickbooks] Backend, matched without regard to case). A back end registers
// a creator under its name; an unknown name, a creator that throws or one that
// gives nothing all yield nullptr, which the session object reports as a
// missing QuickBooks SDK. The program registers the back ends it carries;
// tests register a creator that hands out their scripted processor.
class RequestProcessorFactory {
public:
    using Creator = std::function<std::shared_ptr<RequestProcessor>(const RequestProcessorContext&)>;

    // The back end used when the settings name none: the built-in stand-in,
    // which the program registers under this name.
    static constexpr const char* DefaultBackend = "simulator";

    void Register(const std::string& name, Creator creator);
    // A back end that needs nothing to be made with.
    void Register(const std::string& name, std::function<std::shared_ptr<RequestProcessor>()> creator);
    bool Knows(const std::string& name) const;
    std::shared_ptr<RequestProcessor> Create(const std::string& name,
                                             const RequestProcessorContext& context = {}) const;

private:
    std::map<std::string, Creator> creators_;
};

}  // namespace tarn
