#include "webconnector/WebConnectorBackend.h"

#include "webconnector/WebConnectorProcessor.h"

namespace tarn {

RequestProcessorFactory::Creator WebConnectorBackend::Creator() {
    return [](const RequestProcessorContext& context) -> std::shared_ptr<RequestProcessor> {
        if (context.Loop == nullptr) return nullptr;
        try {
            return WebConnectorProcessor::Create(*context.Loop, context.SettingsFile, context.AddStatus);
        } catch (const std::exception& error) {
            if (context.AddStatus) context.AddStatus(error.what());
            throw;
        }
    };
}

}  // namespace tarn
