#pragma once

#include <QWidget>

namespace quillbay {

class NavigationController;

// The application's only window, holding the main navigation stack; its screens adapt to any
// size from 1024x600 up (1024 points wide and 768 high at first). Stacks presented modally from
// any screen cover it as raised child widgets. Showing the window makes the root stack's top
// screen appear.
//
// F11 toggles full-screen mode (for tablets and kiosks). The application's window remembers it,
// and its size and place, across starts (restoreWindowState()).
class MainWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 1024;
    static constexpr int kHeight = 768;
    // The settings keys: whether the window fills the screen, and its last size and place.
    static constexpr const char* kFullScreenKey = "full_screen";
    static constexpr const char* kGeometryKey = "window_geometry";

    explicit MainWindow(NavigationController* root, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The most recently created main window that still exists, or nullptr.
    static MainWindow* current();

    // Takes the stored size, place and full-screen mode (a place on a screen that is gone is
    // moved onto one that is there) and remembers them from now on. Call before show().
    void restoreWindowState();
    // Enters or leaves full-screen mode; remembered when the window remembers its state.
    void setFullScreenMode(bool fullScreen);
    bool isFullScreenMode() const { return fullScreen_; }

    // Ends the editing in progress on every screen and stores it. Closing the window does so
    // first, while the screens still stand; quitting closes the window, and the session's end
    // asks for it directly.
    void commitPendingInput();

protected:
    // The close button, the window manager's close request (a close event on the window
    // handle) and close() all come here.
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void saveWindowState() const;
    void keepOnOneScreen();

    NavigationController* root_;
    bool fullScreen_ = false;
    bool remembers_ = false;
};

} // namespace quillbay
