#include "testsupport/HttpTestServer.h"

#include <QTcpSocket>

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
    if (!server_.listen(QHostAddress::LocalHost, 0))
        qFatal("HttpTestServer: cannot listen: %s", qPrintable(server_.errorString()));
}

HttpTestServer::~HttpTestServer() {
    server_.close();
}

QUrl HttpTestServer::url(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

void HttpTestServer::route(const QByteArray& method, const QByteArray& path, Handler handler) {
    routes_.insert(method + ' ' + path, std::move(handler));
}

void HttpTestServer::serve(const QByteArray& path, const QByteArray& body, int status) {
    route("GET", path, [body, status](const Request&) { return Response{status, body}; });
}

void HttpTestServer::onConnection() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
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
            const qsizetype length = request.headers.value("content-length", "0").toLongLong();
            if (buffer->size() < headerEnd + 4 + length)
                return;
            request.body = buffer->mid(headerEnd + 4, length);
            buffer->clear();
            requests_.append(request);

            QByteArray routePath = request.path;
            if (const qsizetype q = routePath.indexOf('?'); q >= 0)
                routePath.truncate(q);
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
            socket->disconnectFromHost();
        });
    }
}

} // namespace quillbay::test
