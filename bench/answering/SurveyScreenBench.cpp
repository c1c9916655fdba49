// What the subject waits for on the survey screen with a large survey (500 people, 550
// questions): opening the screen until its first picture, one tile tap, and the All button;
// each beside the same widgets made bare (plain tiles with a label, no controller, no
// layout file, no selection reports) in the same run.
//
//   cmake --preset bench && cmake --build --preset bench -j8 --target bench_answering
//   build/bench/bin/bench_answering
#include "GuiBenchSupport.h"
#include "controller/DataController.h"
#include "ui/answering/PersonView.h"
#include "ui/answering/SurveyViewController.h"
#include "ui/platform/BarButtonItem.h"
#include "ui/platform/MainWindow.h"
#include "ui/platform/NavigationBar.h"
#include "ui/platform/NavigationController.h"
#include "ui/platform/ViewController.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTest>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>

using namespace quillbay;

using namespace quillbay::bench;

namespace {

// Times the same three actions on the real survey screen and on a bare imitation, both shown in
// one window. main fills the shared controller with a survey that exists only in memory, creates
// the Qt application and the stage, and lends the stage to the benchmarks through a pointer. Tap
// and All benchmarks push a screen, repeat their action on it and pop it again. A reporter
// collects the mean times by function name, and main pairs them into ratios.
constexpr int kPeople = 500;
constexpr int kPrompts = 50; // with one question per person: 550 questions

using Clock = std::chrono::steady_clock;

// Points at a local of main; valid only while the benchmarks run.
Stage* stage = nullptr;

// Nothing is saved here, so the ids are made up: the survey is "1" and the people are "1" to
// "500". The person questions are built from the finished people.
void prepareSurvey() {
    DataController& dc = DataController::sharedDataController();
    auto survey = std::make_shared<OrvoSurvey>();
    survey->_id = "1";
    dc.setSurvey(survey);
    auto people = std::make_shared<PersonList>();
    for (int i = 0; i < kPeople; ++i) {
        auto p = OrvoPerson::initWithSurveyID(survey->_id);
        p->first_name = "Person" + std::to_string(i);
        p->last_name = "Surname";
        p->position = i;
        p->_id = std::to_string(i + 1);
        people->push_back(p);
    }
    auto questions = std::make_shared<QuestionList>();
    for (int i = 0; i < kPrompts; ++i) {
        auto q = std::make_shared<OrvoQuestion>();
        q->prompt = "Prompt number " + std::to_string(i) + ": who do you see every week?";
        questions->push_back(q);
    }
    for (const auto& p : *people)
        questions->push_back(OrvoQuestion::initPersonQuestion(*p));
    // Numbered after both groups are joined, so the positions have no gaps: prompts take 0 to 49
    // and person questions 50 to 549.
    for (std::size_t i = 0; i < questions->size(); ++i) {
        (*questions)[i]->position = std::int32_t(i);
        (*questions)[i]->surveyID = survey->_id;
    }
    dc.setPeople(people);
    dc.setQuestions(questions);
}

// The floor: a tile that toggles a colour on a tap, with a label, and nothing else.
class BareTile : public QWidget {
public:
    BareTile(const QRect& frame, const QString& name, QWidget* parent) : QWidget(parent) {
        setGeometry(frame);
        auto* label = new QLabel(name, this);
        // rect() gives the final size only once setGeometry has run: an 80 by 43 tile leaves 72 by
        // 27 for the label.
        label->setGeometry(rect().adjusted(4, 8, -4, -8));
        label->setAlignment(Qt::AlignCenter);
    }
    // update only asks for a later paint, so switching many tiles costs no drawing until something
    // repaints them.
    void setOn(bool on) {
        on_ = on;
        update();
    }

protected:
    void mouseReleaseEvent(QMouseEvent*) override { setOn(!on_); }
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), on_ ? QColor(129, 171, 29) : QColor(98, 98, 98));
    }

private:
    bool on_ = false;
};

class BareScreen : public ViewController {
public:
    BareScreen() {
        auto* board = new QWidget(this);
        board->setGeometry(0, 0, 1024, 560);
        // The tiles fill 11 columns and 10 rows, then start again at the top: tile 115 falls in
        // column 5, row 0, at x 472 and y 14, over tile 5. The 500 tiles so share 110 places, up
        // to five deep, and stay within the board's height of 560.
        for (int i = 0; i < kPeople; ++i)
            tiles.push_back(
                new BareTile(QRect(12 + 92 * (i % 11), 14 + 54 * ((i / 11) % 10), 80, 43),
                             QStringLiteral("Person%1 S").arg(i), board));
        auto* controls = new QWidget(this);
        controls->setGeometry(0, 560, 1024, 164);
        (new QPushButton(QStringLiteral("Previous"), controls))->setGeometry(20, 52, 130, 60);
        (new QLabel(QStringLiteral("0. Prompt number 0: who do you see every week?"), controls))
            ->setGeometry(170, 12, 684, 140);
        (new QPushButton(QStringLiteral("Next"), controls))->setGeometry(874, 52, 130, 60);
    }
    // Pointers for the benchmarks to reach the tiles; the board owns them as their Qt parent.
    std::vector<BareTile*> tiles;
};

void BM_OpenSurveyScreen(benchmark::State& state) {
    openScreen<SurveyViewController>(state, *stage);
}
void BM_OpenBareScreen(benchmark::State& state) {
    openScreen<BareScreen>(state, *stage);
}

template <typename Screen, typename Action>
void onOpenScreen(benchmark::State& state, Action action) {
    // The library may call a benchmark function several times while it looks for an iteration
    // count. Each call therefore works on a new screen and pops it at the end, leaving the stage
    // as it was.
    auto* screen = new Screen();
    stage->nav->pushViewController(screen, false);
    // Draws the window once before the loop, so the first layout and painting don't fall into the
    // first timed action.
    stage->window.grab();
    for (auto _ : state) {
        const auto start = Clock::now();
        action(screen);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    stage->nav->popViewControllerAnimated(false);
    drain();
}

void BM_TapSurveyTile(benchmark::State& state) {
    onOpenScreen<SurveyViewController>(state, [](SurveyViewController* s) {
        PersonView* tile = s->findChildren<PersonView*>().at(42);
        QTest::mouseClick(tile, Qt::LeftButton);
        // repaint draws at once. Without it the change would wait for the event loop, and the
        // timed part would end before the tile was drawn.
        tile->repaint();
    });
}

void BM_TapBareTile(benchmark::State& state) {
    onOpenScreen<BareScreen>(state, [](BareScreen* s) {
        QTest::mouseClick(s->tiles.at(42), Qt::LeftButton);
        s->tiles.at(42)->repaint();
    });
}

void BM_AllOnSurvey(benchmark::State& state) {
    onOpenScreen<SurveyViewController>(state, [](SurveyViewController* s) {
        // The All button is a bar item, not a widget, so the navigation bar is asked for the
        // widget that stands for it, which can then receive the click.
        QTest::mouseClick(stage->nav->navigationBar()->widgetForItem(
                              s->findChild<BarButtonItem*>(QStringLiteral("AllBarButton"))),
                          Qt::LeftButton);
        s->findChild<QWidget*>(QStringLiteral("PersonSelectionViewController"))->repaint();
    });
}

void BM_AllOnBare(benchmark::State& state) {
    // Lives outside the action, so iterations switch all tiles on and off in turn. It starts at
    // false on each call, matching the new screen whose tiles are off.
    bool on = false;
    onOpenScreen<BareScreen>(state, [&on](BareScreen* s) {
        on = !on;
        for (BareTile* t : s->tiles)
            t->setOn(on);
        // Repainting the board draws its tiles in one pass, instead of one repaint per tile.
        s->tiles.front()->parentWidget()->repaint();
    });
}

// Opening builds a whole screen in each iteration, so both open benchmarks run for at least two
// seconds to average over enough of them.
BENCHMARK(BM_OpenSurveyScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_OpenBareScreen)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TapSurveyTile)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TapBareTile)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AllOnSurvey)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllOnBare)->UseManualTime()->Unit(benchmark::kMillisecond);

// Keeps each benchmark's mean time per iteration (seconds), by function name, for the ratios.
class Collector : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        // Takes single runs only, not the aggregates that repetitions add, and skips those with no
        // iterations, which would divide by zero. The function name leaves out suffixes such as
        // the one for manual time, so main can look it up as plainly written. With repetitions,
        // the last run stays.
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                seconds[run.run_name.function_name] =
                    run.real_accumulated_time / double(run.iterations);
        // The base class still prints the usual console table.
        ConsoleReporter::ReportRuns(runs);
    }
};

// Prints nothing when either benchmark did not run or the floor took no time. Times of 0.030 s and
// 0.010 s give a ratio of 3.00, shown as 30.000 ms and 10.000 ms. A goal of 0 means none is
// printed.
void printRatio(const Collector& c, const char* name, const char* measured, const char* floor,
                double goalMilliseconds) {
    const auto m = c.seconds.find(measured);
    const auto f = c.seconds.find(floor);
    if (m == c.seconds.end() || f == c.seconds.end() || f->second <= 0)
        return;
    std::printf("RATIO %s=%.2f\n", name, m->second / f->second);
    std::printf("  %s: %.3f ms, floor %.3f ms", name, m->second * 1e3, f->second * 1e3);
    if (goalMilliseconds > 0)
        std::printf(" (goal < %.0f ms)", goalMilliseconds);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    // Set before QApplication is made, which reads it at construction. Without a choice in the
    // environment the run needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::string folder =
        (std::filesystem::temp_directory_path() / "quillbay-bench-XXXXXX").string();
    // mkdtemp creates the folder and writes its real name over the X's in place, so folder holds
    // the final path from here on.
    if (!mkdtemp(folder.data()))
        return 1;
    DataController::setDataFolder(folder);
    int status = 0;
    {
        // The application comes first in this block and is destroyed last, as Qt widgets need it
        // alive. The block closes before the folder is deleted.
        QApplication app(argc, argv);
        benchmark::Initialize(&argc, argv);
        prepareSurvey();
        Stage s;
        stage = &s;
        s.window.show();
        // A window that never appears makes the exit code 1, but the benchmarks still run.
        if (!QTest::qWaitForWindowExposed(&s.window))
            status = 1;
        Collector collector;
        benchmark::RunSpecifiedBenchmarks(&collector);
        printRatio(collector, "survey_open", "BM_OpenSurveyScreen", "BM_OpenBareScreen", 150);
        printRatio(collector, "survey_tap", "BM_TapSurveyTile", "BM_TapBareTile", 16);
        printRatio(collector, "survey_all", "BM_AllOnSurvey", "BM_AllOnBare", 0);
        // Cleared before the stage it points at is destroyed at the end of the block.
        stage = nullptr;
    }
    // With an error code, a failed removal doesn't throw, and the status from the run is still
    // returned.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return status;
}
