#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/MainFields.h"
#include "platform/SettingsWriter.h"
#include "app/RequestDispatcher.h"
#include "app/SettingsLoader.h"
#include "app/StatusLog.h"
#include "platform/XmlLayout.h"
#include "platform/EventLoop.h"
#include "qblink/qbxml.h"
#include "support/RecordingPorts.h"
#include "support/ScratchFolder.h"
#include "support/ScriptedProcessor.h"
#include "ui/MainMenu.h"
#include "ui/frmError.h"
#include "util/cFileIO.h"

namespace tarn::test {

// The request pipeline wired as the main window wires it, over a scripted
// QuickBooks, a manual clock, recording ports and a scratch folder that holds
// the settings file and the application folder.
class PipelineFixture : public ::testing::Test, public qbxmlEvents {
protected:
    PipelineFixture() {
        fields.SettingsFile = folder / "trn.ini";
        fields.HistPath = folder / "hist";
        fields.StatusPath = folder.Path().string();
        fields.CommLogFile = std::make_shared<cFileIO>();
        fields.CommLogFile->SetFullFileName(folder / "hist/Comm.log");
        session.SetEvents(this);
    }

    void UpdateStatus(const std::string& text) override { status.AddStatus(text); }

    // The File > Close Quickbooks Connection handler as the menu does it.
    void CloseConnection() {
        ++closeCalls;
        session.EndSessionAndCloseConnection();
        fields.DisconnectAt = clock.Now();
        fields.AutoDisconnect = true;
    }

    struct Dispatched {
        float result;
        std::string handled;
        std::string response;
    };
    Dispatched Dispatch(std::string request, std::string response = "caller's text") {
        const float result = dispatcher.ProcessRequest(request, response);
        return {result, request, response};
    }
    // The text the scripted QuickBooks received in its last ProcessRequest.
    std::string LastSent() const {
        for (auto call = qb->Calls().rbegin(); call != qb->Calls().rend(); ++call) {
            if (call->call == ScriptedProcessor::Call::ProcessRequest) return call->arguments[1];
        }
        return "<nothing sent>";
    }
    bool StatusShows(const std::string& line) const {
        for (const std::string& item : status.lstStatus().Items()) {
            if (item == line) return true;
        }
        return false;
    }

    ScratchFolder folder;
    ManualClock clock;
    EventLoop loop{clock};
    MainFields fields;
    MainMenu menus;
    std::shared_ptr<ScriptedProcessor> qb = std::make_shared<ScriptedProcessor>();
    RequestProcessorFactory factory = ScriptedProcessor::FactoryFor(qb);
    qbxml session{factory};
    RecordingPorts ports;
    frmError textWindow{ports, nullptr};
    SettingsLoader settings{fields, menus.mnuToolsHist, folder / "app"};
    int exitCalls = 0;
    SettingsWriter writer{fields.SettingsFile};
    StatusLog status{fields, menus, settings, writer, ports, textWindow, clock, [this] { ++exitCalls; }};
    XmlLayout layout{loop};
    int closeCalls = 0;
    RequestDispatcher dispatcher{fields, session, status, layout, clock, [this] { CloseConnection(); }};
};

}  // namespace tarn::test
