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
    // attachment in base64), lines ending in CRLF: the content of a draft .eml file.
    QByteArray toMime(const QDateTime& date = QDateTime::currentDateTime()) const;

    // A header value with line breaks removed (no header injection), in RFC 2047 form when it
    // is not plain ASCII.
    static QByteArray encodeHeader(const QString& value);
    // The body with every line break as CRLF.
    static QByteArray crlfBody(const QString& body);
};

} // namespace quillbay
