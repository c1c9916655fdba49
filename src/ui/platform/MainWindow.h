#pragma once

#include <QWidget>

namespace quillbay {

class NavigationController;

// The application's only window: 1024 points wide (a landscape tablet), holding the main
// navigation stack. Stacks presented modally from any screen cover it as raised child widgets.
// Showing the window makes the root stack's top screen appear.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 1024;
    static constexpr int kHeight = 768;

    explicit MainWindow(NavigationController* root, QWidget* parent = nullptr);

    // The most recently created main window that still exists, or nullptr.
    static MainWindow* current();

    // Ends the editing in progress on every screen and stores it. Closing the window does so
    // first, while the screens still stand; quitting closes the window, and the session's end
    // asks for it directly.
    void commitPendingInput();

protected:
    // The close button, the window manager's close request (a close event on the window
    // handle) and close() all come here.
    void closeEvent(QCloseEvent* event) override;

private:
    NavigationController* root_;
};

} // namespace quillbay
