#include "ui/platform/MainWindow.h"

#include "ui/platform/Bundle.h"
#include "ui/platform/NavigationController.h"
#include "ui/platform/UserDefaults.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace quillbay {
namespace {
QPointer<MainWindow>& currentWindow() {
    static QPointer<MainWindow> w;
    return w;
}

QString key(const char* name) {
    return QString::fromLatin1(name);
}
} // namespace

MainWindow::MainWindow(NavigationController* root, QWidget* parent) : QWidget(parent), root_(root) {
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Quillbay"));
    setWindowIcon(Bundle::icon(QStringLiteral("AppIcon")));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(root_);
    setMinimumWidth(kWidth);
    resize(kWidth, kHeight);
    // F11 wherever the focus is in the window (a field, a list, or nothing).
    auto* toggle = new QAction(this);
    toggle->setObjectName(QStringLiteral("fullScreenAction"));
    toggle->setShortcut(QKeySequence(Qt::Key_F11));
    toggle->setShortcutContext(Qt::WindowShortcut);
    connect(toggle, &QAction::triggered, this, [this] { setFullScreenMode(!fullScreen_); });
    addAction(toggle);
    currentWindow() = this;
}

MainWindow::~MainWindow() {
    if (isVisible())
        saveWindowState();
}

MainWindow* MainWindow::current() {
    return currentWindow();
}

void MainWindow::restoreWindowState() {
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    const QByteArray saved = defaults.objectForKey(key(kGeometryKey)).toByteArray();
    // restoreGeometry() moves a window whose screen is gone (or that is larger than its screen
    // now) onto the screen that is there.
    if (saved.isEmpty() || !restoreGeometry(saved))
        resize(kWidth, kHeight);
    else
        keepOnOneScreen();
    remembers_ = true;
    setFullScreenMode(defaults.boolForKey(key(kFullScreenKey)));
}

// Qt may leave a restored window across two screens, or partly beyond the one it chose: it goes
// wholly onto the screen that holds most of it (the primary one when none does), no larger than
// that screen's room (nor smaller than the window's minimum).
void MainWindow::keepOnOneScreen() {
    const QRect frame = frameGeometry();
    QScreen* best = QGuiApplication::primaryScreen();
    qint64 bestArea = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect common = screen->availableGeometry() & frame;
        const qint64 area = qint64(common.width()) * common.height();
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    if (!best || best->availableGeometry().contains(frame))
        return;
    const QRect room = best->availableGeometry();
    const QSize decoration = frame.size() - size();
    resize(size().boundedTo(room.size() - decoration).expandedTo(minimumSize()));
    const QSize whole = frameGeometry().size();
    move(
        std::clamp(frame.x(), room.left(), std::max(room.left(), room.right() + 1 - whole.width())),
        std::clamp(frame.y(), room.top(),
                   std::max(room.top(), room.bottom() + 1 - whole.height())));
}

void MainWindow::setFullScreenMode(bool fullScreen) {
    fullScreen_ = fullScreen;
    setWindowState(fullScreen ? (windowState() | Qt::WindowFullScreen)
                              : (windowState() & ~Qt::WindowFullScreen));
    if (remembers_) {
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        defaults.setBool(key(kFullScreenKey), fullScreen);
        defaults.synchronize();
    }
}

void MainWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    saveWindowState();
}

void MainWindow::saveWindowState() const {
    if (!remembers_)
        return;
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // saveGeometry() keeps the size and place outside full-screen mode too.
    defaults.setObject(key(kGeometryKey), saveGeometry());
    defaults.synchronize();
}

void MainWindow::commitPendingInput() {
    root_->commitPendingInput();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Before the window hides: a hidden field no longer counts as focused, and a field's
    // focus loss to a closing or inactive window ends no editing (alerts come and go over it).
    commitPendingInput();
    QWidget::closeEvent(event);
}

} // namespace quillbay
