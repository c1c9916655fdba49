/*
 * Reads surveys out of one or more databases and passes them to the network export writer one at a
 * time. A job's open() collects the heading titles of the question sets involved and starts the
 * files, each step() reads and adds one survey, and finish() completes the files, so the calls
 * have to come in that order. Every database gets one StoreSource, which caches question sets,
 * headings and the device id between surveys. A survey counts as read only if the store's failure
 * counter stayed the same throughout.
 */
#include "export/NetworkExport.h"

#include "controller/DataController.h"
#include "support/Text.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace quillbay::network {
namespace {

std::string text(const OptionalText& t) {
    return t.value_or(std::string());
}

// Absent, empty, non-numeric and out-of-range text all give 0. stoll accepts a leading number, so
// "12abc" gives 12.
std::int64_t seconds(const OptionalText& t) {
    if (!t || t->empty())
        return 0;
    try {
        return std::stoll(*t);
    } catch (...) {
        return 0;
    }
}

Answer answerOf(const OrvoQuestion& q) {
    switch (q.answerType) {
    case AnswerTypeAll:
        return Answer::All;
    case AnswerTypeNone:
        return Answer::None;
    case AnswerTypeNotAvailable:
        return Answer::NotAvailable;
    default:
        // People chosen, or (with an empty list) never answered or taken back.
        return q.answers && !q.answers->empty() ? Answer::People : Answer::Unanswered;
    }
}

} // namespace

// Null when the survey names no set. Whatever the first lookup returned is kept for the life of
// the source, a null included.
OrvoQuestionSetPtr StoreSource::questionSet(const OrvoSurvey& survey) {
    if (!survey.question_setID)
        return nullptr;
    auto it = questionSets_.find(*survey.question_setID);
    if (it == questionSets_.end())
        it =
            questionSets_
                .emplace(*survey.question_setID, store_.getQuestionSetWithID(survey.question_setID))
                .first;
    return it->second;
}

// Surveys without a question set share the entry under the empty key. The reference returned stays
// valid while other sets are added, because a std::map does not move its elements.
const HeadingList& StoreSource::headings(const OrvoSurvey& survey) {
    const std::string key = survey.question_setID.value_or("");
    auto it = headings_.find(key);
    if (it == headings_.end())
        it = headings_.emplace(key, store_.getCustomPromptsForSurvey(survey)).first;
    return it->second;
}

// A null heading still yields an empty title, just as in read(). The two lists have to agree,
// since the writer refuses a survey with a heading it was not told about beforehand.
std::vector<std::string> StoreSource::headingTitles(const OrvoSurvey& survey) {
    std::vector<std::string> titles;
    for (const auto& h : headings(survey))
        titles.push_back(h ? text(h->headingTitle) : std::string());
    return titles;
}

std::optional<Survey> StoreSource::read(const OrvoSurvey& s) {
    // Taken before the first store call, so that a failure in any of the reads below shows as a
    // difference afterwards.
    const auto failuresBefore = store_.failureCount();
    // An absent device id is stored as an empty string, which marks it as already asked for.
    if (!deviceID_)
        deviceID_ = store_.deviceID().value_or(std::string());
    const OrvoQuestionSetPtr set = questionSet(s);
    const HeadingList& headingList = headings(s);
    QuestionList questions = store_.getQuestionsForSurvey(s);
    PersonList people = store_.getPeopleForSurvey(s);
    // Person id to that person's responses, which are found in turn by heading id. Without
    // headings nothing would be looked up, so the query is left out.
    std::map<std::string, ResponseMap> responses;
    if (!headingList.empty())
        responses = store_.getCustomResponsesForPeopleOfSurvey(s);
    if (store_.failureCount() != failuresBefore)
        return std::nullopt;

    Survey out;
    out.egoID = text(s.uuid);
    out.surveyID = text(s._id);
    out.deviceID = *deviceID_;
    out.surveyor = text(s.surveyor);
    out.subjectID = text(s.subjectQDRID);
    out.subjectName = text(s.subjectName);
    if (set) {
        out.questionSet = text(set->surveyName);
        out.questionSetVersion = text(set->version);
    }
    out.created = seconds(s.created_at);
    // A time left on a survey whose completed flag is not set is ignored.
    if (s.completed && s.completed_at)
        out.completed = seconds(s.completed_at);
    for (const auto& h : headingList)
        out.headings.push_back(h ? text(h->headingTitle) : std::string());

    out.alters.reserve(people.size());
    for (const auto& p : people) {
        if (!p || !p->_id)
            continue;
        Alter a;
        a.id = *p->_id;
        a.position = p->position;
        a.firstName = text(p->first_name);
        a.lastName = text(p->last_name);
        a.nicknames = text(p->nicknames);
        a.age = text(p->age);
        a.gender = text(p->gender);
        a.ethnicity = text(p->ethnicity);
        a.relationshipType = text(p->relationship_type);
        a.relationshipLength = text(p->relationship_length);
        a.tattoos = text(p->tattoos);
        const auto mine = responses.find(a.id);
        // Each heading gets an entry, even a null heading or one without a response, because the
        // writer matches entries to headings by index.
        for (const auto& h : headingList) {
            std::optional<std::string> value;
            if (h && h->_id && mine != responses.end()) {
                auto r = mine->second.find(*h->_id);
                if (r != mine->second.end() && r->second)
                    value = r->second->response;
            }
            a.headings.push_back(std::move(value));
        }
        out.alters.push_back(std::move(a));
    }

    out.questions.reserve(questions.size());
    for (const auto& q : questions) {
        if (!q || !q->_id)
            continue;
        Question n;
        n.id = *q->_id;
        n.position = q->position;
        // Zero or less means that the question is about no particular person. The id is rebuilt
        // from the number, so it has the plain decimal form when the writer compares it as text
        // with the alters' ids.
        if (text::intValue(q->personID) > 0)
            n.aboutAlterID = std::to_string(text::intValue(q->personID));
        n.prompt = text(q->prompt);
        n.answer = answerOf(*q);
        if (n.answer == Answer::People)
            for (auto& id : q->answersArray())
                if (!id.empty())
                    n.chosen.push_back(std::move(id));
        out.questions.push_back(std::move(n));
    }
    return out;
}

SurveyList completedSurveys(Database& store, const OptionalText& questionSetName) {
    SurveyList listed =
        questionSetName ? store.getSurveysForQuestionSetName(*questionSetName) : store.getSurveys();
    SurveyList out;
    for (const auto& s : DataController::withStoredQuestionSets(store, listed))
        if (s && s->completed)
            out.push_back(s);
    return out;
}

NetworkExportJob::NetworkExportJob(std::filesystem::path folder,
                                   NetworkExportWriter::Options options, std::vector<Item> items)
    : folder_(std::move(folder)), options_(options), items_(std::move(items)) {}

StoreSource& NetworkExportJob::source(Database* store) {
    auto& s = sources_[store];
    // The first use of a database leaves an empty pointer in the map, which is filled here; later
    // calls share that source and its caches.
    if (!s)
        s = std::make_unique<StoreSource>(*store);
    return *s;
}

bool NetworkExportJob::open() {
    // The header of alters.csv has a column per heading and is written once, so the titles of all
    // sets must be known before the writer starts.
    std::vector<std::vector<std::string>> headingSets;
    std::set<std::pair<Database*, std::string>> sets;
    for (const auto& item : items_) {
        if (!item.store || !item.survey) {
            error_ = "a survey to export is missing";
            return false;
        }
        // The database is part of the key because a set id is looked up within its own database.
        // Only the first survey of each pair asks for the titles.
        if (sets.emplace(item.store, item.survey->question_setID.value_or("")).second)
            headingSets.push_back(source(item.store).headingTitles(*item.survey));
    }
    writer_ = std::make_unique<NetworkExportWriter>(folder_, options_, headingSets);
    if (!writer_->open()) {
        error_ = writer_->error();
        return false;
    }
    return true;
}

// next_ moves on only once a survey has been written or skipped, so after a failure it still
// points at the survey that failed.
bool NetworkExportJob::step() {
    if (!writer_ || atEnd())
        return false;
    const Item& item = items_[next_];
    const OrvoSurvey& survey = *item.survey;
    auto read = source(item.store).read(survey);
    if (!read) {
        error_ = "cannot read survey " + survey._id.value_or("?") + " from " +
                 item.store->path().string() + "; the files were not finished";
        return false;
    }
    const std::string where = "survey " + read->surveyID + " of " + item.store->path().string();
    // Compared in lower case, as the writer does. Repeats must be caught here, because the writer
    // treats one as an error that would end the job.
    std::string key = read->egoID;
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // An empty identity is not taken for a repeat; it goes on to the writer's own identity check.
    if (auto it = seen_.find(key); it != seen_.end() && !key.empty()) {
        skipped_.push_back(where + " has the identity " + read->egoID + " of " + it->second +
                           ", exported already; left out");
        ++next_;
        return true;
    }
    if (!writer_->add(*read)) {
        error_ = writer_->error();
        return false;
    }
    seen_.emplace(key, where);
    lastEgoID_ = read->egoID;
    ++next_;
    return true;
}

bool NetworkExportJob::finish() {
    if (!writer_ || !writer_->finish()) {
        error_ = writer_ ? writer_->error() : "the export files are not open";
        return false;
    }
    return true;
}

} // namespace quillbay::network
