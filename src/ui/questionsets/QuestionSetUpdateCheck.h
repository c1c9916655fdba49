#pragma once

#include <QObject>
#include <QString>

#include <string>
#include <vector>

namespace quillbay {

class Database;

// One update check of the question set: the file at the address is downloaded
// asynchronously and, when it announces a newer version than the store holds, the
// "New Question Set" alert offers it; "YES" installs it from the downloaded lines into the
// store the check was handed's file.
//
// The installation runs on a worker thread with a store object of its own, in one transaction,
// while the progress overlay (masked, so nothing on screen can reach the store meanwhile) shows
// how far it got; the event loop keeps serving events throughout.
//
// The check is an object of its own, owned by the application rather than by the screen that
// started it: the login screen may be dismissed (and deleted) while the download runs or the
// alert is open, and the answer still reaches the store. It deletes itself when it has ended.
class QuestionSetUpdateCheck : public QObject {
    Q_OBJECT
public:
    // A check of the address (as configured) that installs into store, which must outlive it.
    QuestionSetUpdateCheck(const QString& address, Database& store);
    ~QuestionSetUpdateCheck() override;

    // Starts the download; an address that is no URL ends the check at once. Call once.
    void start();
    // Ends the check without offering anything when its download is still running (a newer
    // check replaced it); an alert already open stays open and is answered as usual.
    void supersede();

    // The download runs, the alert is open or the installation runs.
    bool isRunning() const { return running_; }
    bool isInstalling() const { return installing_; }

signals:
    // "YES" installed the file: a named set (named) or the legacy prompt list.
    void installed(bool named);
    // The installation of "YES" failed: nothing of it was stored.
    void installFailed();
    // Once per check, whatever the outcome (downloaded or not, offered or not, answered);
    // the check deletes itself afterwards.
    void finished();

private:
    void downloadFinished(bool ok, const QByteArray& body);
    // The answer to the alert that offered these lines.
    void alertViewWillDismiss(int buttonIndex, const std::vector<std::string>& offered);
    void installFinished(bool ok, bool named);
    void finish();

    QString address_;
    Database& store_;
    bool running_ = false;
    bool superseded_ = false;
    bool alertOpen_ = false;
    bool installing_ = false;
};

} // namespace quillbay
