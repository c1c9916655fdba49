#include "ui/platform/MainWindow.h"

#include "ui/platform/Bundle.h"
#include "ui/platform/NavigationController.h"
#include "ui/platform/UserDefaults.h"

#include <QAction>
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
    const QByteArray geometry = defaults.objectForKey(key(kGeometryKey)).toByteArray();
    // restoreGeometry() puts a window whose screen is gone on the screen nearest to it.
    if (geometry.isEmpty() || !restoreGeometry(geometry))
        resize(kWidth, kHeight);
    if (QScreen* shown = screen()) {
        // Never larger than the screen it is on now (a smaller screen than the saved one).
        const QRect room = shown->availableGeometry();
        if (width() > room.width() || height() > room.height())
            resize(std::max(minimumWidth(), std::min(width(), room.width())),
                   std::min(height(), room.height()));
    }
    remembers_ = true;
    setFullScreenMode(defaults.boolForKey(key(kFullScreenKey)));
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

} // namespace quillbay
