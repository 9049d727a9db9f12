#pragma once
#include <string>

namespace tarn {

// The status of one answered message: statusCode, statusSeverity and
// statusMessage of its ...Rs, with QuickBooks' codes and wordings.
struct QbxmlStatus {
    int Code = 0;
    std::string Severity = "Info";
    std::string Message = "Status OK";

    bool IsError() const { return Severity == "Error"; }

    static QbxmlStatus Ok();
    static QbxmlStatus NoMatch();                                  // 1
    static QbxmlStatus NotAllFound(const std::string& missing);    // 500
    static QbxmlStatus NameInUse(const std::string& name);         // 3100
    static QbxmlStatus NotFound(const std::string& id);            // 3120
    // 3140: `kind` is the list ("Customer", "ItemService"), `in` the transaction.
    static QbxmlStatus InvalidReference(const std::string& kind, const std::string& name, const std::string& in);
    static QbxmlStatus OutOfDate(const std::string& editSequence);  // 3200
    static QbxmlStatus InvalidIterator(const std::string& id);      // 3391
    // 3070: a text longer than the field takes.
    static QbxmlStatus TooLong(const std::string& text, const std::string& field);
    // 3000: a field that must have a value is empty.
    static QbxmlStatus Required(const std::string& field);
    // 3170: a list element that transactions or other elements still use.
    static QbxmlStatus InUse(const std::string& kind, const std::string& name);
    // 3210: a transaction QuickBooks does not let be deleted or changed so.
    static QbxmlStatus TxnRefused(const std::string& message);
    // 1030: a request of QuickBooks' schema that the stand-in does not carry.
    static QbxmlStatus NotCarried();
    // The 9100 range: defMacro / useMacro within a message set.
    static QbxmlStatus MacroInvalid(const std::string& macro);  // 9100
    static QbxmlStatus MacroDefined(const std::string& macro);  // 9101
    static QbxmlStatus MacroUnknown(const std::string& macro);  // 9102
    // 3000-range status for a value QuickBooks would not take.
    static QbxmlStatus InvalidValue(int code, const std::string& message);
};

}  // namespace tarn
