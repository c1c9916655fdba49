// What the surveyor waits for after tapping Mail All Surveys on a device that holds 1,000
// completed surveys of 50 people and 100 questions each: from the tap on the main menu until
// the composer is up with its 1,000 attachments. The floor is a bare export of the same
// surveys (one plain sqlite3 connection, each statement prepared once, the same bytes), run
// interleaved with the mail in the same process. Goal: under 2 s.
//
//   cmake --preset bench && cmake --build --preset bench -j8 --target bench_mail_all
//   build/bench/bin/bench_mail_all
#include "BenchSupport.h"

#include "controller/DataController.h"
#include "store/Connection.h"
#include "support/Text.h"
#include "ui/platform/MailAccount.h"
#include "ui/platform/MailComposer.h"
#include "ui/platform/MailPasswords.h"
#include "ui/platform/MainWindow.h"
#include "ui/platform/NavigationController.h"
#include "ui/platform/ProgressOverlay.h"
#include "ui/shell/MainMenuViewController.h"
#include "ui/shell/SurveyListModel.h"

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

using namespace quillbay;
using namespace quillbay::bench;

namespace {

constexpr int kSurveys = 1000;
constexpr int kPeople = 50;
constexpr int kPrompts = 50; // with one question per person: 100 questions

// The store with the set, its surveys, people and answered questions; written in one
// transaction, as the setting up is not what is measured.
void fillStore(Database& store) {
    OrvoQuestionSet set;
    set.surveyName = "Bench";
    set.version = "1";
    set.surveyPW = "pw";
    // The set is saved first because the prompts and surveys below refer to its id.
    const std::int32_t setID = text::intValue(store.saveQuestionSet(set));
    Connection c(store.path());
    c.open();
    c.beginTransaction();
    // The prompts hold a comma, as the nicknames below do, which a CSV field can only carry in
    // quotes, so the export meets that case too.
    for (int p = 0; p < kPrompts; ++p)
        c.executeUpdate(
            "INSERT INTO prompts(prompt,position,question_setID) VALUES (?,?,?)",
            {std::optional<std::string>("Who, among them, is prompt " + std::to_string(p) + "?"), p,
             setID});
    // Creation times are one second apart, so no two surveys tie on created_at. All are marked
    // completed, which is why the benchmark can expect kSurveys attachments.
    for (int s = 0; s < kSurveys; ++s) {
        c.executeUpdate("INSERT INTO surveys(surveyor,subjectName,subjectQDRID,completed,started,"
                        "created_at,question_setID) VALUES ('maria','Subject',?,1,1,?,?)",
                        {std::optional<std::string>("S-" + std::to_string(s)),
                         std::int64_t(1700000000) + s, setID});
        const std::int64_t surveyID = c.lastInsertRowId();
        // Row ids are collected as the people are inserted, since the answers and personID of this
        // survey's questions refer to them.
        std::vector<std::int64_t> people;
        for (int i = 0; i < kPeople; ++i) {
            c.executeUpdate("INSERT INTO people(first_name,last_name,age,gender,surveyID,nicknames,"
                            "position) VALUES (?,?,'17','F',?,'Nick, the ' || ?,?)",
                            {std::optional<std::string>("First" + std::to_string(i)),
                             std::optional<std::string>("Last" + std::to_string(i)), surveyID,
                             std::optional<std::string>(std::to_string(i)), i});
            people.push_back(c.lastInsertRowId());
        }
        for (int q = 0; q < kPrompts + kPeople; ++q) {
            // Most questions choose about a tenth of the people; some All, None, Not Available.
            std::string answers;
            // Starts at the last digit of q and takes each tenth person: q = 3 picks the people at
            // 3, 13, 23, 33 and 43, five of the 50.
            for (int i = q % 10; i < kPeople; i += 10)
                answers += (answers.empty() ? "" : ",") + std::to_string(people[std::size_t(i)]);
            // Of 100 questions, five each are All, None and Not Available, and the other 85 choose
            // people.
            const int type = q % 20 == 0   ? AnswerTypeAll
                             : q % 20 == 1 ? AnswerTypeNone
                             : q % 20 == 2 ? AnswerTypeNotAvailable
                                           : AnswerTypePeople;
            // The first 50 questions belong to the prompts and the rest to one person each: q = 57
            // asks about the person at index 7. A prompt's question stores q + 1 as promptID,
            // which matches the prompts' row ids because they are inserted in order into a new
            // store.
            const bool person = q >= kPrompts;
            c.executeUpdate(
                "INSERT INTO questions(prompt,promptID,personID,surveyID,answers,position,"
                "answered,answerType) VALUES (?,?,?,?,?,?,1,?)",
                {std::optional<std::string>(
                     person ? "Who does First" + std::to_string(q - kPrompts) + " L know?"
                            : "Who, among them, is prompt " + std::to_string(q) + "?"),
                 person ? 0 : q + 1, person ? people[std::size_t(q - kPrompts)] : 0, surveyID,
                 answers, q, type});
        }
    }
    // Other connections to the store see none of these rows until this commit.
    c.commit();
}

// Members are initialised in the order they are declared, and the order matters: the navigation
// controller takes the menu, the window takes the controller, and the counter exists before the
// connection that raises it. The lambda holds this, so a Stage must stay where it was built.
struct Stage {
    MainMenuViewController* menu = new MainMenuViewController;
    NavigationController* nav = new NavigationController(menu);
    MainWindow window{nav};
    int refreshes = 0;
    QMetaObject::Connection counting =
        QObject::connect(menu, &MainMenuViewController::surveysLoaded, [this] { ++refreshes; });
    SurveyListModel* list() const { return menu->findChild<SurveyListModel*>("surveyListModel"); }
};
Stage* stage = nullptr;

// Runs the event loop until the condition holds, and returns false only after 120 seconds. A
// condition that already holds returns at once, without handling an event.
bool waitFor(const std::function<bool()>& condition) {
    const auto start = Clock::now();
    while (!condition()) {
        if (secondsSince(start) > 120)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // processEvents leaves deferred deletions alone, so they are sent here; otherwise closed
        // composers would pile up over the iterations.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// Null while the menu presents nothing or presents another kind of screen, so it also serves as
// the test for an open composer.
MailComposer* presentedComposer() {
    return qobject_cast<MailComposer*>(stage->menu->presentedViewController());
}

// Filled in pairs, one entry each per completed iteration, and read by main once the benchmarks
// have run.
std::vector<double> mailSamples, floorSamples;

// The same attachments, bare: the completed surveys of the list, in its order.
QList<QByteArray> bareAttachments(BareExport& bare, const SurveyList& listed) {
    // Keeps the order of the list, because the byte check compares the files with the mail's
    // attachments index by index. The id, subject and set of each completed survey must have a
    // value.
    QList<QByteArray> files;
    for (const auto& survey : listed)
        if (survey->completed)
            files.append(
                QByteArray::fromStdString(bare.csv(std::stoi(*survey->_id), *survey->subjectQDRID,
                                                   std::stoi(*survey->question_setID))));
    return files;
}

void BM_MailAllSurveysVsBareExport(benchmark::State& state) {
    MainMenuViewController* menu = stage->menu;
    const std::string path = DataController::sharedDataController().database().path().string();
    // Taken once, outside the timing, so each iteration exports the same surveys although the menu
    // reloads its list after each cancel.
    const SurveyList listed = stage->list()->surveys();
    bool checked = false;
    for (auto _ : state) {
        auto start = Clock::now();
        menu->mailAllSurveys();
        // Both conditions count: the clock stops only when the composer is presented and the
        // progress overlay has gone.
        if (!waitFor([] { return presentedComposer() && !ProgressOverlay::isShowing(); })) {
            state.SkipWithError("the composer did not open");
            return;
        }
        const double mail = secondsSince(start);
        // Kept in a local, as the byte check runs after the composer has been cancelled.
        const auto attachments = presentedComposer()->attachments();
        if (attachments.size() != kSurveys) {
            state.SkipWithError("not every survey was attached");
            return;
        }
        // Cancel: the menu comes into view again and reloads its list.
        const int refreshes = stage->refreshes;
        // The count is read before the cancel, so a reload that comes at once is still noticed by
        // the wait.
        presentedComposer()->cancel();
        // Lets the reload finish before the floor's clock starts, so its work falls neither into
        // the floor nor into the next iteration's mail.
        waitFor([&] { return stage->refreshes > refreshes && !ProgressOverlay::isShowing(); });

        start = Clock::now();
        // Built inside the timed part, so the floor includes opening its connection.
        BareExport bare(path);
        const QList<QByteArray> files = bareAttachments(bare, listed);
        const double floor = secondsSince(start);
        // One comparison is enough, as the store does not change between iterations. It lies
        // outside both timed parts.
        if (!checked) {
            for (qsizetype i = 0; i < files.size(); ++i)
                if (files[i] != attachments[i].data) {
                    state.SkipWithError("the floor writes other bytes than the mail");
                    return;
                }
            checked = true;
        }
        mailSamples.push_back(mail);
        floorSamples.push_back(floor);
        // Reports the mail time alone; the cancel, the reload and the floor stay out of the
        // benchmark's own figure.
        state.SetIterationTime(mail);
    }
}

BENCHMARK(BM_MailAllSurveysVsBareExport)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    // The platform is chosen before QApplication is built, which reads it then. A value already in
    // the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Declared outside the inner block, so the folder outlives the application, the window and the
    // store's use of it.
    TempDir dir;
    // The settings of this run stay in its own folder.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((dir.path() / "config").string()));
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QString::fromStdString((dir.path() / "config").string()));
    // Comes before the first use of the shared controller below, whose store fillStore then fills
    // in this folder.
    DataController::setDataFolder(dir.path());
    int status = 0;
    {
        QApplication app(argc, argv);
        QApplication::setOrganizationName("Quillbay");
        QApplication::setApplicationName("QuillbayBench");
        MailPasswords::setKeychainEnabled(false);
        benchmark::Initialize(&argc, argv);

        DataController& dc = DataController::sharedDataController();
        fillStore(dc.database());
        MailAccount account;
        // The benchmark cancels each composer instead of sending, so no mail server has to listen
        // here.
        account.server = "smtp://127.0.0.1:1";
        account.sender = "surveyor@example.org";
        account.save();
        auto surveyor = std::make_shared<OrvoSurveyor>();
        surveyor->username = "maria";
        dc.setSurveyor(surveyor);
        // The surveyor and the set are in place before the Stage builds the menu. The name is the
        // one fillStore gave the set.
        dc.setQuestionSetToUse(dc.database().getLatestQuestionSetWithName("Bench"));

        Stage s;
        stage = &s;
        s.window.show();
        // The first load has to be complete and list all the surveys before measuring; otherwise
        // it would run into the first timed tap.
        if (!QTest::qWaitForWindowExposed(&s.window) ||
            !waitFor([&] { return s.refreshes > 0 && !ProgressOverlay::isShowing(); }) ||
            s.list()->rowCount() != kSurveys) {
            std::fprintf(stderr, "the main menu did not list the %d surveys\n", kSurveys);
            status = 1;
        } else {
            benchmark::RunSpecifiedBenchmarks();
            const double mail = quantile(mailSamples, 0.5);
            const double floor = quantile(floorSamples, 0.5);
            // Guards the division. Medians of 900 ms for the mail and 600 ms for the floor would
            // give a ratio of 1.5.
            if (floor > 0) {
                printRatio("mail_all_1000_vs_bare_export", mail / floor);
                std::printf(
                    "  mail_all_surveys: median %.0f ms for %d surveys, bare export %.0f ms "
                    "(goal < 2000 ms)\n",
                    mail * 1e3, kSurveys, floor * 1e3);
            }
        }
        // Cleared while the Stage still exists, so the global pointer never outlasts it.
        stage = nullptr;
    }
    return status;
}
