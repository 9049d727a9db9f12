#include "transport/CommunicationControl.h"

#include <array>
#include <string>

#include "platform/SettingsWriter.h"
#include "transport/TransportFields.h"
#include "platform/Timer.h"
#include "transport/FolderTransport.h"
#include "transport/SocketTransportControl.h"
#include "transport/TransportHost.h"
#include "ui/MainMenu.h"
#include "ui/UiPorts.h"

namespace tarn {

namespace {

const char* TrueFalse(bool value) { return value ? "True" : "False"; }

// The systems of types 1 to 4: which transport each uses and its log label.
struct SystemType {
    bool folder;
    bool socket;
    const char* label;
};
constexpr SystemType kSystemTypes[] = {
    {false, true, "D3Linux"},
    {false, true, "D3/NT"},
    {false, true, "Universe"},
    {true, false, "OpenInsight"},
};

}  // namespace

CommunicationControl::CommunicationControl(TransportFields& fields, const SettingsWriter& settings, MainMenu& menu,
                                           UiPorts& ui, TransportHost& host, SocketTransportControl& socket,
                                           Timer& tmrSocketProcess, FolderTransport& folder)
    : fields_(fields), settings_(settings), menu_(menu), ui_(ui), host_(host), socket_(socket),
      tmrSocketProcess_(tmrSocketProcess), folder_(folder) {}

void CommunicationControl::SetCommunications() {
    ApplyType();
    ApplySocket();
    ApplyFolder();
    SecondCheckPass();
}

std::array<MenuItem*, 6> CommunicationControl::Items() const {
    return {&menu_.mnuCommunicationsFolder,   &menu_.mnuCommunicationsSocket, &menu_.mnuCommunicationsD3Linux,
            &menu_.mnuCommunicationsD3NT,     &menu_.mnuCommunicationsUniverse, &menu_.mnuCommunicationsOI};
}

void CommunicationControl::CheckOnly(const MenuItem* checked) {
    for (MenuItem* item : Items()) item->Checked = item == checked;
}

void CommunicationControl::ApplyType() {
    int32_t type = fields_.CommType;
    if (type == 0) {
        CheckOnly(nullptr);
        menu_.mnuCommunicationsFolder.Checked = fields_.FolderWatch;
        menu_.mnuCommunicationsSocket.Checked = fields_.SocketWatch;
        host_.WriteCommLog(std::string("Communication Set\tFolder Watch = ") + TrueFalse(fields_.FolderWatch));
        host_.WriteCommLog(std::string("Communication Set\tSocket Watch = ") + TrueFalse(fields_.SocketWatch));
        return;
    }
    if (type < 1 || type > 4) return;
    const SystemType& system = kSystemTypes[type - 1];
    fields_.FolderWatch = system.folder;
    fields_.SocketWatch = system.socket;
    // The items of types 1 to 4 follow "Watch Folder" and "Socket".
    CheckOnly(Items()[type + 1]);
    host_.WriteCommLog(std::string("Communication Set\t") + system.label);
}

void CommunicationControl::ApplySocket() {
    std::string port = std::to_string(fields_.SocketPort);
    if (fields_.SocketWatch) {
        if (!socket_.HasServer()) socket_.CreateServer();
        if (socket_.ServerStarted()) {
            fields_.SocketListening = true;
            tmrSocketProcess_.SetEnabled(true);
        } else if (socket_.StartServer(fields_.SocketPort)) {
            host_.AddStatus("Listenning on Socket " + port);
            fields_.SocketListening = true;
            tmrSocketProcess_.SetEnabled(true);
        } else {
            const std::string why = socket_.StartFailure();
            ++startFailures_;
            ui_.MessageBox("Unable to start the Socket Server on Port " + port + (why.empty() ? "" : ": " + why) +
                               "\r\nChange [Communication] SocketPort or SocketAddress in " + settings_.FileName() +
                               ", or stop the program that holds the port.",
                           MsgButtons::OK, "Tarn Server");
            fields_.SocketWatch = false;
            fields_.SocketListening = false;
        }
    } else if (fields_.SocketListening) {
        socket_.StopServer();
        host_.AddStatus("Stop Listenning on Socket " + port);
        fields_.SocketListening = false;
        tmrSocketProcess_.SetEnabled(false);
        socket_.ReleaseServer();
    }
}

void CommunicationControl::ApplyFolder() {
    if (!fields_.FolderWatch) {
        folder_.Stop();
    } else if (!fields_.WatchStarted) {
        // A refused start (response folder = process folder) falls back like a failed port.
        if (!folder_.PrepareStart()) {
            fields_.FolderWatch = false;
            ++startFailures_;
        }
    } else {
        fields_.FolderWatching = true;
    }
}

void CommunicationControl::SecondCheckPass() {
    if (fields_.CommType == 0) {
        menu_.mnuCommunicationsSocket.Checked = fields_.SocketWatch;
        menu_.mnuCommunicationsFolder.Checked = fields_.FolderWatch;
    } else if (!fields_.FolderWatch && !fields_.SocketWatch) {
        CheckOnly(nullptr);
    }
}

void CommunicationControl::mnuCommunicationsFolder_Click() {
    fields_.CommType = 0;
    fields_.FolderWatch = !fields_.FolderWatch;
    ApplyAndSave();
}

void CommunicationControl::mnuCommunicationsSocket_Click() {
    fields_.CommType = 0;
    fields_.SocketWatch = !fields_.SocketWatch;
    ApplyAndSave();
}

void CommunicationControl::ChooseType(int32_t type) {
    fields_.CommType = type;
    ApplyAndSave();
}

void CommunicationControl::ApplyAndSave() {
    SetCommunications();
    if (auto unsaved = settings_.WriteForRunning("the Communication Type", "Communication", "Type",
                                                 std::to_string(fields_.CommType)))
        ui_.MessageBox(*unsaved, MsgButtons::OK, "Tarn Server");
}

}  // namespace tarn
