#include <filesystem>
#include <QApplication>
#include <QMessageBox>

#include "desktop/DesktopFixture.h"
#include "desktop/QtAboutBox.h"
#include "platform/UserSettingsStore.h"
#include "support/RecordingPorts.h"
#include "ui/frmAbout.h"

namespace tarn {
namespace {

class QtAboutBoxTest : public test::DesktopFixture {};

TEST_F(QtAboutBoxTest, TheLabelsComeFromTheModelAndSystemInfoWithoutAProgramSaysItIsUnavailable) {
    test::RecordingPorts recording;
    UserSettingsStore store(scratch / "settings.ini");
    frmAbout model(
        recording, store, [](const std::vector<std::string>&) { return true; },
        [](const std::string&) { return std::nullopt; }, "Tarn Server", "Pro 2008", "https://docs.example/tarn");
    QtAboutBox about(nullptr, model, DesktopFrontEnd::AppIcon());
    EXPECT_EQ(about.windowTitle().toStdString(), "About Tarn Server");
    EXPECT_TRUE(about.isModal());
    EXPECT_EQ(about.lblTitle->text().toStdString(), "Tarn Server");
    EXPECT_EQ(about.lblVersion->text().toStdString(), model.lblVersion);
    EXPECT_EQ(about.lblDescription->text().toStdString(),
              "This program is used by MultiValue Databases to interact with Quickbooks.\n\n"
              "This program needs to be running in order for the mvDBMS to access Quickbooks.");
    EXPECT_EQ(about.txtQBInfo->text().toStdString(), "Pro 2008");
    EXPECT_NE(about.Label1->text().indexOf("https://docs.example/tarn"), -1);
    EXPECT_FALSE(about.picIcon->pixmap().isNull());
    EXPECT_EQ(about.cmdOk->text().toStdString(), "OK");
    EXPECT_EQ(about.cmdSysInfo->text().toStdString(), "&System Info...");
    about.cmdSysInfo->click();
    ASSERT_EQ(recording.Boxes.size(), 1u);
    EXPECT_EQ(recording.Boxes[0].Text, "System Information Is Unavailable At This Time");
}

TEST_F(QtAboutBoxTest, HelpAboutShowsTheBoxModalOwnedByTheMainWindowWithTheStoredProduct) {
    Load();
    std::string title, product;
    QWidget* owner = nullptr;
    QTimer::singleShot(0, [&] {
        auto* shown = dynamic_cast<QtAboutBox*>(QApplication::activeModalWidget());
        if (shown == nullptr) return;
        title = shown->windowTitle().toStdString();
        product = shown->txtQBInfo->text().toStdString();
        owner = shown->parentWidget();
        shown->cmdOk->click();
    });
    QTimer::singleShot(5000, [] {
        if (QWidget* stuck = QApplication::activeModalWidget()) stuck->close();
    });
    Action(form->Menus.mnuHelpAbout)->trigger();
    EXPECT_EQ(title, "About Tarn Server");
    EXPECT_EQ(product, form->Products().QuickbookProductInfo());
    EXPECT_EQ(owner, &Window());
}

// Without an address set at build time the about box points at a README
// that is there: beside a program of a build folder, the source tree's.
TEST(DocumentationAddress, IsAReadmeThatExists) {
    const std::string address = DesktopFrontEnd::DocumentationAddress();
    if (!address.starts_with("file://")) GTEST_SKIP() << "an address set at build time: " << address;
    EXPECT_TRUE(std::filesystem::is_regular_file(address.substr(7))) << address;
    EXPECT_TRUE(address.ends_with("/README.md")) << address;
}

}  // namespace
}  // namespace tarn
