#pragma once
#include "qblink/RequestProcessorFactory.h"

namespace tarn {

// The QuickBooks Online back end as a program registers it: "qbo", made
// with the context's loop, settings file and status lines. Without a loop
// nothing is made; settings it cannot work with are said in a status line.
class QboBackend {
public:
    static constexpr const char* Name = "qbo";
    static RequestProcessorFactory::Creator Creator();
};

}  // namespace tarn
