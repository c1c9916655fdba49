/*
 * Runs a mail server as a Python child process and reads back the mail it stored. The constructor
 * picks a port, starts the process and polls it until a connection succeeds, so a test can send
 * mail as soon as construction returns. Reading goes through a second Python script, which prints
 * the stored mail as JSON. The waits block the calling thread and need no running event loop. A
 * failed start only logs a warning, so tests should check isRunning() first.
 */
#include "testsupport/SmtpTestServer.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

namespace quillbay::test {
namespace {
const QString kPython = QStringLiteral(QUILLBAY_SYSTEM_PYTHON);
const QString kSupportDir = QStringLiteral(QUILLBAY_TEST_SUPPORT_DIR);

// The port is free again once the probe is destroyed, so another process can take it before the
// server does; each new attempt in the constructor therefore asks for another port.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Only the connection decides the result; the greeting and the QUIT exchange are waited for but
// not checked.
bool accepts(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    const bool ok = socket.waitForConnected(200);
    if (ok) {
        // Wait for the greeting so the server does not log a broken connection.
        socket.waitForReadyRead(500);
        socket.write("QUIT\r\n");
        socket.waitForBytesWritten(200);
        socket.waitForReadyRead(200);
    }
    return ok;
}
} // namespace

// Members are destroyed in reverse order, so the process object goes before the folder its server
// writes to.
struct SmtpTestServer::Impl {
    QTemporaryDir dir;
    QProcess process;
};

SmtpTestServer::SmtpTestServer(const QString& user, const QString& password)
    : impl_(std::make_unique<Impl>()) {
    const QString maildir = impl_->dir.filePath(QStringLiteral("Maildir"));
    for (int attempt = 0; attempt < 3; ++attempt) {
        port_ = freePort();
        QStringList args;
        // Without a user the stock aiosmtpd module runs with its Mailbox handler; otherwise the
        // support script takes the port, folder and credentials.
        if (user.isEmpty())
            args = {QStringLiteral("-m"),
                    QStringLiteral("aiosmtpd"),
                    QStringLiteral("-n"),
                    QStringLiteral("-l"),
                    QStringLiteral("127.0.0.1:%1").arg(port_),
                    QStringLiteral("-c"),
                    QStringLiteral("aiosmtpd.handlers.Mailbox"),
                    maildir};
        else
            args = {kSupportDir + QStringLiteral("/smtp_auth_server.py"), QString::number(port_),
                    maildir, user, password};
        impl_->process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        impl_->process.start(kPython, args);
        if (!impl_->process.waitForStarted(10000))
            continue;
        QDeadlineTimer deadline(20000);
        // Ends early when the process exits, for instance because its port was taken, instead of
        // using up the 20 seconds.
        while (!deadline.hasExpired() && impl_->process.state() == QProcess::Running) {
            if (accepts(port_))
                return;
            QThread::msleep(20);
        }
        // A QProcess cannot be started again while it is running, so it must be gone before the
        // next attempt.
        impl_->process.kill();
        impl_->process.waitForFinished(5000);
    }
    qWarning("SmtpTestServer: aiosmtpd did not start");
}

SmtpTestServer::~SmtpTestServer() {
    if (impl_->process.state() != QProcess::NotRunning) {
        // Ask politely first, and kill only if the server is still there after 10 seconds.
        impl_->process.terminate();
        if (!impl_->process.waitForFinished(10000)) {
            impl_->process.kill();
            impl_->process.waitForFinished(5000);
        }
    }
}

bool SmtpTestServer::isRunning() const {
    return impl_->process.state() == QProcess::Running;
}

QString SmtpTestServer::url() const {
    return QStringLiteral("smtp://127.0.0.1:%1").arg(port_);
}

QList<SmtpTestServer::Message> SmtpTestServer::messages() const {
    return readMessages(impl_->dir.filePath(QStringLiteral("Maildir")));
}

QList<SmtpTestServer::Message> SmtpTestServer::readMessages(const QString& path) {
    QProcess reader;
    reader.start(kPython, {kSupportDir + QStringLiteral("/read_mail.py"), path});
    // A failed or late reader gives an empty list, just like an empty mailbox; only the warning
    // tells them apart.
    if (!reader.waitForFinished(20000) || reader.exitCode() != 0) {
        qWarning("read_mail.py failed: %s", reader.readAllStandardError().constData());
        return {};
    }
    QList<Message> out;
    for (const QJsonValue& v : QJsonDocument::fromJson(reader.readAllStandardOutput()).array()) {
        const QJsonObject o = v.toObject();
        Message m;
        m.subject = o.value("subject").toString();
        m.from = o.value("from").toString();
        m.to = o.value("to").toString();
        m.rcptTo = o.value("rcpt_to").toString();
        m.body = o.value("body").toString();
        // JSON strings cannot carry arbitrary bytes, so the raw message and attachment data travel
        // as base64.
        m.raw = QByteArray::fromBase64(o.value("raw").toString().toLatin1());
        for (const QJsonValue& a : o.value("attachments").toArray()) {
            const QJsonObject ao = a.toObject();
            m.attachments.append({ao.value("filename").toString(),
                                  ao.value("content_type").toString(),
                                  QByteArray::fromBase64(ao.value("data").toString().toLatin1())});
        }
        out.append(m);
    }
    return out;
}

} // namespace quillbay::test
