#pragma once

// What the chat tests share: a chat server on loopback whose joins are
// checked against an account server's sessions, a small market for the
// crowd's symbols, and one tab's two chat controllers wired to a client the
// way the tab and the window wire them.

#include <accountserver.h>
#include <chatclient.h>
#include <chatcontroller.h>
#include <chatserver.h>
#include <newschatcontroller.h>
#include <syntheticmarket.h>

#include <QObject>
#include <QList>
#include <QMetaObject>

#include <memory>

struct ChatPeers
{
    SyntheticMarket market{SyntheticMarket::smallUniverse(40, 11)};
    AccountServer account;
    std::unique_ptr<ChatServer> server;
    AccountServer::Session session;

    // A server with the crowd's history of the last days; returns false when
    // it cannot listen.
    bool start(const ChatServer::Options &options = ChatServer::Options())
    {
        server = std::make_unique<ChatServer>(&market, &account, options);
        const auto signedIn = account.signIn(AccountServer::demoEmail, AccountServer::demoPassword);
        if (!signedIn)
            return false;
        session = *signedIn;
        return server->listen();
    }

    QString userId() const { return QString::number(account.account().id); }
    QString token() const { return QString::fromStdString(session.accessToken); }

    // The client as the window sets it up: the user's name, id and token.
    void signIn(ChatClient &client, const QString &name = QStringLiteral("Ann")) const
    {
        client.setInfo(name, userId(), token());
    }
};

// One tab's chat: its two controllers, wired between themselves as the tab
// wires them and to the client as the window's relays will.
class ChatTab : public QObject
{
public:
    ChatTab(ChatClient *client, MarketDataProvider *provider)
        : symbolChat(provider, nullptr)
        , newsChat(provider, nullptr)
        , m_client(client)
    {
        // Between the two controllers (the tab's own table).
        connect(&symbolChat, &ChatController::sessionMessageReceived, &newsChat, &NewsChatController::updateMessages);
        connect(&symbolChat, &ChatController::historicalMessagesReceived, &newsChat,
                &NewsChatController::historyMessagesReceived);
        connect(&symbolChat, &ChatController::updateNewsController, &newsChat,
                &NewsChatController::updateMessagesUserRenamed);
        connect(&newsChat, &NewsChatController::symbolClicked, &symbolChat, &ChatController::symbolClicked);
        connect(&newsChat, &NewsChatController::sendNewChatMessage, &symbolChat, &ChatController::sendChatMessage);

        // Between the client and this tab.
        m_links << connect(client, &ChatClient::messageReceived, &symbolChat, &ChatController::updateMessages)
                << connect(client, &ChatClient::onlineListReceived, &symbolChat, &ChatController::updateUsersList)
                << connect(client, &ChatClient::newUserJoined, &symbolChat, &ChatController::newUserJoined)
                << connect(client, &ChatClient::roomLeft, &symbolChat, &ChatController::userLeft)
                << connect(client, &ChatClient::historyReceived, &symbolChat,
                           &ChatController::historyMessagesReceived)
                << connect(client, &ChatClient::userRenamed, &symbolChat, &ChatController::userRenamed)
                << connect(client, &ChatClient::roomReadyChanged, &symbolChat, &ChatController::setOnline)
                << connect(&symbolChat, &ChatController::sendNewChatMessage, client, &ChatClient::sendChatMessage)
                << connect(&symbolChat, &ChatController::chatHistoryRequested, client, &ChatClient::requestHistoryData);
        // The shared rows go to the tab that asked, only.
        m_links << connect(&newsChat, &NewsChatController::needSharedModel, client, [this] {
            const auto link = connect(m_client, &ChatClient::shareControllerModel, &newsChat,
                                      &NewsChatController::sharedModelReceived);
            m_client->sharedModelRequested();
            disconnect(link);
        });
        symbolChat.setOnline(client->isRoomReady());
    }

    // The tab opens its chat: connection and room.
    void open(const QString &address)
    {
        m_client->startConnect(address);
        m_client->joinChatRoom();
    }

    // The tab's chat goes: room, then connection.
    void close()
    {
        m_client->roomClosed();
        m_client->stopConnect();
        for (const auto &link : qAsConst(m_links))
            disconnect(link);
        m_links.clear();
    }

    ChatController symbolChat;
    NewsChatController newsChat;

private:
    ChatClient *m_client;
    QList<QMetaObject::Connection> m_links;
};
