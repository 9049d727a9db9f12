#include "app/RequestDispatcher.h"

#include <algorithm>
#include <string_view>

#include "platform/DateTimeText.h"
#include "app/HistoryFiles.h"
#include "app/MainFields.h"
#include "app/StatusLog.h"
#include "platform/XmlLayout.h"
#include "platform/Clock.h"
#include "qblink/HostQuery.h"
#include "qblink/Request.h"
#include "qblink/qbxml.h"
#include "util/FreedMemory.h"
#include "util/RaisedError.h"
#include "util/StringUtil.h"
#include "util/cFileIO.h"
#include "util/ScopedFlag.h"

namespace tarn {

namespace {

constexpr int32_t kUnparsable = 1024;
const std::string kFieldMark(1, HistoryFiles::FieldMark);

enum class DispatchMode { None, HostInformation, Open };

// Removes leading and trailing blanks in place (a large response is not copied).
void TrimSpaces(std::string& text) {
    const size_t last = text.find_last_not_of(' ');
    if (last == std::string::npos) {
        text.clear();
        return;
    }
    text.resize(last + 1);
    text.erase(0, text.find_first_not_of(' '));
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    // Sized once: a long text that grows would otherwise be copied again.
    size_t count = 0;
    if (to.size() > from.size())
        for (size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, at + from.size())) ++count;
    std::string result;
    result.reserve(text.size() + count * (to.size() - std::min(to.size(), from.size())));
    size_t start = 0;
    for (size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, start)) {
        result.append(text, start, at - start);
        result += to;
        start = at + from.size();
    }
    result.append(text, start, std::string_view::npos);
    return result;
}

// The gateway commands in their order of precedence.
enum class Command { FileName, HostInformation, Open, Close, None };
constexpr std::string_view kCommands[] = {"QBFILENAME:", "QUICKBOOKSINFO", "OPENQB:", "CLOSEQB:"};

struct FoundCommand {
    Command command = Command::None;
    size_t valueAt = std::string_view::npos;  // just after the command's text
};

// The command of highest precedence that begins a line of the text (blanks
// before it allowed), found on the first such line; one pass over the lines.
FoundCommand RecognizeCommand(std::string_view text) {
    FoundCommand found;
    size_t lineStart = 0;
    while (true) {
        size_t lineEnd = text.find_first_of("\r\n", lineStart);
        if (lineEnd == std::string_view::npos) lineEnd = text.size();
        const size_t first = text.find_first_not_of(" \t", lineStart);
        if (first < lineEnd) {
            const std::string_view line = text.substr(first, lineEnd - first);
            for (size_t k = 0; k < static_cast<size_t>(found.command); ++k) {
                if (!line.starts_with(kCommands[k])) continue;
                found = {static_cast<Command>(k), first + kCommands[k].size()};
                if (found.command == Command::FileName) return found;
                break;
            }
        }
        if (lineEnd == text.size()) return found;
        lineStart = lineEnd + 1;
    }
}

}  // namespace

RequestDispatcher::RequestDispatcher(MainFields& fields, qbxml& session, StatusLog& status, XmlLayout& layout,
                                     Clock& clock, std::function<void()> closeConnection)
    : fields_(fields), session_(session), status_(status), layout_(layout), clock_(clock),
      closeConnection_(std::move(closeConnection)) {}

std::string RequestDispatcher::HostQueryRequest() { return "HostQuery\r\n" + std::string(HostQuery::Request); }

std::string RequestDispatcher::FileNameReply(const std::string& sCompanyFile) {
    return "<QBXML><QBXMLMsgsRs><QBFileNameRs requestID=\"99\" statusCode=\"0\" statusSeverity=\"Info\" "
           "statusMessage=\"Status OK\"><QBFileNameRet><QBFileName>" +
           EscapeXml(sCompanyFile) + "</QBFileName></QBFileNameRet></QBFileNameRs></QBXMLMsgsRs></QBXML>";
}

std::string RequestDispatcher::CloseReply() {
    return "<QBXML><QBXMLMsgsRs><CloseQBRs requestID=\"99\" statusCode=\"0\" statusSeverity=\"Info\" "
           "statusMessage=\"Status OK\"><CloseQBRet>OK</CloseQBRet></CloseQBRs></QBXMLMsgsRs></QBXML>";
}

void RequestDispatcher::RefreshDisconnectAt() {
    if (fields_.DisconnectTimeout > 0) {
        fields_.DisconnectAt = clock_.Now() + std::chrono::seconds(fields_.DisconnectTimeout);
    }
}

int32_t RequestDispatcher::SetCompanyFile(const std::string& sRequest, size_t valueAt, std::string& sOutXML) {
    // The name ends at the first line break and loses the blanks around it,
    // whether a line break follows or the name ends the text; the rest of a
    // long request is not copied.
    const std::string_view rest = std::string_view(sRequest).substr(valueAt);
    std::string_view given = rest.substr(0, rest.find_first_of("\r\n"));
    const size_t first = given.find_first_not_of(' ');
    given = first == std::string_view::npos ? std::string_view{}
                                            : given.substr(first, given.find_last_not_of(' ') - first + 1);
    std::string name(given);
    const auto configured = [&] {
        std::string fileName;
        cFileIO settings;
        settings.SetFullFileName(fields_.SettingsFile);
        settings.ReadINI("Quickbooks", "FileName", fileName, "");
        return fileName;
    };
    if (EqualsNoCase(name, "DEFAULT")) name = configured();
    const auto isControl = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; };
    if (std::any_of(name.begin(), name.end(), isControl)) {
        sOutXML = BadFileNameReply;
        return BadFileNameErrorNumber;
    }
    // One session serves every client: a client that names another file
    // moves the others' work with it, which a shared gateway may forbid.
    if (!fields_.AllowFileChange && name != configured()) {
        sOutXML = FileChangeRefusedReply;
        return FileChangeRefusedErrorNumber;
    }
    fields_.CompanyFile = name;
    // Without a session there is no file to compare with: asking the back end
    // would only fail (the name never matches its failure text).
    if (!session_.HasSession() || fields_.CompanyFile != session_.CompanyFileName())
        session_.EndSessionAndCloseConnection();
    sOutXML = FileNameReply(fields_.CompanyFile);
    RefreshDisconnectAt();
    return 0;
}

void RequestDispatcher::WriteHistory(const std::string& sRequest, const std::string& sResponse, int32_t result,
                                     DateTime started) {
    const HistoryFiles& history = status_.History();
    const std::string name = history.FreeFileName(HistoryFiles::BaseName(started));
    status_.AddStatus("Creating Log File: " + name);
    std::string laidOut = sRequest;
    layout_.FormatXML(laidOut);
    // Appended piece by piece into one buffer sized once: a large answer is
    // not copied again for its record.
    std::string& text = fields_.HistoryText;
    const size_t lineEnds = result == kUnparsable ? 0 : static_cast<size_t>(std::count(sResponse.begin(), sResponse.end(), '\n'));
    text.reserve(text.size() + laidOut.size() + sResponse.size() + lineEnds + 2 * HistoryFiles::Separator.size() + 128);
    text += laidOut;
    std::string().swap(laidOut);
    text += kFieldMark + HistoryFiles::Separator + kFieldMark;
    if (result == kUnparsable) text += sResponse;
    else AppendReplacingChar(text, sResponse, '\n', "\r\n");
    text += kFieldMark + HistoryFiles::Separator + kFieldMark + "Start: " + DateTimeText(started) + kFieldMark +
            "End:" + DateTimeText(clock_.Now());
    history.Write(name, text);
}

int32_t RequestDispatcher::AnswerAfterStop(const std::string& sInXML, std::string& sOutXML) {
    MessageSetOutcome outcome = session_.OutcomeOf(sInXML);
    if (outcome.State == MessageSetOutcome::Known::NotDone) {
        status_.AddStatus("Request in hand at the last stop was not done: it is sent now");
        return session_.ProcessRequest(sInXML, sOutXML);
    }
    if (outcome.State == MessageSetOutcome::Known::Done && !outcome.Answer.empty()) {
        status_.AddStatus("Request in hand at the last stop was done: its answer is QuickBooks' kept answer");
        sOutXML = std::move(outcome.Answer);
        return 0;
    }
    const bool done = outcome.State == MessageSetOutcome::Known::Done;
    status_.AddStatus(std::string("Request in hand at the last stop: ") +
                      (done ? "QuickBooks did it but its answer is lost" : "QuickBooks cannot tell whether it was done") +
                      "; answered ERROR " + std::to_string(StoppedWhileProcessingNumber));
    sOutXML = done ? DoneWhileStoppedReply : StoppedWhileProcessingReply;
    return StoppedWhileProcessingNumber;
}

bool RequestDispatcher::IsBusy() const { return busy_ || session_.IsBusy(); }

float RequestDispatcher::ProcessRequest(std::string& sInXML, std::string& sOutXML) {
    Request request{.Text = std::move(sInXML), .Label = {}, .Socket = 0, .Reply = nullptr};
    const float result = ProcessRequest(request, sOutXML);
    sInXML = std::move(request.Text);
    return result;
}

float RequestDispatcher::ProcessRequest(Request& request, std::string& sOutXML) {
    if (IsBusy()) throw RaisedError(BusyErrorNumber, "ProcessRequest", "A request is already being processed");
    ScopedFlag guard(busy_);
    session_.SetRequestInHand(&request);
    struct Release {
        qbxml& session;
        std::string& historyText;
        ~Release() {
            session.SetRequestInHand(nullptr);
            // The record is written: its buffer is not kept at the size of a large one.
            if (historyText.capacity() >= FreedMemory::LargeBytes) std::string().swap(historyText);
        }
    } release{session_, fields_.HistoryText};
    std::string& sInXML = request.Text;

    // The start's text and the history file's name are made only when a
    // history record is written.
    const DateTime started = clock_.Now();
    fields_.HistoryText.clear();
    if (fields_.History) {
        std::string& text = fields_.HistoryText;
        const std::string header = status_.History().Header();
        text.reserve(header.size() + sInXML.size() + HistoryFiles::Separator.size() + 16);
        text += header;
        text += kFieldMark + std::string("Raw Data:") + kFieldMark;
        text += sInXML;
        text += kFieldMark + HistoryFiles::Separator + kFieldMark;
    }
    ReplaceCharInPlace(sInXML, HistoryFiles::FieldMark, "\r\n");

    const FoundCommand found = FindNoCase(sInXML, "<QBXML") == std::string::npos ? RecognizeCommand(sInXML) : FoundCommand{};
    DispatchMode mode = DispatchMode::None;
    if (found.command == Command::FileName) {
        return static_cast<float>(SetCompanyFile(sInXML, found.valueAt, sOutXML));
    } else if (found.command == Command::HostInformation) {
        sInXML = HostQueryRequest();
        mode = DispatchMode::HostInformation;
    } else if (found.command == Command::Open) {
        sInXML = HostQueryRequest();
        mode = DispatchMode::Open;
        fields_.AutoDisconnect = false;
    } else if (found.command == Command::Close) {
        closeConnection_();
        fields_.AutoDisconnect = true;
        sOutXML = CloseReply();
        return 0;
    }

    // The name line ends at LF, with or without a CR before it: items that
    // MultiValue programs write on Linux end their lines with LF alone.
    if (!sInXML.starts_with("<?xml") && !sInXML.starts_with("<?qbxml")) {
        const size_t nameEnd = sInXML.find('\n');
        sInXML.erase(0, nameEnd == std::string::npos ? std::string::npos : nameEnd + 1);
    }

    if (!session_.IsConnected()) {
        RefreshDisconnectAt();
        int32_t errorNo = 0;
        const int32_t opened =
            session_.OpenConnectionAndBeginSession(qbxml::AppID, qbxml::AppName, fields_.CompanyFile, 0, errorNo);
        if (opened != 0) {
            sOutXML = FailedOpenReply;
            status_.AddStatus("Settings incomplete: run 'Test Connection'.");
            session_.EndSessionAndCloseConnection();
            // Without an error number (no back end could be created) the
            // open's own result keeps the fixed text from passing for an answer.
            return static_cast<float>(errorNo != 0 ? errorNo : opened);
        }
    }

    if (sInXML.find("<?xml") == std::string::npos) sInXML.insert(0, "<?xml version='1.0' ?>\r\n");
    const int32_t result = request.InHandAtStop && mode == DispatchMode::None ? AnswerAfterStop(sInXML, sOutXML)
                                                                              : session_.ProcessRequest(sInXML, sOutXML);
    if (result != 0) {
        if (fields_.ValidateXML && result == kUnparsable) {
            session_.XMLValidate(sInXML, sOutXML);
        } else if (sOutXML.empty() && result != kUnparsable) {
            // A number alone does not tell a client what went wrong (a damaged
            // company file, a lock): it gets QuickBooks' own text. An
            // unparsable request keeps its empty text, as its number says it.
            sOutXML = session_.LastErrorText();
        }
    } else {
        TrimSpaces(sOutXML);
        if (mode != DispatchMode::None) {
            const std::string fileName =
                fields_.CompanyFile.empty() ? session_.CompanyFileName() : fields_.CompanyFile;
            sOutXML = ReplaceAll(sOutXML, "<ProductName>",
                                 "<QBFileName>" + EscapeXml(fileName) + "</QBFileName><ProductName>");
        }
    }
    if (fields_.History) WriteHistory(sInXML, sOutXML, result, started);
    RefreshDisconnectAt();
    return static_cast<float>(result);
}

}  // namespace tarn
