#pragma once
#include "qblink/RequestProcessorFactory.h"

namespace tarn {

// The built-in QuickBooks stand-in as a back end a program registers:
// "simulator" (RequestProcessorFactory::DefaultBackend), made with the
// context's loop and settings file; without a loop nothing is made.
class StandInBackend {
public:
    static RequestProcessorFactory::Creator Creator();
    // Registers Creator() under DefaultBackend.
    static void Register(RequestProcessorFactory& factory);
};

}  // namespace tarn
