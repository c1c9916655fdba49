#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <functional>

namespace quillbay::test {

// A small HTTP/1.1 server on 127.0.0.1 (a free port) for tests, served by the event loop of the
// thread that made it; every response closes its connection. Routes answer by method and path;
// an unknown path answers 404. Requests are recorded.
class HttpTestServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray path;                      // with the query
        QMap<QByteArray, QByteArray> headers; // lower-case names
        QByteArray body;
    };
    struct Response {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "text/plain; charset=utf-8";
    };
    using Handler = std::function<Response(const Request&)>;

    HttpTestServer();
    ~HttpTestServer() override;

    quint16 port() const { return server_.serverPort(); }
    QUrl url(const QString& path) const;

    void route(const QByteArray& method, const QByteArray& path, Handler handler);
    void serve(const QByteArray& path, const QByteArray& body, int status = 200);
    // A body without an end: after the headers (no length), chunk after chunk until the client
    // closes the connection; every intervalMilliseconds one chunk, or with 0 as fast as the
    // client takes them.
    void stream(const QByteArray& path, const QByteArray& chunk, int intervalMilliseconds = 0);
    // Body bytes written by stream() routes, and how many of their connections are still open.
    qint64 streamedBytes() const { return streamedBytes_; }
    int openStreams() const { return openStreams_; }

    QList<Request> requests() const { return requests_; }

private:
    void onConnection();
    void startStream(QTcpSocket* socket, const QByteArray& chunk, int intervalMilliseconds);

    QTcpServer server_;
    QHash<QByteArray, Handler> routes_;
    QList<Request> requests_;
    QHash<QByteArray, QPair<QByteArray, int>> streams_;
    qint64 streamedBytes_ = 0;
    int openStreams_ = 0;
};

} // namespace quillbay::test
