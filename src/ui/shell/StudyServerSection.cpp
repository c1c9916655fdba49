/*
 * Enrols this device with a study server and hands out the token it gets. A click or Return leads
 * to enrol(), which checks both fields on the main thread, makes the blocking request on a worker
 * thread and queues the answer back. The main thread then stores the token, address and study
 * name, and showState() reads the name back for the label. deviceToken() asks the session first
 * and the keychain second.
 */
#include "ui/shell/StudyServerSection.h"

#include "support/Log.h"
#include "ui/platform/AlertView.h"
#include "ui/platform/MailPasswords.h"
#include "ui/platform/UserDefaults.h"
#include "upload/StudyUpload.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHostInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

namespace quillbay {

void StudyServerSection::deviceToken(QObject* context, std::function<void(QString)> done) {
    const QString key = QString::fromLatin1(kTokenKeyringKey);
    // With a session token, done runs before this function returns, so the caller must have its
    // own state ready beforehand.
    if (auto token = MailPasswords::sessionPassword(key)) {
        done(*token);
        return;
    }
    MailPasswords::readFromKeychain(key, context,
                                    [key, done = std::move(done)](std::optional<QString> token) {
                                        // A token found is kept for the session, so the next call
                                        // skips the keychain. A missing one is not, so the next
                                        // call looks there again.
                                        if (token)
                                            MailPasswords::setSessionPassword(key, *token);
                                        done(token.value_or(QString()));
                                    });
}

void StudyServerSection::setDeviceToken(const QString& token) {
    const QString key = QString::fromLatin1(kTokenKeyringKey);
    MailPasswords::setSessionPassword(key, token);
    MailPasswords::writeToKeychain(key, token);
}

StudyServerSection::StudyServerSection(QWidget* parent)
    : QWidget(parent), address_(new QLineEdit(this)), code_(new QLineEdit(this)),
      enrolButton_(new QPushButton(tr("Enrol"), this)), state_(new QLabel(this)) {
    setObjectName(QStringLiteral("studyServerSection"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(tr("Study server for sending completed surveys"), this);
    title->setStyleSheet(QStringLiteral("font-weight: bold; margin-top: 10px;"));
    layout->addWidget(title);
    address_->setObjectName(QStringLiteral("studyServerAddressField"));
    address_->setPlaceholderText(tr("https://study.example.org"));
    address_->setText(
        UserDefaults::standardUserDefaults().stringForKey(QString::fromLatin1(kAddressKey)));
    layout->addWidget(address_);
    auto* row = new QHBoxLayout;
    code_->setObjectName(QStringLiteral("studyServerCodeField"));
    code_->setPlaceholderText(tr("Enrolment code"));
    enrolButton_->setObjectName(QStringLiteral("studyServerEnrolButton"));
    row->addWidget(code_, 1);
    row->addWidget(enrolButton_);
    layout->addLayout(row);
    state_->setObjectName(QStringLiteral("studyServerStateLabel"));
    state_->setWordWrap(true);
    // The study's name comes from the server; as plain text, any markup in it is shown literally
    // instead of being rendered.
    state_->setTextFormat(Qt::PlainText);
    layout->addWidget(state_);
    connect(enrolButton_, &QPushButton::clicked, this, &StudyServerSection::enrol);
    connect(code_, &QLineEdit::returnPressed, this, &StudyServerSection::enrol);
    showState();
}

void StudyServerSection::showState() {
    const QString study =
        UserDefaults::standardUserDefaults().stringForKey(QString::fromLatin1(kStudyKey));
    state_->setText(study.isEmpty()
                        ? tr("This device is not enrolled with a study server.")
                        : tr("This device is enrolled in the study \"%1\".").arg(study));
}

void StudyServerSection::enrol() {
    // Disabling the button does not stop Return in the code field, so this flag is what keeps a
    // second request from starting.
    if (busy_)
        return;
    const QString address = address_->text().trimmed();
    const QString code = code_->text().trimmed();
    // An empty result means the address is acceptable. When the address and the code are both
    // wrong, the address is reported first.
    const std::string problem = StudyServerClient::addressProblem(address.toStdString());
    if (!problem.empty() || code.isEmpty()) {
        AlertView::show(tr("Not Enrolled"),
                        problem.empty()
                            ? tr("Type the enrolment code the study gave you.")
                            : tr("The study server's address must start with https:// (plain "
                                 "http only to this computer)."),
                        tr("OK"));
        return;
    }
    busy_ = true;
    enrolButton_->setEnabled(false);
    state_->setText(tr("Enrolling..."));
    const std::string label = QHostInfo::localHostName().toStdString();
    // The dialog may be closed while the request runs. The worker only passes this pointer on; it
    // is tested and used on the main thread.
    QPointer<StudyServerSection> self(this);
    // The request blocks: it runs on a thread of its own, its answer comes back here.
    QThread* worker = QThread::create([self, address, code, label] {
        StudyServerClient client(address.toStdString());
        std::string token;
        std::string study;
        const ServerAnswer answer = client.enrol(code.toStdString(), label, token, &study);
        // The application object is the context, not the section, so the answer is handled even
        // when the section is gone. A token the server has issued is therefore stored before self
        // is tested.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, answer, token, study, address] {
                if (answer.ok()) {
                    setDeviceToken(QString::fromStdString(token));
                    UserDefaults& defaults = UserDefaults::standardUserDefaults();
                    defaults.setString(QString::fromLatin1(kAddressKey), address);
                    defaults.setString(QString::fromLatin1(kStudyKey),
                                       QString::fromStdString(study));
                    log().info("Enrolled with the study server in study {}", study);
                }
                if (!self)
                    return;
                self->busy_ = false;
                self->enrolButton_->setEnabled(true);
                if (answer.ok()) {
                    // The code is cleared only on success; after a refusal it stays in the field
                    // to be corrected.
                    self->code_->clear();
                } else {
                    AlertView::show(tr("Not Enrolled"), QString::fromStdString(answer.error),
                                    tr("OK"));
                }
                // Replaces "Enrolling..." in both cases. After a refusal the stored study is
                // unchanged, so an earlier enrolment shows again.
                self->showState();
                emit self->enrolled(answer.ok());
            },
            Qt::QueuedConnection);
    });
    // The thread has no parent, so closing the dialog does not destroy it while it runs; it
    // deletes itself once finished.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

} // namespace quillbay
