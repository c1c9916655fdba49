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

private:
    NavigationController* root_;
};

} // namespace quillbay
