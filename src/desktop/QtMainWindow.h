#pragma once
#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "ui/FormWindow.h"
#include "ui/MenuItem.h"

namespace tarn {

class frmMain;

// The main window drawn from frmMain's model: the caption, Label1 above the
// status list lstStatus, which fills the rest of the window, and the menu bar
// with every caption, mnemonic, check mark, enabled and visible flag as the
// menu model holds it, redrawn on each change. What the operator does goes
// to frmMain's handlers: menu commands, the File menu opening, a double click
// on a status line, the close box and minimizing (which hide the window to
// the notification area), and the window being resized. Help > About is the
// front end's.
//
// It opens at the size and place the user last gave it (kept per user in the
// store `geometry`), else at a size that shows the whole label and
// DefaultLines whole status lines of about DefaultColumns characters at the
// desktop's font and scale; it cannot be made smaller than the whole label
// above MinimumLines status lines.
class QtMainWindow : public QMainWindow {
public:
    // The margin around the label, in twips (1/1440 inch, scaled with the screen).
    static constexpr int LabelMargin = 120;
    static constexpr int DefaultLines = 16, DefaultColumns = 110;
    static constexpr int MinimumLines = 3, MinimumColumns = 40;
    // Where the size and place are kept: section and key of the per-user store.
    static constexpr const char* GeometrySection = "Window";
    static constexpr const char* GeometryKey = "MainWindow";

    // `geometry` is the per-user store file that keeps the size and place.
    QtMainWindow(frmMain& form, std::function<void()> showAbout, std::string geometry);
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
    void hideEvent(QHideEvent* event) override;

private:
    void BuildMenus();
    void Draw(const MenuItem& item);
    void Render(const FormWindow& window);
    // The state the operator gave the window, told to the model.
    void TakeWindowState();
    // The size that shows the whole label above `lines` status lines of
    // `columns` average characters.
    QSize SizeFor(int lines, int columns);
    // Keeps the size and place in the per-user store.
    void SaveGeometry() const;

    frmMain& form_;
    std::function<void()> showAbout_;
    std::string geometryStore_;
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
