#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <map>
#include <vector>

namespace grubble::testing {

// One request as the server read it. Header names are lower case.
struct HttpRequest {
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers;
    QByteArray body;

    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// A tiny HTTP/1.1 server on 127.0.0.1: records every request and answers 200 with an empty
// body, keeping connections alive. holdNext() makes it a server that reads and never answers.
class LocalHttpServer {
public:
    LocalHttpServer() = default;
    ~LocalHttpServer() {
        // The sockets die with the server; they must not call back into a half-gone this.
        for (const auto& open : buffers_) {
            open.first->disconnect();
        }
        server_.close();
    }
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    // On `port`, or any free one when 0.
    bool listen(quint16 port = 0) {
        if (!server_.listen(QHostAddress::LocalHost, port)) {
            return false;
        }
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] { accept(); });
        return true;
    }

    quint16 port() const { return server_.serverPort(); }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

    const std::vector<HttpRequest>& requests() const { return requests_; }
    // The "event" of each request's JSON body, in the order they arrived.
    QStringList events() const {
        QStringList names;
        for (const HttpRequest& request : requests_) {
            names << request.json().value(QStringLiteral("event")).toString();
        }
        return names;
    }
    int connectionsAccepted() const { return accepted_; }
    int connectionsOpen() const { return static_cast<int>(buffers_.size()); }

    // The next `count` requests are recorded but never answered.
    void holdNext(int count) { holding_ = count; }

private:
    void accept() {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            ++accepted_;
            buffers_[socket];
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                buffers_[socket] += socket->readAll();
                serve(socket);
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                buffers_.erase(socket);
                socket->deleteLater();
            });
        }
    }

    void serve(QTcpSocket* socket) {
        QByteArray& buffer = buffers_[socket];
        while (true) {
            const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
            if (headEnd < 0) {
                return;
            }
            const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
            HttpRequest request;
            const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
            request.method = requestLine.value(0);
            request.path = requestLine.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0) {
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                           lines[i].mid(colon + 1).trimmed());
                }
            }
            const qsizetype length = request.headers.value("content-length", "0").toLongLong();
            if (buffer.size() < headEnd + 4 + length) {
                return;
            }
            request.body = buffer.mid(headEnd + 4, length);
            buffer.remove(0, headEnd + 4 + length);
            requests_.push_back(request);
            if (holding_ > 0) {
                --holding_;
                continue;
            }
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
        }
    }

    std::map<QTcpSocket*, QByteArray> buffers_;
    std::vector<HttpRequest> requests_;
    int accepted_ = 0;
    int holding_ = 0;
    QTcpServer server_;
};

}  // namespace grubble::testing
