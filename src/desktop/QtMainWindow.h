#pragma once
#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <functional>
#include <map>
#include <vector>

#include "platform/Clock.h"
#include "ui/FormWindow.h"
#include "ui/MenuItem.h"

namespace tarn {

class frmMain;

// The main window drawn from frmMain's model: the caption, Label1 and the
// status list lstStatus at the positions of the design (in twips, 1/1440
// inch, scaled with the screen), and the menu bar with every caption,
// mnemonic, check mark, enabled and visible flag as the menu model holds it,
// redrawn on each change. What the operator does goes to frmMain's handlers:
// menu commands, the File menu opening, a double click on a status line,
// the close box and minimizing (which hide the window to the notification
// area), and the window being resized. Help > About is the front end's.
class QtMainWindow : public QMainWindow {
public:
    // The design's sizes and positions, in twips.
    static constexpr int ClientWidth = 4680, ClientHeight = 2310;
    static constexpr int LabelLeft = 120, LabelTop = 120, LabelWidth = 4455, LabelHeight = 615;
    static constexpr int ListLeft = 0, ListTop = 1200, ListWidth = 4575, ListHeight = 1035;

    QtMainWindow(frmMain& form, std::function<void()> showAbout);
    ~QtMainWindow() override;

    // Twips in pixels on this window's screen.
    int Pixels(int twips) const;

    // Owned by the client area.
    QLabel* const Label1;
    QListWidget* const lstStatus;
    // The menu or item drawn for a model item (for tests): a top-level menu's
    // action is its menu's action.
    QAction* ActionOf(const MenuItem& item) const;

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildMenus();
    void Draw(const MenuItem& item);
    void Render(const FormWindow& window);
    // The state the operator gave the window, told to the model.
    void TakeWindowState();
    // Form_Resize's layout of the status list in the client area.
    void LayOut();

    frmMain& form_;
    std::function<void()> showAbout_;
    QWidget* client_;
    std::map<const MenuItem*, QAction*> actions_;
    std::vector<std::pair<MenuItem*, Observers<const MenuItem&>::Token>> itemTokens_;
    Observers<const FormWindow&>::Token windowToken_ = 0;
    Observers<const FormWindow&>::Token activatedToken_ = 0;
    Observers<DateTime, const std::string&>::Token statusToken_ = 0;
    bool rendering_ = false;
    bool shownAsVisible_ = false;
    WindowState shownState_ = WindowState::Normal;
};

}  // namespace tarn
