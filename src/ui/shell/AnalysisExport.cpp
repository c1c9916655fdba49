/*
 * Exports completed surveys in small steps on the main thread. start() filters the surveys and
 * opens a folder dialog, folderChosen() builds the job, and nextStep() then queues itself through
 * zero-length timers until the job is at its end. Once a folder is chosen, success and failure
 * both go through end(), which reports the outcome and deletes the run. The run is a child of the
 * window and goes with it, and its pending timers are dropped.
 */
#include "ui/shell/AnalysisExport.h"

#include "store/Database.h"
#include "support/Log.h"
#include "ui/platform/AlertView.h"
#include "ui/platform/ProgressOverlay.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>
#include <QTimer>

namespace quillbay {

// Null entries and unfinished surveys are left out: 20 surveys with 3 completed give a job of 3.
// The result is null when none is left; otherwise it is returned while the dialog is still open,
// so the caller can connect to its signals.
AnalysisExport* AnalysisExport::start(QWidget* window, Database& store, const SurveyList& surveys) {
    SurveyList completed;
    for (const auto& s : surveys)
        if (s && s->completed)
            completed.push_back(s);
    if (completed.empty()) {
        AlertView::show(tr("No Completed Surveys"),
                        tr("Only completed surveys are exported for analysis."), tr("OK"));
        return nullptr;
    }
    auto* run = new AnalysisExport(window, store, std::move(completed));
    auto* dialog = new QFileDialog(window, tr("Export for Analysis"));
    dialog->setObjectName(QStringLiteral("exportFolderDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setLabelText(QFileDialog::Accept, tr("Export Here"));
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    connect(dialog, &QFileDialog::fileSelected, run, &AnalysisExport::folderChosen);
    // Cancelling deletes the run without emitting finished().
    connect(dialog, &QFileDialog::rejected, run, &QObject::deleteLater);
    dialog->open();
    return run;
}

AnalysisExport::AnalysisExport(QWidget* window, Database& store, SurveyList completed)
    : QObject(window), window_(window), store_(store), completed_(std::move(completed)) {
    setObjectName(QStringLiteral("analysisExport"));
}

void AnalysisExport::folderChosen(const QString& folder) {
    folder_ = QDir::toNativeSeparators(folder);
    std::vector<network::NetworkExportJob::Item> items;
    for (const auto& s : completed_)
        items.push_back({&store_, s});
    job_ = std::make_unique<network::NetworkExportJob>(
        folder.toStdString(), network::NetworkExportWriter::Options{}, std::move(items));
    ProgressOverlay::show(window_, tr("Exporting for Analysis..."));
    // The overlay paints before the first survey is read.
    QTimer::singleShot(0, this, [this] {
        if (!job_->open()) {
            end(false, QString::fromStdString(job_->error()));
            return;
        }
        nextStep();
    });
}

void AnalysisExport::nextStep() {
    if (job_->atEnd()) {
        // Being past the last survey is not yet success: finish() can still fail, and the export
        // then counts as failed.
        if (!job_->finish()) {
            end(false, QString::fromStdString(job_->error()));
            return;
        }
        for (const auto& note : job_->skipped())
            log().warn("Export for analysis: {}", note);
        end(true, {});
        return;
    }
    // The text counts from one and the signal from zero: with 2 of 20 done the overlay says
    // "Exporting 3 of 20..." and progress(2, 20) is emitted.
    ProgressOverlay::show(window_,
                          tr("Exporting %1 of %2...").arg(job_->done() + 1).arg(job_->total()));
    emit progress(int(job_->done()), int(job_->total()));
    if (!job_->step()) {
        end(false, QString::fromStdString(job_->error()));
        return;
    }
    // One survey per turn of the event loop: the overlay's text changes between them.
    QTimer::singleShot(0, this, &AnalysisExport::nextStep);
}

// The message is a copy of the job's error text, so it stays valid after the job is destroyed. The
// job goes first, before alerts and listeners learn of the outcome.
void AnalysisExport::end(bool ok, const QString& message) {
    job_.reset(); // an unfinished export removes its partial files
    if (ok) {
        log().info("Exported {} surveys for analysis into {}", completed_.size(),
                   folder_.toStdString());
        ProgressOverlay::showSuccess(tr("Exported"));
    } else {
        log().error("Export for analysis failed: {}", message.toStdString());
        ProgressOverlay::dismiss();
        AlertView::show(tr("Export Failed"),
                        tr("The files for analysis could not be written: %1").arg(message),
                        tr("OK"));
    }
    emit finished(ok);
    deleteLater();
}

} // namespace quillbay
