#pragma once

#include "ui/platform/MainWindow.h"
#include "ui/platform/NavigationController.h"
#include "ui/platform/ViewController.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPixmap>

#include <benchmark/benchmark.h>

#include <chrono>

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

// Times pushing a new Screen onto the stage and drawing the window once, then pops it.
template <typename Screen> void openScreen(benchmark::State& state, Stage& stage) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        stage.nav->pushViewController(new Screen(), false);
        QPixmap picture = stage.window.grab();
        benchmark::DoNotOptimize(picture);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        stage.nav->popViewControllerAnimated(false);
        drain();
    }
}

} // namespace quillbay::bench
