/*
 * Gives an account test a running peer, a server list that names it and a record of the message
 * boxes. start() works in a fixed order: the peer comes up, its authority certificate is written
 * and stored as a setting, a local web host serves the list, and the program loads that list until
 * AccountApi reports the peer's address. The recording presenter goes in last, so reset() needs a
 * start() that returned true. LogCapture stands apart and keeps its lines in statics shared by the
 * whole process.
 */
#pragma once

// Shared set-up of the account tests: the account peer over HTTPS, its
// authority trusted through the program's own setting, the server list
// pointing the program at it, and message boxes recorded instead of shown.

#include <accountapi.h>
#include <accountserver.h>
#include <messagepresenter.h>
#include <serverconfiguration.h>
#include <settings.h>
#include <utilities.h>

#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

struct RecordedBox {
    MessagePresenter::Kind kind;
    QString title;
    QString text;
    Qt::WindowModality modality;
    Qt::TextFormat format;
    bool blocking;
};

class RecordingPresenter : public MessagePresenter
{
public:
    QList<RecordedBox> boxes;
    QMessageBox::StandardButton answer = QMessageBox::Cancel;

    // Returns at once with the preset answer, so the code under test runs on as if the user had
    // pressed that button. The call carries no modality or format, so fixed values fill those
    // fields; blocking tells such a box from one recorded by open().
    QMessageBox::StandardButton show(Kind kind, QWidget *, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        boxes.append({kind, title, text, Qt::ApplicationModal, Qt::AutoText, true});
        return answer;
    }
    void open(Kind kind, QWidget *, const QString &title, const QString &text, Qt::WindowModality modality,
              Qt::TextFormat format) override
    {
        boxes.append({kind, title, text, modality, format, false});
    }
};

// Serves one JSON document to every GET, as the server list's web server.
class ServerListHost
{
public:
    bool start(const QByteArray &document)
    {
        m_document = document;
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    // Content-Length counts the document's bytes, and "Connection: close" agrees
                    // with the disconnect below: one reply per connection.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                                  "Content-Length: "
                                  + QByteArray::number(m_document.size()) + "\r\n\r\n" + m_document);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // Port 0 lets the system pick a free port, so url() has a usable address only after this
        // call has succeeded.
        return m_server.listen(QHostAddress::LocalHost, 0);
    }
    QString url() const
    {
        return QStringLiteral("http://127.0.0.1:%1/servers_2.1.json").arg(m_server.serverPort());
    }

private:
    QTcpServer m_server;
    QByteArray m_document;
};

// Log lines of the code under test, for waiting on outcomes that show
// nowhere else.
class LogCapture
{
public:
    // The handler found here is kept and called after each line is recorded, so the messages still
    // reach the test's output. Keep to one capture at a time: a second would find handle() itself
    // as the previous handler and call it without end.
    LogCapture() { previous() = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture() { qInstallMessageHandler(previous()); }
    static QStringList &lines()
    {
        static QStringList captured;
        return captured;
    }
    static bool contains(const QString &text)
    {
        for (const QString &line : lines()) {
            if (line.contains(text))
                return true;
        }
        return false;
    }

private:
    static QtMessageHandler &previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        lines().append(message);
        if (previous())
            previous()(type, context, message);
    }
};

class AccountFixture
{
public:
    AccountServer server;
    RecordingPresenter *presenter = nullptr;
    QTemporaryDir dir;
    QString caFile;
    ServerListHost serverList;

    // Starts everything and points the program at the peer; returns false
    // (after a QWARN) when something cannot start.
    bool start()
    {
        if (server.start() < 0 || !dir.isValid()) {
            qWarning("account peer did not start");
            return false;
        }
        caFile = dir.filePath(QStringLiteral("account-ca.pem"));
        if (!server.writeCaCertificate(caFile.toStdString()))
            return false;
        trustAuthority(true);

        QJsonObject list{{QStringLiteral("subscriptionServer"), QString::fromStdString(server.baseAddress())}};
        if (!serverList.start(QJsonDocument(list).toJson()))
            return false;
        Settings(Utilities::getMainSettingsFilePath())
            .setValue(QStringLiteral("serverListAddress"), serverList.url());
        // The list's address has to be stored before the list is asked for, and the wait has to
        // end before serverAddress() is compared with the peer's address.
        ServerConfiguration::instance()->getServerList();
        ServerConfiguration::instance()->waitForServerList();
        if (AccountApi::serverAddress() != QString::fromStdString(server.baseAddress())) {
            qWarning("server list was not applied");
            return false;
        }

        auto recording = std::make_unique<RecordingPresenter>();
        // The plain pointer is taken before the move, because install() takes over the ownership.
        presenter = recording.get();
        MessagePresenter::install(std::move(recording));
        return true;
    }

    void trustAuthority(bool trust)
    {
        // Withdrawing the trust stores an empty path under the same key instead of removing the
        // key.
        Settings(Utilities::getMainSettingsFilePath())
            .setValue(QLatin1String(AccountApi::extraCaFileKey), trust ? caFile : QString());
    }

    // Puts back the demo account and clears faults and the request log.
    void reset()
    {
        server.setFault(AccountServer::Fault::None);
        server.setRefusalMessage({});
        server.setProfileReply(std::nullopt);
        server.setTakenNicknames({});
        server.setAccount(AccountServer::demoAccount());
        server.clearRequests();
        // presenter is null until start() has got to its end, so reset() must not run before that.
        presenter->boxes.clear();
    }

    static QString text(const std::string &s) { return QString::fromStdString(s); }

    static QString header(const AccountServer::RecordedRequest &request, const char *name)
    {
        const auto it = request.headers.find(name);
        return it == request.headers.end() ? QString() : QString::fromStdString(it->second);
    }
};
