#pragma once

#include <QMutex>
#include <QSettings>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

namespace quillbay {

// The application's settings (QSettings of the application's organisation and name) with
// registered defaults: a default only answers for a key that holds no stored value. Registered
// defaults live in memory for the process and are never written. Safe to use from any thread.
// First use it after the application's organisation and application names are set.
class UserDefaults {
public:
    static UserDefaults& standardUserDefaults();

    void registerDefaults(const QVariantMap& defaults);

    QVariant objectForKey(const QString& key) const;
    // A null QString when the key has neither a value nor a default.
    QString stringForKey(const QString& key) const;
    bool boolForKey(const QString& key) const;
    qint64 integerForKey(const QString& key) const;
    bool hasStoredValue(const QString& key) const;

    void setObject(const QString& key, const QVariant& value);
    void setString(const QString& key, const QString& value);
    void setBool(const QString& key, bool value);
    void setInteger(const QString& key, qint64 value);
    // Removes the stored value; the registered default (if any) answers again.
    void removeObjectForKey(const QString& key);

    // Writes pending changes to disk.
    bool synchronize();

    // The settings file, for tests.
    QString fileName() const;
    // Opens the settings again where QSettings now points (after QSettings::setPath or a new
    // XDG_CONFIG_HOME), so that tests of one process each start on settings of their own.
    // Registered defaults are kept.
    void reopen();

private:
    UserDefaults();
    mutable QMutex mutex_;
    std::unique_ptr<QSettings> settings_;
    QVariantMap defaults_;
};

} // namespace quillbay
