#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace quillbay {

class MainMenuViewController;
class MainWindow;
class NavigationController;

// The application: registers the default settings, then builds the only window with the main
// navigation stack, whose root is the main menu. The main menu presents the login whenever it
// comes into view without a logged-in surveyor, so at launch the login covers it at once.
//
// However the application ends, the window's screens first commit the editing in progress:
// the window's close (its button, the window manager), quit() (Ctrl+Q, the termination
// signals), the desktop session's commitDataRequest, and, for an event loop ended any other
// way, aboutToQuit while the window still stands.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kQuestionSetUrlKey = "question_set_url";

    // Class initialisation, before any screen exists: registers the default of
    // `question_set_url`, the bundled sample question set.
    static void initialize();
    // The file:// address of the bundled sample question set (without custom headings).
    static QString defaultQuestionSetUrl();

    AppDelegate();
    ~AppDelegate() override;

    // Starts the crash log, builds and shows the window. Answers true.
    bool didFinishLaunching();
    // Starts over after info.db was replaced while running: nobody logged in, open alerts
    // closed, and a new window whose main menu presents a fresh login on the new file.
    void startOnFreshDatabase();

    // Quits as Ctrl+Q and the termination signals do: the window closes (its screens commit
    // the editing in progress, see MainWindow::closeEvent), then the event loop ends.
    void quit();

    MainWindow* window() const { return window_.get(); }
    NavigationController* navigationController() const { return navigationController_; }
    MainMenuViewController* mainMenu() const { return mainMenu_; }

private:
    void buildWindow();

    std::unique_ptr<MainWindow> window_;
    NavigationController* navigationController_ = nullptr;
    MainMenuViewController* mainMenu_ = nullptr;
};

} // namespace quillbay
