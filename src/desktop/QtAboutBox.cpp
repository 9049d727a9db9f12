#include "desktop/QtAboutBox.h"

#include <QDesktopServices>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QUrl>

#include "desktop/QtText.h"
#include "ui/frmAbout.h"

namespace tarn {

QtAboutBox::QtAboutBox(QWidget* owner, frmAbout& model, const QIcon& icon)
    : QDialog(owner),
      picIcon(new QLabel(this)),
      lblTitle(new QLabel(this)),
      lblVersion(new QLabel(this)),
      lblDescription(new QLabel(this)),
      txtQBInfo(new QLineEdit(this)),
      Label1(new QLabel(this)),
      cmdOk(new QPushButton("OK", this)),
      cmdSysInfo(new QPushButton("&System Info...", this)),
      model_(model) {
    setObjectName("frmAbout");
    setModal(true);
    setWindowTitle(QtText::FromCore(model_.Caption));
    picIcon->setObjectName("picIcon");
    picIcon->setPixmap(icon.pixmap(48, 48));
    lblTitle->setObjectName("lblTitle");
    lblTitle->setText(QtText::FromCore(model_.lblTitle));
    QFont title = lblTitle->font();
    title.setPointSizeF(title.pointSizeF() * 1.5);
    title.setBold(true);
    lblTitle->setFont(title);
    lblVersion->setObjectName("lblVersion");
    lblVersion->setText(QtText::FromCore(model_.lblVersion));
    lblDescription->setObjectName("lblDescription");
    lblDescription->setWordWrap(true);
    lblDescription->setText(QtText::FromCore(model_.lblDescription).replace("\r\n", "\n"));
    txtQBInfo->setObjectName("txtQBInfo");
    txtQBInfo->setReadOnly(true);
    txtQBInfo->setText(QtText::FromCore(model_.txtQBInfo));
    Label1->setObjectName("Label1");
    const QString address = QtText::FromCore(model_.Label1);
    Label1->setText("<a href=\"" + address.toHtmlEscaped() + "\">" + address.toHtmlEscaped() + "</a>");
    Label1->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // Opened with the desktop's opener; whether that works is not examined.
    QObject::connect(Label1, &QLabel::linkActivated, [](const QString& link) { QDesktopServices::openUrl(QUrl(link)); });
    cmdOk->setObjectName("cmdOk");
    cmdOk->setDefault(true);
    cmdSysInfo->setObjectName("cmdSysInfo");
    QObject::connect(cmdOk, &QPushButton::clicked, this, &QDialog::accept);
    QObject::connect(cmdSysInfo, &QPushButton::clicked, [this] { model_.StartSysInfo(); });

    auto* grid = new QGridLayout(this);
    grid->addWidget(picIcon, 0, 0, 3, 1, Qt::AlignTop);
    grid->addWidget(lblTitle, 0, 1);
    grid->addWidget(lblVersion, 1, 1);
    grid->addWidget(lblDescription, 2, 1);
    grid->addWidget(txtQBInfo, 3, 1);
    grid->addWidget(Label1, 4, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdSysInfo);
    grid->addLayout(buttons, 5, 0, 1, 2);
    setMinimumWidth(420);
}

}  // namespace tarn
