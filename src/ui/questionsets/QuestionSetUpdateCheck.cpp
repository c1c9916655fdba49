/*
 * Carries one update check from the download to a stored question set. start() fetches the
 * address, downloadFinished() turns the body into lines and lets UpdateCheck judge them, and an
 * alert then refuses or offers them. A yes starts a worker thread that installs the lines through
 * its own Database and posts progress and result back to the main thread. The flags alertOpen_ and
 * installing_ decide which of two late events, the alert's dismissal or the end of the
 * installation, calls finish(). All paths end in finish(), which emits finished() and schedules
 * the deletion.
 */
#include "ui/questionsets/QuestionSetUpdateCheck.h"

#include "controller/DataController.h"
#include "questionsets/QuestionSetFile.h"
#include "questionsets/QuestionSetInstaller.h"
#include "questionsets/UpdateCheck.h"
#include "store/Database.h"
#include "support/Log.h"
#include "ui/platform/AlertView.h"
#include "ui/platform/Downloader.h"
#include "ui/platform/Localization.h"
#include "ui/platform/ProgressOverlay.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>

#include <memory>

namespace quillbay {
namespace {

// The address as logged: as configured, without a password it might carry and without the
// values of its query, where an access token would stand ("?token=abc" is logged as
// "?token=...").
std::string loggableAddress(const QString& address) {
    QUrl url(address);
    // An address with nothing to hide is returned untouched, so the log shows the configured text
    // and not QUrl's re-encoded form.
    if (url.password().isEmpty() && !url.hasQuery())
        return address.toStdString();
    url.setPassword(QString());
    if (url.hasQuery()) {
        QUrlQuery query(url);
        const auto items = query.queryItems();
        QUrlQuery hidden;
        // The keys stay readable and each value is replaced: "?a=1&b=2" becomes "?a=...&b=...".
        for (const auto& item : items)
            hidden.addQueryItem(item.first, QStringLiteral("..."));
        url.setQuery(hidden);
    }
    return url.toString().toStdString();
}

} // namespace

QuestionSetUpdateCheck::QuestionSetUpdateCheck(const QString& address, Database& store)
    : QObject(QCoreApplication::instance()), address_(address), store_(store) {}

QuestionSetUpdateCheck::~QuestionSetUpdateCheck() = default;

void QuestionSetUpdateCheck::start() {
    log().info("fetching {}", loggableAddress(address_));
    // Set before the address is tested, because finish() does nothing while running_ is false. A
    // bad address therefore emits finished() from inside start(), so listeners must be connected
    // before the call.
    running_ = true;
    const QUrl url(address_, QUrl::StrictMode);
    // A relative text such as "sets/wave.txt" is a valid QUrl but has no scheme, hence the second
    // test.
    if (!url.isValid() || url.scheme().isEmpty()) {
        finish();
        return;
    }
    Downloader::get(url, this, [this](const Downloader::Result& result) {
        // A transfer ended by a limit says why; other failures stay silent.
        if (result.failure == Downloader::Failure::TooLarge ||
            result.failure == Downloader::Failure::TimedOut)
            log().warn("Question-set download from {}: {}", loggableAddress(address_),
                       result.errorString.toStdString());
        downloadFinished(result.ok, result.body);
    });
}

void QuestionSetUpdateCheck::supersede() {
    superseded_ = true;
}

void QuestionSetUpdateCheck::downloadFinished(bool ok, const QByteArray& body) {
    // The one place that reads superseded_: a check replaced after this point still shows its
    // alert.
    if (!ok || superseded_) {
        finish();
        return;
    }
    QuestionSetLines lines =
        QuestionSetFile::linesOfText(std::string_view(body.constData(), std::size_t(body.size())));
    if (lines.error == QuestionSetFileError::NotAscii) {
        finish();
        return;
    }
    // The alert carries the lines it names: its answer installs them and no other download.
    auto offered = std::make_shared<const std::vector<std::string>>(std::move(lines.lines));
    const UpdateOffer offer = UpdateCheck::check(*offered, store_);
    if (!offer) {
        finish();
        return;
    }
    if (offer.kind == UpdateOffer::Kind::Refused) {
        // The file cannot be installed: say why instead of offering it.
        auto* alert = new AlertView(QString::fromStdString(UpdateCheck::alertTitle(offer)),
                                    QString::fromStdString(UpdateCheck::alertMessage(offer)),
                                    QString::fromStdString(UpdateCheck::refusalButtonTitle()), {});
        alertOpen_ = true;
        connect(alert, &AlertView::didDismiss, this, [this] {
            alertOpen_ = false;
            finish();
        });
        alert->show();
        return;
    }
    auto* alert = new AlertView(QString::fromStdString(UpdateCheck::alertTitle(offer)),
                                QString::fromStdString(UpdateCheck::alertMessage(offer)),
                                localizedString(UpdateCheck::kNoButtonTitle),
                                {localizedString(UpdateCheck::kYesButtonTitle)});
    alertOpen_ = true;
    // The answer is handled at willDismiss so that installing_ is already set when didDismiss
    // decides whether the check is over. In the other order a yes would end the check before its
    // installation.
    connect(alert, &AlertView::willDismiss, this,
            [this, offered](int buttonIndex) { alertViewWillDismiss(buttonIndex, *offered); });
    connect(alert, &AlertView::didDismiss, this, [this] {
        alertOpen_ = false;
        if (!installing_)
            finish();
    });
    alert->show();
}

void QuestionSetUpdateCheck::alertViewWillDismiss(int buttonIndex,
                                                  const std::vector<std::string>& offered) {
    if (buttonIndex != UpdateCheck::kYesButtonIndex)
        return;
    installing_ = true;
    ProgressOverlay::show(nullptr, tr("Installing question set..."), true);
    // The worker reads nothing of the screens: it gets the lines and the store's file, and hands
    // its progress and its result to this object on the main thread.
    QPointer<QuestionSetUpdateCheck> self(this);
    // Read here, on the main thread, so the worker never touches store_.
    const std::filesystem::path folder = store_.path().parent_path();
    // The lines are copied into the thread's function, as the alert's connection and its shared
    // vector may go before the worker is done.
    QThread* worker = QThread::create([self, folder, lines = offered] {
        Database store(folder, DataController::storeOptions());
        int lastPercent = -1;
        const QuestionSetInstallResult result = QuestionSetInstaller(store).install(
            lines, [self, &lastPercent](std::size_t done, std::size_t total) {
                // Whole percents, rounded down: with 2000 steps, step 19 gives 0 and step 20 gives
                // 1, so most steps post nothing. lastPercent starts at -1 so that 0 is posted too,
                // and a total of 0 counts as 100 instead of dividing by zero.
                const int percent = total ? int(done * 100 / total) : 100;
                if (percent == lastPercent)
                    return;
                lastPercent = percent;
                // Posted to the application object, which outlasts this check; self is looked at
                // only once the call runs on the main thread.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [self, percent] {
                        if (self && self->installing_)
                            ProgressOverlay::show(
                                nullptr, tr("Installing question set... %1%").arg(percent), true);
                    },
                    Qt::QueuedConnection);
            });
        const bool ok = result.installed();
        const bool named = result.form == QuestionSetForm::Named;
        // Qt delivers calls queued from one thread to one receiver in order, so the result arrives
        // after the last percentage.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, ok, named] {
                if (self)
                    self->installFinished(ok, named);
            },
            Qt::QueuedConnection);
    });
    worker->setObjectName(QStringLiteral("QuestionSetInstall"));
    // No one waits for the thread; its object is deleted once it has finished.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

void QuestionSetUpdateCheck::installFinished(bool ok, bool named) {
    installing_ = false;
    ProgressOverlay::dismiss();
    if (ok) {
        emit installed(named);
    } else {
        emit installFailed();
        AlertView::show(tr("Question Set Not Installed"),
                        tr("The question set could not be stored. It will be offered again at "
                           "the next login."),
                        tr("OK"));
    }
    // If the alert is still closing, its didDismiss handler finds installing_ false and finishes;
    // if it closed earlier, the check finishes here.
    if (!alertOpen_)
        finish();
}

void QuestionSetUpdateCheck::finish() {
    // Keeps finished() to one emission per check. Deletion is deferred, so slots and the calling
    // method can still use the object.
    if (!running_)
        return;
    running_ = false;
    emit finished();
    deleteLater();
}

} // namespace quillbay
