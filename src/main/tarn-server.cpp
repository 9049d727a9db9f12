// The headless gateway: status lines on standard output, message boxes on
// standard error, operated through second starts (-menu NAME), with the
// built-in QuickBooks stand-in as its back end.
#include "app/GatewayBuilder.h"
#include "qbsim/StandInBackend.h"

int main(int argc, char** argv) {
    tarn::GatewayBuilder builder(tarn::FrontEnd::Headless());
    builder.AddBackend(tarn::RequestProcessorFactory::DefaultBackend, tarn::StandInBackend::Creator());
    return builder.Run({argv + 1, argv + argc});
}
