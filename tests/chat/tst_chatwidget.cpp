// ChatWidget.qml offscreen against the local chat server, with the two
// controllers given to it as the tab gives them: the room's history rows,
// a message sent once, links, the server-row switch, older pages and the
// news chat.

#include "chatfixture.h"
#include "../common/qmlwarningcheck.h"

#include <chatmarkup.h>
#include <chatmessagemodel.h>
#include <chatusermodel.h>
#include <listingdatastore.h>
#include <marketdataprovider.h>
#include <settings.h>
#include <simplelistingfieldenum.h>
#include <stylemanager.h>
#include <utilities.h>

#include <QCursor>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickView>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QtTest>

namespace {

// Upper limit in milliseconds for waits that hang on the server or the link. The QTRY macros
// return as soon as their condition holds, so a generous value costs time only when a test fails.
constexpr int kWait = 10000;

// Walks the visual tree (childItems) and not the QObject tree, because a list's delegates hang
// under its content item visually. The starting item itself is not tested, and matches are
// appended to out in tree order, which need not be the order on screen.
void collect(QQuickItem *item, const QString &name, QList<QQuickItem *> &out)
{
    for (QQuickItem *child : item->childItems()) {
        if (child->objectName() == name)
            out << child;
        collect(child, name, out);
    }
}

// Items of that name that are on screen: visible all the way up and inside
// the window.
QList<QQuickItem *> shown(QQuickView &view, const QString &name, QQuickItem *under = nullptr)
{
    QList<QQuickItem *> all;
    collect(under ? under : view.contentItem(), name, all);
    QList<QQuickItem *> out;
    for (QQuickItem *item : all) {
        if (!item->isVisible() || item->width() <= 0 || item->height() <= 0)
            continue;
        // On screen: inside the window, and inside the list's viewport when
        // looking into a list (delegates are also made just outside it).
        const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        // Both rectangles are in scene coordinates, so they can be compared directly. With a list
        // whose viewport runs from y 40 to 440, a row at 430 to 450 counts as shown, while one at
        // 445 to 465 does not, although it is inside the window.
        const QRectF area = under ? under->mapRectToScene(QRectF(0, 0, under->width(), under->height()))
                                  : QRectF(0, 0, view.width(), view.height());
        if (box.intersects(area))
            out << item;
    }
    return out;
}

// Reads the property by name, so it serves any item type that has a text. An item without one
// gives an empty string.
QStringList texts(const QList<QQuickItem *> &items)
{
    QStringList out;
    for (QQuickItem *item : items)
        out << item->property("text").toString();
    return out;
}

// Opened links, by scheme.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // Grows over the whole run and is not cleared. linksOpenOnlyForHttpAndHttps compares absolute
    // sizes, so a test that opens a link before it would upset its counts.
    QList<QUrl> opened;
public slots:
    // QDesktopServices finds this slot by the name given to setUrlHandler, so renaming it means
    // changing the strings in initTestCase too.
    void open(const QUrl &url) { opened << url; }
};

} // namespace

// Drives one view, one client and one server through all the tests. Qt Test runs the private slots
// in the order they are declared, and the messages, the switch and the scroll position carry over
// from one to the next. A test therefore has to leave the link up and the list usable for those
// after it, and moving a test can change what it finds.
class TestChatWidget : public QObject
{
    Q_OBJECT

private:
    // The server side: the chat server, the market whose symbols become listings, and the sign-in
    // for clients.
    ChatPeers peers;
    std::unique_ptr<MarketDataProvider> provider;
    std::unique_ptr<ChatClient> client;
    // Made with raw pointers to the client and the provider, so both have to outlive it.
    std::unique_ptr<ChatTab> tab;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<QQuickView> view;
    // Filled by the engine's warnings signal and emptied by cleanup() after each test.
    QList<QQmlError> warnings;
    UrlRecorder urls;
    // The market's first symbol, stored as listing 100, which is the listing both chats are set
    // to.
    QString symbol;

    // Gives the first match in tree order, whether it is visible or not, or null when there is
    // none. The tree is searched anew on each call.
    QQuickItem *item(const char *name) const
    {
        QList<QQuickItem *> found;
        collect(view->contentItem(), QLatin1String(name), found);
        return found.value(0);
    }

    QQuickItem *messageList() const { return item("messageList"); }

    // A negative x stands for the middle of the target: an item of 40 by 20 is clicked at (20,
    // 10). linkPoint() reports a missing link as (-1, -1), which would turn into such a middle
    // click, so its callers check the point first. A failed QVERIFY here records the failure but
    // returns only from this helper.
    void click(QQuickItem *target, QPointF at = QPointF(-1, -1))
    {
        QVERIFY(target);
        if (at.x() < 0)
            at = QPointF(target->width() / 2, target->height() / 2);
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, target->mapToScene(at).toPoint());
    }

    // Where a link of the text sits, found the way a pointer would.
    QPointF linkPoint(QQuickItem *text, const QString &link)
    {
        // Probes a grid, 3 pixels apart down and 2 across, and asks the text item at each point
        // which link lies there. The steps have to stay smaller than a line's height and a link's
        // width, or a link could fall between them. The first hit from the top left is returned.
        for (qreal y = 2; y < text->height(); y += 3) {
            for (qreal x = 1; x < text->width(); x += 2) {
                QString at;
                QMetaObject::invokeMethod(text, "linkAt", Q_RETURN_ARG(QString, at), Q_ARG(qreal, x), Q_ARG(qreal, y));
                if (at == link)
                    return QPointF(x, y);
            }
        }
        return QPointF(-1, -1);
    }

    // Compares with the markup that the item holds, so a part with escaped characters has to be
    // given in its escaped form. Returns null while no such message is on screen, which lets
    // callers poll it.
    QQuickItem *shownMessage(const QString &part)
    {
        for (QQuickItem *text : shown(*view, QStringLiteral("messageText"))) {
            if (text->property("text").toString().contains(part))
                return text;
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        QmlWarningCheck::install();
        // The view reads the text size the user chose ("Style").
        StyleManager::init();
        // The room's talk ends early today (or now, when that is earlier), so
        // that its newest page spans two days.
        ChatServer::Options options;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // At 16:05 UTC this gives 13:40 of the same day; at 09:10 it gives 09:10, so the server's
        // clock is not set ahead of the real one.
        options.now = std::min(now, QDateTime(now.date(), QTime(13, 40), Qt::UTC));
        QVERIFY(peers.start(options));
        provider = std::make_unique<MarketDataProvider>(MarketDataProvider::WithoutStartUp);
        const QStringList symbols = peers.market.symbols();
        // Ids follow the order of the symbols: the first gets 100, the second 101 and so on. The
        // chats below are given id 100.
        for (int i = 0; i < symbols.size(); ++i)
            provider->listingDatastore()->setValues({{SimpleListingFieldEnum::eSymbol, symbols.at(i)}},
                                                    ListingId(100 + i), ListingDatastore::Today);
        symbol = symbols.first();
        // Sends opened links to the recorder instead of the desktop's browser. ftp is registered
        // as well, so that a view that wrongly opened such a link would be caught by the recorder.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &urls, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &urls, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("ftp"), &urls, "open");
        {
            // Has to be stored before the controllers and the view are made. The inner block also
            // ends this object's life before they start. The tests count on server rows being on:
            // historyRowsAreShown expects the welcome row at the bottom, and
            // serverRowsFollowTheSwitch expects the toggle to be checked.
            Settings stored(Utilities::getMainSettingsFilePath());
            stored.setValue(ChatController::DISPLAY_SERVER_MESSAGES_KEY, true);
        }

        client = std::make_unique<ChatClient>();
        peers.signIn(*client);
        tab = std::make_unique<ChatTab>(client.get(), provider.get());
        tab->symbolChat.setListingId(ListingId(100));
        tab->newsChat.setListingId(ListingId(100));
        settings = std::make_unique<Settings>(Utilities::getMainSettingsFilePath());

        // The tab's order: the view first, then the room.
        view = std::make_unique<QQuickView>();
        // Connected before setSource(), so that warnings raised while the file loads are collected
        // too. No cleanup() runs after initTestCase, so those are reported with the first test.
        connect(view->engine(), &QQmlEngine::warnings, this, [this](const QList<QQmlError> &list) { warnings += list; });
        // The context properties are set before the source is loaded, because bindings are
        // evaluated during loading and would otherwise meet undefined names and raise warnings.
        view->rootContext()->setContextProperty(QStringLiteral("controller"), &tab->symbolChat);
        view->rootContext()->setContextProperty(QStringLiteral("newsChatController"), &tab->newsChat);
        view->rootContext()->setContextProperty(QStringLiteral("settings"), settings.get());
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        // The environment variable has to name the folder that holds qml/. Without it the path
        // does not resolve, and the status check below stops the run.
        view->setSource(QUrl::fromLocalFile(qEnvironmentVariable("QUORVANE_RESOURCES_DIR")
                                            + QStringLiteral("/qml/ChatWidget.qml")));
        QCOMPARE(view->status(), QQuickView::Ready);
        view->resize(960, 520);
        view->show();
        // Mouse clicks, shown() and the image grab need a window that has been laid out and
        // exposed.
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        tab->open(peers.server->address());
    }

    void cleanupTestCase()
    {
        // The view goes first, since its context points at the controllers inside the tab. The tab
        // is closed and deleted before the client it was made with.
        view.reset();
        tab->close();
        tab.reset();
        client.reset();
    }

    void cleanup()
    {
        if (!warnings.isEmpty()) {
            for (const QQmlError &error : warnings)
                qWarning().noquote() << error.toString();
            // Cleared before QFAIL, which returns at once. Otherwise the next test would fail for
            // this one's warnings.
            warnings.clear();
            QFAIL("the view produced QML warnings");
        }
    }

    void historyRowsAreShown()
    {
        QTRY_VERIFY_WITH_TIMEOUT(messageList()->property("count").toInt() > 100, kWait);
        const auto history = peers.server->history();
        // The newest message stands at the bottom with its sender.
        const ChatMessageModel *model = tab->symbolChat.messages();
        // History goes below the welcome row, which stays newest.
        QCOMPARE(model->index(0).data(ChatMessageModel::UserNameRole).toString(), QStringLiteral("Server"));
        QList<QQuickItem *> rows;
        // The condition assigns rows each time it is evaluated, so the list used below is one that
        // passed the size check.
        QTRY_VERIFY_WITH_TIMEOUT((rows = shown(*view, QStringLiteral("messageText"), messageList())).size() >= 5, kWait);
        // Items come in tree order, so they are sorted by their height on screen. After that
        // last() is the bottom row, here the welcome row, and the one before it is the newest
        // message of the history.
        std::sort(rows.begin(), rows.end(), [](QQuickItem *a, QQuickItem *b) {
            return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
        });
        QCOMPARE(rows.last()->property("text").toString(), model->index(0).data(ChatMessageModel::MessageRole).toString());
        // The server keeps plain text while the model and the view hold markup, so the history's
        // text is converted before it is compared.
        QCOMPARE(rows.at(rows.size() - 2)->property("text").toString(), ChatMarkup::messageMarkup(history.last().text));
        QVERIFY(texts(shown(*view, QStringLiteral("userName"), messageList())).contains(history.last().userName));
        // Every shown text is a row of the model.
        QStringList modelTexts;
        for (int row = 0; row < model->rowCount(); ++row)
            modelTexts << model->index(row).data(ChatMessageModel::MessageRole).toString();
        for (const QString &text : texts(rows))
            QVERIFY2(modelTexts.contains(text), qPrintable(text));
        // A separator shows its day.
        int separatorRow = -1;
        // A separator is an ordinary model row whose message is this fixed marker. The loop stops
        // at the first one, the newest, and it cannot be row 0, which is the welcome row.
        for (int row = 0; row < model->rowCount() && separatorRow < 0; ++row) {
            if (model->index(row).data(ChatMessageModel::MessageRole).toString()
                == QLatin1String("97f977237241632b698c1549968f050e"))
                separatorRow = row;
        }
        QVERIFY(separatorRow > 0);
        // Mode 1 is the list view's Center, which leaves the separator well inside the viewport
        // and not at an edge.
        QMetaObject::invokeMethod(messageList(), "positionViewAtIndex", Q_ARG(int, separatorRow), Q_ARG(int, 1));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(*view, QStringLiteral("dateSeparator")).isEmpty(), kWait);
        const QString day = shown(*view, QStringLiteral("dateSeparator")).first()->property("text").toString();
        // Full English weekday and month names are expected, then the day in one or two digits and
        // a year in four.
        QVERIFY2(QRegularExpression(QStringLiteral("^[A-Z][a-z]+day, [A-Z][a-z]+ \\d{1,2}, \\d{4}$")).match(day).hasMatch(),
                 qPrintable(day));
        // The beginning is row 0, so this scrolls to the bottom, where the newest messages are.
        QMetaObject::invokeMethod(messageList(), "positionViewAtBeginning");

        // The users: the count and the list.
        QTRY_VERIFY_WITH_TIMEOUT(tab->symbolChat.getNumberOfUsers() > 5, kWait);
        QCOMPARE(item("userList")->property("count").toInt(), tab->symbolChat.contacts()->rowCount());
        QCOMPARE(item("userHeader")->property("text").toString(),
                 QStringLiteral("Users (%1)").arg(tab->symbolChat.getNumberOfUsers()));
        QVERIFY(texts(shown(*view, QStringLiteral("userName"))).size() >= 3);

        // The grab is asynchronous. The shared pointer has to be held until ready is emitted, and
        // the image is only valid after that.
        const QSharedPointer<QQuickItemGrabResult> grab = view->contentItem()->grabToImage();
        QVERIFY(grab);
        QSignalSpy ready(grab.data(), &QQuickItemGrabResult::ready);
        QVERIFY(ready.wait(kWait));
        const QImage image = grab->image();
        QVERIFY(!image.isNull());
        QSet<QRgb> colours;
        // Samples every fourth pixel in both directions, 240 by 130 points for a 960 by 520 image.
        // More than 20 colours rules out a blank or flat picture.
        for (int y = 0; y < image.height(); y += 4) {
            for (int x = 0; x < image.width(); x += 4)
                colours.insert(image.pixel(x, y));
        }
        QVERIFY2(colours.size() > 20, qPrintable(QString::number(colours.size())));
        // Set this variable to a file path to keep the picture for a look by eye.
        if (!qEnvironmentVariableIsEmpty("QUORVANE_CHAT_SHOT"))
            image.save(qEnvironmentVariable("QUORVANE_CHAT_SHOT"));
    }

    void aSentMessageIsShownOnce()
    {
        QQuickItem *input = item("messageInput");
        QVERIFY(input);
        // Key events are sent to the window and reach whichever item has active focus, so the
        // input needs it before the first key.
        input->forceActiveFocus();
        QTRY_VERIFY(input->hasActiveFocus());
        const QString text = QStringLiteral("hello room $abc");
        for (const QChar c : text)
            QTest::keyClick(view.get(), c.toLatin1());
        QTest::keyClick(view.get(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(peers.server->history().last().text, text, kWait);
        const QString markup = ChatMarkup::messageMarkup(text);
        QTRY_VERIFY_WITH_TIMEOUT(shownMessage(markup), kWait);
        // A second copy could arrive a little after the first, and a polling check would already
        // have passed. The pause gives it time to appear before the copies are counted in the view
        // and then in the model.
        QTest::qWait(200);
        int times = 0;
        for (const QString &shownText : texts(shown(*view, QStringLiteral("messageText"))))
            times += shownText == markup ? 1 : 0;
        QCOMPARE(times, 1);
        const ChatMessageModel *model = tab->symbolChat.messages();
        int rows = 0;
        for (int row = 0; row < model->rowCount(); ++row)
            rows += model->index(row).data(ChatMessageModel::MessageRole).toString() == markup ? 1 : 0;
        QCOMPARE(rows, 1);
        // The row is marked as the user's own message, not as one from somebody else.
        QCOMPARE(model->index(0).data(ChatMessageModel::RemoteRole).toBool(), false);
        QCOMPARE(input->property("text").toString(), QString());
    }

    void linksOpenOnlyForHttpAndHttps()
    {
        peers.server->post(QStringLiteral("Carol"),
                           QStringLiteral("see https://example.com/a?b=1&c=2 and ftp://files.example.com/x or $msft"));
        QQuickItem *text = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((text = shownMessage(QStringLiteral("ftp://files.example.com/x"))), kWait);
        QSignalSpy clicked(&tab->symbolChat, &ChatController::symbolClicked);

        // The href is the escaped text; the view opens what it stands for.
        const QPointF web = linkPoint(text, QStringLiteral("https://example.com/a?b=1&amp;c=2"));
        QVERIFY2(web.x() >= 0, "no https link under the pointer");
        const QPointF ftp = linkPoint(text, QStringLiteral("ftp://files.example.com/x"));
        QVERIFY(ftp.x() >= 0);
        // The link of a cashtag is its text without the dollar sign, as typed: $msft gives msft.
        // The upper case comes with the signal, which carries MSFT.
        const QPointF cashtag = linkPoint(text, QStringLiteral("msft"));
        QVERIFY(cashtag.x() >= 0);

        // Over a link the pointer is a hand, and only there.
        QVERIFY(!QGuiApplication::overrideCursor());
        QTest::mouseMove(view.get(), text->mapToScene(web).toPoint());
        QTRY_VERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
        // Override cursors form a stack. Going from one link to the next and then off the text
        // shows that the hand is removed completely, with none left underneath.
        QTest::mouseMove(view.get(), text->mapToScene(cashtag).toPoint());
        QTest::mouseMove(view.get(), item("userHeader")->mapToScene(QPointF(2, 2)).toPoint());
        QTRY_VERIFY(!QGuiApplication::overrideCursor());

        // The ftp link is clicked first, while the recorder is still empty. That nothing happens
        // cannot be polled for, hence the fixed pause.
        click(text, ftp);
        QTest::qWait(100);
        QVERIFY(urls.opened.isEmpty());
        click(text, web);
        QTRY_COMPARE(urls.opened.size(), 1);
        QCOMPARE(urls.opened.first(), QUrl(QStringLiteral("https://example.com/a?b=1&c=2")));
        click(text, cashtag);
        QTRY_COMPARE(clicked.count(), 1);
        QCOMPARE(clicked.first().first().toString(), QStringLiteral("MSFT"));
        QCOMPARE(urls.opened.size(), 1);

        // What the view does with other links, whatever made them.
        QVariant result;
        // Calls the item's own QML function, whose arguments and result are QVariants, with links
        // that the posted message does not contain. The upper-case address counts as http, since
        // QUrl lowers the scheme, so the recorder goes from 1 to 2 while the other three add
        // nothing.
        for (const QString &link : {QStringLiteral("javascript:alert(1)"), QStringLiteral("file:///etc/passwd"),
                                    QStringLiteral("HTTP://EXAMPLE.COM/"), QStringLiteral("abc.def")}) {
            QVERIFY(QMetaObject::invokeMethod(text, "activate", Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, link)));
            QCOMPARE(result.toString(), link.startsWith(QLatin1String("HTTP")) ? QStringLiteral("opened")
                                                                                : QStringLiteral("ignored"));
        }
        QCOMPARE(urls.opened.size(), 2);
    }

    void serverRowsFollowTheSwitch()
    {
        // A second client joins under another name, which makes the server announce it in the
        // room.
        ChatClient other;
        peers.signIn(other, QStringLiteral("Zoe"));
        other.startConnect(peers.server->address());
        other.joinChatRoom();
        const QString joined = QStringLiteral("\"Zoe\" has joined this room.");
        QTRY_VERIFY_WITH_TIMEOUT(texts(shown(*view, QStringLiteral("serverRow"))).join('\n').contains(joined), kWait);
        QSignalSpy notified(&tab->symbolChat, &ChatController::notifyControllersDisplayServerMessagesChanged);
        QQuickItem *toggle = item("serverMessagesSwitch");
        QVERIFY(toggle && toggle->property("checked").toBool());
        click(toggle);
        QTRY_VERIFY(!tab->symbolChat.getDisplayServerMessages());
        // One click has to give exactly one notification. A toggle and a controller that kept
        // setting each other would give more.
        QCOMPARE(notified.count(), 1);
        // Read through a new Settings object on the same file, to show that the click was stored
        // and did not only change the controller.
        QCOMPARE(Settings(Utilities::getMainSettingsFilePath())
                     .value(ChatController::DISPLAY_SERVER_MESSAGES_KEY)
                     .toBool(),
                 false);
        QTRY_VERIFY(shown(*view, QStringLiteral("serverRow")).isEmpty());
        // The row is still there, only hidden.
        QCOMPARE(tab->symbolChat.messages()->index(0).data(ChatMessageModel::MessageRole).toString(), joined);

        // Another tab's change reaches this one through the controller.
        tab->symbolChat.setDisplayServerMessages(true);
        // The switch is on again from here, as it was at the start of the run.
        QTRY_VERIFY(toggle->property("checked").toBool());
        QTRY_VERIFY(!shown(*view, QStringLiteral("serverRow")).isEmpty());
        other.roomClosed();
        other.stopConnect();
    }

    void olderPagesLoadAtTheTop()
    {
        // Set up before the scroll, so that a request made at once is counted.
        QSignalSpy asked(&tab->symbolChat, &ChatController::chatHistoryRequested);
        const int rows = tab->symbolChat.messages()->rowCount();
        const int oldest = tab->symbolChat.getOldestMessageId();
        // The end of the model is its oldest row, which stands at the top of the view.
        QMetaObject::invokeMethod(messageList(), "positionViewAtEnd");
        QTRY_VERIFY_WITH_TIMEOUT(asked.count() >= 1, kWait);
        // The request names the oldest id known before the page arrived. Ids fall towards the
        // past, so the new oldest one has to be smaller.
        QCOMPARE(asked.first().first().toInt(), oldest);
        QTRY_VERIFY_WITH_TIMEOUT(tab->symbolChat.messages()->rowCount() > rows, kWait);
        QVERIFY(tab->symbolChat.getOldestMessageId() < oldest);
        // If the item is missing the left side is empty, which equals neither text, so the check
        // fails instead of passing silently.
        QCOMPARE(item("historyState") ? item("historyState")->property("text").toString() : QString(),
                 tab->symbolChat.thereIsMoreHistory() ? QStringLiteral("Loading older messages…")
                                                       : QStringLiteral("Start of the conversation"));
        QMetaObject::invokeMethod(messageList(), "positionViewAtBeginning");
    }

    void theNewsChatKeepsItsListing()
    {
        const ChatMessageModel *news = tab->newsChat.messages();
        // Only the first message names the listing. The other is posted after it, so once the room
        // chat shows that one as newest, both have arrived and the news chat can be checked for
        // having left it out.
        peers.server->post(QStringLiteral("dave_g"), QStringLiteral("$%1 on the move").arg(symbol));
        peers.server->post(QStringLiteral("dave_g"), QStringLiteral("nothing about it"));
        QTRY_COMPARE_WITH_TIMEOUT(
            tab->symbolChat.messages()->index(0).data(ChatMessageModel::MessageRole).toString(),
            QStringLiteral("nothing about it"), kWait);
        QCOMPARE(news->index(0).data(ChatMessageModel::MessageRole).toString(),
                 ChatMarkup::messageMarkup(QStringLiteral("$%1 on the move").arg(symbol)));
        QTRY_VERIFY(item("newsMessageList")->property("count").toInt() == news->rowCount());

        QQuickItem *input = item("newsMessageInput");
        QVERIFY(input && input->isEnabled());
        input->forceActiveFocus();
        QTRY_VERIFY(input->hasActiveFocus());
        // Typed without the symbol: the news chat puts "$" and its symbol in front before sending,
        // as the expected text below shows.
        for (const QChar c : QStringLiteral("news line"))
            QTest::keyClick(view.get(), c.toLatin1());
        click(item("newsSendButton"));
        const QString sent = QStringLiteral("$%1 news line").arg(symbol);
        QTRY_COMPARE_WITH_TIMEOUT(peers.server->history().last().text, sent, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(news->index(0).data(ChatMessageModel::MessageRole).toString(),
                                  ChatMarkup::messageMarkup(sent), kWait);
    }

    // The link drops: what the room said meanwhile and what the user typed
    // meanwhile both show once it is back, in the order they were said.
    void anOutageLosesNothing()
    {
        // The link has to be fully up before it is cut, or the wait for joinedChat() to turn false
        // could pass without any outage.
        QTRY_VERIFY_WITH_TIMEOUT(client->isRoomReady(), kWait);
        peers.server->disconnectClients();
        QTRY_VERIFY_WITH_TIMEOUT(!client->joinedChat(), kWait);
        // Posted only after the client has noticed the loss, so these lines can reach it only
        // through the rejoin.
        peers.server->post(QStringLiteral("Carol"), QStringLiteral("said while away 1"));
        peers.server->post(QStringLiteral("dave_g"), QStringLiteral("said while away 2"));

        QQuickItem *input = item("messageInput");
        input->forceActiveFocus();
        QTRY_VERIFY(input->hasActiveFocus());
        const QString typed = QStringLiteral("typed while away");
        for (const QChar c : typed)
            QTest::keyClick(view.get(), c.toLatin1());
        QTest::keyClick(view.get(), Qt::Key_Return);
        // The input empties although nothing could be sent; the text is now held by the client,
        // which counts it as waiting.
        QCOMPARE(input->property("text").toString(), QString());
        QCOMPARE(client->waitingMessageCount(), 1);

        QTRY_COMPARE_WITH_TIMEOUT(peers.server->history().last().text, typed, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(tab->symbolChat.messages()->index(0).data(ChatMessageModel::MessageRole).toString(),
                                  typed, kWait);
        QMetaObject::invokeMethod(messageList(), "positionViewAtBeginning");
        QList<QQuickItem *> rows;
        // At least three rows are needed, since the last three are cut out below with size() - 3.
        QTRY_VERIFY_WITH_TIMEOUT((rows = shown(*view, QStringLiteral("messageText"), messageList())).size() >= 3,
                                 kWait);
        std::sort(rows.begin(), rows.end(), [](QQuickItem *a, QQuickItem *b) {
            return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
        });
        const QStringList bottom = texts(rows.mid(rows.size() - 3));
        QCOMPARE(bottom, (QStringList{QStringLiteral("said while away 1"), QStringLiteral("said while away 2"), typed}));
        // Counted in the server's history, because a message sent twice would be stored there
        // twice whatever the view shows.
        int copies = 0;
        for (const ChatServer::Message &message : peers.server->history())
            copies += message.text == typed ? 1 : 0;
        QCOMPARE(copies, 1);
    }

    // While the room is lost the view says so: the bar over both chats, the
    // users (the room's last list, dimmed) not counted as online. Messages
    // typed meanwhile wait; the state clears by itself once the room is
    // joined again, and what waited is sent.
    void offlineWhileTheRoomIsLost()
    {
        QTRY_VERIFY_WITH_TIMEOUT(client->isRoomReady(), kWait);
        QQuickItem *bar = item("chatOffline");
        QQuickItem *count = item("userCount");
        QVERIFY(bar && count);
        QTRY_VERIFY(tab->symbolChat.isOnline());
        QVERIFY(!bar->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(count->property("text").toString(),
                                  QStringLiteral("%1 online").arg(tab->symbolChat.getNumberOfUsers()), kWait);

        // First retry after 100 ms, at most 400 ms between tries, and a join given up after 500
        // ms. With these, two failed connections fit easily into kWait.
        client->setRetryDelays(100, 400);
        client->setJoinTimeout(500);
        // A failing check returns from the test at once, so the guard is what puts the server and
        // the client's delays back on every way out.
        auto restore = qScopeGuard([this] {
            peers.server->setFaults(ChatServer::NoFault);
            client->setRetryDelays(ChatClient::FIRST_RETRY_MS, ChatClient::MAX_RETRY_MS);
            client->setJoinTimeout(ChatClient::JOIN_TIMEOUT_MS);
        });
        // The server goes; whoever connects meanwhile is never answered.
        QSignalSpy online(&tab->symbolChat, &ChatController::onlineChanged);
        QSignalSpy connected(peers.server.get(), &ChatServer::clientConnected);
        // The fault is set before the link is cut; otherwise a quick retry could find a server
        // that still answers.
        peers.server->setFaults(ChatServer::SilentAccept);
        peers.server->disconnectClients();
        QTRY_VERIFY_WITH_TIMEOUT(!tab->symbolChat.isOnline(), kWait);
        QTRY_VERIFY(bar->isVisible());
        QCOMPARE(item("chatOfflineText")->property("text").toString(),
                 QStringLiteral("Offline — messages will be sent when the connection is back"));
        QCOMPARE(count->property("text").toString(), QStringLiteral("offline"));
        const QString typed = QStringLiteral("typed while offline");
        // Goes straight to the controller without typing, since the input's own path while offline
        // is covered by anOutageLosesNothing.
        tab->symbolChat.sendChatMessage(typed);
        QCOMPARE(client->waitingMessageCount(), 1);
        // Connections the server takes but never answers bring no room: the
        // second one comes after the first one's join went unanswered.
        QTRY_VERIFY_WITH_TIMEOUT(connected.count() >= 2, kWait);
        QVERIFY(!tab->symbolChat.isOnline());
        QVERIFY(bar->isVisible());
        // Exactly one change so far, from online to offline. The unanswered connections must not
        // make the state flicker. The return adds the second change below.
        QCOMPARE(online.count(), 1);

        peers.server->setFaults(ChatServer::NoFault);
        QTRY_VERIFY_WITH_TIMEOUT(tab->symbolChat.isOnline(), kWait);
        QTRY_VERIFY(!bar->isVisible());
        QCOMPARE(online.count(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(count->property("text").toString(),
                                  QStringLiteral("%1 online").arg(tab->symbolChat.getNumberOfUsers()), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(peers.server->history().last().text, typed, kWait);
        QCOMPARE(client->waitingMessageCount(), 0);
    }
};

// Supplies main(), which makes the application object and runs the slots. The moc output is
// included after it because the Q_OBJECT classes are declared in this source file and not in a
// header.
QTEST_MAIN(TestChatWidget)
#include "tst_chatwidget.moc"
