#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

#include "desktop/DesktopFixture.h"
#include "desktop/QtText.h"

namespace tarn {
namespace {

class QtErrorWindowTest : public test::DesktopFixture {};

TEST_F(QtErrorWindowTest, OneWindowAtATimeCopyPutsTheReportOnTheClipboardAndOkStartsAfresh) {
    Load();
    form->ErrorWindow().Show("Test Request", "first answer");
    QPointer<QtErrorWindow> window = desktop.Ports()->TextWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isModal());
    EXPECT_EQ(window->parentWidget(), nullptr);
    form->ErrorWindow().Show("Quickbooks Connection Status:", "second answer");
    EXPECT_EQ(desktop.Ports()->TextWindow(), window.data()) << "a later caller replaces the open window's content";
    EXPECT_EQ(window->windowTitle().toStdString(), "Quickbooks Connection Status:");
    EXPECT_EQ(window->txtError.toPlainText().toStdString(), "second answer");

    window->cmdClipboard.click();
    std::string report = form->ErrorWindow().ClipboardReport();
    EXPECT_EQ(report.rfind("second answer\r\nTarn Server:\r\n", 0), 0u) << report;
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QtText::FromCore(report));

    window->cmdOk.click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window) << "closing discards the window";
    EXPECT_EQ(form->ErrorWindow().Caption(), "Error");
    form->ErrorWindow().Show("Test Request", "third");
    ASSERT_TRUE(desktop.Ports()->TextWindow());
    EXPECT_EQ(desktop.Ports()->TextWindow()->windowTitle().toStdString(), "Test Request");
}

TEST_F(QtErrorWindowTest, TheCloseBoxAndOkFromASecondStartCloseTheWindowThroughItsModel) {
    Load();
    form->ErrorWindow().Show("Log File", "text");
    QPointer<QtErrorWindow> window = desktop.Ports()->TextWindow();
    ASSERT_TRUE(window);
    window->close();
    EXPECT_FALSE(form->ErrorWindow().Visible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);

    form->ErrorWindow().Show("Log File", "text");
    window = desktop.Ports()->TextWindow();
    ASSERT_TRUE(window);
    form->Commands.Run("cmdOk");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window);
}

}  // namespace
}  // namespace tarn
