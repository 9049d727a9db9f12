#include "qbo/QboStatus.h"

namespace tarn {

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

QboStatus QboStatus::Make(int code, std::string severity, std::string message) {
    return {code, std::move(severity), std::move(message)};
}

QboStatus QboStatus::NoMatch() {
    return Make(1, "Info", "A query request did not find a matching object in QuickBooks");
}

QboStatus QboStatus::NotAllFound(const std::string& missing) {
    return Make(500, "Warn",
                "The query request has not been fully completed. There was a required element (" + Quoted(missing) +
                    ") that could not be found in QuickBooks.");
}

QboStatus QboStatus::NameInUse(const std::string& name) {
    return Make(3100, "Error", "The name " + Quoted(name) + " of the list element is already in use.");
}

QboStatus QboStatus::NotFound(const std::string& id) {
    return Make(3120, "Error", "Object " + Quoted(id) + " specified in the request cannot be found.");
}

QboStatus QboStatus::InvalidReference(const std::string& kind, const std::string& name, const std::string& in) {
    return Make(3140, "Error",
                "There is an invalid reference to QuickBooks " + kind + " " + Quoted(name) + " in the " + in + ".");
}

QboStatus QboStatus::OutOfDate(const std::string& editSequence) {
    return Make(3200, "Error", "The provided edit sequence " + Quoted(editSequence) + " is out-of-date.");
}

QboStatus QboStatus::InvalidIterator(const std::string& id) {
    return Make(3391, "Error", "The iteratorID " + Quoted(id) + " is not valid.");
}

QboStatus QboStatus::Required(const std::string& field) {
    return Make(3000, "Error", "The field " + Quoted(field) + " must have a value.");
}

QboStatus QboStatus::NotSupported(const std::string& what) {
    return Make(3250, "Error", what);
}

QboStatus QboStatus::FromFault(const QboAnswer& fault, const std::string& object, const std::string& name,
                               const std::string& editSequence) {
    const std::string& code = fault.FaultCode;
    if (code == "6240") return NameInUse(name);
    if (code == "5010") return OutOfDate(editSequence);
    if (code == "2500") return Make(3140, "Error", "There is an invalid reference in the " + object + ": " +
                                                       (fault.FaultDetail.empty() ? fault.FaultMessage : fault.FaultDetail));
    if (code == "2020")
        return Required(fault.FaultElement.empty() ? (fault.FaultDetail.empty() ? fault.FaultMessage : fault.FaultDetail)
                                                   : fault.FaultElement);
    if (code == "610") return Make(3120, "Error", "Object specified in the request cannot be found: " +
                                                      (fault.FaultDetail.empty() ? fault.FaultMessage : fault.FaultDetail));
    std::string text = "QuickBooks Online error " + code;
    if (!fault.FaultMessage.empty()) text += ": " + fault.FaultMessage;
    if (!fault.FaultDetail.empty() && fault.FaultDetail != fault.FaultMessage) text += ": " + fault.FaultDetail;
    return Make(3180, "Error", text);
}

}  // namespace tarn
