#include <QListWidget>

#include "desktop/DesktopFixture.h"
#include "desktop/QtSysTray.h"

namespace tarn {
namespace {

class QtSysTrayTest : public test::DesktopFixture {
protected:
    QtSysTray& Tray() { return dynamic_cast<QtSysTray&>(*form->oSysTray); }
};

TEST_F(QtSysTrayTest, TheCloseBoxAndMinimizingHideToTheIconWhoseOpenAndDoubleClickBringTheWindowBack) {
    Load();
    QtMainWindow& window = Window();
    ASSERT_TRUE(window.isVisible());
    EXPECT_TRUE(Tray().Shell().Icon().isVisible());
    EXPECT_EQ(Tray().Shell().Icon().toolTip().toStdString(), "Tarn Server - MultiValue QuickBooks Gateway");

    window.close();  // the close box
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(form->Unloaded());
    Tray().Shell().Activated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());

    window.showMinimized();
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(form->Window.State, WindowState::Minimized);
    Tray().Shell().Activated(QSystemTrayIcon::Trigger);  // a single left click does nothing
    EXPECT_FALSE(window.isVisible());
    Tray().Shell().Activated(QSystemTrayIcon::Context);  // the popup: Open (bold), a line, Close
    QList<QAction*> items = Tray().Shell().Popup().actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text().toStdString(), "&Open");
    EXPECT_TRUE(items[0]->font().bold());
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_EQ(items[2]->text().toStdString(), "&Close");
    items[0]->trigger();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(form->Window.State, WindowState::Normal);

    Tray().Shell().Activated(QSystemTrayIcon::Context);
    Tray().Shell().Popup().actions()[2]->trigger();  // Close ends the gateway
    EXPECT_TRUE(form->Unloaded());
    EXPECT_FALSE(form->oSysTray);
}

TEST_F(QtSysTrayTest, WithoutANotificationAreaTheCloseBoxMinimizesToTheTaskBarWithAStatusLine) {
    Load({}, false);
    QtMainWindow& window = Window();
    EXPECT_EQ(window.lstStatus->item(0)->text().toStdString(), frmMain::NoTrayStatus);
    window.close();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isMinimized());
    window.showNormal();  // restored from the task bar
    QCoreApplication::processEvents();
    EXPECT_EQ(form->Window.State, WindowState::Normal);
    EXPECT_TRUE(window.isVisible());
    window.showMinimized();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isMinimized());
}

}  // namespace
}  // namespace tarn
