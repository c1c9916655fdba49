#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>

#include <memory>

namespace quillbay::test {

// A real SMTP server (aiosmtpd, run with Debian's /usr/bin/python3) on 127.0.0.1 and a free
// port, storing what it receives in a Maildir of a temporary folder; started by the constructor
// and stopped by the destructor. With a user name it requires AUTH (PLAIN/LOGIN without TLS).
class SmtpTestServer {
public:
    struct Attachment {
        QString fileName;
        QString contentType;
        QByteArray data;
    };
    struct Message {
        QString subject;
        QString from;
        QString to;     // the To header
        QString rcptTo; // the envelope recipients, as the server recorded them
        QString body;
        QList<Attachment> attachments;
        QByteArray raw; // the whole message as the server stored it
    };

    SmtpTestServer(const QString& user = {}, const QString& password = {});
    ~SmtpTestServer();
    SmtpTestServer(const SmtpTestServer&) = delete;
    SmtpTestServer& operator=(const SmtpTestServer&) = delete;

    bool isRunning() const;
    quint16 port() const { return port_; }
    QString url() const; // "smtp://127.0.0.1:PORT"
    QList<Message> messages() const;

    // Reads a single .eml file the same way.
    static QList<Message> readMessages(const QString& path);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    quint16 port_ = 0;
};

} // namespace quillbay::test
