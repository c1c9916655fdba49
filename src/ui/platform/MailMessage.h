#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace quillbay {

// A plain-text mail with attachments, as the composer holds it.
struct MailMessage {
    struct Attachment {
        QByteArray data;
        QString mimeType;
        QString fileName;
    };

    QString from;
    QStringList to;
    QString subject;
    QString body;
    QList<Attachment> attachments;

    // The message as RFC 5322 text with MIME parts (multipart/mixed: the UTF-8 body, then each
    // attachment in base64), lines ending in CRLF: what is submitted, and (marked unsent) the
    // content of a draft .eml file. The one writer of the application's mail.
    QByteArray toMime(const QDateTime& date = QDateTime::currentDateTime(),
                      bool draft = true) const;

    // A header value with line breaks removed (no header injection), in RFC 2047 form when it
    // is not plain ASCII: encoded words of at most 75 characters, each whole UTF-8 characters,
    // folded onto lines of their own (or, unfolded, separated by spaces for a parameter).
    static QByteArray encodeHeader(const QString& value, bool fold = true);
    // One address, "Display Name <someone@example.org>" or a bare address, as a header writes it:
    // the name as encoded words or a quoted string, the address as it is.
    static QByteArray encodeAddress(const QString& address);
    // Addresses separated by commas, each on a line of its own after the first.
    static QByteArray encodeAddressList(const QStringList& addresses);
    // The body with every line break as CRLF.
    static QByteArray crlfBody(const QString& body);
};

} // namespace quillbay
