#include "webconnector/WebConnectorBackend.h"

#include "webconnector/WebConnectorProcessor.h"

namespace tarn {

RequestProcessorFactory::Creator WebConnectorBackend::Creator() {
    return [](const RequestProcessorContext& context) -> std::shared_ptr<RequestProcessor> {
        if (context.Loop == nullptr) return nullptr;
        return WebConnectorProcessor::Create(*context.Loop, context.SettingsFile);
    };
}

}  // namespace tarn
