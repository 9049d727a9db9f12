#pragma once
#include <string>

namespace tarn {

// What the QuickBooks session object tells its owner, delivered synchronously
// before the raising operation goes on. Every handler does nothing by default,
// so an owner overrides only what it listens to.
class qbxmlEvents {
public:
    virtual ~qbxmlEvents() = default;

    // A status text for the status list and the communication log.
    virtual void UpdateStatus(const std::string& text) { (void)text; }
    // A session is about to begin: QuickBooks may now start and load the file.
    virtual void Loading() {}
    // The session has begun.
    virtual void Loaded() {}
    // The connection to QuickBooks has opened (true) or closed (false).
    virtual void ConnectionChanged(bool bOpen) { (void)bOpen; }
};

}  // namespace tarn
