#pragma once
#include "webconnector/SoapEndpoint.h"
#include "webconnector/WebConnectorService.h"

namespace tarn {

// The endpoint tied to the service: each body parsed as a SOAP call and
// answered by the service (a malformed one with a fault, status 500), the
// call's connection told to the service, and the endpoint's limit on large
// bodies set by the service's run.
class SoapDispatch {
public:
    static SoapEndpoint::Handler To(WebConnectorService& service);
    // Sets `options`' MayGrow, LargeExpected and TooLarge from the service.
    static void Guard(SoapEndpoint::Options& options, WebConnectorService& service);
};

}  // namespace tarn
