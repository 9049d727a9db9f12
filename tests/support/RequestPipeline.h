#pragma once
#include <functional>
#include <memory>
#include <utility>

#include "app/MainFields.h"
#include "app/RequestDispatcher.h"
#include "app/SettingsLoader.h"
#include "app/StatusLog.h"
#include "platform/EventLoop.h"
#include "platform/SettingsWriter.h"
#include "platform/XmlLayout.h"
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
// the settings file (trn.ini), the history folder (hist) and the application
// folder (app). The status log calls `exitGateway` where the gateway would
// end; the dispatcher calls `closeConnection` to close the QuickBooks
// connection.
struct RequestPipeline {
    RequestPipeline(std::function<void()> exitGateway, std::function<void()> closeConnection)
        : settings{fields, menus.mnuToolsHist, folder / "app"},
          status{fields, menus, settings, writer, ports, textWindow, clock, std::move(exitGateway)},
          dispatcher{fields, session, status, layout, clock, std::move(closeConnection)} {
        fields.SettingsFile = folder / "trn.ini";
        fields.HistPath = folder / "hist";
        fields.StatusPath = folder.Path().string();
        fields.CommLogFile = std::make_shared<cFileIO>();
        fields.CommLogFile->SetFullFileName(folder / "hist/Comm.log");
    }
    RequestPipeline(const RequestPipeline&) = delete;
    RequestPipeline& operator=(const RequestPipeline&) = delete;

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
    SettingsLoader settings;
    SettingsWriter writer{fields.SettingsFile};
    StatusLog status;
    XmlLayout layout{loop};
    RequestDispatcher dispatcher;
};

}  // namespace tarn::test
