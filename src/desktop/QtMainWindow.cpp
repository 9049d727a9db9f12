#include "desktop/QtMainWindow.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QScreen>
#include <cmath>

#include "app/frmMain.h"
#include "desktop/QtText.h"

namespace tarn {

namespace {

constexpr int kTwipsPerInch = 1440;

}  // namespace

QtMainWindow::QtMainWindow(frmMain& form, std::function<void()> showAbout)
    : Label1(new QLabel), lstStatus(new QListWidget), form_(form), showAbout_(std::move(showAbout)), client_(new QWidget) {
    setObjectName("frmMain");
    client_->setObjectName("client");
    setCentralWidget(client_);
    Label1->setParent(client_);
    Label1->setObjectName("Label1");
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setText(QtText::FromCore(form_.Label1.Caption));
    lstStatus->setParent(client_);
    lstStatus->setObjectName("lstStatus");
    Label1->setGeometry(Pixels(LabelLeft), Pixels(LabelTop), Pixels(LabelWidth), Pixels(LabelHeight));
    lstStatus->setGeometry(Pixels(ListLeft), Pixels(ListTop), Pixels(ListWidth), Pixels(ListHeight));

    StatusList& list = form_.Status().lstStatus();
    for (const std::string& line : list.Items()) lstStatus->addItem(QtText::FromCore(line));
    statusToken_ = list.LineAdded.Add([this](DateTime, const std::string& text) {
        lstStatus->insertItem(0, QtText::FromCore(text));
        while (lstStatus->count() > static_cast<int>(StatusList::MaxLines)) delete lstStatus->takeItem(lstStatus->count() - 1);
    });
    QObject::connect(lstStatus, &QListWidget::currentRowChanged,
                     [this](int row) { form_.Status().lstStatus().SetListIndex(row); });
    QObject::connect(lstStatus, &QListWidget::itemDoubleClicked, [this](QListWidgetItem* item) {
        form_.Status().lstStatus().SetListIndex(lstStatus->row(item));
        form_.lstStatus_DblClick();
    });

    BuildMenus();
    // The client area of the design; the menu bar comes on top of it.
    resize(Pixels(ClientWidth), Pixels(ClientHeight) + menuBar()->sizeHint().height());
    windowToken_ = form_.Window.Changed.Add([this](const FormWindow& window) { Render(window); });
    activatedToken_ = form_.Window.Activated.Add([this](const FormWindow&) {
        if (!isVisible()) return;
        raise();
        activateWindow();
    });
    Render(form_.Window);
}

QtMainWindow::~QtMainWindow() {
    form_.Window.Changed.Remove(windowToken_);
    form_.Window.Activated.Remove(activatedToken_);
    form_.Status().lstStatus().LineAdded.Remove(statusToken_);
    for (auto& [item, token] : itemTokens_) item->Changed.Remove(token);
}

int QtMainWindow::Pixels(int twips) const {
    const QScreen* shown = screen();
    double dpi = shown ? shown->logicalDotsPerInch() : 96.0;
    return static_cast<int>(std::lround(twips * dpi / kTwipsPerInch));
}

QAction* QtMainWindow::ActionOf(const MenuItem& item) const {
    auto found = actions_.find(&item);
    return found == actions_.end() ? nullptr : found->second;
}

void QtMainWindow::BuildMenus() {
    for (MenuItem* menu : form_.Menus.Menus()) {
        QMenu* drawn = menuBar()->addMenu(QtText::FromCore(menu->Caption));
        drawn->setObjectName(QString::fromStdString(menu->Name));
        actions_[menu] = drawn->menuAction();
        const std::string menuName = menu->Name;
        // Opening a menu runs its opening handler (File enables Close
        // Quickbooks Connection by the connection state) before it shows.
        QObject::connect(drawn, &QMenu::aboutToShow, [this, menuName] { form_.Commands.MenuOpened(menuName); });
        for (MenuItem* item : menu->Items) {
            QAction* action = drawn->addAction(QtText::FromCore(item->Caption));
            action->setObjectName(QString::fromStdString(item->Name));
            actions_[item] = action;
            const std::string name = item->Name;
            QObject::connect(action, &QAction::triggered, [this, name, item] {
                if (name == "mnuHelpAbout") {
                    if (showAbout_) showAbout_();
                } else {
                    form_.Commands.Run(name);
                }
                // Qt flips a check mark on its own; the model says what it is.
                Draw(*item);
            });
        }
    }
    for (auto& [item, action] : actions_) {
        MenuItem* model = const_cast<MenuItem*>(item);
        itemTokens_.emplace_back(model, model->Changed.Add([this](const MenuItem& changed) { Draw(changed); }));
        Draw(*item);
    }
}

void QtMainWindow::Draw(const MenuItem& item) {
    QAction* action = ActionOf(item);
    if (action == nullptr) return;
    action->setSeparator(item.IsSeparator());
    if (!item.IsSeparator()) action->setText(QtText::FromCore(item.Caption));
    action->setCheckable(item.Checked);
    action->setChecked(item.Checked);
    // Qt greys a hidden action: visible first, then the model's enabled flag.
    action->setVisible(item.Visible);
    action->setEnabled(item.Enabled);
}

void QtMainWindow::Render(const FormWindow& window) {
    rendering_ = true;
    setWindowTitle(QtText::FromCore(window.Caption));
    bool moved = window.Visible != shownAsVisible_ || window.State != shownState_;
    shownAsVisible_ = window.Visible;
    shownState_ = window.State;
    if (moved) {
        if (!window.Visible) {
            hide();
        } else if (window.State == WindowState::Minimized) {
            showMinimized();
        } else {
            if (window.State == WindowState::Maximized) {
                showMaximized();
            } else {
                showNormal();
            }
            raise();
            activateWindow();
        }
    }
    rendering_ = false;
}

void QtMainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || rendering_) return;
    // Once Qt has finished the change (showMinimized shows the window after
    // setting its state), the model hears it and may hide the window.
    QMetaObject::invokeMethod(this, [this] { TakeWindowState(); }, Qt::QueuedConnection);
}

void QtMainWindow::TakeWindowState() {
    // A window the model has hidden reports its state on the way out too.
    if (!form_.Window.Visible || form_.Unloaded()) return;
    Qt::WindowStates states = windowState();
    form_.Window.State = states & Qt::WindowMinimized   ? WindowState::Minimized
                         : states & Qt::WindowMaximized ? WindowState::Maximized
                                                        : WindowState::Normal;
    form_.Form_Resize();
}

void QtMainWindow::closeEvent(QCloseEvent* event) {
    // The close box only hides the window; the gateway ends by File > Exit.
    event->ignore();
    form_.Unload(UnloadMode::FormControlMenu);
}

void QtMainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    LayOut();
}

void QtMainWindow::LayOut() {
    const int left = Pixels(ListLeft);
    const int width = client_->width() - 2 * left;
    const int height = client_->height() - Pixels(ListTop);
    if (width > 0 && height > 0) lstStatus->setGeometry(left, Pixels(ListTop), width, height);
}

}  // namespace tarn
