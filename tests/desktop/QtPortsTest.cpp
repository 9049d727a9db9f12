#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "app/OperatorProtocol.h"
#include "desktop/DesktopFixture.h"
#include "desktop/QtFileFilter.h"
#include "desktop/QtPorts.h"
#include "platform/OperatorMessage.h"

namespace tarn {
namespace {

class QtPortsTest : public test::DesktopFixture {
protected:
    // Runs `show` while a timer answers the modal dialog it opens with `answer`.
    template <typename Show>
    void WithDialog(const std::function<void(QWidget*)>& answer, Show show) {
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) answer(modal);
        });
        watch.start(10);
        show();
    }
};

TEST_F(QtPortsTest, MessageBoxesHaveTheButtonSetsWithTheFirstAsDefaultAndAnswerWhatWasPressed) {
    const struct {
        MsgButtons buttons;
        std::vector<QMessageBox::StandardButton> shown;
        QMessageBox::StandardButton pressed;
        MsgAnswer answer;
    } cases[] = {
        {MsgButtons::OK, {QMessageBox::Ok}, QMessageBox::Ok, MsgAnswer::OK},
        {MsgButtons::OKCancel, {QMessageBox::Ok, QMessageBox::Cancel}, QMessageBox::Cancel, MsgAnswer::Cancel},
        {MsgButtons::YesNo, {QMessageBox::Yes, QMessageBox::No}, QMessageBox::No, MsgAnswer::No},
        {MsgButtons::YesNoCancel, {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}, QMessageBox::Yes,
         MsgAnswer::Yes},
    };
    QtPorts ports;
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.buttons));
        std::vector<QMessageBox::StandardButton> shown;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        std::string title, text;
        MsgAnswer answer = MsgAnswer::OK;
        WithDialog(
            [&](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                if (box == nullptr) return;
                for (QAbstractButton* button : box->buttons()) shown.push_back(box->standardButton(button));
                defaultButton = box->standardButton(box->defaultButton());
                title = box->windowTitle().toStdString();
                text = box->text().toStdString();
                box->button(c.pressed)->click();
            },
            [&] { answer = ports.MessageBox("Do you want to set a Default Quickbooks Database?", c.buttons, "Tarn Server"); });
        std::sort(shown.begin(), shown.end());
        std::vector<QMessageBox::StandardButton> expected = c.shown;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(defaultButton, c.shown.front());
        EXPECT_EQ(title, "Tarn Server");
        EXPECT_EQ(text, "Do you want to set a Default Quickbooks Database?");
        EXPECT_EQ(answer, c.answer);
    }
}

TEST_F(QtPortsTest, TheInputBoxGivesTheTextOrNothingWhenCancelled) {
    QtPorts ports;
    for (bool cancel : {false, true}) {
        std::optional<std::string> answer;
        std::string shownDefault;
        WithDialog(
            [&](QWidget* modal) {
                auto* input = qobject_cast<QInputDialog*>(modal);
                if (input == nullptr) return;
                shownDefault = input->textValue().toStdString();
                input->setTextValue("QUICKBOOKSINFO");
                cancel ? input->reject() : input->accept();
            },
            [&] { answer = ports.InputBox("Request", "Test Request", "<QBXML/>"); });
        EXPECT_EQ(shownDefault, "<QBXML/>");
        EXPECT_EQ(answer, cancel ? std::nullopt : std::optional<std::string>("QUICKBOOKSINFO"));
    }
}

TEST_F(QtPortsTest, TheFileDialogOpensWhereTheCoreAsksWithItsFilter) {
    scratch.Write("company/Sample.QBW", "");
    QtPorts ports;
    QString filter, folder;
    std::optional<std::string> chosen = std::string("unset");
    WithDialog(
        [&](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (dialog == nullptr) return;
            filter = dialog->nameFilters().join(";;");
            folder = dialog->directory().absolutePath();
            dialog->reject();
        },
        [&] { chosen = ports.OpenFileDialog("Open", "Quickbooks Database (*.QBW)|*.QBW|All Files|*.*", scratch / "company/Sample.QBW"); });
    EXPECT_EQ(filter.toStdString(), "Quickbooks Database (*.QBW *.qbw);;All Files (*)");
    EXPECT_EQ(folder.toStdString(), scratch / "company");
    EXPECT_EQ(chosen, std::nullopt);
}

TEST(QtFileFilter, DescriptionsAndPatternsBecomeQtNameFilters) {
    EXPECT_EQ(QtFileFilter::FromCore("Text (*.txt;*.log)|*.txt;*.log").toStdString(), "Text (*.txt *.TXT *.log *.LOG)");
    EXPECT_EQ(QtFileFilter::FromCore("All Files|*.*").toStdString(), "All Files (*)");
    EXPECT_EQ(QtFileFilter::FromCore("").toStdString(), "");
}

TEST_F(QtPortsTest, ACommandOfASecondStartIsAnsweredFromItsPresetsWithoutShowingADialog) {
    Load();
    scratch.Write("Chosen.QBW", "");
    bool shown = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            shown = true;
            modal->close();
        }
    });
    watch.start(10);
    OperatorMessage request;
    request.Add(OperatorProtocol::Kind, OperatorProtocol::Menu);
    request.Add(OperatorProtocol::Name, "mnuToolsQBFile");
    request.Add(OperatorProtocol::Input, scratch / "Chosen.QBW");
    OperatorMessage reply = form->OperatorRequest(request);
    EXPECT_EQ(reply.Get(OperatorProtocol::Status), std::to_string(OperatorProtocol::Done));
    EXPECT_FALSE(shown);
    EXPECT_EQ(form->Fields.CompanyFile, scratch / "Chosen.QBW");
}

}  // namespace
}  // namespace tarn
