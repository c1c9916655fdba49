#include "ui/shell/DatabaseStartCheck.h"

#include "store/DatabaseHealth.h"
#include "support/Log.h"
#include "ui/platform/AlertView.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace quillbay {
namespace {

QString pathText(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// Shows an alert and waits for it to be answered; gives the index of the button pressed.
int ask(const QString& title, const QString& message, const QString& cancel,
        const QStringList& others = {}) {
    QEventLoop loop;
    int answer = -1;
    auto* alert = new AlertView(title, message, cancel, others);
    QObject::connect(alert, &AlertView::didDismiss, &loop, [&](int index) {
        answer = index;
        loop.quit();
    });
    alert->show();
    loop.exec();
    return answer;
}

DatabaseStartDecision damaged(const std::filesystem::path& file, const std::string& detail) {
    log().error("The database {} is damaged: {}", file.string(), detail);
    const int answer = ask(
        QCoreApplication::translate("DatabaseStartCheck", "Damaged Database"),
        QCoreApplication::translate(
            "DatabaseStartCheck",
            "The survey database %1 is damaged and cannot be opened (%2).\n\n"
            "Quillbay can keep it unchanged under a new name beside it, so that its surveys can "
            "still be recovered, and start with a new, empty database. Otherwise Quillbay quits "
            "and leaves the file as it is.")
            .arg(pathText(file), QString::fromStdString(detail)),
        QCoreApplication::translate("DatabaseStartCheck", "Quit"),
        {QCoreApplication::translate("DatabaseStartCheck", "Start with a New Database")});
    if (answer != 1) {
        log().info("Start-up ended by the surveyor; the damaged database {} is left as it is",
                   file.string());
        return DatabaseStartDecision::Quit;
    }
    const auto kept = moveAsideDamagedDatabase(file);
    if (!kept) {
        ask(QCoreApplication::translate("DatabaseStartCheck", "Database Not Moved"),
            QCoreApplication::translate(
                "DatabaseStartCheck",
                "The damaged database %1 could not be moved aside, so Quillbay cannot start. "
                "Nothing was changed.")
                .arg(pathText(file)),
            QCoreApplication::translate("DatabaseStartCheck", "Quit"));
        return DatabaseStartDecision::Quit;
    }
    ask(QCoreApplication::translate("DatabaseStartCheck", "Damaged Database Kept"),
        QCoreApplication::translate(
            "DatabaseStartCheck",
            "The damaged database was kept as %1. Quillbay now starts with a new, empty "
            "database.")
            .arg(pathText(*kept)),
        QCoreApplication::translate("DatabaseStartCheck", "OK"));
    return DatabaseStartDecision::Start;
}

} // namespace

DatabaseStartDecision checkDatabaseAtStart(const std::filesystem::path& dataFolder) {
    const auto file = dataFolder / "info.db";
    for (;;) {
        const DatabaseFileCheck check = checkDatabaseFile(file);
        switch (check.state) {
        case DatabaseFileState::Missing:
        case DatabaseFileState::Healthy:
            return DatabaseStartDecision::Start;
        case DatabaseFileState::Damaged:
            return damaged(file, check.detail);
        case DatabaseFileState::Unavailable:
            break;
        }
        log().error("The database {} cannot be opened now: {}", file.string(), check.detail);
        const int answer = ask(
            QCoreApplication::translate("DatabaseStartCheck", "Database Unavailable"),
            QCoreApplication::translate(
                "DatabaseStartCheck",
                "The survey database %1 cannot be opened now (%2). Another copy of Quillbay may "
                "be using it. Nothing was changed.")
                .arg(pathText(file), QString::fromStdString(check.detail)),
            QCoreApplication::translate("DatabaseStartCheck", "Quit"),
            {QCoreApplication::translate("DatabaseStartCheck", "Try Again")});
        if (answer != 1)
            return DatabaseStartDecision::Quit;
    }
}

} // namespace quillbay
