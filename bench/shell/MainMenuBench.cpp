// Opening the main menu on a device that stores 1,000 or 10,000 surveys: the menu comes into
// view (as after each login and each return from a survey), reads its list from the store and
// the window paints it; beside a bare QListView showing the same rows (a plain sqlite3 read of
// the same surveys into a QStringListModel, rows 93 high, in a window of the same size). The
// two run interleaved, one process per number of surveys, so each process's peak memory is its
// own.
//
//   cmake --preset bench && cmake --build --preset bench --target bench_main_menu
//   build/bench/bin/bench_main_menu
//
// Prints RATIO main_menu_open_10000_vs_listview (goal <= 1.5), main_menu_open_10000_vs_1000
// (goal <= 2: the cost follows the rows on screen, not the rows stored) and
// main_menu_peak_memory_10000_vs_1000 (goal <= 1.2).
#include "BenchSupport.h"
#include "GuiBenchSupport.h"

#include "controller/DataController.h"
#include "store/Connection.h"
#include "support/Text.h"
#include "ui/platform/MainWindow.h"
#include "ui/platform/NavigationController.h"
#include "ui/platform/ProgressOverlay.h"
#include "ui/shell/MainMenuViewController.h"

#include <QApplication>
#include <QListView>
#include <QSettings>
#include <QStandardPaths>
#include <QStringListModel>
#include <QTest>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>

using namespace quillbay;
using namespace quillbay::bench;

namespace {

int surveyCount = 0;
std::vector<double> menuSamples, listSamples;

// The surveys of the set "Bench", every other one completed, written in one transaction (the
// setting up is not measured).
void fillStore(Database& store, int surveys) {
    OrvoQuestionSet set;
    set.surveyName = "Bench";
    set.version = "1";
    set.surveyPW = "pw";
    const std::int32_t setID = text::intValue(store.saveQuestionSet(set));
    Connection c(store.path());
    c.open();
    c.beginTransaction();
    for (int s = 0; s < surveys; ++s)
        c.executeUpdate("INSERT INTO surveys(surveyor,subjectName,subjectQDRID,completed,started,"
                        "created_at,question_setID) VALUES ('maria','Subject',?,?,1,?,?)",
                        {std::optional<std::string>("S-" + std::to_string(s)), s % 2,
                         std::int64_t(1700000000) + s, setID});
    c.commit();
}

bool waitFor(const std::function<bool()>& condition) {
    const auto start = Clock::now();
    while (!condition()) {
        if (secondsSince(start) > 120)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The main menu in its window, and the bare list in a window of the same size.
struct Stage {
    MainMenuViewController* menu = new MainMenuViewController;
    NavigationController* nav = new NavigationController(menu);
    MainWindow window{nav};
    int loads = 0;
    QMetaObject::Connection counting =
        QObject::connect(menu, &MainMenuViewController::surveysLoaded, [this] { ++loads; });

    QWidget bareWindow;
    QListView* bareList = new QListView;
    QStringListModel bareRows;

    Stage() {
        bareWindow.resize(MainWindow::kWidth, MainWindow::kHeight);
        auto* layout = new QVBoxLayout(&bareWindow);
        layout->addWidget(bareList);
        bareList->setUniformItemSizes(true);
        bareList->setGridSize(QSize(MainWindow::kWidth - 48, 93));
        bareList->setModel(&bareRows);
        window.show();
        bareWindow.show();
    }
};
Stage* stage = nullptr;

// The main menu comes into view (as after a login, or back from a survey): it reads the list
// from the store and the window paints it.
bool openMainMenu() {
    const int before = stage->loads;
    stage->menu->refresh();
    if (!waitFor([&] { return stage->loads > before && !ProgressOverlay::isShowing(); }))
        return false;
    QPixmap picture = stage->window.grab();
    benchmark::DoNotOptimize(picture);
    return true;
}

// The floor: the same rows read bare and shown in the bare QListView.
bool openBareList(const std::string& path) {
    QStringList rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return false;
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT subjectQDRID FROM surveys WHERE question_setID IN (SELECT _id FROM "
                       "question_set WHERE surveyName = ?) ORDER BY created_at DESC",
                       -1, &st, nullptr);
    sqlite3_bind_text(st, 1, "Bench", -1, SQLITE_STATIC);
    while (sqlite3_step(st) == SQLITE_ROW)
        rows.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))));
    sqlite3_finalize(st);
    sqlite3_close(db);
    stage->bareRows.setStringList(rows);
    QPixmap picture = stage->bareWindow.grab();
    benchmark::DoNotOptimize(picture);
    return stage->bareRows.rowCount() == surveyCount;
}

void BM_OpenMainMenuVsBareListView(benchmark::State& state) {
    const std::string path = DataController::sharedDataController().database().path().string();
    for (auto _ : state) {
        auto start = Clock::now();
        if (!openMainMenu()) {
            state.SkipWithError("the main menu did not load its list");
            return;
        }
        const double menu = secondsSince(start);
        drain();
        start = Clock::now();
        if (!openBareList(path)) {
            state.SkipWithError("the bare list did not show every row");
            return;
        }
        const double list = secondsSince(start);
        drain();
        menuSamples.push_back(menu);
        listSamples.push_back(list);
        state.SetIterationTime(menu);
    }
    state.counters["surveys"] = surveyCount;
}
// The survey list the menu shows, read from the store and ordered, alone.
void BM_SurveyListQuery(benchmark::State& state) {
    Database& store = DataController::sharedDataController().database();
    for (auto _ : state) {
        SurveyList list = DataController::surveyListForQuestionSetName(store, std::string("Bench"));
        if (int(list.size()) != surveyCount)
            state.SkipWithError("not every survey was listed");
        benchmark::DoNotOptimize(list);
    }
}
BENCHMARK(BM_SurveyListQuery)->Unit(benchmark::kMillisecond)->Iterations(20);

BENCHMARK(BM_OpenMainMenuVsBareListView)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// One size, in this process: prints "RESULT <menu s> <list s> <peak KiB>".
int runOneSize(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TempDir dir;
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((dir.path() / "config").string()));
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QString::fromStdString((dir.path() / "config").string()));
    DataController::setDataFolder(dir.path());
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Quillbay");
    QApplication::setApplicationName("QuillbayBench");
    benchmark::Initialize(&argc, argv);

    DataController& dc = DataController::sharedDataController();
    fillStore(dc.database(), surveyCount);
    auto surveyor = std::make_shared<OrvoSurveyor>();
    surveyor->username = "maria";
    dc.setSurveyor(surveyor);
    dc.setQuestionSetToUse(dc.database().getLatestQuestionSetWithName("Bench"));

    Stage s;
    stage = &s;
    if (!QTest::qWaitForWindowExposed(&s.window) ||
        !waitFor([&] { return s.loads > 0 && !ProgressOverlay::isShowing(); }))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    stage = nullptr;
    if (menuSamples.empty())
        return 1;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("RESULT %.6f %.6f %ld\n", quantile(menuSamples, 0.5), quantile(listSamples, 0.5),
                usage.ru_maxrss);
    std::fflush(stdout);
    return 0;
}

struct Result {
    double menu = 0, list = 0;
    long peakKiB = 0;
};

// Runs this program for one size, passing its output through; its RESULT line.
std::optional<Result> runChild(const std::string& self, int surveys) {
    const std::string command = "'" + self + "' --surveys " + std::to_string(surveys);
    FILE* child = popen(command.c_str(), "r");
    if (!child)
        return std::nullopt;
    std::optional<Result> result;
    char line[1024];
    while (std::fgets(line, sizeof line, child)) {
        Result r;
        if (std::sscanf(line, "RESULT %lf %lf %ld", &r.menu, &r.list, &r.peakKiB) == 3)
            result = r;
        else
            std::fputs(line, stdout);
    }
    if (pclose(child) != 0)
        return std::nullopt;
    return result;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--surveys") == 0) {
        surveyCount = std::atoi(argv[2]);
        return runOneSize(argc, argv);
    }
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
        return 1;
    std::map<int, Result> results;
    for (int surveys : {1000, 10000}) {
        std::printf("== %d stored surveys\n", surveys);
        std::fflush(stdout);
        const auto r = runChild(self, surveys);
        if (!r) {
            std::fprintf(stderr, "the run with %d surveys failed\n", surveys);
            return 1;
        }
        results[surveys] = *r;
        std::printf("  main menu median %.1f ms, bare QListView median %.1f ms, peak memory "
                    "%.1f MiB\n",
                    r->menu * 1e3, r->list * 1e3, double(r->peakKiB) / 1024);
    }
    const Result& small = results[1000];
    const Result& large = results[10000];
    printRatio("main_menu_open_10000_vs_listview", large.menu / large.list);
    printRatio("main_menu_open_10000_vs_1000", large.menu / small.menu);
    printRatio("main_menu_peak_memory_10000_vs_1000",
               double(large.peakKiB) / double(small.peakKiB));
    return 0;
}
