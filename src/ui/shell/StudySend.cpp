/*
 * Sends the surveys of a data folder to the study server on a worker thread and reports the
 * progress over the window. start() needs an address and then a device token before run() starts
 * the thread. The worker touches no widgets: it posts its progress and its result to this object,
 * and end() shows the outcome, emits finished() and deletes the object. The destructor cancels and
 * waits, because the worker uses this object until it returns.
 */
#include "ui/shell/StudySend.h"

#include "store/Database.h"
#include "support/Log.h"
#include "ui/platform/AlertView.h"
#include "ui/platform/ProgressOverlay.h"
#include "ui/platform/UserDefaults.h"
#include "ui/shell/StudyServerSection.h"
#include "upload/StudyUpload.h"

#include <QThread>
#include <QWidget>

namespace quillbay {

// Answers null only when no address is set. Otherwise the object manages its own lifetime, so a
// caller should not delete it after finished() or keep a bare pointer to it.
StudySend* StudySend::start(QWidget* window, const std::filesystem::path& dataFolder) {
    const QString address = UserDefaults::standardUserDefaults().stringForKey(
        QString::fromLatin1(StudyServerSection::kAddressKey));
    if (address.isEmpty()) {
        AlertView::show(tr("No Study Server"),
                        tr("Set up the study server and enrol this device in Settings first."),
                        tr("OK"));
        return nullptr;
    }
    auto* send = new StudySend(window, dataFolder, address);
    StudyServerSection::deviceToken(send, [send](const QString& token) {
        if (token.isEmpty()) {
            AlertView::show(tr("Not Enrolled"),
                            tr("Enrol this device with the study server in Settings first."),
                            tr("OK"));
            // Without a token run() is never reached, so finished() is not emitted for this
            // object.
            send->deleteLater();
            return;
        }
        send->run(token);
    });
    return send;
}

StudySend::StudySend(QWidget* window, std::filesystem::path dataFolder, QString address)
    : QObject(window), window_(window), dataFolder_(std::move(dataFolder)),
      address_(std::move(address)) {
    setObjectName(QStringLiteral("studySend"));
}

// Reached with a running worker when the window, its parent, is destroyed during a send. The flag
// is set before the wait, so that sendAll() can see it and stop early.
StudySend::~StudySend() {
    if (worker_) {
        cancel_ = true;
        worker_->wait();
    }
}

void StudySend::run(const QString& token) {
    ProgressOverlay::show(window_, tr("Sending to the Study Server..."));
    const std::string address = address_.toStdString();
    const std::string secret = token.toStdString();
    const std::filesystem::path folder = dataFolder_;
    // Answers are posted to this object: an answer to a send already deleted is dropped, and
    // deletion waits for the thread.
    worker_ = QThread::create([address, secret, folder, this] {
        // Opened inside the thread, so this store is made, used and closed on the worker and not
        // shared with the main thread.
        Database store(folder);
        StudyServerClient client(address);
        StudyUploader uploader(store, client, secret);
        const auto outcome = uploader.sendAll(
            [this](std::size_t done, std::size_t total) {
                QMetaObject::invokeMethod(
                    this,
                    [this, done, total] {
                        // done counts finished surveys, so the one under way is done + 1: 0 of 5
                        // shows "Sending 1 of 5...". At 5 of 5, qMin keeps it from showing 6. With
                        // a total of 0 the first message stays.
                        if (total > 0)
                            ProgressOverlay::show(
                                window_,
                                tr("Sending %1 of %2...").arg(qMin(done + 1, total)).arg(total));
                        emit progress(int(done), int(total));
                    },
                    Qt::QueuedConnection);
            },
            std::chrono::seconds(10), &cancel_);
        // Posted after the last progress call, and queued calls arrive in order, so no late
        // progress can bring the overlay back after end().
        QMetaObject::invokeMethod(
            this,
            [this, outcome] {
                end(outcome.error.empty(), int(outcome.sent), int(outcome.pending),
                    QString::fromStdString(outcome.error));
            },
            Qt::QueuedConnection);
    });
    worker_->start();
}

void StudySend::end(bool ok, int sent, int pending, const QString& error) {
    // The result is posted from inside the thread's function, which may not have returned yet. A
    // QThread must not be deleted while it runs, so wait first; clearing worker_ then leaves the
    // destructor nothing to wait for.
    worker_->wait();
    worker_->deleteLater();
    worker_ = nullptr;
    if (ok) {
        log().info("Sent {} surveys to the study server", sent);
        // pending is the number there was to send, not the number left over, as the failure
        // message's "%1 of %2" also shows.
        ProgressOverlay::showSuccess(pending == 0 ? tr("Nothing to Send") : tr("Sent"));
    } else {
        log().warn("Sending to the study server stopped after {} of {} surveys", sent, pending);
        ProgressOverlay::dismiss();
        AlertView::show(tr("Not Sent"),
                        tr("%1 of %2 surveys were sent. The rest were not: %3")
                            .arg(sent)
                            .arg(pending)
                            .arg(error),
                        tr("OK"));
    }
    // Emitted before deleteLater(), so receivers can still use the sender.
    emit finished(ok, sent);
    deleteLater();
}

} // namespace quillbay
