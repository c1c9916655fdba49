/*
 * Answers HTTP requests for tests out of registered tables, driven by socket signals. Bytes from a
 * connection collect in its own buffer until one whole request is there; the request is recorded,
 * then looked up as "METHOD path", first among the streams and then among the routes. A route
 * sends one response and disconnects, while a stream keeps writing until the client leaves.
 * Nothing here blocks, so a test must keep its event loop turning while it waits for an answer.
 */
#include "testsupport/HttpTestServer.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace quillbay::test {
namespace {
QByteArray reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}
} // namespace

HttpTestServer::HttpTestServer() {
    connect(&server_, &QTcpServer::newConnection, this, &HttpTestServer::onConnection);
    // Port 0 lets the system choose a free port, so test processes running side by side do not
    // collide.
    if (!server_.listen(QHostAddress::LocalHost, 0))
        qFatal("HttpTestServer: cannot listen: %s", qPrintable(server_.errorString()));
}

HttpTestServer::~HttpTestServer() {
    server_.close();
}

QUrl HttpTestServer::url(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

// The key is the exact text "GET /a", so case matters, and a second call with the same key
// replaces the first handler.
void HttpTestServer::route(const QByteArray& method, const QByteArray& path, Handler handler) {
    routes_.insert(method + ' ' + path, std::move(handler));
}

void HttpTestServer::serve(const QByteArray& path, const QByteArray& body, int status) {
    route("GET", path, [body, status](const Request&) { return Response{status, body}; });
}

void HttpTestServer::stream(const QByteArray& path, const QByteArray& chunk,
                            int intervalMilliseconds) {
    streams_.insert("GET " + path, {chunk, intervalMilliseconds});
}

void HttpTestServer::onConnection() {
    // One newConnection signal can stand for several waiting connections, so take them until none
    // is left.
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // A request may arrive in pieces over several readyRead signals; the shared buffer keeps
        // them between calls.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
            if (headerEnd < 0)
                return;
            Request request;
            const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.path = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                           lines[i].mid(colon + 1).trimmed());
            }
            // A missing or unreadable length counts as 0. With headerEnd 80 and length 10 the
            // request is whole at 94 bytes, 4 of them for the blank line; until then each signal
            // parses the headers anew.
            const qsizetype length = request.headers.value("content-length", "0").toLongLong();
            if (buffer->size() < headerEnd + 4 + length)
                return;
            request.body = buffer->mid(headerEnd + 4, length);
            buffer->clear();
            requests_.append(request);

            // The recorded request keeps its query, but "/a?x=1" is looked up as "/a".
            QByteArray routePath = request.path;
            if (const qsizetype q = routePath.indexOf('?'); q >= 0)
                routePath.truncate(q);
            if (const auto s = streams_.constFind(request.method + ' ' + routePath);
                s != streams_.constEnd()) {
                startStream(socket, s->first, s->second);
                return;
            }
            const auto it = routes_.constFind(request.method + ' ' + routePath);
            const Response response =
                it != routes_.constEnd() ? (*it)(request) : Response{404, "not found"};
            QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                             reason(response.status) + "\r\n";
            out += "Content-Type: " + response.contentType + "\r\n";
            out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
            out += "Connection: close\r\n\r\n";
            out += response.body;
            socket->write(out);
            // Closes only after the pending bytes are written, so the response is not cut short.
            socket->disconnectFromHost();
        });
    }
}

void HttpTestServer::startStream(QTcpSocket* socket, const QByteArray& chunk, int interval) {
    // From here on client input must not be parsed as another request, which would start a second
    // stream on this socket.
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    ++openStreams_;
    connect(socket, &QTcpSocket::disconnected, this, [this] { --openStreams_; });
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n");
    QPointer<QTcpSocket> guard(socket);
    auto send = [this, guard, chunk] {
        if (!guard || guard->state() != QAbstractSocket::ConnectedState)
            return;
        guard->write(chunk);
        // Counts bytes handed to the socket, which can be more than the client has read.
        streamedBytes_ += chunk.size();
    };
    if (interval > 0) {
        // The socket owns the timer, so the chunks end when the socket is deleted.
        auto* timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, send);
        timer->start(interval);
        send();
        return;
    }
    // As fast as the client reads: top the socket's buffer up whenever it drains.
    connect(socket, &QTcpSocket::bytesWritten, socket, [guard, send] {
        // Each drain adds one chunk unless 262144 bytes or more are waiting, so a client that
        // stops reading does not make the buffer grow without end.
        if (guard && guard->bytesToWrite() < 256 * 1024)
            send();
    });
    send();
}

} // namespace quillbay::test
