#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace quillbay {

// The SMTP account that mail goes out through, kept in the user defaults (never its password;
// see MailPasswords). The server is an address "smtps://host[:port]" (TLS from the start) or
// "smtp://host[:port]" (STARTTLS required, unless the host is a loopback address); a bare host
// name means smtps.
struct MailAccount {
    static constexpr const char* kServerKey = "mail_server";
    static constexpr const char* kUsernameKey = "mail_username";
    static constexpr const char* kSenderKey = "mail_sender";
    static constexpr const char* kRecipientsKey = "mail_recipients";

    enum class Security { ImplicitTls, StartTlsRequired, StartTlsIfOffered, Unsupported };

    QString server;
    QString username;       // empty: no authentication
    QString sender;         // the From address
    QStringList recipients; // the default To addresses

    static MailAccount current();
    void save() const;

    // A server address and a valid sender address.
    bool isConfigured() const;
    QUrl serverUrl() const; // invalid when the address cannot be used
    Security security() const;
    bool needsPassword() const { return !username.isEmpty(); }
    // Names the account in the keyring and in the session's password memory.
    QString keychainKey() const;

    static bool isValidAddress(const QString& address);
    // The bare address of "Display Name <someone@example.org>" or of a bare address; the display
    // name (empty for a bare address).
    static QString addressPart(const QString& address);
    static QString displayName(const QString& address);
    // "a@x, b@y; c@z" -> the addresses, trimmed, empty entries dropped.
    static QStringList splitAddresses(const QString& text);
    static bool isLoopbackHost(const QString& host);
};

} // namespace quillbay
