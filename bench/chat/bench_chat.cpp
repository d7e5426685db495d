// The chat view under load: ChatWidget.qml offscreen holding 5,000 messages,
// and the time from bytes reaching the client to the next frame the window
// renders, for one live "chat" frame and for one 100-message history page.
// Both travel the whole way: client, symbol and news chat controllers,
// models, view. Also a crowded room: an "online_list" of 20,000 names, per
// tab and the whole way to the rendered frame. And a hostile server's flood:
// what the client and one tab's models hold after 3,000 messages of 55 KB
// and online lists of 20,000 long names.

#include "../benchhome.h"
#include "../../tests/chat/chatfixture.h"

#include <chatmessagemodel.h>
#include <chatusermodel.h>
#include <listingdatastore.h>
#include <marketdataprovider.h>
#include <simplelistingfieldenum.h>
#include <stylemanager.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlContext>
#include <QQuickView>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

#include <malloc.h>

namespace {

constexpr int kMessages = 5000;
constexpr int kPage = 100;
constexpr int kOnlineList = 20000;

QByteArray frameOf(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Indented) + QByteArrayLiteral("\r\n\r\n");
}

struct ChatScene
{
    SyntheticMarket market{SyntheticMarket::smallUniverse(200, 5)};
    QVector<ChatServer::Message> talk;
    MarketDataProvider provider{MarketDataProvider::WithoutStartUp};
    ChatClient client;
    std::unique_ptr<ChatTab> tab;
    QQuickView view;
    int nextLiveId = 0;
    int nextOldId = 0; // the next history page ends below this id
    double modelSeconds = 0; // of the deliveries: until the models are done

    ChatScene()
    {
        ChatServer::Options options;
        options.historyDays = 30;
        options.messagesPerDay = 400;
        options.now = QDateTime(QDate(2024, 6, 12), QTime(21, 0), Qt::UTC);
        talk = ChatServer(&market, nullptr, options).history();
        const QStringList symbols = market.symbols();
        for (int i = 0; i < symbols.size(); ++i)
            provider.listingDatastore()->setValues({{SimpleListingFieldEnum::eSymbol, symbols.at(i)}},
                                                   ListingId(100 + i), ListingDatastore::Today);
        client.setInfo(QStringLiteral("Ann"), QStringLiteral("17"), QString());
        tab = std::make_unique<ChatTab>(&client, &provider);
        tab->symbolChat.setListingId(ListingId(100));
        tab->newsChat.setListingId(ListingId(100));

        // The newest 5,000 of the room, as one history answer.
        nextLiveId = talk.last().id + 1;
        nextOldId = talk.at(talk.size() - kMessages).id;
        client.onReceivedData(historyFrame(talk.size() - 1, kMessages));

        view.rootContext()->setContextProperty(QStringLiteral("controller"), &tab->symbolChat);
        view.rootContext()->setContextProperty(QStringLiteral("newsChatController"), &tab->newsChat);
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.setSource(QUrl::fromLocalFile(QStringLiteral(QUORVANE_RESOURCES_DIR "/qml/ChatWidget.qml")));
        view.resize(960, 520);
        view.show();
        waitForFrame();
    }

    // count messages of the talk, newest first, from index newest down.
    QByteArray historyFrame(int newest, int count) const
    {
        QJsonArray messages;
        for (int i = newest; i > newest - count && i >= 0; --i) {
            const ChatServer::Message &m = talk.at(i);
            messages.append(QJsonObject{{"id", m.id}, {"userId", m.userId}, {"userName", m.userName},
                                        {"text", m.text}, {"timestamp", ChatServer::timestamp(m.time)}});
        }
        return frameOf({{"operation", "get_history"}, {"messages", messages}});
    }

    // Older than anything shown; made up below the first id when the talk
    // runs out.
    QByteArray olderPage()
    {
        QJsonArray messages;
        for (int i = 0; i < kPage; ++i) {
            const ChatServer::Message &m = talk.at((nextOldId + i) % talk.size());
            messages.append(QJsonObject{{"id", nextOldId - 1 - i}, {"userId", m.userId}, {"userName", m.userName},
                                        {"text", m.text}, {"timestamp", ChatServer::timestamp(m.time)}});
        }
        nextOldId -= kPage;
        return frameOf({{"operation", "get_history"}, {"messages", messages}});
    }

    QByteArray liveFrame()
    {
        const ChatServer::Message &m = talk.at(nextLiveId % talk.size());
        return frameOf({{"operation", "chat"}, {"id", nextLiveId++}, {"fromId", m.userId}, {"fromName", m.userName},
                        {"content", m.text}});
    }

    // True when the window rendered a frame within the bound.
    bool waitForFrame()
    {
        QEventLoop loop;
        QTimer bound;
        bound.setSingleShot(true);
        bool rendered = false;
        const auto link = QObject::connect(&view, &QQuickWindow::frameSwapped, &loop, [&] {
            rendered = true;
            loop.quit();
        });
        QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
        bound.start(2000);
        view.update();
        loop.exec();
        QObject::disconnect(link);
        return rendered;
    }

    // Bytes in to the next rendered frame, in seconds.
    double deliver(const QByteArray &bytes, benchmark::State &state)
    {
        QElapsedTimer clock;
        clock.start();
        client.onReceivedData(bytes);
        modelSeconds += double(clock.nsecsElapsed()) / 1e9;
        if (!waitForFrame())
            state.SkipWithError("no frame rendered");
        return double(clock.nsecsElapsed()) / 1e9;
    }
};

ChatScene *scene()
{
    static ChatScene *instance = new ChatScene;
    return instance;
}

void BM_ChatFrameToRenderedFrame(benchmark::State &state)
{
    ChatScene *s = scene();
    s->modelSeconds = 0;
    for (auto _ : state)
        state.SetIterationTime(s->deliver(s->liveFrame(), state));
    state.counters["models_ms"] = 1000 * s->modelSeconds / double(state.iterations());
    state.counters["rows"] = double(s->tab->symbolChat.messages()->rowCount());
}
BENCHMARK(BM_ChatFrameToRenderedFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_HistoryPageToRenderedFrame(benchmark::State &state)
{
    ChatScene *s = scene();
    s->modelSeconds = 0;
    for (auto _ : state)
        state.SetIterationTime(s->deliver(s->olderPage(), state));
    state.counters["models_ms"] = 1000 * s->modelSeconds / double(state.iterations());
    state.counters["rows"] = double(s->tab->symbolChat.messages()->rowCount());
}
BENCHMARK(BM_HistoryPageToRenderedFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// A crowded room: 20,000 names as the server lists them, in its order (not
// sorted), upper and lower case mixed, with some names twice.
QStringList crowdNames(quint32 seed)
{
    static const char *const stems[] = {"trader", "Bull", "bear", "ALGO", "scalper", "Swing", "options", "Desk"};
    QStringList names;
    names.reserve(kOnlineList);
    quint32 h = seed;
    for (int i = 0; i < kOnlineList; ++i) {
        h = h * 1664525u + 1013904223u;
        names << QStringLiteral("%1_%2").arg(QLatin1String(stems[h % 8])).arg((h >> 4) % 25000);
    }
    return names;
}

QByteArray onlineListFrame(const QStringList &names)
{
    QJsonArray users;
    for (const QString &name : names)
        users.append(QJsonObject{{"userName", name}});
    return frameOf({{"operation", "online_list"}, {"users", users}});
}

// One tab's symbol chat taking the list: its user model (and the view's
// list over it) is refilled.
void BM_OnlineList20000PerTab(benchmark::State &state)
{
    ChatScene *s = scene();
    const QStringList lists[2] = {crowdNames(1), crowdNames(2)};
    int turn = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        s->tab->symbolChat.updateUsersList(lists[turn++ % 2]);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    state.counters["rows"] = double(s->tab->symbolChat.contacts()->rowCount());
}
BENCHMARK(BM_OnlineList20000PerTab)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// The user model alone, without a view over it.
void BM_OnlineList20000UserModel(benchmark::State &state)
{
    const QStringList lists[2] = {crowdNames(5), crowdNames(6)};
    ChatUserModel model;
    int turn = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        model.setUsers(lists[turn++ % 2]);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    state.counters["rows"] = double(model.rowCount());
}
BENCHMARK(BM_OnlineList20000UserModel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// The whole way: the frame's bytes through the client's parser to the tab,
// until the window has rendered the list.
void BM_OnlineList20000FrameToRenderedFrame(benchmark::State &state)
{
    ChatScene *s = scene();
    const QByteArray frames[2] = {onlineListFrame(crowdNames(3)), onlineListFrame(crowdNames(4))};
    int turn = 0;
    s->modelSeconds = 0;
    for (auto _ : state)
        state.SetIterationTime(s->deliver(frames[turn++ % 2], state));
    state.counters["models_ms"] = 1000 * s->modelSeconds / double(state.iterations());
}
BENCHMARK(BM_OnlineList20000FrameToRenderedFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The heap in use, in MB.
double heapInUseMb()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / 1048576.0;
}

// Bytes as a socket hands them over: 64 KB at a time.
void deliverInChunks(ChatClient &client, const QByteArray &bytes)
{
    for (int at = 0; at < bytes.size(); at += 65536)
        client.onReceivedData(bytes.mid(at, 65536));
}

// A server that floods: 3,000 chat messages of 55 KB each, then ten online
// lists of 20,000 names (as long as a frame of the client's bound lets them
// be), the whole way through the client into one tab's models (no view).
// Reports what the heap holds afterwards beyond what it held before, and
// per message.
void BM_HostileFloodMemory(benchmark::State &state)
{
    constexpr int kFloodMessages = 3000;
    constexpr int kFloodBytes = 55 * 1024;
    for (auto _ : state) {
        MarketDataProvider provider(MarketDataProvider::WithoutStartUp);
        ChatClient client;
        client.setInfo(QStringLiteral("Ann"), QStringLiteral("17"), QString());
        ChatTab tab(&client, &provider);
        malloc_trim(0);
        const double before = heapInUseMb();
        // Talk as the crowd's, a cashtag and a link now and then.
        QString body;
        for (int i = 0; body.size() < kFloodBytes; ++i)
            body += QStringLiteral("$AAPL looks strong into the close, chart at http://example.com/c/%1 and more ")
                        .arg(i);
        body.truncate(kFloodBytes);
        for (int id = 1; id <= kFloodMessages; ++id)
            deliverInChunks(client, frameOf({{"operation", "chat"}, {"id", id}, {"fromId", "4"},
                                             {"fromName", QString(1000, QLatin1Char('n'))}, {"content", body}}));
        const double afterMessages = heapInUseMb();
        QStringList names;
        names.reserve(kOnlineList);
        // Written compactly, 20,000 names of 20 characters fit in a frame.
        for (int i = 0; i < kOnlineList; ++i)
            names << QStringLiteral("%1").arg(i, 20, 10, QLatin1Char('u'));
        QJsonArray users;
        for (const QString &name : qAsConst(names))
            users.append(QJsonObject{{"userName", name}});
        const QByteArray list = QJsonDocument(QJsonObject{{"operation", "online_list"}, {"users", users}})
                                    .toJson(QJsonDocument::Compact)
            + QByteArrayLiteral("\r\n\r\n");
        if (list.size() > ChatClient::MAX_UNFRAMED_BYTES)
            state.SkipWithError("the online list does not fit in a frame");
        names.clear();
        for (int i = 0; i < 10; ++i)
            deliverInChunks(client, list);
        const double after = heapInUseMb();
        state.counters["messages_mb"] = afterMessages - before;
        state.counters["per_message_kb"] = 1024 * (afterMessages - before) / kFloodMessages;
        state.counters["online_lists_mb"] = after - afterMessages;
        state.counters["held_rows"] = double(client.messages().size());
        state.counters["listed_users"] = double(tab.symbolChat.contacts()->rowCount());
    }
}
BENCHMARK(BM_HostileFloodMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    // The view reads the text size the user chose ("Style").
    StyleManager::init();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
