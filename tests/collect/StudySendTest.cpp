// The device's side of the study server on real widgets: enrolment in the Settings dialog's
// section, "Send to Study Server" on the main menu against the real collector and PostgreSQL,
// the rows that show what was sent, and a failed send that marks nothing and resumes later.
#include "CollectFixture.h"

#include "controller/DataController.h"
#include "testsupport/GuiTestSupport.h"
#include "testsupport/TestSupport.h"
#include "ui/platform/AlertView.h"
#include "ui/platform/MainWindow.h"
#include "ui/platform/NavigationController.h"
#include "ui/platform/ProgressOverlay.h"
#include "ui/platform/UserDefaults.h"
#include "ui/shell/MainMenuViewController.h"
#include "ui/shell/StudySend.h"
#include "ui/shell/StudyServerSection.h"
#include "ui/shell/SurveyListModel.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>
#include <pqxx/pqxx>

namespace quillbay::test {
namespace {

// Reads the table over its own connection, past both the collector and the device, so the count
// also works while the collector is down.
std::int64_t storedSurveys(const std::string& conninfo) {
    pqxx::connection c(conninfo);
    pqxx::work tx(c);
    return tx.exec("SELECT count(*) FROM survey")[0][0].as<std::int64_t>();
}

// Every test gets its own cluster and collector, while the data controller and its store are
// shared by the process. The order of the members matters: the collector needs the cluster's
// conninfo, and destruction runs backwards, so the window goes first, then the collector, then
// PostgreSQL.
class StudySendTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(collect(pg.conninfo(), {"add-set", "--study", "Harbour", "Wave"}).status, 0);
        OrvoQuestionSet set;
        set.surveyName = "Wave";
        set.version = "1";
        set.surveyPW = "$argon2id$v=19$m=8,t=1,p=1$c2FsdHNhbHQ$aGFzaGhhc2hoYXNo";
        setID = *store.saveQuestionSet(set);
        auto surveyor = std::make_shared<OrvoSurveyor>();
        surveyor->username = "maria";
        dc.setSurveyor(surveyor);
        dc.setQuestionSetToUse(store.getQuestionSetWithID(setID));
    }
    void TearDown() override {
        // A test that stops at a failed assertion can leave its alert open. The dismissals and the
        // events they post are handled here, while the window and the collector still exist,
        // because members are destroyed only after TearDown.
        for (AlertView* alert : AlertView::openAlerts())
            alert->dismissWithClickedButtonIndex(0);
        drainEvents();
    }

    // The survey is saved first because the person is built from its _id. Only the second save
    // sets completed, so the store never holds a completed survey that still lacks its person.
    void addCompletedSurvey(const std::string& qdrid) {
        OrvoSurvey s;
        s.surveyor = "maria";
        s.subjectQDRID = qdrid;
        s.started = true;
        s.question_setID = setID;
        ASSERT_TRUE(store.saveSurvey(s));
        auto p = OrvoPerson::initWithSurveyID(s._id);
        p->first_name = "Ann";
        ASSERT_TRUE(store.savePerson(*p));
        s.completed = true;
        ASSERT_TRUE(store.saveSurvey(s));
    }

    // Enrols through the Settings dialog's section, as the surveyor would.
    void enrol() {
        const auto code = collect(pg.conninfo(), {"enrol", "--study", "Harbour"});
        ASSERT_EQ(code.status, 0) << code.err;
        StudyServerSection section;
        section.show();
        // Two flags, so that a refused enrolment ends the wait at once and fails on ok, instead of
        // running into the 20 second limit.
        bool done = false;
        bool ok = false;
        QObject::connect(&section, &StudyServerSection::enrolled, [&](bool result) {
            done = true;
            ok = result;
        });
        auto* address = section.findChild<QLineEdit*>("studyServerAddressField");
        // keyClicks types into whatever the field already holds, so an address filled in
        // beforehand has to go first.
        address->clear();
        QTest::keyClicks(address, QString::fromStdString(server->url()));
        QTest::keyClicks(section.findChild<QLineEdit*>("studyServerCodeField"),
                         QString::fromStdString(code.out.substr(0, code.out.find('\n'))));
        QTest::mouseClick(section.findChild<QPushButton*>("studyServerEnrolButton"),
                          Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return done; }, 20000));
        ASSERT_TRUE(ok);
        EXPECT_EQ(section.findChild<QLabel*>("studyServerStateLabel")->text(),
                  "This device is enrolled in the study \"Harbour\".");
        // The token is kept out of the settings file.
        const QString settings = QString::fromStdString(
            readFile(UserDefaults::standardUserDefaults().fileName().toStdString()));
        EXPECT_FALSE(settings.contains("qbd_"));
    }

    // Taps "Send to Study Server" and waits for the send to end.
    bool send() {
        auto* button = menu->findChild<QPushButton*>("sendToStudyServerButton");
        QTest::mouseClick(button, Qt::LeftButton);
        StudySend* running = nullptr;
        // The running send is found as a child of the window; if none appears in time, the tap
        // started nothing and the result is false.
        waitUntil([&] { return (running = window->findChild<StudySend*>()) != nullptr; });
        if (!running)
            return false;
        bool finished = false;
        QObject::connect(running, &StudySend::finished, [&] { finished = true; });
        // True means only that the send ended, not that it succeeded: the failure test expects
        // true here with the collector killed.
        return waitUntil([&] { return finished; }, 60000);
    }

    bool sentMark(int row) {
        auto* model = menu->findChild<SurveyListModel*>("surveyListModel");
        return model->index(row).data(SurveyListModel::SentRole).toBool();
    }

    PostgresCluster pg;
    std::unique_ptr<CollectorProcess> server = std::make_unique<CollectorProcess>(pg.conninfo());
    DataController& dc = DataController::sharedDataController();
    Database& store = dc.database();
    std::string setID;
    MainMenuViewController* menu = new MainMenuViewController;
    std::unique_ptr<MainWindow> window =
        std::make_unique<MainWindow>(new NavigationController(menu));
};

TEST_F(StudySendTest, EnrolledDeviceSendsItsCompletedSurveysOnceAndRowsShowThem) {
    addCompletedSurvey("Q-1");
    addCompletedSurvey("Q-2");
    enrol();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Neither the rows nor the button are used until the overlay is gone.
    ASSERT_TRUE(waitUntil([&] { return !ProgressOverlay::isShowing(); }));
    EXPECT_FALSE(sentMark(0));

    ASSERT_TRUE(send());
    EXPECT_EQ(storedSurveys(pg.conninfo()), 2);
    // The marks are waited for, since the rows may be refreshed a little after the send reports
    // its end.
    ASSERT_TRUE(waitUntil([&] { return sentMark(0) && sentMark(1); }));

    // Nothing new: a second send stores nothing again.
    ASSERT_TRUE(send());
    EXPECT_EQ(storedSurveys(pg.conninfo()), 2);
}

TEST_F(StudySendTest, AFailedSendSaysWhyMarksNothingAndTheNextSendResumes) {
    addCompletedSurvey("Q-1");
    enrol();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // The collector is killed only after enrolment, which needs it. The send therefore fails on
    // the connection and not for want of a token.
    server->kill();

    ASSERT_TRUE(send());
    AlertView* alert = AlertView::lastOpenAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Not Sent");
    EXPECT_TRUE(alert->message().contains("cannot be reached")) << alert->message().toStdString();
    alert->dismissWithClickedButtonIndex(0);
    EXPECT_FALSE(sentMark(0));
    EXPECT_EQ(storedSurveys(pg.conninfo()), 0);

    // The device is not enrolled again, so the restarted collector must answer at the address
    // typed in before and still accept the same token.
    server->start();
    ASSERT_TRUE(send());
    EXPECT_EQ(storedSurveys(pg.conninfo()), 1);
    EXPECT_TRUE(waitUntil([&] { return sentMark(0); }));
}

} // namespace
} // namespace quillbay::test
