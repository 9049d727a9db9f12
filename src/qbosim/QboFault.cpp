#include "qbosim/QboFault.h"

namespace tarn {

QboFault::QboFault(int status, Json body)
    : std::runtime_error(body.dump()), status_(status), body_(std::move(body)) {}

std::string QboFault::Code() const {
    for (const char* fault : {"Fault", "fault"}) {
        auto it = body_.find(fault);
        if (it == body_.end()) continue;
        const Json& errors = it->contains("Error") ? (*it)["Error"] : (*it)["error"];
        if (errors.is_array() && !errors.empty()) return QboJson::Text(errors[0], "code");
    }
    return {};
}

QboFault QboFault::Validation(const std::string& code, const std::string& message, const std::string& detail,
                              const std::string& element) {
    Json error = {{"Message", message}, {"Detail", detail}, {"code", code}, {"element", element}};
    return QboFault(400, Json{{"Fault", {{"Error", Json::array({error})}, {"type", "ValidationFault"}}}});
}

QboFault QboFault::DuplicateName() {
    return Validation("6240", "Duplicate Name Exists Error",
                      "The name supplied already exists. : Another customer, vendor or employee is already using this "
                      "name. Please use a different name.");
}

QboFault QboFault::Stale() {
    return Validation("5010", "Stale Object Error",
                      "Stale Object Error : You and root were working on this at the same time. root finished before "
                      "you did, so your work was not saved.");
}

QboFault QboFault::NotFound() {
    return Validation("610", "Object Not Found",
                      "Object Not Found : Something you're trying to use has been made inactive. Check the fields with "
                      "accounts, customers, items, vendors or employees.");
}

QboFault QboFault::InvalidReference(const std::string& listWord, const std::string& id, const std::string& element) {
    return Validation("2500", "Invalid Reference Id",
                      "Invalid Reference Id : " + listWord + " element id " + id + " not found", element);
}

QboFault QboFault::Required(const std::string& field) {
    return Validation("2020", "Required param missing, need to supply the required value for the API",
                      "Required parameter " + field + " is missing in the request", field);
}

QboFault QboFault::Unsupported(const std::string& detail, const std::string& element) {
    return Validation("2010", "Request has invalid or unsupported property", "Property Name:" + detail, element);
}

QboFault QboFault::Business(const std::string& detail) {
    return Validation("6000", "A business validation error has occurred while processing your request",
                      "Business Validation Error: " + detail);
}

QboFault QboFault::Query(const std::string& detail) {
    return Validation("4000", "Error parsing query", "QueryParserError: " + detail);
}

QboFault QboFault::Operation(const std::string& operation) {
    return Validation("500", "Unsupported Operation", "Operation " + operation + " is not supported.");
}

QboFault QboFault::Authentication(const std::string& detail) {
    Json error = {{"message", "message=AuthenticationFailed; errorCode=003200; statusCode=401"},
                  {"detail", detail},
                  {"code", "3200"},
                  {"element", nullptr}};
    return QboFault(401, Json{{"warnings", nullptr},
                              {"intuitObject", nullptr},
                              {"fault", {{"error", Json::array({error})}, {"type", "AUTHENTICATION"}}},
                              {"report", nullptr},
                              {"queryResponse", nullptr},
                              {"batchItemResponse", Json::array()},
                              {"attachableResponse", Json::array()},
                              {"syncErrorResponse", nullptr},
                              {"requestId", nullptr},
                              {"status", nullptr},
                              {"cdcresponse", Json::array()}});
}

QboFault QboFault::Authorization() {
    Json error = {{"message", "message=ApplicationAuthorizationFailed; errorCode=003100; statusCode=403"},
                  {"detail", "The token is not authorized for this company"},
                  {"code", "3100"},
                  {"element", nullptr}};
    return QboFault(403, Json{{"fault", {{"error", Json::array({error})}, {"type", "AUTHORIZATION"}}}});
}

QboFault QboFault::Throttled() {
    Json error = {{"Message", "message=ThrottleExceeded; errorCode=003001; statusCode=429"},
                  {"Detail", "The request limit was reached."},
                  {"code", "3001"}};
    return QboFault(429, Json{{"Fault", {{"Error", Json::array({error})}, {"type", "SERVICE"}}}});
}

}  // namespace tarn
