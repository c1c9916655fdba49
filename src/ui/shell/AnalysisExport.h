#pragma once

#include "export/NetworkExport.h"
#include "model/OrvoSurvey.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QFileDialog;
class QWidget;

namespace quillbay {

class Database;

// "Export for Analysis...": the network files of completed surveys, written into a folder the
// surveyor picks. The folder dialog does not block the event loop; the export then runs one
// survey per turn of the event loop under the progress overlay ("Exporting 3 of 20..."), and
// ends with a success message or an alert saying what failed. Deletes itself when done.
class AnalysisExport : public QObject {
    Q_OBJECT
public:
    // Opens the folder dialog (object name "exportFolderDialog") over the window for the
    // surveys (the completed ones are exported) read from the store. With no completed survey
    // it says so instead.
    static AnalysisExport* start(QWidget* window, Database& store, const SurveyList& surveys);

signals:
    // A survey is being exported (done of total before it), its text on the overlay.
    void progress(int done, int total);
    // The export ended: the files are complete in the folder (ok), or it failed.
    void finished(bool ok);

private:
    AnalysisExport(QWidget* window, Database& store, SurveyList completed);
    void folderChosen(const QString& folder);
    void nextStep();
    void end(bool ok, const QString& message);

    QPointer<QWidget> window_;
    Database& store_;
    SurveyList completed_;
    QString folder_;
    std::unique_ptr<network::NetworkExportJob> job_;
};

} // namespace quillbay
