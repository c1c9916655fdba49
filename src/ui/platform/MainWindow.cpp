#include "ui/platform/MainWindow.h"

#include "ui/platform/Bundle.h"
#include "ui/platform/NavigationController.h"

#include <QCloseEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace quillbay {
namespace {
QPointer<MainWindow>& currentWindow() {
    static QPointer<MainWindow> w;
    return w;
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
    currentWindow() = this;
}

MainWindow* MainWindow::current() {
    return currentWindow();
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
