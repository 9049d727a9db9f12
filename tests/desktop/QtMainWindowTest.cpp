#include <QLabel>
#include <QListWidget>

#include "desktop/DesktopFixture.h"
#include "desktop/QtText.h"

namespace tarn {
namespace {

class QtMainWindowTest : public test::DesktopFixture {};

// Every menu and item of the model as drawn: caption, check mark, enabled and
// visible flags.
std::vector<std::string> Drawn(QtMainWindowTest& test, frmMain& form, QtMainWindow& window) {
    (void)test;
    std::vector<std::string> lines;
    for (MenuItem* menu : form.Menus.Menus()) {
        for (MenuItem* item : [&] {
                 std::vector<MenuItem*> all{menu};
                 all.insert(all.end(), menu->Items.begin(), menu->Items.end());
                 return all;
             }()) {
            QAction* action = window.ActionOf(*item);
            if (action == nullptr) {
                lines.push_back(item->Name + " not drawn");
                continue;
            }
            // Qt reports a hidden action as disabled.
            bool same = action->isVisible() == item->Visible && (!item->Visible || action->isEnabled() == item->Enabled) &&
                        action->isChecked() == item->Checked && action->isSeparator() == item->IsSeparator() &&
                        // A separator draws as its line only, without the caption "-".
                        (item->IsSeparator() ? action->text().isEmpty()
                                             : action->text() == QtText::FromCore(item->Caption));
            if (!same) lines.push_back(item->Name + " drawn otherwise");
        }
    }
    return lines;
}

TEST_F(QtMainWindowTest, CaptionLabelAndMenusAreDrawnAsTheModelHoldsThem) {
    const struct {
        std::vector<std::string> switches;
        const char* caption;
        bool debugItems;
        bool communications;
    } cases[] = {
        {{}, "MultiValue Quickbooks Server", false, true},
        {{"-debug"}, "MultiValue Quickbooks Server (Debugging)", true, true},
        {{"-commmenu", "FALSE"}, "MultiValue Quickbooks Server", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption + std::string(c.communications ? "" : " without Communications"));
        TearDown();
        Load(c.switches);
        EXPECT_EQ(Window().windowTitle().toStdString(), c.caption);
        EXPECT_TRUE(Window().isVisible());
        EXPECT_EQ(Window().Label1->text().toStdString(),
                  "This program should be running at all times.  If this program is not running, then the "
                  "MultiValue database will not be able to update Quickbooks.");
        EXPECT_EQ(Action(form->Menus.mnuToolsTest)->isVisible(), c.debugItems);
        EXPECT_EQ(Action(form->Menus.mnuToolsSettings)->isVisible(), c.debugItems);
        EXPECT_EQ(Action(form->Menus.mnuCommunications)->isVisible(), c.communications);
        EXPECT_EQ(Action(form->Menus.mnuFileExit)->text().toStdString(), "E&xit");
        EXPECT_EQ(Drawn(*this, *form, Window()), std::vector<std::string>{});
    }
}

TEST_F(QtMainWindowTest, CheckMarksAndCaptionsFollowTheModelAndTheMenuCommandsChangeIt) {
    Load({"-debug"});
    QAction* history = Action(form->Menus.mnuToolsHist);
    EXPECT_FALSE(history->isChecked());
    history->trigger();  // Tools > Log History switches history on
    EXPECT_TRUE(form->Fields.History);
    EXPECT_TRUE(history->isChecked());
    history->trigger();
    EXPECT_FALSE(history->isChecked());
    Action(form->Menus.mnuCommunicationsD3Linux)->trigger();
    EXPECT_EQ(Drawn(*this, *form, Window()), std::vector<std::string>{});
    EXPECT_TRUE(Action(form->Menus.mnuCommunicationsD3Linux)->isChecked());
    form->Menus.mnuToolsStartQB.Caption = "Start &Quickbooks";
    form->Menus.mnuToolsStartQB.Visible = false;
    EXPECT_EQ(Action(form->Menus.mnuToolsStartQB)->text().toStdString(), "Start &Quickbooks");
    EXPECT_FALSE(Action(form->Menus.mnuToolsStartQB)->isVisible());
}

TEST_F(QtMainWindowTest, CloseQuickbooksConnectionIsGreyedWhileNoConnectionIsOpenAsTheFileMenuOpens) {
    Load();
    QMenu* file = MenuOf(form->Menus.mnuFile);
    ASSERT_NE(file, nullptr);
    QAction* close = Action(form->Menus.mnuFileCloseConnection);
    emit file->aboutToShow();
    EXPECT_FALSE(close->isEnabled());
    std::string in = "<QBXML><QBXMLMsgsRq/></QBXML>", out;
    form->ProcessRequest(in, out);
    emit file->aboutToShow();
    EXPECT_TRUE(close->isEnabled());
    close->trigger();
    emit file->aboutToShow();
    EXPECT_FALSE(close->isEnabled());
    EXPECT_EQ(qb->Count(ScriptedProcessor::Call::CloseConnection), 1);
}

// The status lines whose height is wholly inside the list's view.
int WholeLines(QListWidget& list) {
    int whole = 0;
    for (int i = 0; i < list.count(); ++i) {
        const QRect line = list.visualItemRect(list.item(i));
        if (line.top() >= 0 && line.bottom() <= list.viewport()->rect().bottom()) ++whole;
    }
    return whole;
}

bool LabelWhole(QLabel& label) { return label.height() >= label.heightForWidth(label.width()); }

TEST_F(QtMainWindowTest, ItOpensShowingTheLabelAndFifteenWholeLinesAndNothingIsCutAtItsSmallest) {
    Load();
    const std::string line =
        "1024 (ProcessRequest:Tarn.QBSim) QuickBooks found an error when parsing the provided XML text stream.";
    for (int i = 0; i < 30; ++i) form->AddStatus(line);
    QtMainWindow& window = Window();
    QCoreApplication::processEvents();
    QListWidget& list = *window.lstStatus;
    EXPECT_TRUE(LabelWhole(*window.Label1)) << window.Label1->height();
    EXPECT_GE(WholeLines(list), 15) << window.size().width() << "x" << window.size().height();
    EXPECT_LE(list.fontMetrics().horizontalAdvance(list.item(0)->text()), list.viewport()->width());

    window.resize(1, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.size(), window.minimumSize());
    EXPECT_TRUE(LabelWhole(*window.Label1)) << window.Label1->height();
    EXPECT_GE(WholeLines(list), QtMainWindow::MinimumLines);
    // Wider, the label takes fewer lines and the list more room.
    window.resize(900, 600);
    QCoreApplication::processEvents();
    EXPECT_TRUE(LabelWhole(*window.Label1));
    EXPECT_EQ(list.geometry().bottom(), window.centralWidget()->height() - 1);
}

TEST_F(QtMainWindowTest, TheSizeAndPlaceTheUserGaveItAreKeptForItsNextStart) {
    Load();
    Window().resize(700, 500);
    Window().move(40, 30);
    QCoreApplication::processEvents();
    TearDown();
    Load();
    QCoreApplication::processEvents();
    EXPECT_EQ(Window().size(), QSize(700, 500));
    EXPECT_EQ(Window().pos(), QPoint(40, 30));
    // Kept in the user's store, not in the gateway's settings.
    EXPECT_NE(scratch.Read("config/Tarn/settings.ini").find("[Window]"), std::string::npos);
    EXPECT_EQ(scratch.Read("trn.ini").find("Window"), std::string::npos);
}

TEST_F(QtMainWindowTest, TheStatusListShowsTheNewestLineFirstKeepsAHundredAndADoubleClickOpensTheHistoryFile) {
    WriteSettings();
    Load();
    for (int i = 1; i <= 120; ++i) form->AddStatus("line " + std::to_string(i));
    QListWidget& list = *Window().lstStatus;
    ASSERT_EQ(list.count(), 100);
    EXPECT_EQ(list.item(0)->text().toStdString(), "line 120");
    EXPECT_EQ(list.item(99)->text().toStdString(), "line 21");
    scratch.Write("History/1201002007103512AM.txt", "the request and its answer");
    form->AddStatus("Creating Log File: 1201002007103512AM.txt");
    emit list.itemDoubleClicked(list.item(0));
    QtErrorWindow* shown = desktop.Ports()->TextWindow();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->windowTitle().toStdString(), "Log File");
    EXPECT_EQ(shown->txtError.toPlainText().toStdString(), "the request and its answer");
    emit list.itemDoubleClicked(list.item(1));  // "line 120": no file named
    EXPECT_EQ(shown->windowTitle().toStdString(), "Log File");
}

}  // namespace
}  // namespace tarn
