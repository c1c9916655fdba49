// The mails of surveys without a screen: subject, body and the CSV files with their names, read
// through the store the service is handed; a store that cannot be read marks the mail
// incomplete.
#include "services/SurveyMailService.h"
#include "controller/ControllerFixture.h"
#include "export/SurveyExporter.h"
#include "testsupport/ExampleSurvey.h"
#include "testsupport/FaultVfs.h"

using namespace quillbay;
using quillbay::test::ControllerTest;

namespace {

// The survey as the main menu lists it: read back from the store, without its question set.
OrvoSurveyPtr listed(Database& store, const OrvoSurvey& survey) {
    for (const auto& s : store.getSurveys())
        if (s->_id == survey._id)
            return s;
    return nullptr;
}

} // namespace

TEST_F(ControllerTest, MailOfOneSurveyCarriesItsFileSubjectAndBody) {
    auto survey = test::storeExampleSurvey(store());
    survey->subjectName = "Sam %2 %1"; // placeholders in a value stay as they are
    ASSERT_TRUE(store().saveSurvey(*survey));
    auto row = listed(store(), *survey);
    ASSERT_NE(row, nullptr);
    ASSERT_FALSE(row->question_setID); // the set's headings come back for the file

    const SurveyMail mail = SurveyMailService(store()).mailForSurvey(*row);
    EXPECT_TRUE(mail.complete);
    EXPECT_EQ(mail.subject, "Quillbay survey CSV data for S-04");
    EXPECT_EQ(mail.body, "The attached file contains survey data for Sam %2 %1, taken on " +
                             row->created_at.value() + ".");
    ASSERT_EQ(mail.attachments.size(), 1u);
    EXPECT_EQ(mail.attachments[0].fileName, "survey.csv");
    EXPECT_EQ(mail.attachments[0].mimeType, "text/csv");
    EXPECT_EQ(mail.attachments[0].data, test::readFile(test::fixture("survey_export_example.csv")));
}

TEST_F(ControllerTest, MailOfAllSurveysAttachesTheCompletedOnesInListOrder) {
    auto first = test::storeExampleSurvey(store(), "S-1");
    auto open = test::storeExampleSurvey(store(), "S-2", false);
    auto last = storedSurvey("S-3");
    last->completed = true;
    ASSERT_TRUE(store().saveSurvey(*last));
    const SurveyList list = {listed(store(), *last), listed(store(), *open),
                             listed(store(), *first)};

    SurveyMailService service(store());
    const SurveyMail mail = service.mailForAllSurveys(list, "Ann Lee");
    EXPECT_TRUE(mail.complete);
    EXPECT_EQ(mail.subject, "Quillbay survey CSV data");
    EXPECT_EQ(mail.body, "Attached are all completed surveys for Ann Lee.");
    ASSERT_EQ(mail.attachments.size(), 2u);
    SurveyExporter exporter(store());
    EXPECT_EQ(mail.attachments[0].fileName, "1.csv");
    EXPECT_EQ(mail.attachments[0].data, exporter.dataFileForSurvey(*last));
    EXPECT_EQ(mail.attachments[1].fileName, "2.csv");
    EXPECT_EQ(mail.attachments[1].data, exporter.dataFileForSurvey(*first)); // with its heading
    EXPECT_NE(mail.attachments[1].data.find(",School,"), std::string::npos);
    for (const auto& attachment : mail.attachments)
        EXPECT_EQ(attachment.mimeType, "text/csv");

    EXPECT_TRUE(service.mailForAllSurveys({}, "Ann").attachments.empty());
}

TEST_F(ControllerTest, MailReadThroughAStoreThatFailsIsIncomplete) {
    auto survey = test::storeExampleSurvey(store());
    Database::Options faulty;
    faulty.connection.busyTimeout = std::chrono::milliseconds(100);
    faulty.connection.vfs = test::FaultVfs::name();
    Database failing(dir.path(), faulty);
    SurveyMailService service(failing);
    ASSERT_TRUE(service.mailForAllSurveys({survey}, "Ann").complete);

    test::ScopedFault fault({test::Fault::ReadError, 0, true});
    EXPECT_FALSE(service.mailForAllSurveys({survey}, "Ann").complete);
    EXPECT_FALSE(service.mailForSurvey(*survey).complete);
}
