#pragma once
#include <stdexcept>
#include <string>

#include "qbosim/QboJson.h"

namespace tarn {

// A fault as QuickBooks Online answers it: the HTTP status and the body
// without its "time" (the service adds it). Thrown by the stand-in's parts
// and answered by the service; a batch answers it per item.
class QboFault : public std::runtime_error {
public:
    QboFault(int status, Json body);

    int Status() const { return status_; }
    const Json& Body() const { return body_; }
    // The first error's code ("5010").
    std::string Code() const;

    // {"Fault":{"Error":[{"Message","Detail","code","element"}],"type":"ValidationFault"}}, HTTP 400.
    static QboFault Validation(const std::string& code, const std::string& message, const std::string& detail,
                               const std::string& element = "");
    // 6240: another customer, vendor or employee (or element of the list) has the name.
    static QboFault DuplicateName();
    // 5010: the SyncToken is not the current one.
    static QboFault Stale();
    // 610: the object does not exist, or a reference names an inactive one.
    static QboFault NotFound();
    // 2500: a reference names no element of its list ("Names", "Accounts", "Items").
    static QboFault InvalidReference(const std::string& listWord, const std::string& id, const std::string& element);
    // 2020: a required field is missing.
    static QboFault Required(const std::string& field);
    // 2010: a field or value the API does not take.
    static QboFault Unsupported(const std::string& detail, const std::string& element = "");
    // 6000: a business rule refuses the request.
    static QboFault Business(const std::string& detail);
    // 4000: the query cannot be parsed.
    static QboFault Query(const std::string& detail);
    // 500 "Unsupported Operation": the entity does not take the operation.
    static QboFault Operation(const std::string& operation);
    // 401 with the API gateway's lower-case fault (an access token expired, revoked or unknown).
    static QboFault Authentication(const std::string& detail);
    // 403: the token is not for this company.
    static QboFault Authorization();
    // 429 with the throttle fault.
    static QboFault Throttled();

private:
    int status_;
    Json body_;
};

}  // namespace tarn
