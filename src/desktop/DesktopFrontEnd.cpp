#include "desktop/DesktopFrontEnd.h"

#include <QApplication>
#include <filesystem>

#include "app/frmMain.h"
#include "desktop/QtAboutBox.h"
#include "desktop/QtLoopDriver.h"
#include "desktop/QtSysTray.h"
#include "platform/ProgramPath.h"
#include "platform/UserSettingsStore.h"
#include "platform/modShellandWait.h"
#include "util/AppPath.h"
#include "ui/frmAbout.h"

namespace tarn {

std::string DesktopFrontEnd::DocumentationAddress() {
    if (*TARN_DOCUMENTATION_URL != '\0') return TARN_DOCUMENTATION_URL;
    const std::filesystem::path program = AppPath::ProgramFolder();
    std::error_code error;
    if (std::filesystem::is_directory(program / ".." / "share" / "tarn", error)) {
        return "file://" + (program.parent_path() / "share/doc/tarn-server/README.md").lexically_normal().string();
    }
    return "file://" TARN_SOURCE_README;
}

QIcon DesktopFrontEnd::AppIcon() {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QString(":/tarn/tarn-desktop-%1.png").arg(size), QSize(size, size));
    return icon;
}

DesktopFrontEnd::DesktopFrontEnd() : front_(FrontEnd::Headless()) {
    front_.MakePorts = [this](const PresetAnswers&) {
        // Answers given in advance are for the commands of a second start,
        // which the running instance answers itself without showing them.
        auto ports = std::make_unique<QtPorts>();
        ports_ = ports.get();
        return std::unique_ptr<UiPorts>(std::move(ports));
    };
    front_.MakeSysTray = [this]() -> std::unique_ptr<SysTrayPort> {
        auto tray = std::make_unique<QtSysTray>(trayEvents_, [](int32_t) { return AppIcon(); }, TrayAvailable);
        tray->Model().SetIconHandle(AppIconHandle);
        return tray;
    };
    front_.DriveLoop = DriveLoop;
    // A transport that cannot start is shown to the operator, who can put it
    // right from the window: the gateway runs on.
    front_.EndOnTransportFailure = false;
    front_.Window = this;
}

DesktopFrontEnd::~DesktopFrontEnd() { Detach(); }

void DesktopFrontEnd::Attach(frmMain& form) {
    form_ = &form;
    if (ports_) ports_->SetTextWindowModel(&form.ErrorWindow());
    mainWindow_ = std::make_unique<QtMainWindow>(form, [this] { ShowAbout(); },
                                                 UserSettingsStore::ForApplication("Tarn").FilePath());
    mainWindow_->setWindowIcon(AppIcon());
    if (ports_) ports_->SetOwner(mainWindow_.get());
}

void DesktopFrontEnd::DriveLoop(EventLoop& loop, const std::function<bool()>& finished) {
    // The window's unload tells the gateway loop to quit, which ends Qt's.
    QtLoopDriver driver(loop, [] { QCoreApplication::exit(0); });
    if (!finished()) QApplication::exec();
}

void DesktopFrontEnd::Detach() {
    if (!form_) return;
    if (ports_) {
        ports_->SetOwner(nullptr);
        if (QtErrorWindow* window = ports_->TextWindow()) delete window;
        ports_->SetTextWindowModel(nullptr);
    }
    mainWindow_.reset();
    form_ = nullptr;
    // What was let go of from inside its own handlers goes now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void DesktopFrontEnd::ShowAbout() {
    if (!form_) return;
    EventLoop& loop = form_->Loop();
    UserSettingsStore store = UserSettingsStore::ForApplication("Tarn");
    frmAbout model(
        form_->Ports(), store,
        // A negative wait limit: started, not waited for.
        [&loop](const std::vector<std::string>& argv) { return ShellAndWait(loop, argv, -1); },
        [](const std::string& sName) { return ProgramPath::Find(sName); }, frmMain::AppTitle,
        form_->Products().QuickbookProductInfo(), DocumentationAddress());
    QtAboutBox about(mainWindow_.get(), model, AppIcon());
    about.exec();
}

void DesktopFrontEnd::TrayEvents::SysTrayMouseDown(int iButton) {
    if (form_) form_->oSysTray_SysTrayMouseDown(iButton);
}

void DesktopFrontEnd::TrayEvents::SysTrayDoubleClick(int iButton) {
    if (form_) form_->oSysTray_SysTrayDoubleClick(iButton);
}

void DesktopFrontEnd::TrayEvents::MenuClick(int iIndex, const std::string& sKey) {
    if (form_) form_->oSysTray_MenuClick(iIndex, sKey);
}

}  // namespace tarn
