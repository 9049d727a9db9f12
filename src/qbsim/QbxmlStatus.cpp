#include "qbsim/QbxmlStatus.h"

namespace tarn {

namespace {

QbxmlStatus Make(int code, const char* severity, std::string message) {
    QbxmlStatus status;
    status.Code = code;
    status.Severity = severity;
    status.Message = std::move(message);
    return status;
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

QbxmlStatus QbxmlStatus::Ok() { return {}; }

QbxmlStatus QbxmlStatus::NoMatch() {
    return Make(1, "Info", "A query request did not find a matching object in QuickBooks");
}

QbxmlStatus QbxmlStatus::NotAllFound(const std::string& missing) {
    return Make(500, "Warn",
                "The query request has not been fully completed. There was a required element (" + Quoted(missing) +
                    ") that could not be found in QuickBooks.");
}

QbxmlStatus QbxmlStatus::NameInUse(const std::string& name) {
    return Make(3100, "Error", "The name " + Quoted(name) + " of the list element is already in use.");
}

QbxmlStatus QbxmlStatus::NotFound(const std::string& id) {
    return Make(3120, "Error", "Object " + Quoted(id) + " specified in the request cannot be found.");
}

QbxmlStatus QbxmlStatus::InvalidReference(const std::string& kind, const std::string& name, const std::string& in) {
    return Make(3140, "Error",
                "There is an invalid reference to QuickBooks " + kind + " " + Quoted(name) + " in the " + in + ".");
}

QbxmlStatus QbxmlStatus::OutOfDate(const std::string& editSequence) {
    return Make(3200, "Error", "The provided edit sequence " + Quoted(editSequence) + " is out-of-date.");
}

QbxmlStatus QbxmlStatus::InvalidIterator(const std::string& id) {
    return Make(3391, "Error", "The iteratorID " + Quoted(id) + " is not valid.");
}

QbxmlStatus QbxmlStatus::TooLong(const std::string& text, const std::string& field) {
    return Make(3070, "Error", "The string " + Quoted(text) + " in the field " + Quoted(field) + " is too long.");
}

QbxmlStatus QbxmlStatus::Required(const std::string& field) {
    return Make(3000, "Error", "The field " + Quoted(field) + " must have a value.");
}

QbxmlStatus QbxmlStatus::InUse(const std::string& kind, const std::string& name) {
    return Make(3170, "Error",
                "There was an error when deleting " + kind + " " + Quoted(name) +
                    ". It is used by transactions or other list elements and cannot be deleted.");
}

QbxmlStatus QbxmlStatus::TxnRefused(const std::string& message) { return Make(3210, "Error", message); }

QbxmlStatus QbxmlStatus::NotCarried() {
    return Make(1030, "Error", "This request is not supported by this implementation.");
}

QbxmlStatus QbxmlStatus::MacroInvalid(const std::string& macro) {
    return Make(9100, "Error", "The macro " + Quoted(macro) + " is not of the form TxnID:name or ListID:name.");
}

QbxmlStatus QbxmlStatus::MacroDefined(const std::string& macro) {
    return Make(9101, "Error", "The macro " + Quoted(macro) + " is already defined in this message set.");
}

QbxmlStatus QbxmlStatus::MacroUnknown(const std::string& macro) {
    return Make(9102, "Error", "The macro " + Quoted(macro) + " is not defined by an earlier request of this message set.");
}

QbxmlStatus QbxmlStatus::InvalidValue(int code, const std::string& message) { return Make(code, "Error", message); }

}  // namespace tarn
