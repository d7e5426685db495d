// The chat protocol as ChatClient reads it: JSON objects, each followed by
// "\r\n\r\n", arriving in reads of any size. The first input byte picks how
// the rest is cut into reads.
//
// Whatever the bytes: no crash or hang; a message row is mark-up only
// through the links the client makes (the user's text is escaped: no tag of
// the sender's survives); and, for a stream without a zero byte (a read is
// taken up to its first zero, so there the cuts matter), what the client
// reports and keeps is the same however the stream was cut.

#include "fuzzsupport.h"

#include <chatclient.h>

#include <QRegularExpression>
#include <QStringList>

namespace {

// The mark-up the client itself makes; anything else that looks like a tag
// came from the sender.
bool onlyOwnTags(const QString &markup)
{
    static const QRegularExpression ownTags(QStringLiteral(R"(<a href="[^"<>]*">|<font color="[^"<>]*">|</font>|</a>)"));
    QString rest = markup;
    rest.remove(ownTags);
    return !rest.contains(QLatin1Char('<')) && !rest.contains(QLatin1Char('>'));
}

struct Reading
{
    QStringList events;
    QStringList rows;
};

Reading read(const QByteArray &stream, int chunk)
{
    Reading result;
    ChatClient client;
    client.setInfo(QStringLiteral("fuzz"), QStringLiteral("7"), QStringLiteral("token"));
    QStringList &events = result.events;
    QObject::connect(&client, &ChatClient::messageReceived,
                     [&events](int id, const QString &from, const QString &content, bool remote) {
                         FUZZ_CHECK(onlyOwnTags(content));
                         events << QStringLiteral("message %1 %2 %3 %4").arg(id).arg(from, content).arg(remote);
                     });
    QObject::connect(&client, &ChatClient::onlineListReceived, [&events](const QStringList &users) {
        events << QStringLiteral("online ") + users.join(QLatin1Char('|'));
    });
    QObject::connect(&client, &ChatClient::newUserJoined,
                     [&events](const QString &user) { events << QStringLiteral("joined ") + user; });
    QObject::connect(&client, &ChatClient::roomLeft,
                     [&events](const QString &user) { events << QStringLiteral("left ") + user; });
    QObject::connect(&client, &ChatClient::historyReceived,
                     [&events](QList<ChatMessageItem> &history, unsigned int) {
                         events << QStringLiteral("history %1").arg(history.size());
                     });
    QObject::connect(&client, &ChatClient::userRenamed,
                     [&events](const QString &message, const QString &oldUser, const QString &newUser) {
                         events << QStringLiteral("renamed %1 %2 %3").arg(message, oldUser, newUser);
                     });
    QObject::connect(&client, &ChatClient::joinedChatChanged,
                     [&events, &client] { events << QStringLiteral("joinedChat %1").arg(client.joinedChat()); });

    int offset = 0;
    while (offset < stream.size()) {
        const int take = std::min(stream.size() - offset, chunk);
        client.onReceivedData(stream.mid(offset, take));
        offset += take;
    }
    FUZZ_CHECK(client.messages().size() <= ChatClient::MAX_MESSAGES);
    for (const ChatMessageItem &row : client.messages()) {
        FUZZ_CHECK(onlyOwnTags(row.getMessage().toString()));
        // The time of a live message is the clock's; the rest is the stream's.
        result.rows << QStringLiteral("%1 %2 %3 %4")
                           .arg(row.getId().toString(), row.getUserName().toString(), row.getMessage().toString())
                           .arg(row.isRemote().toBool());
    }
    return result;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::start(argc, argv, FuzzSupport::App::Core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzSupport::Input input(data, size);
    const int chunk = 1 + input.byte();
    const QByteArray stream = input.rest();
    const Reading cut = read(stream, chunk);
    if (!stream.contains('\0')) {
        const Reading whole = read(stream, std::max(1, int(stream.size())));
        FUZZ_CHECK(cut.events == whole.events);
        FUZZ_CHECK(cut.rows == whole.rows);
    }
    return 0;
}
