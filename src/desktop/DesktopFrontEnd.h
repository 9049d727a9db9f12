#pragma once
#include <QIcon>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>
#include <string>

#include "app/FrontEnd.h"
#include "desktop/QtMainWindow.h"
#include "desktop/QtPorts.h"
#include "ui/frmSysTray.h"

namespace tarn {

class frmMain;

// The gateway with a Qt window: dialogs as Qt dialogs, the main window, the
// notification-area icon and the about box drawn, the gateway loop run inside
// Qt's. Status lines and the streams of a second start are those of the
// headless front end. Needs a QApplication.
class DesktopFrontEnd : public FrontEnd::Desktop {
public:
    // The documentation address the about box shows: the one set at build
    // time (-DTARN_DOCUMENTATION_URL), else the README that is there: the
    // installed one beside an installed program, the source tree's beside a
    // program of a build folder.
    static std::string DocumentationAddress();
    // The program's icon in every size it comes in.
    static QIcon AppIcon();
    static constexpr int32_t AppIconHandle = 1;

    DesktopFrontEnd();
    ~DesktopFrontEnd() override;

    // Whether the desktop has a notification area to hide the window to.
    std::function<bool()> TrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };

    // The front end to build the gateway with: Qt's ports, the icon, the
    // window and the loop driver.
    FrontEnd& Front() { return front_; }

    void Attach(frmMain& form) override;
    void Detach() override;
    // Runs Qt's loop, the gateway's inside it, until `finished` (the main
    // window has unloaded).
    static void DriveLoop(EventLoop& loop, const std::function<bool()>& finished);

    // Help > About: the about box, modal, owned by the main window.
    void ShowAbout();

    QtMainWindow* MainWindow() const { return mainWindow_.get(); }
    QtPorts* Ports() const { return ports_; }

private:
    // Reports the icon's events to the main window's oSysTray_ handlers.
    class TrayEvents : public frmSysTrayEvents {
    public:
        explicit TrayEvents(frmMain*& form) : form_(form) {}
        void SysTrayMouseDown(int iButton) override;
        void SysTrayDoubleClick(int iButton) override;
        void MenuClick(int iIndex, const std::string& sKey) override;

    private:
        frmMain*& form_;
    };

    FrontEnd front_;
    QtPorts* ports_ = nullptr;
    frmMain* form_ = nullptr;
    TrayEvents trayEvents_{form_};
    std::unique_ptr<QtMainWindow> mainWindow_;
};

}  // namespace tarn
