#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace quillbay {

// The mail account's password: never in the settings. It is kept in memory for the session once
// typed (or read from the keyring), and in the system keyring through QtKeychain where the build
// has it and a keyring answers. Keyring jobs are asynchronous; their answers arrive on the main
// thread. Tests turn the keyring off so they never touch the developer's keyring.
class MailPasswords {
public:
    static std::optional<QString> sessionPassword(const QString& key);
    static void setSessionPassword(const QString& key, const QString& password);
    static void forgetSessionPassword(const QString& key);

    static bool isKeychainAvailable(); // built with QtKeychain and not turned off
    static void setKeychainEnabled(bool enabled);

    // Reads the keyring; the answer is empty when it holds none or there is no keyring. Skipped
    // when the context is deleted first.
    static void readFromKeychain(const QString& key, QObject* context,
                                 std::function<void(std::optional<QString>)> done);
    static void writeToKeychain(const QString& key, const QString& password);
    static void deleteFromKeychain(const QString& key);
};

} // namespace quillbay
