#include "ui/platform/MailMessage.h"

#include <QUuid>

namespace quillbay {
namespace {

QByteArray base64Lines(const QByteArray& data) {
    const QByteArray b64 = data.toBase64();
    QByteArray out;
    for (qsizetype i = 0; i < b64.size(); i += 76)
        out += b64.mid(i, 76) + "\r\n";
    return out;
}

QString singleLine(const QString& value) {
    QString v = value;
    v.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return v;
}

// A file name for a Content-Disposition/Content-Type parameter: quotes and backslashes escaped,
// RFC 2047 words for non-ASCII names (what mail programs read).
QByteArray quotedParameter(const QString& value) {
    QByteArray encoded = MailMessage::encodeHeader(value);
    encoded.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + encoded + '"';
}

} // namespace

QByteArray MailMessage::encodeHeader(const QString& value) {
    const QString v = singleLine(value);
    bool ascii = true;
    for (QChar c : v)
        if (c.unicode() > 126 || c.unicode() < 32)
            ascii = false;
    if (ascii)
        return v.toLatin1();
    return "=?UTF-8?B?" + v.toUtf8().toBase64() + "?=";
}

QByteArray MailMessage::crlfBody(const QString& body) {
    QByteArray utf8 = body.toUtf8();
    utf8.replace("\r\n", "\n").replace('\r', '\n');
    utf8.replace("\n", "\r\n");
    return utf8;
}

QByteArray MailMessage::toMime(const QDateTime& date) const {
    const QByteArray boundary =
        "quillbay-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1();
    QByteArray out;
    out += "Date: " + date.toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    out += "From: " + encodeHeader(from) + "\r\n";
    out += "To: " + encodeHeader(to.join(QStringLiteral(", "))) + "\r\n";
    out += "Subject: " + encodeHeader(subject) + "\r\n";
    out += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() +
           "@quillbay>\r\n";
    out += "X-Unsent: 1\r\n";
    out += "MIME-Version: 1.0\r\n";
    out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    out += "--" + boundary + "\r\n";
    out += "Content-Type: text/plain; charset=utf-8\r\n";
    out += "Content-Transfer-Encoding: base64\r\n\r\n";
    out += base64Lines(crlfBody(body));
    for (const Attachment& a : attachments) {
        out += "--" + boundary + "\r\n";
        out += "Content-Type: " + encodeHeader(a.mimeType) +
               "; name=" + quotedParameter(a.fileName) + "\r\n";
        out += "Content-Disposition: attachment; filename=" + quotedParameter(a.fileName) + "\r\n";
        out += "Content-Transfer-Encoding: base64\r\n\r\n";
        out += base64Lines(a.data);
    }
    out += "--" + boundary + "--\r\n";
    return out;
}

} // namespace quillbay
