#pragma once

#include "chatclient.h"
#include "chatmessageitem.h"

#include <QAbstractListModel>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>

// The rows of one chat view, newest first: the welcome row, users' messages,
// notices of the chat service and day separators. Live messages enter at the
// top, history at the bottom. A non-empty filter keeps only the messages that
// name that symbol after a dollar sign (the news chat). The server decides
// how much comes, so a view keeps at most MAX_ROWS rows, as the client keeps
// its messages: past that, a row entering at the top takes the oldest out at
// the bottom, and history adds no more. GUI thread only.
class ChatMessageModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles {
        UserNameRole = Qt::UserRole + 1, // 257
        MessageRole,
        TimeRole,
        RemoteRole,
        MessageColorRole,
        DateRole,
        ServerMessageRole, // 263
    };

    // The main settings key of the chat-rules article the welcome row links to.
    static const QString CHAT_RULES_ADDRESS_KEY;
    static const QString DEFAULT_CHAT_RULES_ADDRESS;

    static constexpr int MAX_ROWS = ChatClient::MAX_MESSAGES;

    explicit ChatMessageModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void addWelcomeMessage();
    // One live message at the top, after a day separator when it starts a
    // new day; with a filter, only a message that names the filter symbol.
    void addData(ChatMessageItem &item, QString filter);
    // Appends the part of a newest-first history list that is older than the
    // rows held, as far as MAX_ROWS leaves room; false when no row was
    // appended, so the history has no more to give this view.
    // sessionMessagesNumber is not used.
    bool addHistoryData(QList<ChatMessageItem> &list, unsigned int sessionMessagesNumber, QString filter);
    void checkDateSeparatorSession(QDate date, const QString &userName);
    void checkDateSeparatorHistory(int id, QDateTime time);
    // The id of the oldest row the server numbered; -1 when none is.
    int getOldestId() const;
    void clearAll();
    void updateMessagesUserRenamed(const QString &oldName, const QString &newName);
    QList<ChatMessageItem> &getDataList() { return m_items; }
    const QList<ChatMessageItem> &getDataList() const { return m_items; }

    static QString welcomeText();

private:
    void insertRow(int row, const ChatMessageItem &item);
    // A row on top; the oldest rows past MAX_ROWS go.
    void insertOnTop(const ChatMessageItem &item);
    bool needsHistorySeparator(const QDateTime &time) const;
    void countId(const ChatMessageItem &item) { ++m_idCount[item.idValue()]; }
    void uncountId(const ChatMessageItem &item);

    QList<ChatMessageItem> m_items;
    // How many rows carry each id: history merges look ids up here instead
    // of scanning the rows for every item of the list.
    QHash<int, int> m_idCount;
    bool m_boundLogged = false; // the first rows let go are logged, no more
};
