#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <filesystem>

class QThread;
class QWidget;

namespace quillbay {

// "Send to Study Server": every completed survey of the device that the study server has not
// taken yet, or that changed since, is uploaded on a thread of its own (with a store object
// of its own on the same info.db) while the overlay shows the progress ("Sending 3 of 20...").
// Each survey the server takes is marked at once, so a send that fails or is interrupted
// resumes with the rest; a failure says so with the server's reason. Deletes itself when done.
class StudySend : public QObject {
    Q_OBJECT
public:
    // Starts a send, or says why it cannot (no server set up, not enrolled).
    static StudySend* start(QWidget* window, const std::filesystem::path& dataFolder);
    ~StudySend() override;

signals:
    void progress(int done, int total);
    // The send ended: sent surveys were taken; ok when nothing is left to send.
    void finished(bool ok, int sent);

private:
    StudySend(QWidget* window, std::filesystem::path dataFolder, QString address);
    void run(const QString& token);
    void end(bool ok, int sent, int pending, const QString& error);

    QPointer<QWidget> window_;
    std::filesystem::path dataFolder_;
    QString address_;
    QThread* worker_ = nullptr;
    std::atomic<bool> cancel_{false};
};

} // namespace quillbay
