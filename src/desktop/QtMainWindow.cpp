#include "desktop/QtMainWindow.h"

#include <QCloseEvent>
#include <QResizeEvent>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>

#include "app/frmMain.h"
#include "desktop/QtText.h"
#include "platform/UserSettingsStore.h"

namespace tarn {

namespace {

constexpr int kTwipsPerInch = 1440;

}  // namespace

QtMainWindow::QtMainWindow(frmMain& form, std::function<void()> showAbout, std::string geometry)
    : Label1(new QLabel),
      lstStatus(new QListWidget),
      form_(form),
      showAbout_(std::move(showAbout)),
      geometryStore_(std::move(geometry)),
      client_(new QWidget) {
    setObjectName("frmMain");
    client_->setObjectName("client");
    setCentralWidget(client_);
    Label1->setParent(client_);
    Label1->setObjectName("Label1");
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setText(QtText::FromCore(form_.Label1.Caption));
    Label1->setContentsMargins(Pixels(LabelMargin), Pixels(LabelMargin), Pixels(LabelMargin), 0);
    lstStatus->setParent(client_);
    lstStatus->setObjectName("lstStatus");
    lstStatus->setUniformItemSizes(true);
    auto* layout = new QVBoxLayout(client_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Pixels(LabelMargin));
    layout->addWidget(Label1);
    layout->addWidget(lstStatus, 1);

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
    setMinimumSize(SizeFor(MinimumLines, MinimumColumns));
    resize(SizeFor(DefaultLines, DefaultColumns));
    const std::string kept = UserSettingsStore(geometryStore_).GetSetting(GeometrySection, GeometryKey, "");
    if (!kept.empty()) restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(kept)));
    windowToken_ = form_.Window.Changed.Add([this](const FormWindow& window) { Render(window); });
    activatedToken_ = form_.Window.Activated.Add([this](const FormWindow&) {
        if (!isVisible()) return;
        raise();
        activateWindow();
    });
    Render(form_.Window);
}

QtMainWindow::~QtMainWindow() {
    SaveGeometry();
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
    // A separator's caption ("-") would be drawn beside its line.
    action->setText(item.IsSeparator() ? QString() : QtText::FromCore(item.Caption));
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
    // The whole label at every width: the layout of a main window does not
    // ask its widgets for their height at a width.
    Label1->setFixedHeight(Label1->heightForWidth(event->size().width()));
    QMainWindow::resizeEvent(event);
}

void QtMainWindow::hideEvent(QHideEvent* event) {
    QMainWindow::hideEvent(event);
    SaveGeometry();
}

QSize QtMainWindow::SizeFor(int lines, int columns) {
    // Measured with the style and fonts the widgets are drawn with.
    ensurePolished();
    for (QWidget* part : {static_cast<QWidget*>(Label1), static_cast<QWidget*>(lstStatus)}) part->ensurePolished();
    // A row as the list draws it: measured on a line while the list is empty.
    const bool empty = lstStatus->count() == 0;
    if (empty) lstStatus->addItem("Listenning on Socket 4999");
    const int row = lstStatus->sizeHintForRow(0);
    if (empty) delete lstStatus->takeItem(0);
    const QStyle* style = lstStatus->style();
    const int bar = style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, lstStatus);
    const int frame = 2 * lstStatus->frameWidth();
    const int width = columns * lstStatus->fontMetrics().averageCharWidth() + frame + bar;
    // The label's height at this width, its margins included.
    const int label = Label1->heightForWidth(width);
    // Room for the horizontal scroll bar that a longer line brings.
    const int list = lines * row + frame + bar;
    int menu = menuBar()->heightForWidth(width);
    if (menu < 0) menu = menuBar()->sizeHint().height();
    QSize wanted(width, menu + label + client_->layout()->spacing() + list);
    if (const QScreen* shown = screen()) wanted = wanted.boundedTo(shown->availableSize());
    return wanted;
}

void QtMainWindow::SaveGeometry() const {
    if (geometryStore_.empty()) return;
    UserSettingsStore(geometryStore_).SaveSetting(GeometrySection, GeometryKey, saveGeometry().toBase64().toStdString());
}

}  // namespace tarn
