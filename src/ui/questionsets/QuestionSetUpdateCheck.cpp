#include "ui/questionsets/QuestionSetUpdateCheck.h"

#include "questionsets/QuestionSetFile.h"
#include "questionsets/QuestionSetInstaller.h"
#include "questionsets/UpdateCheck.h"
#include "support/Log.h"
#include "ui/platform/AlertView.h"
#include "ui/platform/Downloader.h"
#include "ui/platform/Localization.h"

#include <QCoreApplication>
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
    if (url.password().isEmpty() && !url.hasQuery())
        return address.toStdString();
    url.setPassword(QString());
    if (url.hasQuery()) {
        QUrlQuery query(url);
        const auto items = query.queryItems();
        QUrlQuery hidden;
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
    running_ = true;
    const QUrl url(address_, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) {
        finish();
        return;
    }
    Downloader::get(url, this, [this](const Downloader::Result& result) {
        downloadFinished(result.ok, result.body);
    });
}

void QuestionSetUpdateCheck::supersede() {
    superseded_ = true;
}

void QuestionSetUpdateCheck::downloadFinished(bool ok, const QByteArray& body) {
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
    auto* alert = new AlertView(QString::fromStdString(UpdateCheck::alertTitle(offer)),
                                QString::fromStdString(UpdateCheck::alertMessage(offer)),
                                localizedString(UpdateCheck::kNoButtonTitle),
                                {localizedString(UpdateCheck::kYesButtonTitle)});
    alertOpen_ = true;
    connect(alert, &AlertView::willDismiss, this,
            [this, offered](int buttonIndex) { alertViewWillDismiss(buttonIndex, *offered); });
    connect(alert, &AlertView::didDismiss, this, [this] {
        alertOpen_ = false;
        finish();
    });
    alert->show();
}

void QuestionSetUpdateCheck::alertViewWillDismiss(int buttonIndex,
                                                  const std::vector<std::string>& offered) {
    if (buttonIndex != UpdateCheck::kYesButtonIndex)
        return;
    const QuestionSetInstallResult result = QuestionSetInstaller(store_).install(offered);
    if (result.installed())
        emit installed(result.form == QuestionSetForm::Named);
}

void QuestionSetUpdateCheck::finish() {
    if (!running_)
        return;
    running_ = false;
    emit finished();
    deleteLater();
}

} // namespace quillbay
