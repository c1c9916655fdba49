#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QScrollArea;

namespace quillbay {

// The deployment settings a tablet keeps in its system settings, as one form: each row edits
// one user-defaults key (the question-set and account-service addresses, and the mail account
// without its password). An empty field removes the stored value, so the registered default
// (shown as the placeholder) applies again. "Save" checks every row, writes the changed ones
// and closes; a row that does not check keeps the dialog open with its message.
class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    // Answers an error message for an unacceptable non-empty value, empty when it is fine.
    using Check = std::function<QString(const QString& value)>;

    explicit SettingsDialog(QWidget* parent = nullptr);

    // Adds a row for a text setting. objectName names the field, for tests.
    QLineEdit* addTextSetting(const QString& key, const QString& label, const QString& objectName,
                              Check check = {});

    // Answers an error message when the rows together do not fit, empty when they do.
    using FormCheck = std::function<QString()>;
    void addCheck(FormCheck check);

    QLineEdit* fieldForKey(const QString& key) const;
    QLabel* errorLabel() const { return errorLabel_; }
    // The keys the last successful save changed.
    QStringList changedKeys() const { return changed_; }

    // Opens the dialog over the window without blocking; onSaved gets the changed keys after a
    // successful save. The dialog deletes itself when closed.
    static SettingsDialog* open(QWidget* parent, std::function<void(const QStringList&)> onSaved);

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fitToRoom();

    struct Row {
        QString key;
        QLineEdit* field;
        Check check;
    };
    QFormLayout* form_;
    QLabel* errorLabel_;
    QComboBox* language_;
    QCheckBox* fullScreen_ = nullptr;
    QScrollArea* scrollArea_ = nullptr;
    QList<Row> rows_;
    QList<FormCheck> formChecks_;
    QStringList changed_;
};

} // namespace quillbay
