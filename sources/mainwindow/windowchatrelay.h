#pragma once

#include <QMap>
#include <QObject>

class CentralWidget;
class ChatClient;

// The window's one chat client and its relays to the tabs: the server's
// messages, users and history reach every tab's chat views, and a tab's
// requests reach the server. GUI thread only.
class WindowChatRelay : public QObject
{
    Q_OBJECT
public:
    explicit WindowChatRelay(QObject *parent);

    // The window's tab map, read when a tab changes the server-messages
    // switch.
    void setTabs(const QMap<quint64, CentralWidget *> *tabs) { m_tabs = tabs; }

    ChatClient *client() const { return m_client; }
    // Wires a tab's chat relays to the client, both ways. Every tab the
    // window makes, new or restored, goes through it once.
    void connectTab(CentralWidget *tab);

private:
    const QMap<quint64, CentralWidget *> *m_tabs = nullptr;
    ChatClient *m_client = nullptr;
};
