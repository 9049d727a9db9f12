#include "transport/TransportHost.h"

#include "util/RaisedError.h"

namespace tarn {

float TransportHost::Dispatch(Request& request, std::string& sOutXML) {
    try {
        return ProcessRequest(request, sOutXML);
    } catch (const RaisedError& error) {
        sOutXML = error.Description;
        return static_cast<float>(error.Number);
    }
}

}  // namespace tarn
