#pragma once

#include <QWidget>

#include <filesystem>

class QLabel;
class QPushButton;

namespace quillbay {

// The study key in the Settings dialog: the installed key's user id and fingerprint (to be
// checked against the study's by voice or on paper), a button that imports the study's public
// key from a file and one that removes it. Import and removal take effect at once, whatever
// the dialog's Save or Cancel; a refused key is reported in an alert with its reason.
class StudyKeySection : public QWidget {
    Q_OBJECT
public:
    explicit StudyKeySection(QWidget* parent = nullptr);

    // The application's own GnuPG home in its data folder.
    static std::filesystem::path keyHome();

    // Imports the key file, off the main thread; the section shows the outcome.
    void importKeyFile(const QString& path);

signals:
    // After an import (successful or not) or a removal has been shown.
    void studyKeyChanged();

private:
    void chooseKeyFile();
    void confirmRemoval();
    void showInstalledKey();

    QLabel* keyLabel_;
    QPushButton* importButton_;
    QPushButton* removeButton_;
    bool busy_ = false;
};

} // namespace quillbay
