#include "qbsim/StandInBackend.h"

#include "qbsim/SimRequestProcessor.h"

namespace tarn {

RequestProcessorFactory::Creator StandInBackend::Creator() {
    return [](const RequestProcessorContext& context) -> std::shared_ptr<RequestProcessor> {
        if (context.Loop == nullptr) return nullptr;
        return std::make_shared<SimRequestProcessor>(*context.Loop, context.SettingsFile);
    };
}

void StandInBackend::Register(RequestProcessorFactory& factory) {
    factory.Register(RequestProcessorFactory::DefaultBackend, Creator());
}

}  // namespace tarn
