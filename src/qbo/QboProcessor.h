#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/EventLoop.h"
#include "qbo/HttpTransport.h"
#include "qbo/QboApi.h"
#include "qbo/QboAuthorization.h"
#include "qbo/QboMessageSet.h"
#include "qbo/QboSettings.h"
#include "qblink/RequestProcessor.h"

namespace tarn {

// The back end that keeps the books in QuickBooks Online: the six
// request-processor operations over the Accounting API. A session is a
// valid access token for the company: BeginSession gets one (refreshing it
// from the stored refresh token), and fails at once with NotReachable when
// the link needs -qbo-connect. ProcessRequest translates the message set
// (QboMessageSet); every wait lets the event loop run.
class QboProcessor : public RequestProcessor {
public:
    using StatusSink = QboAuthorization::StatusSink;

    // Over a transport of the caller's (tests script its answers).
    // `linkState` hears what the link needs whenever that changes.
    QboProcessor(EventLoop& loop, std::unique_ptr<HttpTransport> http, const QboSettings& settings,
                 StatusSink status = {}, StatusSink linkState = {});
    // As the program makes it: [QBO] of `settingsFile`, HTTPS by libcurl on
    // the loop. Throws std::runtime_error with a text for the operator for
    // settings it cannot work with.
    static std::shared_ptr<QboProcessor> Create(EventLoop& loop, const std::string& settingsFile,
                                                StatusSink status = {}, StatusSink linkState = {});
    ~QboProcessor() override;

    void OpenConnection(const std::string& sAppID, const std::string& sAppName) override;
    std::string BeginSession(const std::string& sCompanyFileName, int32_t iMode) override;
    std::string ProcessRequest(const std::string& sTicket, const std::string& sRequest) override;
    std::string GetCurrentCompanyFileName(const std::string& sTicket) override;
    void EndSession(const std::string& sTicket) override;
    void CloseConnection() override;

    // What -status says of the link to QuickBooks Online.
    std::string LinkState() const;
    // The requestid of the next write (tests replace it).
    void SetRequestIds(QboWrites::RequestIds ids) { requestIds_ = std::move(ids); }

private:
    void RequireSession(const std::string& ticket) const;

    EventLoop& loop_;
    std::unique_ptr<HttpTransport> http_;
    QboSettings settings_;
    QboAuthorization auth_;
    QboApi api_;
    QboWrites::RequestIds requestIds_;
    QboMessageSet messages_;
    bool connected_ = false;
    std::string ticket_;
};

}  // namespace tarn
