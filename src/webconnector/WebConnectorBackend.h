#pragma once
#include "qblink/RequestProcessorFactory.h"

namespace tarn {

// The Web Connector back end as a program registers it: "webconnector", made
// with the context's loop, settings file and status lines. Without a loop
// nothing is made; one that cannot listen is not made either, and says why
// in a status line.
class WebConnectorBackend {
public:
    static constexpr const char* Name = "webconnector";
    static RequestProcessorFactory::Creator Creator();
};

}  // namespace tarn
