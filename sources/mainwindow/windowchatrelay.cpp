#include "windowchatrelay.h"

#include <centralwidget.h>
#include <chatclient.h>
#include <chatcontroller.h>
#include <profile.h>
#include <serverconfiguration.h>
#include <settings.h>
#include <utilities.h>

WindowChatRelay::WindowChatRelay(QObject *parent)
    : QObject(parent)
{
    // The window owns the client, as it owns its other services.
    m_client = new ChatClient(parent);
    Profile *profile = Profile::instance();
    m_client->setInfo(profile->getNickname(), profile->getUserID(), profile->accessToken());
    connect(profile, &Profile::newNickname, m_client, &ChatClient::renameUser);
    // The profile read of the second stage may bring the name and id later:
    // the next join uses them.
    connect(profile, &Profile::loadFinished, m_client, [this](bool success) {
        if (!success)
            return;
        Profile *current = Profile::instance();
        m_client->setInfo(current->getNickname(), current->getUserID(), current->accessToken());
    });
}

void WindowChatRelay::connectTab(CentralWidget *tab)
{
    ChatClient *client = m_client;
    // The server's news reach the tab's chat.
    connect(client, &ChatClient::messageReceived, tab, &CentralWidget::chatMessageReceived);
    connect(client, &ChatClient::onlineListReceived, tab, &CentralWidget::chatOnlineListReceived);
    connect(client, &ChatClient::newUserJoined, tab, &CentralWidget::chatNewUser);
    connect(client, &ChatClient::roomLeft, tab, &CentralWidget::chatUserLeft);
    connect(client, &ChatClient::historyReceived, tab, &CentralWidget::chatHistoryReceived);
    connect(client, &ChatClient::userRenamed, tab, &CentralWidget::chatUserRename);
    connect(client, &ChatClient::roomReadyChanged, tab, &CentralWidget::chatOnlineChanged);

    // The tab's requests reach the server.
    connect(tab, &CentralWidget::sendChatMessage, client, &ChatClient::sendChatMessage);
    connect(tab, &CentralWidget::chatHistoryRequest, client, &ChatClient::requestHistoryData);
    connect(tab, &CentralWidget::connectToChatRoom, client, [client] {
        client->startConnect(ServerConfiguration::instance()->getDataServicesServerAddress());
        client->joinChatRoom();
    });
    connect(tab, &CentralWidget::chatRoomClosed, client, [client] {
        client->roomClosed();
        client->stopConnect();
    });

    // The messages seen so far go to the tab that asks, only.
    const auto shareWith = [client](CentralWidget *receiver) {
        const QMetaObject::Connection link =
            connect(client, &ChatClient::shareControllerModel, receiver, &CentralWidget::shareControllerModel);
        client->sharedModelRequested();
        disconnect(link);
    };
    connect(tab, &CentralWidget::sharedModelRequested, client, [tab, shareWith] { shareWith(tab); });

    // The server-messages switch is stored by the view that changed it; the
    // other tabs take the stored value.
    connect(tab, &CentralWidget::notifyOtherControllersDisplayServerMessage, this, [this, tab] {
        const bool display = Settings(Utilities::getMainSettingsFilePath())
                                 .value(ChatController::DISPLAY_SERVER_MESSAGES_KEY)
                                 .toBool();
        if (!m_tabs)
            return;
        for (CentralWidget *other : qAsConst(*m_tabs)) {
            if (other != tab)
                emit other->displayServerMessages(display);
        }
    });

    // The tab's news chat asked for the shared rows while the tab was being
    // built, before this wiring: it gets them now, once. Its chat hears how
    // the room stands, as it has heard nothing of it yet.
    shareWith(tab);
    emit tab->chatOnlineChanged(client->isRoomReady());
}
