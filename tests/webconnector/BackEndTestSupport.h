#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <memory>
#include <vector>

#include "platform/EventLoop.h"
#include "qblink/RequestProcessor.h"
#include "webconnector/PasswordHash.h"
#include "webconnector/WebConnectorProcessor.h"

namespace tarn::test {

// The hash of the password "secret", made once (hashing is slow on purpose).
inline const std::string& SecretHash() {
    static const std::string hash = PasswordHash::Make("secret");
    return hash;
}

// The ProcessorError `call` throws; a test failure when it throws none.
inline ProcessorError FailureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const ProcessorError& error) {
        return error;
    }
    ADD_FAILURE() << "no failure";
    return ProcessorError(0, "", "");
}

// The back end over its service on a manual clock, its status lines kept;
// a Web Connector is a fake that calls in on the same loop.
class BackEndTest : public ::testing::Test {
protected:
    BackEndTest() {
        settings.PasswordHash = SecretHash();
        service = std::make_unique<WebConnectorService>(loop, settings, [this](const std::string& line) {
            status.push_back(line);
        });
        processor = std::make_unique<WebConnectorProcessor>(loop, *service, settings);
    }

    ManualClock clock;
    EventLoop loop{clock};
    WebConnectorSettings settings;
    std::vector<std::string> status;
    std::unique_ptr<WebConnectorService> service;
    std::unique_ptr<WebConnectorProcessor> processor;
};

}  // namespace tarn::test
