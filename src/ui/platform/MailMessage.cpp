/*
 * Turns a mail into the bytes of a MIME message. toMime() writes the headers, then the text and
 * each attachment as a base64 part between boundary lines. Subject and addresses pass through
 * encodeHeader() and encodeAddress(), which leave plain ASCII readable and wrap other text in
 * encoded words. Line breaks inside these values become spaces first, so that a value can't split
 * its header.
 */
#include "ui/platform/MailMessage.h"

#include "ui/platform/MailAccount.h"

#include <QUuid>

#include <algorithm>

namespace quillbay {
namespace {

QByteArray base64Lines(const QByteArray& data) {
    const QByteArray b64 = data.toBase64();
    QByteArray out;
    // 100 bytes give 136 base64 characters: a line of 76 and one of 60. Empty data gives no line
    // at all.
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
    QByteArray encoded = MailMessage::encodeHeader(value, false);
    // The backslashes go first; in the other order, those added before quotes would be doubled
    // again.
    encoded.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + encoded + '"';
}

} // namespace

QByteArray MailMessage::encodeHeader(const QString& value, bool fold) {
    const QString v = singleLine(value);
    bool ascii = true;
    // A tab or other control character counts as non-ASCII here and sends the whole value through
    // the encoding.
    for (QChar c : v)
        if (c.unicode() > 126 || c.unicode() < 32)
            ascii = false;
    if (ascii)
        return v.toLatin1();
    // "=?UTF-8?B?" and "?=" take 12 of a word's 75 characters: 63 of base64, so at most 45
    // bytes of UTF-8 per word, never splitting a character.
    constexpr qsizetype maxBytes = 45;
    const QByteArray utf8 = v.toUtf8();
    QByteArray out;
    qsizetype start = 0;
    while (start < utf8.size()) {
        qsizetype end = std::min(start + maxBytes, utf8.size());
        // With 44 ASCII bytes and then a two-byte character, end starts at 45, on the character's
        // second byte, and steps back to 44; the character opens the next word.
        while (end < utf8.size() && end > start && (uchar(utf8[end]) & 0xC0) == 0x80)
            --end; // back to the start of a character
        // Readers drop the white space between two encoded words, so the text joins up again
        // without a gap.
        if (!out.isEmpty())
            out += fold ? "\r\n " : " ";
        out += "=?UTF-8?B?" + utf8.mid(start, end - start).toBase64() + "?=";
        start = end;
    }
    return out;
}

QByteArray MailMessage::encodeAddress(const QString& address) {
    const QString addr = singleLine(MailAccount::addressPart(address));
    const QString name = singleLine(MailAccount::displayName(address));
    if (name.isEmpty())
        return addr.toLatin1();
    bool ascii = true;
    for (QChar c : name)
        if (c.unicode() > 126 || c.unicode() < 32)
            ascii = false;
    QByteArray phrase;
    // A plain name is put in quotes, so that a comma in it isn't read as the end of the address.
    // Encoded words aren't recognised inside quotes, so the other branch adds none.
    if (ascii) {
        phrase = name.toLatin1();
        phrase.replace('\\', "\\\\").replace('"', "\\\"");
        phrase = '"' + phrase + '"';
    } else {
        phrase = encodeHeader(name);
    }
    return phrase + " <" + addr.toUtf8() + ">";
}

QByteArray MailMessage::encodeAddressList(const QStringList& addresses) {
    QByteArray out;
    for (const QString& a : addresses) {
        // The line break plus space folds the header: the next address continues it on a line of
        // its own.
        if (!out.isEmpty())
            out += ",\r\n ";
        out += encodeAddress(a);
    }
    return out;
}

QByteArray MailMessage::crlfBody(const QString& body) {
    QByteArray utf8 = body.toUtf8();
    // CRLF pairs become LF before lone CRs do, or each pair would count as two breaks: "a\r\nb\rc"
    // turns into "a\nb\nc", then into "a\r\nb\r\nc".
    utf8.replace("\r\n", "\n").replace('\r', '\n');
    utf8.replace("\n", "\r\n");
    return utf8;
}

QByteArray MailMessage::toMime(const QDateTime& date, bool draft) const {
    // The parts are base64, whose alphabet has no hyphen, so their content can't be mistaken for
    // this boundary.
    const QByteArray boundary =
        "quillbay-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1();
    QByteArray out;
    out += "Date: " + date.toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    out += "From: " + encodeAddress(from) + "\r\n";
    out += "To: " + encodeAddressList(to) + "\r\n";
    out += "Subject: " + encodeHeader(subject) + "\r\n";
    out += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() +
           "@quillbay>\r\n";
    if (draft)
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
