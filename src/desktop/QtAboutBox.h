#pragma once
#include <QDialog>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tarn {

class frmAbout;

// The about box drawn from its model: modal, owned by the main window, with
// the title, version, description, the stored QuickBooks product in
// txtQBInfo, the web address (a click opens it with the desktop's opener),
// the icon, "OK" and "&System Info...".
class QtAboutBox : public QDialog {
public:
    QtAboutBox(QWidget* owner, frmAbout& model, const QIcon& icon);

    // Owned by the dialog.
    QLabel* const picIcon;
    QLabel* const lblTitle;
    QLabel* const lblVersion;
    QLabel* const lblDescription;
    QLineEdit* const txtQBInfo;
    QLabel* const Label1;
    QPushButton* const cmdOk;
    QPushButton* const cmdSysInfo;

private:
    frmAbout& model_;
};

}  // namespace tarn
