/*
 * Shows the installed study key and lets the surveyor import or remove one. showInstalledKey() is
 * the one place that reads the key from its home and sets the label and both buttons from it, so
 * each action ends by calling it. An import goes from the file dialog to importKeyFile(), which
 * runs the work on a thread of its own while busy_ keeps both buttons disabled; its result comes
 * back on the main thread. A removal runs directly once its alert is confirmed. Both then emit
 * studyKeyChanged().
 */
#include "ui/shell/StudyKeySection.h"

#include "controller/DataController.h"
#include "crypto/StudyKey.h"
#include "support/Log.h"
#include "ui/platform/AlertView.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QThread>
#include <QVBoxLayout>

#include <memory>

namespace quillbay {
namespace {

QString keyText(const StudyKeyInfo& key) {
    // Both values go into one arg() call, so a "%2" that happens to stand in the user id is not
    // mistaken for the fingerprint's place.
    QString text = QObject::tr("%1\nFingerprint: %2")
                       .arg(QString::fromStdString(key.userId),
                            QString::fromStdString(key.displayFingerprint()));
    // Zero or less is taken as no expiry, and the line is left out. The time is shown in local
    // time: 86400 reads 1970-01-02T00:00:00 where that is UTC.
    if (key.expires > 0)
        text += QLatin1Char('\n') +
                QObject::tr("Expires: %1")
                    .arg(QDateTime::fromSecsSinceEpoch(key.expires).toString(Qt::ISODate));
    return text;
}

} // namespace

// Worked out anew at each call; without a data folder from DataController it falls back to the
// platform's application-data location.
std::filesystem::path StudyKeySection::keyHome() {
    std::filesystem::path folder = DataController::dataFolder();
    if (folder.empty())
        folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString();
    return StudyKey::homeIn(folder);
}

StudyKeySection::StudyKeySection(QWidget* parent)
    : QWidget(parent), keyLabel_(new QLabel(this)),
      importButton_(new QPushButton(tr("Import Key File..."), this)),
      removeButton_(new QPushButton(tr("Remove Key"), this)) {
    setObjectName(QStringLiteral("studyKeySection"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(tr("Study key for the mailed files"), this);
    title->setStyleSheet(QStringLiteral("font-weight: bold; margin-top: 10px;"));
    layout->addWidget(title);
    keyLabel_->setObjectName(QStringLiteral("studyKeyLabel"));
    keyLabel_->setWordWrap(true);
    // Lets the fingerprint be selected and copied for comparison.
    keyLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(keyLabel_);
    auto* buttons = new QHBoxLayout;
    importButton_->setObjectName(QStringLiteral("studyKeyImportButton"));
    removeButton_->setObjectName(QStringLiteral("studyKeyRemoveButton"));
    buttons->addWidget(importButton_);
    buttons->addWidget(removeButton_);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(importButton_, &QPushButton::clicked, this, &StudyKeySection::chooseKeyFile);
    connect(removeButton_, &QPushButton::clicked, this, &StudyKeySection::confirmRemoval);
    showInstalledKey();
}

// Reads the key afresh each time and keeps no copy, so the label follows what is on disk. It
// overwrites the label's text and style, so a passing message has to be set after this call.
void StudyKeySection::showInstalledKey() {
    const StudyKey key(keyHome());
    const bool installed = key.hasKey();
    if (!installed) {
        keyLabel_->setStyleSheet(QString());
        keyLabel_->setText(tr("No study key is set: mailed files are not encrypted."));
    } else {
        const StudyKey::Outcome outcome = key.installed();
        // Key and error are looked at separately, because an outcome may carry both: the key's
        // details then stay visible, with the reason it cannot be used on the line below, in red.
        QString text = outcome.key ? keyText(*outcome.key) : QString();
        if (!outcome.error.empty())
            text += (text.isEmpty() ? QString() : QStringLiteral("\n")) +
                    QString::fromStdString(outcome.error) + QLatin1Char(' ') +
                    tr("No mail can be sent until a usable study key is imported.");
        keyLabel_->setStyleSheet(outcome.ok() ? QString() : QStringLiteral("color: #b00020;"));
        keyLabel_->setText(text);
    }
    importButton_->setEnabled(!busy_);
    // Removing also needs an installed key, even one that is not usable, so that a bad key can be
    // taken away.
    removeButton_->setEnabled(!busy_ && installed);
}

// Returns at once; the choice arrives through fileSelected. Cancelling emits no such signal, so
// nothing changes.
void StudyKeySection::chooseKeyFile() {
    auto* dialog = new QFileDialog(this, tr("Import the Study's Public Key"), QDir::homePath(),
                                   tr("OpenPGP keys (*.asc *.gpg *.pgp *.key);;All files (*)"));
    dialog->setObjectName(QStringLiteral("studyKeyFileDialog"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, &StudyKeySection::importKeyFile);
    dialog->open();
}

void StudyKeySection::importKeyFile(const QString& path) {
    // The method is public, so the disabled button alone would not stop a second import from
    // starting during the first.
    if (busy_ || path.isEmpty())
        return;
    busy_ = true;
    // Called with busy_ already set, to disable the buttons. The progress text must follow it, as
    // this call replaces the label's text.
    showInstalledKey();
    keyLabel_->setText(tr("Importing the key..."));
    // gpg runs as its own process: the window keeps painting meanwhile.
    auto outcome = std::make_shared<StudyKey::Outcome>();
    // The worker shares only the outcome with this object. The home folder and the path are
    // captured by value, and keyHome() runs here on the calling thread, before the worker starts.
    QThread* worker = QThread::create([outcome, home = keyHome(), file = path.toStdString()] {
        *outcome = StudyKey(home).importKeyFile(file);
    });
    // The thread has no parent and deletes itself, so closing the dialog during an import does not
    // destroy a running thread.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    // With this as the context, the answer is dropped if the section is gone by then. The outcome
    // is read only after the thread has finished writing it.
    connect(worker, &QThread::finished, this, [this, outcome, path] {
        // Has to be cleared before the refresh, or the buttons would stay disabled.
        busy_ = false;
        showInstalledKey();
        if (!outcome->ok()) {
            log().warn("Study key not imported from {}: {}", path.toStdString(), outcome->error);
            AlertView::show(tr("Study Key Not Imported"), QString::fromStdString(outcome->error),
                            tr("OK"));
        }
        emit studyKeyChanged();
    });
    worker->start();
}

void StudyKeySection::confirmRemoval() {
    // The alert may outlast the section, for instance when the dialog closes under it, so its
    // answer goes through a guarded pointer.
    QPointer<StudyKeySection> self(this);
    AlertView::show(tr("Remove the Study Key?"),
                    tr("Mailed files will no longer be encrypted until a study key is imported "
                       "again."),
                    tr("Cancel"), {tr("Remove")}, [self](int index) {
                        // Index 0 is Cancel and 1 is Remove, the first of the further buttons.
                        if (!self || index != 1)
                            return;
                        if (!StudyKey(keyHome()).remove())
                            AlertView::show(tr("Study Key Not Removed"),
                                            tr("The study key could not be removed."), tr("OK"));
                        // Also runs after a failed removal, so the label shows the key that is
                        // still there.
                        self->showInstalledKey();
                        emit self->studyKeyChanged();
                    });
}

} // namespace quillbay
