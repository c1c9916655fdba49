// What the interviewer waits for on node entry with a large survey (500 people): opening an
// entry step until its first picture, beside the same picture made of bare widgets (title
// labels and one plain line edit per field on screen, no table, no rows, no controller); and
// one end of editing with its save (write-back, store update, the next field's choice bar),
// beside a bare SQLite open-update-close of the same row in the same iteration.
//
//   cmake --preset bench && cmake --build --preset bench -j8 --target bench_nodes
//   build/bench/bin/bench_nodes
#include "BenchSupport.h"
#include "GuiBenchSupport.h"

#include "controller/DataController.h"
#include "store/Connection.h"
#include "ui/nodes/NodeTextField.h"
#include "ui/nodes/PersonDataInputViewController.h"
#include "ui/nodes/PersonFieldDelegate.h"
#include "ui/nodes/PersonTableModel.h"
#include "ui/nodes/PersonTableView.h"
#include "ui/platform/MainWindow.h"
#include "ui/platform/NavigationController.h"
#include "ui/platform/ViewController.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QTest>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

using namespace quillbay;
using namespace quillbay::bench;

namespace {

constexpr int kPeople = 500;

Stage* stage = nullptr;

// A stored survey with 500 stored people, loaded into the shared controller.
void prepareSurvey() {
    DataController& dc = DataController::sharedDataController();
    auto survey = std::make_shared<OrvoSurvey>();
    survey->surveyor = "maria";
    survey->subjectName = "Sam";
    survey->subjectQDRID = "S-1";
    survey->started = true;
    dc.database().saveSurvey(*survey);
    dc.setSurvey(survey);
    Connection c(dc.database().path());
    c.open();
    c.beginTransaction();
    for (int i = 0; i < kPeople; ++i)
        c.executeUpdate("INSERT INTO people(first_name,last_name,age,gender,relationship_length,"
                        "relationship_type,surveyID,ethnicity,tattoos,nicknames,position) VALUES "
                        "(?,'Berg','17','Female','2.00 Years','Friend',?,'White','rose','Annie',?)",
                        {std::optional<std::string>("Ann" + std::to_string(i)), survey->_id, i});
    c.commit();
    c.close();
    dc.loadPeople();
}

// The floor of opening: the title labels and one bare line edit per field that the step shows
// on screen, with its text.
class BareStep : public ViewController {
public:
    BareStep() {
        const int rows = (MainWindow::kHeight - 44 - 60) / 45 + 1;
        const auto& people = *DataController::sharedDataController().people();
        static const char* titles[] = {"#",         "First Name",        "Last Name",
                                       "Nicknames", "All Known Tattoos", "Person's Age"};
        for (int c = 0; c < 6; ++c)
            (new QLabel(QString::fromLatin1(titles[c]), this))
                ->setGeometry(c == 0 ? 6 : 32 + (c - 1) * 198, 6, 198, 22);
        for (int r = 0; r < rows && r < int(people.size()); ++r) {
            const OrvoPerson& p = *people[std::size_t(r)];
            const QString texts[] = {QString::number(r + 1),
                                     QString::fromStdString(*p.first_name),
                                     QString::fromStdString(*p.last_name),
                                     QString::fromStdString(*p.nicknames),
                                     QString::fromStdString(*p.tattoos),
                                     QString::fromStdString(*p.age)};
            for (int c = 0; c < 6; ++c) {
                auto* field = new QLineEdit(texts[c], this);
                field->setGeometry(c == 0 ? 6 : 32 + (c - 1) * 198, 60 + r * 45, c == 0 ? 26 : 198,
                                   28);
            }
        }
    }
};

void BM_OpenEntryStep(benchmark::State& state) {
    openScreen<PersonDataInputViewController>(state, *stage);
}
void BM_OpenBareStep(benchmark::State& state) {
    openScreen<BareStep>(state, *stage);
}

std::vector<double> saveSamples, bareSamples;

// Each iteration types into the focused field and taps the other name field of the row, which
// ends the editing: the field is written into its person, the person saved, the tapped field
// opened with its choice bar shown. Then the bare update runs on the same row.
void BM_EndOfEditingWithSave(benchmark::State& state) {
    auto* screen = new PersonDataInputViewController;
    stage->nav->pushViewController(screen, false);
    stage->window.grab();
    auto* table = screen->findChild<PersonTableView*>(QStringLiteral("tableView"));
    const OrvoPersonPtr person = table->personModel()->personAt(0);
    const auto tapPoint = [table](int column) {
        const QRect cell = table->visualRect(table->personModel()->index(0, column));
        return table->fieldDelegate()->fieldRect(cell, column).topLeft() + QPoint(20, 14);
    };
    const QPoint taps[] = {tapPoint(1), tapPoint(2)};
    const std::string path = DataController::sharedDataController().database().path().string();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, taps[0]);
    drain();
    int n = 0;
    for (auto _ : state) {
        const int from = 1 + n % 2;
        const int to = 1 + (n + 1) % 2;
        NodeTextField* field = table->fieldOfCell(0, from);
        if (!field) {
            state.SkipWithError("no field is being edited");
            break;
        }
        field->setText(QStringLiteral("Name%1").arg(n++));
        auto start = Clock::now();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, taps[to - 1]);
        const double saveTime = secondsSince(start);
        start = Clock::now();
        const bool ok = bareUpdatePerson(path, *person);
        const double bareTime = secondsSince(start);
        NodeTextField* next = table->fieldOfCell(0, to);
        if (!ok || !next || !next->hasFocus())
            state.SkipWithError("the focus did not move or a save failed");
        saveSamples.push_back(saveTime);
        bareSamples.push_back(bareTime);
        state.SetIterationTime(saveTime);
        drain(); // the closed field goes
    }
    stage->nav->popViewControllerAnimated(false);
    drain();
}

BENCHMARK(BM_OpenEntryStep)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_OpenBareStep)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_EndOfEditingWithSave)->UseManualTime()->Iterations(500)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's mean time per iteration (seconds), by function name.
class Collector : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                seconds[run.run_name.function_name] =
                    run.real_accumulated_time / double(run.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TempDir folder;
    DataController::setDataFolder(folder.path());
    int status = 0;
    {
        QApplication app(argc, argv);
        benchmark::Initialize(&argc, argv);
        prepareSurvey();
        Stage s;
        stage = &s;
        s.window.show();
        s.window.activateWindow();
        if (!QTest::qWaitForWindowExposed(&s.window) || !QTest::qWaitForWindowActive(&s.window))
            status = 1;
        Collector collector;
        benchmark::RunSpecifiedBenchmarks(&collector);

        const auto open = collector.seconds.find("BM_OpenEntryStep");
        const auto bare = collector.seconds.find("BM_OpenBareStep");
        if (open != collector.seconds.end() && bare != collector.seconds.end() &&
            bare->second > 0) {
            std::printf("node_entry_open: %.3f ms, bare widgets %.3f ms (goal < 300 ms)\n",
                        open->second * 1e3, bare->second * 1e3);
            printRatio("node_entry_open_vs_bare", open->second / bare->second);
            printRatio("node_entry_open_vs_300ms", open->second / 0.300);
        }
        if (!saveSamples.empty()) {
            const double sm = quantile(saveSamples, 0.5), s99 = quantile(saveSamples, 0.99);
            const double bm = quantile(bareSamples, 0.5), b99 = quantile(bareSamples, 0.99);
            std::printf(
                "node_entry_save: median %.3f ms, p99 %.3f ms; bare update: median %.3f ms, "
                "p99 %.3f ms (%zu samples each, goal < 16 ms)\n",
                sm * 1e3, s99 * 1e3, bm * 1e3, b99 * 1e3, saveSamples.size());
            printRatio("node_entry_save_vs_bare", sm / bm);
            printRatio("node_entry_save_p99_vs_16ms", s99 / 0.016);
        }
        stage = nullptr;
    }
    return status;
}
