// The headless gateway: status lines on standard output, message boxes on
// standard error, operated through second starts (-menu NAME), with the
// built-in QuickBooks stand-in, the Web Connector link and QuickBooks Online
// as its back ends.
#include <iostream>

#include "app/GatewayBuilder.h"
#include "qbo/QboAdmin.h"
#include "qbo/QboBackend.h"
#include "qbsim/StandInBackend.h"
#include "webconnector/WebConnectorAdmin.h"
#include "webconnector/WebConnectorBackend.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (auto status = tarn::WebConnectorAdmin::RunSwitches(arguments, std::cin, std::cout, std::cerr)) return *status;
    if (auto status = tarn::QboAdmin::RunSwitches(arguments, std::cin, std::cout, std::cerr)) return *status;
    tarn::GatewayBuilder builder(tarn::FrontEnd::Headless());
    builder.AddBackend(tarn::RequestProcessorFactory::DefaultBackend, tarn::StandInBackend::Creator());
    builder.AddBackend(tarn::WebConnectorBackend::Name, tarn::WebConnectorBackend::Creator());
    builder.AddBackend(tarn::QboBackend::Name, tarn::QboBackend::Creator());
    return builder.Run(arguments);
}
