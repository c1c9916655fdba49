// list: the installed question sets and every stored survey.
#include "AdminCommand.h"

#include <ctime>

namespace quillbay::admin {
namespace {

// Seconds since 1970 as UTC date and time; the stored text itself when it is not a number.
std::string createdText(const OptionalText& created) {
    // Empty text has to leave here. Further down it would make stoll throw, and the resulting used
    // of 0 would equal its size of 0, so it would be shown as the start of 1970.
    if (!created || created->empty())
        return "(unknown)";
    // Receives how many characters stoll consumed, so that a number followed by other text can be
    // told apart: "12abc" gives 2 against a size of 5 and is printed as stored.
    std::size_t used = 0;
    long long seconds = 0;
    try {
        seconds = std::stoll(*created, &used);
    } catch (...) {
        // Text that does not begin with a number, or whose number overflows long long, ends here;
        // 0 never matches the size of non-empty text.
        used = 0;
    }
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    char buffer[32];
    // The order matters: tm is filled before strftime reads it, and buffer is returned only when
    // both calls succeeded. "86400" gives "1970-01-02 00:00:00 UTC".
    if (used != created->size() || !gmtime_r(&t, &tm) ||
        !std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S UTC", &tm))
        return printable(*created);
    return buffer;
}

int runList(const Invocation& inv) {
    auto opened = openExistingStore(inv, dataDir(inv));
    if (!opened)
        return ExitFailure;
    // Borrowed from opened, which has to stay alive until the last read.
    Database* store = opened->database.get();
    // Read in whole before anything is printed: a failed read is never listed as "(none)".
    const auto failuresBefore = store->failureCount();
    auto sets = store->getQuestionSets();
    auto stored = StoredSurveys::read(*store);
    if (store->failureCount() != failuresBefore)
        return inv.fail("cannot read info.db: " + printable(store->lastErrorMessage()));

    inv.out << "Question sets:\n";
    if (sets.empty()) {
        inv.out << "(none)\n";
    } else {
        inv.out << "name\tlatest version\n";
        for (const auto& set : sets)
            inv.out << printable(set->surveyName.value_or("")) << "\t"
                    << printable(set->version.value_or("")) << "\n";
    }

    inv.out << "\nSurveys:\n";
    if (stored.surveys.empty()) {
        inv.out << "(none)\n";
        return ExitOk;
    }
    inv.out << "id\tsubject identifier\tcompleted\tcreated\tquestion set\n";
    for (const auto& s : stored.surveys) {
        const std::string qdrid = s->subjectQDRID.value_or("");
        // Stands for a survey without a question set ID. An ID that finds no installed set is
        // shown as such, so the survey is still listed.
        std::string set = "(legacy prompt list)";
        if (auto qs = stored.questionSetOf(*s))
            set = printable(qs->surveyName.value_or("")) + " (version " +
                  printable(qs->version.value_or("")) + ")";
        else if (s->question_setID)
            set = "(question set " + *s->question_setID + ", not installed)";
        inv.out << s->_id.value_or("") << "\t" << (qdrid.empty() ? "(none)" : printable(qdrid))
                << "\t" << (s->completed ? "yes" : "no") << "\t" << createdText(s->created_at)
                << "\t" << set << "\n";
    }
    return ExitOk;
}

} // namespace

const Command& listCommand() {
    static const Command command{
        "list",
        "list [--data-dir DIR]",
        "Prints the installed question sets and the stored surveys (id, subject identifier, "
        "completed, created, question set).",
        {{"--data-dir", "DIR", "The folder of info.db (default: the application's own)."}},
        0,
        0,
        &runList};
    return command;
}

} // namespace quillbay::admin
