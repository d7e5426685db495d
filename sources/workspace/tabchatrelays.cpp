/*
 * Connects a tab with its chat and news chat controllers so that the three work together through
 * signals alone. Incoming chat traffic goes from the tab to the chat controller, which passes
 * messages on to the news chat; what the news chat sends goes back through the chat controller to
 * reach the tab. Only the shared model passes directly between tab and news chat. Call it once for
 * the same three objects, before they emit anything that matters: a second call would double every
 * delivery, and earlier signals are lost.
 */
#include "tabchatrelays.h"

#include "centralwidget.h"

#include <chatcontroller.h>
#include <newschatcontroller.h>

void TabChatRelays::wire(CentralWidget *tab, ChatController *chat, NewsChatController *newsChat)
{
    QObject::connect(tab, &CentralWidget::chatMessageReceived, chat, &ChatController::updateMessages);
    QObject::connect(tab, &CentralWidget::chatOnlineListReceived, chat, &ChatController::updateUsersList);
    QObject::connect(tab, &CentralWidget::chatNewUser, chat, &ChatController::newUserJoined);
    QObject::connect(tab, &CentralWidget::chatUserLeft, chat, &ChatController::userLeft);
    QObject::connect(tab, &CentralWidget::chatHistoryReceived, chat, &ChatController::historyMessagesReceived);
    QObject::connect(tab, &CentralWidget::chatUserRename, chat, &ChatController::userRenamed);
    QObject::connect(tab, &CentralWidget::chatOnlineChanged, chat, &ChatController::setOnline);
    // The answering half of a pair: the news chat asks through needSharedModel, connected further
    // down, and receives the model here.
    QObject::connect(tab, &CentralWidget::shareControllerModel, newsChat, &NewsChatController::sharedModelReceived);
    QObject::connect(tab, &CentralWidget::displayServerMessages, chat, &ChatController::setDisplayServerMessages);
    QObject::connect(chat, &ChatController::notifyControllersDisplayServerMessagesChanged, tab,
                     &CentralWidget::notifyOtherControllersDisplayServerMessage);
    QObject::connect(chat, &ChatController::sendNewChatMessage, tab, &CentralWidget::sendChatMessage);
    QObject::connect(chat, &ChatController::chatHistoryRequested, tab, &CentralWidget::chatHistoryRequest);
    // The news chat has no message link to the tab, so these relays are its source of live
    // messages, history and renames.
    QObject::connect(chat, &ChatController::sessionMessageReceived, newsChat, &NewsChatController::updateMessages);
    QObject::connect(chat, &ChatController::historicalMessagesReceived, newsChat,
                     &NewsChatController::historyMessagesReceived);
    QObject::connect(chat, &ChatController::updateNewsController, newsChat,
                     &NewsChatController::updateMessagesUserRenamed);
    QObject::connect(newsChat, &NewsChatController::needSharedModel, tab, &CentralWidget::sharedModelRequested);
    // A signal connected to a signal: the click is emitted again as the chat controller's own and
    // reaches the tab through the last connection below. A direct link from news chat to tab would
    // report it twice.
    QObject::connect(newsChat, &NewsChatController::symbolClicked, chat, &ChatController::symbolClicked);
    QObject::connect(newsChat, &NewsChatController::sendNewChatMessage, chat, &ChatController::sendChatMessage);
    QObject::connect(chat, &ChatController::symbolClicked, tab, &CentralWidget::chatSymbolClicked);
}
