#include "transport/TransportHost.h"

#include "util/RaisedError.h"

namespace tarn {

float TransportHost::Dispatch(std::string& sInXML, std::string& sOutXML) {
    try {
        return ProcessRequest(sInXML, sOutXML);
    } catch (const RaisedError& error) {
        sOutXML = error.Description;
        return static_cast<float>(error.Number);
    }
}

}  // namespace tarn
