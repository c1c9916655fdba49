/*
 * Reads and writes settings through one process-wide object, falling back to an in-memory map of
 * defaults on reads. The typed getters and setters convert and pass through objectForKey() and
 * setObject(), which take the lock. The mutex isn't recursive, so a method that holds it must not
 * call another that locks.
 */
#include "ui/platform/UserDefaults.h"

#include <QMutexLocker>

namespace quillbay {

UserDefaults& UserDefaults::standardUserDefaults() {
    static UserDefaults defaults;
    return defaults;
}

UserDefaults::UserDefaults() : settings_(std::make_unique<QSettings>()) {}

void UserDefaults::registerDefaults(const QVariantMap& defaults) {
    QMutexLocker lock(&mutex_);
    // A default registered again under the same key replaces the earlier one; other defaults stay.
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        defaults_.insert(it.key(), it.value());
}

QVariant UserDefaults::objectForKey(const QString& key) const {
    QMutexLocker lock(&mutex_);
    if (settings_->contains(key))
        return settings_->value(key);
    return defaults_.value(key);
}

QString UserDefaults::stringForKey(const QString& key) const {
    const QVariant v = objectForKey(key);
    return v.isValid() ? v.toString() : QString();
}

bool UserDefaults::boolForKey(const QString& key) const {
    return objectForKey(key).toBool();
}

qint64 UserDefaults::integerForKey(const QString& key) const {
    // Gives 0 when there is no value or when it can't be converted to an integer.
    return objectForKey(key).toLongLong();
}

bool UserDefaults::hasStoredValue(const QString& key) const {
    QMutexLocker lock(&mutex_);
    return settings_->contains(key);
}

void UserDefaults::setObject(const QString& key, const QVariant& value) {
    QMutexLocker lock(&mutex_);
    // An invalid QVariant acts as a removal, after which the registered default answers.
    if (value.isValid())
        settings_->setValue(key, value);
    else
        settings_->remove(key);
}

void UserDefaults::setString(const QString& key, const QString& value) {
    setObject(key, value);
}

void UserDefaults::setBool(const QString& key, bool value) {
    setObject(key, value);
}

void UserDefaults::setInteger(const QString& key, qint64 value) {
    setObject(key, value);
}

void UserDefaults::removeObjectForKey(const QString& key) {
    QMutexLocker lock(&mutex_);
    settings_->remove(key);
}

bool UserDefaults::synchronize() {
    QMutexLocker lock(&mutex_);
    settings_->sync();
    return settings_->status() == QSettings::NoError;
}

QString UserDefaults::fileName() const {
    QMutexLocker lock(&mutex_);
    return settings_->fileName();
}

void UserDefaults::reopen() {
    QMutexLocker lock(&mutex_);
    // Pending changes are flushed first because the new QSettings is built before the assignment
    // destroys the old one.
    settings_->sync();
    settings_ = std::make_unique<QSettings>();
}

} // namespace quillbay
