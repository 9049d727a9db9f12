#pragma once
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/frmMain.h"
#include "desktop/DesktopFrontEnd.h"
#include "desktop/QtLoopDriver.h"
#include "platform/EventLoop.h"
#include "platform/InstanceMarker.h"
#include "support/ScopedEnv.h"
#include "support/ScratchFolder.h"
#include "support/ScriptedProcessor.h"

namespace tarn::test {

// The desktop front end over a real main window model, on a real-time gateway
// loop that Qt's loop drives, with a scripted QuickBooks and every folder and
// store in a scratch folder.
class DesktopFixture : public ::testing::Test {
protected:
    // Settings with the folders in the scratch folder; `communication` lines
    // go into [Communication] (no transport unless they say so).
    void WriteSettings(const std::string& communication = "Folder=0\r\nSocket=0\r\n") {
        std::string root = scratch.Path().string();
        scratch.Write("trn.ini", "[General]\r\nHistPath=" + root + "/History\r\nStatusPath=" + root +
                                     "\r\nProcessPath=" + root + "/Process\r\nResponsePath=" + root +
                                     "/Response\r\n[Communication]\r\n" + communication);
    }

    void Load(std::vector<std::string> switches = {}, bool trayAvailable = true) {
        if (!scratch.Exists("trn.ini")) WriteSettings();
        switches.insert(switches.begin(), {"-ini", scratch / "trn.ini"});
        desktop.TrayAvailable = [trayAvailable] { return trayAvailable; };
        ports = desktop.Front().MakePorts({});
        ASSERT_TRUE(marker.IsFirstInstance());
        form = std::make_unique<frmMain>(loop, *ports, marker, switches, factory);
        form->SetEditorChooser([](const std::string&) { return std::nullopt; });
        form->SetSysTrayMaker(desktop.Front().MakeSysTray);
        desktop.Attach(*form);
        ASSERT_TRUE(form->Form_Load());
        driver = std::make_unique<QtLoopDriver>(loop, [] {});
    }

    void TearDown() override {
        driver.reset();
        if (form && !form->Unloaded()) form->Unload(UnloadMode::FormCode);
        desktop.Detach();
        form.reset();
    }

    // Runs Qt's loop (and with it the gateway's) until `done` holds or
    // `limit` has passed; answers `done()`.
    static bool Spin(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        QElapsedTimer clock;
        clock.start();
        // Wakes the wait now and then to look at `done` again.
        QTimer look;
        look.start(10);
        while (!done()) {
            if (clock.elapsed() > limit.count()) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
        return true;
    }

    QtMainWindow& Window() { return *desktop.MainWindow(); }
    QAction* Action(const MenuItem& item) { return Window().ActionOf(item); }
    QMenu* MenuOf(const MenuItem& menu) { return Window().findChild<QMenu*>(QString::fromStdString(menu.Name)); }

    ScratchFolder scratch;
    ScopedEnv configHome{"XDG_CONFIG_HOME", (scratch / "config").c_str()};
    EventLoop loop;
    InstanceMarker marker{scratch / "run"};
    std::shared_ptr<ScriptedProcessor> qb = std::make_shared<ScriptedProcessor>();
    RequestProcessorFactory factory = ScriptedProcessor::FactoryFor(qb);
    DesktopFrontEnd desktop;
    std::unique_ptr<UiPorts> ports;
    std::unique_ptr<frmMain> form;
    std::unique_ptr<QtLoopDriver> driver;
};

}  // namespace tarn::test
