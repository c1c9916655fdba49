#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace quillbay {

// The study server in the Settings dialog: its address, and an enrolment code the study's
// coordinator gives this device. Enrolling (off the main thread) takes effect at once: the
// device token it receives is kept in the keyring (and for the session), never in the
// settings file; the address and the study's name are.
class StudyServerSection : public QWidget {
    Q_OBJECT
public:
    explicit StudyServerSection(QWidget* parent = nullptr);

    // Settings keys.
    static constexpr const char* kAddressKey = "study_server_url";
    static constexpr const char* kStudyKey = "study_server_study";
    static constexpr const char* kTokenKeyringKey = "study-server-token";

    // The device token, from the session or the keyring; empty when the device is not enrolled.
    // The answer arrives on the main thread; skipped when the context is deleted first.
    static void deviceToken(QObject* context, std::function<void(QString)> done);
    static void setDeviceToken(const QString& token);

signals:
    // An enrolment ended: ok, or refused with the reason shown.
    void enrolled(bool ok);

private:
    void enrol();
    void showState();

    QLineEdit* address_;
    QLineEdit* code_;
    QPushButton* enrolButton_;
    QLabel* state_;
    bool busy_ = false;
};

} // namespace quillbay
