#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>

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

TEST_F(QtErrorWindowTest, TheWindowIsSizedToItsTextUpToMostOfTheScreen) {
    Load();
    const struct {
        std::string text;
        bool whole;  // every line shown without scrolling
    } cases[] = {
        {"Quickbooks Connection Status::\r\nTarn is functioning correctly.\r\n\r\nQuickbooks Pro 2008", true},
        {std::string(60, 'x') + "\r\n" + std::string(80, 'y'), true},
        {std::string(2000, 'z'), false},
    };
    for (const auto& c : cases) {
        form->ErrorWindow().Show("Quickbooks Connection Status:", c.text);
        QtErrorWindow* window = desktop.Ports()->TextWindow();
        ASSERT_NE(window, nullptr);
        QCoreApplication::processEvents();
        const QSize screen = window->screen()->availableSize();
        SCOPED_TRACE(c.text.substr(0, 40) + ": " + std::to_string(window->width()) + "x" + std::to_string(window->height()));
        EXPECT_LE(window->width(), screen.width() * 0.8 + 1);
        EXPECT_LE(window->height(), screen.height() * 0.8 + 1);
        EXPECT_EQ(window->txtError.horizontalScrollBar()->maximum() == 0, c.whole);
        EXPECT_EQ(window->txtError.verticalScrollBar()->maximum(), 0);
        if (c.whole) {
            // No more room than the text needs: the longest line and a few characters.
            int widest = 0;
            for (const QString& line : QtText::FromCore(c.text).split("\r\n"))
                widest = std::max(widest, window->txtError.fontMetrics().horizontalAdvance(line));
            EXPECT_LT(window->width(), std::max(widest, 2 * window->cmdOk.width()) + 120);
        }
        window->cmdOk.click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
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
