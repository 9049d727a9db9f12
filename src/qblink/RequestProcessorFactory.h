#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "qblink/RequestProcessor.h"

namespace tarn {

// Makes the back end that answers qbXML, chosen by name (the setting
// [Quickbooks] Backend). A back end registers a creator under its name; an
// unknown name, a creator that throws or one that gives nothing all yield
// nullptr, which the session object reports as a missing QuickBooks SDK.
// Tests build their own factory and register a creator that hands out their
// scripted processor.
class RequestProcessorFactory {
public:
    using Creator = std::function<std::shared_ptr<RequestProcessor>()>;

    static constexpr const char* DefaultBackend = "simulator";

    // The factory with the back ends built into the program.
    static const RequestProcessorFactory& BuiltIn();

    void Register(const std::string& name, Creator creator);
    bool Knows(const std::string& name) const;
    std::shared_ptr<RequestProcessor> Create(const std::string& name) const;

private:
    std::map<std::string, Creator> creators_;
};

}  // namespace tarn
