/*
 * Reads and writes the mail account's settings and derives from them what sending needs. The kind
 * of encryption, the keyring key and isConfigured() all build on serverUrl(), so an unusable
 * address shows as an invalid URL, as Security::Unsupported and as an account that isn't
 * configured. The address helpers take apart "Name <address>" entries and are static, as they also
 * serve for recipients.
 */
#include "ui/platform/MailAccount.h"

#include "ui/platform/UserDefaults.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace quillbay {

MailAccount MailAccount::current() {
    UserDefaults& d = UserDefaults::standardUserDefaults();
    MailAccount a;
    a.server = d.stringForKey(kServerKey).trimmed();
    a.username = d.stringForKey(kUsernameKey).trimmed();
    a.sender = d.stringForKey(kSenderKey).trimmed();
    a.recipients = splitAddresses(d.stringForKey(kRecipientsKey));
    return a;
}

void MailAccount::save() const {
    UserDefaults& d = UserDefaults::standardUserDefaults();
    d.setString(kServerKey, server.trimmed());
    d.setString(kUsernameKey, username.trimmed());
    d.setString(kSenderKey, sender.trimmed());
    d.setString(kRecipientsKey, recipients.join(QStringLiteral(", ")));
    d.synchronize();
}

bool MailAccount::isConfigured() const {
    return serverUrl().isValid() && security() != Security::Unsupported && isValidAddress(sender);
}

QUrl MailAccount::serverUrl() const {
    if (server.isEmpty())
        return {};
    QString text = server;
    if (!text.contains(QStringLiteral("://")))
        text.prepend(QStringLiteral("smtps://"));
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return {};
    return url;
}

MailAccount::Security MailAccount::security() const {
    const QUrl url = serverUrl();
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("smtps"))
        return Security::ImplicitTls;
    if (scheme == QLatin1String("smtp"))
        return isLoopbackHost(url.host()) ? Security::StartTlsIfOffered
                                          : Security::StartTlsRequired;
    // An invalid URL has an empty scheme and so ends here too.
    return Security::Unsupported;
}

QString MailAccount::keychainKey() const {
    const QUrl url = serverUrl();
    // The port is 0 unless the address names one, so adding an explicit port to the setting gives
    // another key, under which a password stored earlier isn't found.
    return QStringLiteral("smtp:%1@%2:%3").arg(username, url.host()).arg(url.port(0));
}

bool MailAccount::isValidAddress(const QString& address) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^[^\s<>()\[\],;:"@\\]+@[^\s<>()\[\],;:"@\\]+$)"));
    // Just the shape is checked: one @ with text on both sides, free of spaces and delimiters. The
    // domain needs no dot, so "a@x" passes.
    return pattern.match(addressPart(address)).hasMatch();
}

QString MailAccount::addressPart(const QString& address) {
    // "Display Name <someone@example.org>": the part in angle brackets.
    static const QRegularExpression named(QStringLiteral(R"(^[^<>]*<([^<>]+)>\s*$)"));
    const auto match = named.match(address.trimmed());
    return match.hasMatch() ? match.captured(1).trimmed() : address.trimmed();
}

QString MailAccount::displayName(const QString& address) {
    static const QRegularExpression named(QStringLiteral(R"(^([^<>]*)<[^<>]+>\s*$)"));
    const auto match = named.match(address.trimmed());
    if (!match.hasMatch())
        return {};
    QString name = match.captured(1).trimmed();
    // Quotes around the name are dropped, since MailMessage::encodeAddress() adds its own and
    // would escape these.
    if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
        name = name.mid(1, name.size() - 2);
    return name;
}

QStringList MailAccount::splitAddresses(const QString& text) {
    QStringList out;
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    for (const QString& part : text.split(separators)) {
        const QString a = part.trimmed();
        if (!a.isEmpty())
            out.append(a);
    }
    return out;
}

bool MailAccount::isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    // setAddress() parses numeric addresses and looks up no names, so a host name other than
    // localhost answers false even if it resolves to this machine.
    return address.setAddress(host) && address.isLoopback();
}

} // namespace quillbay
