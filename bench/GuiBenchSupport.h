#pragma once

#include "platform/MainWindow.h"
#include "platform/NavigationController.h"
#include "platform/ViewController.h"

#include <QCoreApplication>
#include <QEvent>

namespace quillbay::bench {

// The window a screen benchmark pushes its screens into: a plain root on a navigation stack.
struct Stage {
    ViewController* root = new ViewController;
    NavigationController* nav = new NavigationController(root);
    MainWindow window{nav};
};

// Runs what the last step posted, deletions included, so the next iteration starts clean.
inline void drain() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace quillbay::bench
