#include "qbo/QboBackend.h"

#include "qbo/QboProcessor.h"

namespace tarn {

RequestProcessorFactory::Creator QboBackend::Creator() {
    return [](const RequestProcessorContext& context) -> std::shared_ptr<RequestProcessor> {
        if (context.Loop == nullptr) return nullptr;
        try {
            return QboProcessor::Create(*context.Loop, context.SettingsFile, context.AddStatus, context.SetLinkState);
        } catch (const std::exception& error) {
            if (context.AddStatus) context.AddStatus(error.what());
            throw;
        }
    };
}

}  // namespace tarn
