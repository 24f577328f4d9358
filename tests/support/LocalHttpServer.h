#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QStringList>
#include <QTcpSocket>
#include <vector>

#include "TestHttpServer.h"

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
class LocalHttpServer : public TestHttpServer {
public:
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
    // The next `count` requests are recorded but never answered.
    void holdNext(int count) { holding_ = count; }

private:
    void serve(QTcpSocket* socket, QByteArray& buffer) override {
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

    std::vector<HttpRequest> requests_;
    int holding_ = 0;
};

}  // namespace grubble::testing
