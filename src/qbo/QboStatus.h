#pragma once
#include <string>

#include "qbo/QboApi.h"

namespace tarn {

// The status of one answered qbXML message: statusCode, statusSeverity and
// statusMessage, with QuickBooks Desktop's codes and wordings, and the
// statuses a QuickBooks Online fault becomes.
struct QboStatus {
    int Code = 0;
    std::string Severity = "Info";
    std::string Message = "Status OK";

    bool IsError() const { return Severity == "Error"; }

    static QboStatus Ok() { return {}; }
    static QboStatus Make(int code, std::string severity, std::string message);
    static QboStatus NoMatch();                                // 1
    static QboStatus NotAllFound(const std::string& missing);  // 500
    static QboStatus NameInUse(const std::string& name);       // 3100
    static QboStatus NotFound(const std::string& id);          // 3120
    // 3140: `kind` is the list ("Customer"), `in` the object that names it.
    static QboStatus InvalidReference(const std::string& kind, const std::string& name, const std::string& in);
    static QboStatus OutOfDate(const std::string& editSequence);  // 3200
    static QboStatus InvalidIterator(const std::string& id);      // 3391
    static QboStatus Required(const std::string& field);          // 3000
    // 3250: a request QuickBooks Online has nothing to answer it with.
    static QboStatus NotSupported(const std::string& what);

    // The status a QuickBooks Online fault becomes for this request:
    // duplicate name (6240) 3100, stale SyncToken (5010) 3200, invalid
    // reference (2500) 3140, required element missing (2020) 3000, object not
    // found (610) 3120; any other an Error of code 3180 carrying QuickBooks
    // Online's own code and text. `name` and `editSequence` are what the
    // request gave, for the message.
    static QboStatus FromFault(const QboAnswer& fault, const std::string& object, const std::string& name,
                               const std::string& editSequence);
};

}  // namespace tarn
