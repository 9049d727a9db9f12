#pragma once
#include <array>
#include <cstdint>

namespace tarn {

class FolderTransport;
class MainMenu;
class MenuItem;
class SocketTransportControl;
class Timer;
class TransportHost;
class UiPorts;
class SettingsWriter;
struct TransportFields;

// Which transports run, by communication type and the two switches of the
// custom type: 0 custom (the switches decide), 1 D3/Linux, 2 D3/NT,
// 3 Universe (socket), 4 OpenInsight (folder). SetCommunications brings the
// menu check marks and the transports into line; the six Communications menu
// handlers change the type or a switch, call it and write the type back to
// the settings file.
class CommunicationControl {
public:
    CommunicationControl(TransportFields& fields, const SettingsWriter& settings, MainMenu& menu, UiPorts& ui,
                         TransportHost& host, SocketTransportControl& socket, Timer& tmrSocketProcess,
                         FolderTransport& folder);
    CommunicationControl(const CommunicationControl&) = delete;
    CommunicationControl& operator=(const CommunicationControl&) = delete;

    void SetCommunications();

    void mnuCommunicationsFolder_Click();
    void mnuCommunicationsSocket_Click();
    void mnuCommunicationsD3Linux_Click() { ChooseType(1); }
    void mnuCommunicationsD3NT_Click() { ChooseType(2); }
    void mnuCommunicationsUniverse_Click() { ChooseType(3); }
    void mnuCommunicationsOI_Click() { ChooseType(4); }

    // How many times a transport the settings or menus asked for could not
    // start (the message was shown each time).
    int StartFailures() const { return startFailures_; }

private:
    void ChooseType(int32_t type);
    // SetCommunications, then [Communication] Type written back.
    void ApplyAndSave();
    void ApplyType();
    void ApplySocket();
    void ApplyFolder();
    void SecondCheckPass();
    // The six items in menu order: Watch Folder, Socket, then types 1 to 4.
    std::array<MenuItem*, 6> Items() const;
    // Checks `checked` (none when nullptr) and unchecks the other five.
    void CheckOnly(const MenuItem* checked);

    TransportFields& fields_;
    const SettingsWriter& settings_;
    MainMenu& menu_;
    UiPorts& ui_;
    TransportHost& host_;
    SocketTransportControl& socket_;
    Timer& tmrSocketProcess_;
    FolderTransport& folder_;
    int startFailures_ = 0;
};

}  // namespace tarn
