// The chat view models on their own: the mark-up of messages, the message
// and user models, the two controllers of a tab and the scroll-state holder.

#include <chatcontroller.h>
#include <chatmarkup.h>
#include <chatmessagemodel.h>
#include <chatusermodel.h>
#include <listingdatastore.h>
#include <marketdataprovider.h>
#include <newschatcontroller.h>
#include <profile.h>
#include <settings.h>
#include <simplelistingfieldenum.h>
#include <utilities.h>
#include <webviewmodel.h>

#include <QAbstractItemModelTester>
#include <QCursor>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Message text by which rows() and the tests recognise a day separator. It has to equal what the
// model puts into its separator rows; otherwise they would be listed as ordinary messages and the
// expected lists would not match.
const QString kSeparator = QStringLiteral("97f977237241632b698c1549968f050e");

// Writes a time the way the model is expected to read it back, month first. day2 becomes
// "06/04/2024 09:45:30", which the model then splits into DateRole "06/04/2024" and TimeRole
// "09:45:30".
QString stamp(const QDateTime &time)
{
    return time.toString(QStringLiteral("MM/dd/yyyy HH:mm:ss"));
}

// Fixes the colour and both flags, so that tests differ only in id, user, text and time. The id
// matters for history, where rows are accepted by falling ids.
ChatMessageItem message(int id, const QString &user, const QString &text, const QDateTime &time)
{
    return ChatMessageItem(id, user, text, stamp(time), true, QStringLiteral("gray"), false);
}

// The rows of a message model as "user|message" (separators as "--date").
QStringList rows(const ChatMessageModel &model)
{
    // Row 0 is the top of the view and holds the newest entry, so the resulting list reads from
    // newest to oldest.
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row);
        const QString text = index.data(ChatMessageModel::MessageRole).toString();
        if (text == kSeparator)
            out << QStringLiteral("--") + index.data(ChatMessageModel::DateRole).toString();
        else
            out << index.data(ChatMessageModel::UserNameRole).toString() + QLatin1Char('|') + text;
    }
    return out;
}

// Gives the names in row order, so one comparison checks both which users are listed and how they
// are sorted.
QStringList users(const ChatUserModel &model)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.index(row).data(ChatUserModel::UserNameRole).toString();
    return out;
}

// Indexes the model itself would never hand out.
class ProbedMessageModel : public ChatMessageModel
{
public:
    // createIndex() is protected in QAbstractItemModel, hence the subclass. It does not check the
    // row, so data() itself can be asked about a row past either end, which index() would have
    // turned into an invalid index.
    QModelIndex probeIndex(int row) const { return createIndex(row, 0); }
};

} // namespace

// QtTest runs the private slots in order of declaration and calls a slot once per row of its
// "_data" partner. Each test builds its own models and controllers. What they share is the
// provider, the profile's nickname, the main settings file and the application's stack of override
// cursors, so a test that touches the last two has to leave them fit for the next one.
class TestChatViewModels : public QObject
{
    Q_OBJECT

private:
    // Owned here and lent to the controllers as a raw pointer. The controllers are locals of the
    // tests, so the provider outlives them.
    std::unique_ptr<MarketDataProvider> provider;
    // Two neighbouring days in the past. Both differ from the current day that the welcome row
    // carries, so a message stamped with either one brings in a day separator next to that row.
    const QDateTime day1 = QDateTime(QDate(2024, 6, 3), QTime(10, 15, 0));
    const QDateTime day2 = QDateTime(QDate(2024, 6, 4), QTime(9, 45, 30));

    // An invalid QVariant removes the key, which is how the "missing" case is set up. The sync()
    // writes the change out before the caller builds a controller that takes its flag from the
    // file.
    static void setServerMessagesKey(const QVariant &value)
    {
        Settings settings(Utilities::getMainSettingsFilePath());
        if (value.isValid())
            settings.setValue(ChatController::DISPLAY_SERVER_MESSAGES_KEY, value);
        else
            settings.remove(ChatController::DISPLAY_SERVER_MESSAGES_KEY);
        settings.sync();
    }

private slots:
    void initTestCase()
    {
        provider = std::make_unique<MarketDataProvider>(MarketDataProvider::WithoutStartUp);
        // The controllers turn a listing id into a symbol through this datastore. Id 7 gives a
        // plain symbol and id 8 one with a dot, which the filter must not treat as a wildcard. Id
        // 999, used later, is deliberately left without an entry.
        ListingDatastore *store = provider->listingDatastore();
        store->setValues({{SimpleListingFieldEnum::eSymbol, QStringLiteral("ABC")}}, ListingId(7),
                         ListingDatastore::Today);
        store->setValues({{SimpleListingFieldEnum::eSymbol, QStringLiteral("BRK.A")}}, ListingId(8),
                         ListingDatastore::Today);
        // ownNicknameIsNotListed() depends on this exact spelling: "Ann" is left out of the user
        // list while "ann" is kept.
        Profile::instance()->setNickname(QStringLiteral("Ann"));
    }

    // --- Mark-up -------------------------------------------------------------------

    void markup_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The target of a cashtag link is the bare symbol as typed, and only the visible text has
        // the dollar sign. arg() replaces both places at once, so target and text cannot drift
        // apart.
        const auto cash = [](const QString &tag) {
            return QStringLiteral("<a href=\"%1\"><font color=\"#3AACFF\">$%1</font></a>").arg(tag);
        };
        const auto web = [](const QString &address) {
            return QStringLiteral("<a href=\"%1\"><font color=\"#4773AF\">%1</font></a>").arg(address);
        };
        // Each cashtag keeps the case it was typed in. Upper-casing happens later, when the link
        // is clicked.
        QTest::newRow("two cases") << "$aapl and $AAPL" << cash("aapl") + " and " + cash("AAPL");
        // Each occurrence gets exactly one link. Replacing all "$AAPL" once per match would wrap
        // the text inside the first link a second time.
        QTest::newRow("twice, not nested") << "$AAPL up, $AAPL down" << cash("AAPL") + " up, " + cash("AAPL") + " down";
        // The link stops after the fifth letter and the rest follows as plain text: "$ABCDEFG"
        // gives a link on ABCDE and then "FG".
        QTest::newRow("five letters at most") << "$ABCDEFG" << cash("ABCDE") + "FG";
        // Only the closing full stop is left out of the link; the dot within the host name stays
        // part of the address.
        QTest::newRow("full stop outside") << "read https://example.com/a." << "read " + web("https://example.com/a") + ".";
        QTest::newRow("ftp made a link") << "ftp://files.example.com/x" << web("ftp://files.example.com/x");
        QTest::newRow("cashtag and link") << "$TSLA http://t.co/x" << cash("TSLA") + " " + web("http://t.co/x");
        // The address is taken as a whole. Linking the cashtag as well would put one anchor inside
        // another and break the href.
        QTest::newRow("cashtag inside an address") << "https://example.com/q?s=$AAPL"
                                                   << web("https://example.com/q?s=$AAPL");
        QTest::newRow("img escaped") << "<img src=x onerror=alert(1)>" << "&lt;img src=x onerror=alert(1)&gt;";
        // The quote is escaped in the target as well as in the visible text, so the attribute ends
        // only at its own closing quote. The address runs on through it up to the y.
        QTest::newRow("quote cannot leave href") << "https://x.com/\"onmouseover=\"y"
                                                 << web("https://x.com/&quot;onmouseover=&quot;y");
        // Escaping the ampersand must neither disturb the cashtag after it nor be applied to the
        // mark-up that the link adds.
        QTest::newRow("ampersand") << "P&L on $AMD" << "P&amp;L on " + cash("AMD");
        QTest::newRow("plain") << "no links here" << "no links here";
    }

    void markup()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(ChatMarkup::messageMarkup(text), expected);
    }

    void mentions_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("lower case") << "AAPL" << "$aapl looks weak" << true;
        // The match is on the beginning of the cashtag, without a word boundary after it, so
        // "$AAPLX" counts as a mention of AAPL too.
        QTest::newRow("longer cashtag") << "AAPL" << "$AAPLX is another" << true;
        QTest::newRow("no dollar") << "AAPL" << "AAPL without the sign" << false;
        // A dot used as a pattern character would match the X here and bring messages about
        // another symbol into the BRK.A chat.
        QTest::newRow("dot taken literally") << "BRK.A" << "$BRKXA" << false;
        QTest::newRow("dotted symbol") << "BRK.A" << "$BRK.A at highs" << true;
        QTest::newRow("dotted symbol in mark-up") << "BRK.A" << ChatMarkup::messageMarkup("$BRK.A at highs") << true;
        QTest::newRow("mark-up") << "AAPL" << ChatMarkup::messageMarkup("buying $aapl") << true;
        // The link covers only five letters, so in the marked-up text the closing tags stand
        // between "abcde" and "fg". The symbol has to be found across them.
        QTest::newRow("long symbol in mark-up") << "ABCDEFG" << ChatMarkup::messageMarkup("$abcdefg rallies") << true;
        // The counterpart of the case above: after the link comes " rallies" rather than "FG", so
        // looking past the tags must not make a shorter cashtag count as the longer symbol.
        QTest::newRow("only part of it") << "ABCDEFG" << ChatMarkup::messageMarkup("$ABCDE rallies") << false;
        // Nothing follows the sign, so the comparison has to cope with a text that ends right
        // there.
        QTest::newRow("a sign at the end") << "AAPL" << "all in $" << false;
        // "invalid" is the symbol a news chat has before it gets a listing. It never counts as
        // mentioned, even by a text that spells it out, so such a chat takes in no messages.
        QTest::newRow("placeholder") << "invalid" << "$invalid" << false;
        // An empty symbol would otherwise be found after any dollar sign; it counts as not
        // mentioned.
        QTest::newRow("empty symbol") << "" << "$ anything" << false;
    }

    void mentions()
    {
        QFETCH(QString, symbol);
        QFETCH(QString, text);
        QFETCH(bool, expected);
        // The function takes the text first and the symbol second, the reverse of the columns
        // above. Both are QString, so swapping them would still compile.
        QCOMPARE(ChatMarkup::mentions(text, symbol), expected);
    }

    // --- Message model ---------------------------------------------------------------

    void newModelHoldsTheWelcomeRow()
    {
        ProbedMessageModel model;
        // The tester listens to the model's signals and checks the structure of the model after
        // each change. In QtTest mode a breach fails the running test, so a wrong begin/end pair
        // shows up without a comparison of its own.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 1);
        const QModelIndex welcome = model.index(0);
        QCOMPARE(welcome.data(ChatMessageModel::UserNameRole).toString(), QStringLiteral("Server"));
        QCOMPARE(welcome.data(ChatMessageModel::RemoteRole).toBool(), true);
        // The welcome row is not flagged as a server message although its user is "Server".
        // Notices about joins, leaves and renames come from "Server:", with a colon, and do carry
        // the flag.
        QCOMPARE(welcome.data(ChatMessageModel::ServerMessageRole).toBool(), false);
        QCOMPARE(welcome.data(ChatMessageModel::MessageColorRole).toString(), QStringLiteral("gray"));
        QVERIFY(welcome.data(ChatMessageModel::MessageRole).toString().startsWith(
            QStringLiteral("Welcome to the Quorvane Global Chat. Please keep the conversations polite.")));
        QCOMPARE(welcome.data(ChatMessageModel::DateRole).toString(),
                 QDate::currentDate().toString(QStringLiteral("MM/dd/yyyy")));
        // -1 stands for "no message id held"; the welcome row does not count as a message here.
        QCOMPARE(model.getOldestId(), -1);
        // Qt::UserRole is 256, and 264 is one past the serverMessage role at 263. Neither is a
        // role of this model, so both give an invalid QVariant rather than some neighbour's value.
        QVERIFY(!model.index(0).data(Qt::UserRole).isValid());
        QVERIFY(!model.index(0).data(264).isValid());
        // The model has one row, so 1 and -1 are the nearest rows outside it on either side.
        QVERIFY(!model.data(model.probeIndex(1), ChatMessageModel::UserNameRole).isValid());
        QVERIFY(!model.data(model.probeIndex(-1), ChatMessageModel::UserNameRole).isValid());
        QCOMPARE(model.roleNames().value(ChatMessageModel::MessageColorRole), QByteArray("messageColor"));
        // Checked by number as well as by name, so that a role added or moved ahead of it in the
        // enumeration is noticed.
        QCOMPARE(model.roleNames().value(263), QByteArray("serverMessage"));
    }

    void welcomeLinksTheStoredRulesAddress()
    {
        {
            // The inner block destroys the Settings object before the model is built, so the
            // stored address is in place when the welcome text is put together. The quote in the
            // address shows that it is escaped in both the target and the visible text.
            Settings settings(Utilities::getMainSettingsFilePath());
            settings.setValue(ChatMessageModel::CHAT_RULES_ADDRESS_KEY, QStringLiteral("https://rules.test/a\"b"));
        }
        ChatMessageModel model;
        QVERIFY(model.index(0).data(ChatMessageModel::MessageRole).toString().contains(
            QStringLiteral("at <a href=\"https://rules.test/a&quot;b\"><font color=\"#4773AF\">https://rules.test/"
                           "a&quot;b</font></a>. Read these rules before you start using the chat.")));
        // With the key gone, the next model falls back to the default address. It also keeps the
        // test address out of the welcome rows of later tests.
        Settings(Utilities::getMainSettingsFilePath()).remove(ChatMessageModel::CHAT_RULES_ADDRESS_KEY);
        ChatMessageModel plain;
        QVERIFY(plain.index(0).data(ChatMessageModel::MessageRole).toString().contains(
            ChatMessageModel::DEFAULT_CHAT_RULES_ADDRESS));
    }

    void liveMessagesAndDaySeparators()
    {
        ChatMessageModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Takes the welcome row away, so the separators below come from the three messages alone.
        model.clearAll();
        auto first = message(1, "bob", "one", day1);
        // Even the first message on an empty model gets a separator under it, so there are two
        // rows now. The second message is of the same day and adds one row; the third is of
        // another day and adds two. That makes the five rows expected below.
        model.addData(first, QString());
        auto second = message(2, "carol", "two", day1.addSecs(60));
        model.addData(second, QString());
        auto third = message(3, "bob", "three", day2);
        model.addData(third, QString());
        // The separators carry the day they were inserted on, not the message's.
        const QString today = QStringLiteral("--") + QDate::currentDate().toString(QStringLiteral("MM/dd/yyyy"));
        QCOMPARE(rows(model), QStringList({"bob|three", today, "carol|two", "bob|one", today}));
        QCOMPARE(model.index(0).data(ChatMessageModel::TimeRole).toString(), QStringLiteral("09:45:30"));
        QCOMPARE(model.index(0).data(ChatMessageModel::DateRole).toString(), QStringLiteral("06/04/2024"));
    }

    void serverFirstOnAnEmptyModelGetsNoSeparator()
    {
        ChatMessageModel model;
        model.clearAll();
        // On an empty model the exact user name "Server" suppresses the separator, which leaves
        // one row. With "Server:" further down the usual rule applies, and the message and its
        // separator make two.
        auto server = message(-1, "Server", "notice", day1);
        model.addData(server, QString());
        QCOMPARE(model.rowCount(), 1);
        model.clearAll();
        auto user = message(-1, "Server:", "notice", day1);
        model.addData(user, QString());
        QCOMPARE(model.rowCount(), 2);
    }

    void unparsableTimeGivesEmptyTexts()
    {
        ChatMessageModel model;
        // "yesterday" does not fit the date format. The message is kept all the same, and its date
        // and time come out as empty strings.
        ChatMessageItem odd(5, QStringLiteral("bob"), QStringLiteral("x"), QStringLiteral("yesterday"), true,
                            QStringLiteral("gray"), false);
        model.addData(odd, QString());
        // A separator under it: an invalid date differs from the welcome row's.
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.index(1).data(ChatMessageModel::MessageRole).toString(), kSeparator);
        QCOMPARE(model.index(0).data(ChatMessageModel::TimeRole).toString(), QString());
        QCOMPARE(model.index(0).data(ChatMessageModel::DateRole).toString(), QString());
    }

    void filteredMessageDroppedButSeparatorStays()
    {
        ChatMessageModel model;
        // The second argument of addData() is the symbol to filter by; an empty one lets
        // everything through. The day is compared before the filter is applied, so this message
        // leaves a separator behind although it is dropped itself: the welcome row plus the
        // separator make two.
        auto other = message(9, "bob", "$MSFT only", day1);
        model.addData(other, QStringLiteral("ABC"));
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.index(0).data(ChatMessageModel::MessageRole).toString(), kSeparator);
        // The separator on top carries today's date, so a message of today needs no further one
        // and the count grows by one only.
        auto mention = message(10, "bob", "$abc now", QDateTime::currentDateTime());
        model.addData(mention, QStringLiteral("ABC"));
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.index(0).data(ChatMessageModel::MessageRole).toString(), QStringLiteral("$abc now"));
        auto placeholder = message(11, "bob", "$invalid", QDateTime::currentDateTime());
        model.addData(placeholder, QStringLiteral("invalid"));
        QCOMPARE(model.rowCount(), 3);
    }

    void historyBelowTheWelcomeRow()
    {
        ChatMessageModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // A history page runs from newest to oldest, and a row is taken only if its id is below
        // the oldest one held so far. Here 30, 29 and 20 pass, while 31 arrives after 29 and
        // fails.
        QList<ChatMessageItem> page{message(30, "bob", "c", day2), message(29, "dave", "b", day2.addSecs(-60)),
                                    message(31, "eve", "rising", day2), message(20, "bob", "a", day1)};
        QVERIFY(model.addHistoryData(page, 0, QString()));
        // The welcome row is newest; 31 is not below 29 and is dropped; the
        // day change puts a separator above the older day, carrying the newer.
        QCOMPARE(rows(model), QStringList({model.index(0).data(ChatMessageModel::UserNameRole).toString() + "|"
                                               + model.index(0).data(ChatMessageModel::MessageRole).toString(),
                                           "--" + QDate::currentDate().toString("MM/dd/yyyy"), "bob|c", "dave|b",
                                           "--06/04/2024", "bob|a"}));
        QCOMPARE(model.getOldestId(), 20);
        // The same page again holds no id below 20. Nothing is added, and the return value says
        // so, as it does for the empty page after it.
        QVERIFY(!model.addHistoryData(page, 0, QString()));
        QCOMPARE(model.rowCount(), 6);
        QList<ChatMessageItem> empty;
        QVERIFY(!model.addHistoryData(empty, 0, QString()));
        // The pages overlap: 30 is already covered and skipped, 12 is new. It falls on the same
        // day as message 20, so no separator is added and six rows become seven.
        QList<ChatMessageItem> older{message(30, "bob", "c", day2), message(12, "bob", "older", day1)};
        QVERIFY(model.addHistoryData(older, 0, QString()));
        QCOMPARE(model.getOldestId(), 12);
        QCOMPARE(model.rowCount(), 7);
    }

    void historyIntoAnEmptyModelAndFiltered()
    {
        ChatMessageModel model;
        model.clearAll();
        QList<ChatMessageItem> page{message(5, "bob", "$ABC up", day2), message(4, "bob", "$XYZ", day2),
                                    message(3, "bob", "$abc down", day1)};
        // Unlike addData(), history puts no separator next to the first row of an empty model. The
        // $XYZ row is filtered out, and the separator appears only where day2 changes to day1.
        QVERIFY(model.addHistoryData(page, 0, QStringLiteral("ABC")));
        QCOMPARE(rows(model), QStringList({"bob|$ABC up", "--06/04/2024", "bob|$abc down"}));
        ChatMessageModel none;
        none.clearAll();
        // The placeholder symbol matches no message, so the page adds nothing and leaves not even
        // a separator behind.
        QVERIFY(!none.addHistoryData(page, 0, QStringLiteral("invalid")));
        QCOMPARE(none.rowCount(), 0);
    }

    // A server that sends without end: the view keeps the newest MAX_ROWS
    // rows, as the client keeps its messages, each row let go announced and
    // its id no longer counted as held.
    void liveRowsPastTheBoundLetTheOldestGo()
    {
        ChatMessageModel model;
        const int bound = ChatMessageModel::MAX_ROWS;
        // The welcome row's day: no separator, the welcome row and messages.
        const QDateTime now = QDateTime::currentDateTime();
        // The time is captured once by value, so all messages carry the same day and no separator
        // takes up one of the counted rows.
        const auto add = [&model, now](int id) {
            auto row = message(id, "bob", QStringLiteral("m%1").arg(id), now);
            model.addData(row, QString());
        };
        // Ids 1 to bound - 1 together with the welcome row fill the model exactly, without pushing
        // anything out yet.
        for (int id = 1; id < bound; ++id)
            add(id);
        QCOMPARE(model.rowCount(), bound);
        // The tester looks at every row after every change: only the last
        // few changes, those at the bound, are watched.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        // Three more messages push out three rows: the welcome row, m1 and m2. What remains is m3
        // up to m(bound + 2), which is again exactly bound rows.
        for (int id = bound; id < bound + 3; ++id)
            add(id);
        QCOMPARE(model.rowCount(), bound);
        QCOMPARE(model.index(0).data(ChatMessageModel::MessageRole).toString(), QStringLiteral("m%1").arg(bound + 2));
        // The welcome row went first, then the oldest messages, one by one.
        QCOMPARE(model.index(bound - 1).data(ChatMessageModel::MessageRole).toString(), QStringLiteral("m3"));
        QCOMPARE(model.getOldestId(), 3);
        QCOMPARE(removed.count(), 3);
        // A page that reaches back to a message let go adds nothing: the view
        // is full, and the history has no more to give it.
        QList<ChatMessageItem> page{message(2, "bob", "m2", now), message(1, "bob", "m1", now)};
        QVERIFY(!model.addHistoryData(page, 0, QString()));
        QCOMPARE(model.rowCount(), bound);
        QCOMPARE(model.getOldestId(), 3);
    }

    // History fills a view up to the bound and no further, a day's separator
    // and the row below it together or not at all.
    void historyStopsAtTheBound_data()
    {
        // "room" is the number of rows still free below the bound, "newDay" says whether the older
        // page falls on another day than the rows held, and "bottom" lists the last rows expected
        // afterwards.
        QTest::addColumn<int>("room");
        QTest::addColumn<bool>("newDay");
        QTest::addColumn<QStringList>("bottom");
        QTest::newRow("room for one row, same day") << 1 << false << QStringList{"bob|old 1"};
        // A new day needs two rows, the separator and the message. With room for one, neither is
        // added, and the oldest held row h1 stays last.
        QTest::newRow("room for one row, a new day") << 1 << true << QStringList{"bob|h1"};
        QTest::newRow("room for two rows, a new day") << 2 << true << QStringList{"--06/04/2024", "bob|old 1"};
        QTest::newRow("no room") << 0 << false << QStringList{"bob|h1"};
    }

    void historyStopsAtTheBound()
    {
        QFETCH(int, room);
        QFETCH(bool, newDay);
        QFETCH(QStringList, bottom);
        ChatMessageModel model;
        model.clearAll();
        QList<ChatMessageItem> held;
        // Makes MAX_ROWS - room messages with falling ids, named down to h1 at id 1001. Ids 999
        // and 998 stay free for the older page. All are of day2 and go into an empty model, so no
        // separator changes the count.
        for (int id = ChatMessageModel::MAX_ROWS - room + 1000; id > 1000; --id)
            held.append(message(id, "bob", QStringLiteral("h%1").arg(id - 1000), day2));
        QVERIFY(model.addHistoryData(held, 0, QString()));
        QCOMPARE(model.rowCount(), ChatMessageModel::MAX_ROWS - room);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QDateTime older = newDay ? day1 : day2;
        QList<ChatMessageItem> page{message(999, "bob", "old 1", older), message(998, "bob", "old 2", older)};
        // The page counts as added as soon as one of its messages fits: one free row is enough on
        // the same day, two are needed on a new day. "old 2" never fits in these cases.
        QCOMPARE(model.addHistoryData(page, 0, QString()), room > 0 && !(newDay && room < 2));
        QVERIFY(model.rowCount() <= ChatMessageModel::MAX_ROWS);
        QCOMPARE(rows(model).mid(model.rowCount() - bottom.size()), bottom);
    }

    void clearAllAnnouncesOnlyWhatItRemoves()
    {
        ChatMessageModel model;
        QSignalSpy removing(&model, &QAbstractItemModel::rowsAboutToBeRemoved);
        model.clearAll();
        QCOMPARE(removing.count(), 1);
        // Arguments 1 and 2 of the signal are the first and the last row removed. Both are 0,
        // since only the welcome row was there.
        QCOMPARE(removing.at(0).at(1).toInt(), 0);
        QCOMPARE(removing.at(0).at(2).toInt(), 0);
        // The model is already empty. Announcing a removal from row 0 to row -1 would be an
        // invalid range, so no signal may come.
        model.clearAll();
        QCOMPARE(removing.count(), 1);
        QCOMPARE(model.getOldestId(), -1);
    }

    void renameRewritesRows()
    {
        ChatMessageModel model;
        // The two names differ only in case. A rename compares exactly, so it rewrites the row of
        // "zed" and leaves "Zed" alone.
        auto a = message(1, "zed", "hi", day1);
        auto b = message(2, "Zed", "hi", day1);
        model.addData(a, QString());
        model.addData(b, QString());
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.updateMessagesUserRenamed(QStringLiteral("zed"), QStringLiteral("adam"));
        QCOMPARE(changed.count(), 1);
        // The row is taken from the signal itself, which also shows that the model announced the
        // row it really changed.
        const int row = changed.at(0).at(0).toModelIndex().row();
        QCOMPARE(model.index(row).data(ChatMessageModel::UserNameRole).toString(), QStringLiteral("adam"));
        QCOMPARE(model.index(0).data(ChatMessageModel::UserNameRole).toString(), QStringLiteral("Zed"));
    }

    // --- User model ------------------------------------------------------------------

    void userOrder_data()
    {
        QTest::addColumn<QStringList>("arrivals");
        QTest::newRow("sorted") << QStringList{"bob", "Carol", "dave"};
        QTest::newRow("reversed") << QStringList{"dave", "Carol", "bob"};
        QTest::newRow("mixed") << QStringList{"Carol", "dave", "bob"};
    }

    void userOrder()
    {
        QFETCH(QStringList, arrivals);
        ChatUserModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        for (const QString &name : arrivals)
            model.addData(ChatUserItem(name));
        QCOMPARE(users(model), QStringList({"bob", "Carol", "dave"}));
        // Upper-cased, "BOB" equals "bob". Among equal names the newcomer goes below those already
        // there, so it lands second.
        model.addData(ChatUserItem(QStringLiteral("BOB")));
        QCOMPARE(users(model), QStringList({"bob", "BOB", "Carol", "dave"}));
    }

    void userRenameAndRemove()
    {
        ChatUserModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The name "bob" is added twice on purpose: the model keeps both rows, and removeUser()
        // later has to take them out together.
        for (const char *name : {"bob", "zed", "carol", "bob"})
            model.addData(ChatUserItem(QString::fromLatin1(name)));
        // A rename moves the row as well as changing its text: "zed" was last, and as "adam" it
        // comes first.
        model.changeUsername(QStringLiteral("zed"), QStringLiteral("adam"));
        QCOMPARE(users(model), QStringList({"adam", "bob", "bob", "carol"}));
        model.removeUser(QStringLiteral("bob"));
        QCOMPARE(users(model), QStringList({"adam", "carol"}));
        // Removal is case-sensitive, so "Carol" does not take out "carol".
        model.removeUser(QStringLiteral("Carol"));
        QCOMPARE(model.rowCount(), 2);
        QVERIFY(!model.index(0).data(Qt::DisplayRole).isValid());
        // Only rows 0 and 1 are left, so the sibling at row 2 is an invalid index and data() must
        // answer with an invalid QVariant.
        QVERIFY(!model.data(model.index(0).sibling(2, 0), ChatUserModel::UserNameRole).isValid());
        QSignalSpy removing(&model, &QAbstractItemModel::rowsAboutToBeRemoved);
        model.clearAll();
        model.clearAll();
        QCOMPARE(removing.count(), 1);
    }

    // The order of a user list as the rule states it: each name goes before
    // the first row whose upper-cased name is greater, else at the end.
    static QStringList ruleOrder(const QStringList &arrivals)
    {
        QStringList rows;
        for (const QString &name : arrivals) {
            int at = 0;
            // Equal names are walked past, not stopped at. For "BOB" arriving at {bob, Carol}, row
            // 0 compares equal and is passed, CAROL is greater, so "BOB" is inserted at row 1.
            while (at < rows.size() && !(name.toUpper() < rows.at(at).toUpper()))
                ++at;
            rows.insert(at, name);
        }
        return rows;
    }

    void userListsInOneGo_data()
    {
        QTest::addColumn<QStringList>("arrivals");
        QTest::newRow("empty") << QStringList();
        // Expected order: bob, BOB, Bob, Carol, carol, dave. A sort that is not stable could
        // shuffle the spellings of one name.
        QTest::newRow("case twins keep arrival order") << QStringList{"bob", "Carol", "BOB", "dave", "Bob", "carol"};
        // Comparison by code units puts "_x" after "Zed" and the accented and Greek names after
        // the plain letters. "ß" turns into "SS" in upper case and so ties with "ss", where the
        // order of arrival decides. The empty name comes first.
        QTest::newRow("code units, not the locale")
            << QStringList{"Émile", "Zed", "eve", "_x", "ß", "ss", "Ω", "42", "", "a b", "A"};
        QStringList crowd;
        // A fixed seed and plain unsigned arithmetic, which wraps around, give the same crowd on
        // every run, so a failure can be repeated.
        quint32 h = 7;
        for (int i = 0; i < 1200; ++i) {
            h = h * 1103515245u + 12345u;
            // 1200 entries share 300 numbers, so repeats are certain. The two bit tests below vary
            // the spelling between trader5, Trader5 and TRADER5, which puts many names with equal
            // sort keys into the list.
            QString name = QStringLiteral("trader%1").arg((h >> 8) % 300);
            if (h & 0x10000)
                name = name.toUpper();
            if (h & 0x20000)
                name[0] = name.at(0).toUpper();
            crowd << name;
        }
        QTest::newRow("a crowd with repeats") << crowd;
    }

    void userListsInOneGo()
    {
        QFETCH(QStringList, arrivals);
        // The expected order comes from the plain rule above, so the model's insertion one by one
        // and its setting in one go are each checked against something independent of the model.
        const QStringList expected = ruleOrder(arrivals);

        ChatUserModel oneByOne;
        for (const QString &name : arrivals)
            oneByOne.addData(ChatUserItem(name));
        QCOMPARE(users(oneByOne), expected);

        ChatUserModel whole;
        QAbstractItemModelTester tester(&whole, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // setUsers() replaces the list rather than adding to it: this row must not show up
        // afterwards.
        whole.addData(ChatUserItem(QStringLiteral("gone")));
        QSignalSpy reset(&whole, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&whole, &QAbstractItemModel::rowsInserted);
        whole.setUsers(arrivals);
        // The whole list is announced as one reset, with no insertion signal per name, so an
        // attached view refreshes once however long the list is.
        QCOMPARE(reset.count(), 1);
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(users(whole), expected);

        // Later arrivals, leavers and renames keep the same order.
        whole.addData(ChatUserItem(QStringLiteral("bob")));
        whole.removeUser(QStringLiteral("BOB"));
        whole.changeUsername(QStringLiteral("Carol"), QStringLiteral("aaron"));
        QStringList after = expected;
        // Passing a list that is already in order through ruleOrder() leaves it as it is, since
        // equal names keep their order. Only the added name finds a new place, below its twins.
        after = ruleOrder(after + QStringList{QStringLiteral("bob")});
        after.removeAll(QStringLiteral("BOB"));
        // A rename affects every row with exactly that name, so as many "aaron" rows have to come
        // back as "Carol" rows were taken out.
        const int carols = after.removeAll(QStringLiteral("Carol"));
        for (int i = 0; i < carols; ++i)
            after = ruleOrder(after + QStringList{QStringLiteral("aaron")});
        QCOMPARE(users(whole), after);
    }

    // A server that announces users without end: the list holds MAX_USERS
    // names, those that came first; an online list longer than that gives
    // the first MAX_USERS in order.
    void userListIsBounded()
    {
        const int bound = ChatUserModel::MAX_USERS;
        ChatUserModel model;
        // The number is padded with zeros to six digits, so that sorting by text agrees with
        // sorting by number. Without it, u10 would come before u9.
        const auto add = [&model](int i) { model.addData(ChatUserItem(QStringLiteral("u%1").arg(i, 6, 10, QLatin1Char('0')))); };
        for (int i = 0; i < bound - 2; ++i)
            add(i);
        // Watched from near the bound on: the tester looks at every row.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // 32 more names arrive and only the first two find room. The last one listed is therefore
        // number bound - 1, and the 30 after it are turned away.
        for (int i = bound - 2; i < bound + 30; ++i)
            add(i);
        QCOMPARE(model.rowCount(), bound);
        QCOMPARE(users(model).last(), QStringLiteral("u%1").arg(bound - 1, 6, 10, QLatin1Char('0')));
        // A rename keeps its row; a leaver makes room for the next one.
        model.changeUsername(QStringLiteral("u000000"), QStringLiteral("zz"));
        QCOMPARE(model.rowCount(), bound);
        QCOMPARE(users(model).last(), QStringLiteral("zz"));
        // The full list gets one free place, and the next name takes it wherever it sorts: "aa"
        // goes to the very top.
        model.removeUser(QStringLiteral("u000001"));
        model.addData(ChatUserItem(QStringLiteral("aa")));
        QCOMPARE(model.rowCount(), bound);
        QCOMPARE(users(model).first(), QStringLiteral("aa"));

        QStringList online;
        // The names are handed over in reverse, 30 more than fit. Expecting v000001 first shows
        // that the list is sorted before it is cut: cutting first would have kept v000031 and
        // upwards.
        for (int i = bound + 30; i > 0; --i)
            online << QStringLiteral("v%1").arg(i, 6, 10, QLatin1Char('0'));
        model.setUsers(online);
        QCOMPARE(model.rowCount(), bound);
        QCOMPARE(users(model).first(), QStringLiteral("v000001"));
        QCOMPARE(users(model).last(), QStringLiteral("v%1").arg(bound, 6, 10, QLatin1Char('0')));
    }

    // --- Symbol chat controller ------------------------------------------------------------

    void serverMessageSetting_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("expected");
        // The invalid QVariant removes the key, so this row checks the default, which is not to
        // show server messages.
        QTest::newRow("missing") << QVariant() << false;
        QTest::newRow("true") << QVariant(true) << true;
        QTest::newRow("false") << QVariant(false) << false;
    }

    void serverMessageSetting()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, expected);
        // The key has to be set before the controller is built, since the controller is expected
        // to start with the stored value.
        setServerMessagesKey(stored);
        ChatController controller(provider.get(), nullptr);
        QCOMPARE(controller.getDisplayServerMessages(), expected);
        QCOMPARE(controller.property("showServerMessages").toBool(), expected);
        QSignalSpy changed(&controller, &ChatController::displayServerMessagesChange);
        // The value set is the one already held, and the signal still comes once: the setter does
        // not hold back an unchanged value.
        controller.setDisplayServerMessages(expected);
        QCOMPARE(changed.count(), 1);
        QSignalSpy notify(&controller, &ChatController::notifyControllersDisplayServerMessagesChanged);
        controller.displayServerMessagesChanged();
        QCOMPARE(notify.count(), 1);
        // Leaves the key at true, so that the "missing" and "false" rows do not carry over into
        // later tests.
        setServerMessagesKey(true);
    }

    void ownNicknameIsNotListed()
    {
        ChatController controller(provider.get(), nullptr);
        QAbstractItemModelTester tester(controller.contacts(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy counted(&controller, &ChatController::numberOfUsersChanged);
        // The nickname is compared exactly: "Ann" goes, "ann" stays, and three users remain. The
        // change of count is announced once for the whole list.
        controller.updateUsersList({"dave", "Ann", "ann", "bob"});
        QCOMPARE(users(*controller.contacts()), QStringList({"ann", "bob", "dave"}));
        QCOMPARE(controller.getNumberOfUsers(), 3);
        QCOMPARE(counted.count(), 1);

        controller.newUserJoined(QStringLiteral("carol"));
        QCOMPARE(controller.getNumberOfUsers(), controller.contacts()->rowCount());
        QCOMPARE(controller.getNumberOfUsers(), 4);
        controller.userLeft(QStringLiteral("bob"));
        QCOMPARE(controller.getNumberOfUsers(), 3);
        QCOMPARE(controller.getNumberOfUsers(), controller.contacts()->rowCount());
        // A list with nobody but the user gives an empty contact list and a count of 0, not 1.
        controller.updateUsersList({"Ann"});
        QCOMPARE(controller.getNumberOfUsers(), 0);
        // One signal each for the first list, the join, the leave and the second list.
        QCOMPARE(counted.count(), 4);
    }

    void serverRows_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("color");
        QTest::newRow("join") << "join" << "\"Ann\" has joined this room." << "green";
        QTest::newRow("leave") << "leave" << "\"Ann\" has left this room." << "red";
        QTest::newRow("rename") << "rename" << "Cid is now Bea" << "orange";
    }

    void serverRows()
    {
        QFETCH(QString, event);
        QFETCH(QString, text);
        QFETCH(QString, color);
        setServerMessagesKey(false);
        ChatController controller(provider.get(), nullptr);
        ChatMessageModel *model = controller.messages();
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The rename is passed on with the old name first and the new one second, the same order
        // that updateMessagesUserRenamed() of the news chat takes.
        QSignalSpy renamed(&controller, &ChatController::updateNewsController);
        if (event == QLatin1String("join")) {
            controller.newUserJoined(QStringLiteral("Ann"));
        } else if (event == QLatin1String("leave")) {
            controller.userLeft(QStringLiteral("Ann"));
        } else {
            // A rename touches three places, so the old name is put into the contacts and onto a
            // message first. Afterwards "Bea" sorts before "bob", the message at row 1 carries the
            // new name, and the notice itself is row 0.
            controller.updateUsersList({"bob", "Cid"});
            controller.updateMessages(4, QStringLiteral("Cid"), QStringLiteral("hello"), true);
            controller.userRenamed(QStringLiteral("Cid is now Bea"), QStringLiteral("Cid"), QStringLiteral("Bea"));
            QCOMPARE(renamed.count(), 1);
            QCOMPARE(renamed.at(0).at(0).toString(), QStringLiteral("Cid"));
            QCOMPARE(renamed.at(0).at(1).toString(), QStringLiteral("Bea"));
            QCOMPARE(users(*controller.contacts()), QStringList({"Bea", "bob"}));
            QCOMPARE(model->index(1).data(ChatMessageModel::UserNameRole).toString(), QStringLiteral("Bea"));
        }
        // Added whatever the display flag says: hiding them is the view's.
        const QModelIndex row = model->index(0);
        QCOMPARE(row.data(ChatMessageModel::MessageRole).toString(), text);
        QCOMPARE(row.data(ChatMessageModel::UserNameRole).toString(), QStringLiteral("Server:"));
        QCOMPARE(row.data(ChatMessageModel::MessageColorRole).toString(), color);
        QCOMPARE(row.data(ChatMessageModel::ServerMessageRole).toBool(), true);
        QCOMPARE(row.data(ChatMessageModel::RemoteRole).toBool(), true);
        setServerMessagesKey(true);
    }

    void liveMessagesReachTheNewsChat()
    {
        ChatController controller(provider.get(), nullptr);
        NewsChatController news(provider.get(), nullptr);
        connect(&controller, &ChatController::sessionMessageReceived, &news, &NewsChatController::updateMessages);
        // Must come before the messages: until it has a listing, the news chat filters by its
        // placeholder symbol and would drop both of them.
        news.setListingId(ListingId(7));
        QSignalSpy session(&controller, &ChatController::sessionMessageReceived);
        controller.updateMessages(41, QStringLiteral("bob"), QStringLiteral("$ABC breaking out"), false);
        controller.updateMessages(42, QStringLiteral("bob"), QStringLiteral("$XYZ too"), true);
        QCOMPARE(session.count(), 2);
        QCOMPARE(session.at(0).at(0).toInt(), 41);
        // The signal passes on the last argument just as it was given to updateMessages(), here
        // false for the first message.
        QCOMPARE(session.at(0).at(3).toBool(), false);
        // The room's own chat is not filtered and holds the welcome row and both messages. The
        // news chat holds the welcome row and the $ABC message only.
        QCOMPARE(controller.messages()->rowCount(), 3);
        QCOMPARE(controller.messages()->index(0).data(ChatMessageModel::RemoteRole).toBool(), true);
        QCOMPARE(news.messages()->rowCount(), 2);
        QCOMPARE(news.messages()->index(0).data(ChatMessageModel::MessageRole).toString(),
                 QStringLiteral("$ABC breaking out"));
        QCOMPARE(controller.getOldestMessageId(), 41);
    }

    void historyRequestsAndTheirEnd()
    {
        ChatController controller(provider.get(), nullptr);
        QSignalSpy requested(&controller, &ChatController::chatHistoryRequested);
        QSignalSpy more(&controller, &ChatController::thereIsMoreHistoryChanged);
        int relayed = 0;
        // Counts the answers passed on to other views. The lambda refers to locals of this test,
        // which is fine because the sending controller is a local too and the connection ends with
        // it.
        connect(&controller, &ChatController::historicalMessagesReceived, this,
                [&](QList<ChatMessageItem> &, uint) { ++relayed; });
        // Nothing is held yet, so the request carries -1. Later requests carry the oldest id held,
        // 8 after the first page and 7 after the second.
        controller.requestHistory();
        QCOMPARE(requested.at(0).at(0).toInt(), -1);
        QList<ChatMessageItem> page{message(9, "bob", "b", day2), message(8, "bob", "a", day2)};
        controller.historyMessagesReceived(page, 0);
        QVERIFY(controller.thereIsMoreHistory());
        QCOMPARE(relayed, 1);
        controller.requestHistory();
        QCOMPARE(requested.at(1).at(0).toInt(), 8);
        QList<ChatMessageItem> older{message(7, "bob", "older", day2)};
        controller.historyMessagesReceived(older, 0);
        QVERIFY(controller.thereIsMoreHistory());
        // Answers another view asked for that bring nothing new here do not
        // end this view's history.
        QList<ChatMessageItem> nothing;
        controller.historyMessagesReceived(page, 0);
        controller.historyMessagesReceived(nothing, 0);
        QVERIFY(controller.thereIsMoreHistory());
        // Only now is a request of this view's own open again, so the empty answer that follows
        // means that there is no older history.
        controller.requestHistory();
        QCOMPARE(requested.at(2).at(0).toInt(), 7);
        controller.historyMessagesReceived(nothing, 0);
        QVERIFY(!controller.thereIsMoreHistory());
        QCOMPARE(more.count(), 1);
        // Two pages with news, one repeated page and two empty ones: each answer is passed on,
        // whether or not this view could use it.
        QCOMPARE(relayed, 5);
    }

    void listingGivesTheSymbol()
    {
        ChatController controller(provider.get(), nullptr);
        QSignalSpy joined(&controller, &ChatController::joinedRoomChanged);
        QVERIFY(!controller.joinedRoom());
        controller.setListingId(ListingId(7));
        QCOMPARE(controller.getSymbol(), QStringLiteral("ABC"));
        QVERIFY(controller.joinedRoom());
        QCOMPARE(joined.count(), 1);
        // The room already counts as joined through the listing, yet the setter announces it
        // again.
        controller.setJoinedRoom(true);
        QCOMPARE(joined.count(), 2);
        // The datastore has no entry for this id. The symbol becomes empty and does not stay at
        // "ABC".
        controller.setListingId(ListingId(999));
        QCOMPARE(controller.getSymbol(), QString());
    }

    void symbolClicksAreUpperCased()
    {
        ChatController controller(provider.get(), nullptr);
        NewsChatController news(provider.get(), nullptr);
        // Signal to signal: a click in the news chat comes out of the controller's own
        // symbolClicked, so one listener hears both chats.
        connect(&news, &NewsChatController::symbolClicked, &controller, &ChatController::symbolClicked);
        QSignalSpy clicked(&controller, &ChatController::symbolClicked);
        // Called by name, as QML would do. invokeMethod() returns false if no invokable method
        // with this name and argument type exists, so the signature is checked as well.
        QVERIFY(QMetaObject::invokeMethod(&controller, "messageSymbolClicked", Q_ARG(QString, QStringLiteral("aapl"))));
        QVERIFY(QMetaObject::invokeMethod(&news, "messageSymbolClicked", Q_ARG(QString, QStringLiteral("brk"))));
        QCOMPARE(clicked.count(), 2);
        QCOMPARE(clicked.at(0).at(0).toString(), QStringLiteral("AAPL"));
        QCOMPARE(clicked.at(1).at(0).toString(), QStringLiteral("BRK"));
    }

    void sendingFromBothChats()
    {
        ChatController controller(provider.get(), nullptr);
        NewsChatController news(provider.get(), nullptr);
        connect(&news, &NewsChatController::sendNewChatMessage, &controller, &ChatController::sendChatMessage);
        QSignalSpy sent(&controller, &ChatController::sendNewChatMessage);
        controller.sendChatMessage(QStringLiteral("hello room"));
        // Without a listing there is no symbol to put in front, so the news chat sends nothing and
        // the count stays at one.
        news.sendChatMessage(QStringLiteral("before a listing"));
        QCOMPARE(sent.count(), 1);
        news.setListingId(ListingId(7));
        // The argument is passed as a QVariant here, so this also checks that the method can be
        // called by name with that parameter type.
        QVERIFY(QMetaObject::invokeMethod(&news, "sendChatMessage", Q_ARG(QVariant, QStringLiteral("text"))));
        QCOMPARE(sent.count(), 2);
        QCOMPARE(sent.at(0).at(0).toString(), QStringLiteral("hello room"));
        // The news chat puts its cashtag in front, "$ABC text". That makes the message pass the
        // mention filter for the same symbol when it comes back.
        QCOMPARE(sent.at(1).at(0), QVariant(QStringLiteral("$ABC text")));
    }

    void newsChatFollowsItsListing()
    {
        NewsChatController news(provider.get(), nullptr);
        QAbstractItemModelTester tester(news.messages(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(news.getSymbol(), QStringLiteral("invalid"));
        QVERIFY(!news.joinedRoom());
        // Even a text that names the placeholder is dropped, so only the welcome row is there.
        news.updateMessages(1, QStringLiteral("bob"), QStringLiteral("$invalid"), true);
        QCOMPARE(news.messages()->rowCount(), 1);

        QList<ChatMessageItem> shared{message(12, "bob", "$BRK.A new high", day2), message(11, "eve", "$BRKXA", day2),
                                      message(10, "bob", "$brk.a earlier", day2)};
        int rowsWhenAsked = -1;
        // The answer is given from within the signal, so setListingId() must have emptied the
        // model and switched to the new symbol before it emits. The row count noted here, 0,
        // proves the first; the filtering by BRK.A shows the second.
        connect(&news, &NewsChatController::needSharedModel, this, [&] {
            rowsWhenAsked = news.messages()->rowCount();
            news.sharedModelReceived(shared);
        });
        QSignalSpy joined(&news, &NewsChatController::joinedRoomChanged);
        news.setListingId(ListingId(8));
        QCOMPARE(news.getSymbol(), QStringLiteral("BRK.A"));
        QCOMPARE(rowsWhenAsked, 0);
        // The shared rows, then the welcome row on top of them.
        QCOMPARE(news.messages()->rowCount(), 3);
        QCOMPARE(news.messages()->index(0).data(ChatMessageModel::UserNameRole).toString(), QStringLiteral("Server"));
        QCOMPARE(news.messages()->index(2).data(ChatMessageModel::MessageRole).toString(),
                 QStringLiteral("$brk.a earlier"));
        QVERIFY(news.joinedRoom());
        QCOMPARE(joined.count(), 1);

        news.updateMessagesUserRenamed(QStringLiteral("bob"), QStringLiteral("rob"));
        QCOMPARE(news.messages()->index(1).data(ChatMessageModel::UserNameRole).toString(), QStringLiteral("rob"));

        // A default-constructed id is ignored: the symbol and the rows stay as they were.
        news.setListingId(ListingId());
        QCOMPARE(news.getSymbol(), QStringLiteral("BRK.A"));
        QCOMPARE(news.messages()->rowCount(), 3);
    }

    void cursorsStack()
    {
        ChatController controller(provider.get(), nullptr);
        NewsChatController news(provider.get(), nullptr);
        // The override cursor belongs to the application and not to a controller, so the test
        // needs the stack to be empty at the start and leaves it empty at the end.
        QVERIFY(!QGuiApplication::overrideCursor());
        controller.changeCursor(QStringLiteral("PointingHandCursor"));
        news.changeCursor(QStringLiteral("PointingHandCursor"));
        // The same controller asks again, in another spelling. This must not leave a second entry
        // on the stack, or the two resets below would not clear it.
        controller.changeCursor(QStringLiteral("pointinghandcursor"));
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
        // The arrow takes back only what this controller set. The hand set by the news chat
        // remains until that chat resets its own.
        controller.changeCursor(QStringLiteral("ArrowCursor"));
        QVERIFY(QGuiApplication::overrideCursor());
        news.changeCursor(QStringLiteral("ArrowCursor"));
        QVERIFY(!QGuiApplication::overrideCursor());
        // With nothing of its own left to take back, a further reset has no effect.
        controller.changeCursor(QStringLiteral("ArrowCursor"));
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // --- Scroll state ------------------------------------------------------------------

    void webviewModelDefaults()
    {
        WebviewModel model;
        QCOMPARE(model.parent(), nullptr);
        QVERIFY(!model.url().isValid());
        QCOMPARE(model.chatScrollHeight(), QVariant(10));
        QCOMPARE(model.contactScrollHeight(), QVariant(10));
        QCOMPARE(model.chatScrollY(), QVariant(0));
        QCOMPARE(model.contactScrollY(), QVariant(0));
        QSignalSpy height(&model, &WebviewModel::chatScrollHeightChanged);
        QSignalSpy y(&model, &WebviewModel::contactScrollYChanged);
        QSignalSpy url(&model, &WebviewModel::urlChanged);
        // The setters announce each call, even when the value equals the default already held; for
        // the url this includes an invalid QVariant.
        model.setChatScrollHeight(10);
        model.setContactScrollY(0);
        model.setUrl(QVariant());
        QCOMPARE(height.count(), 1);
        QCOMPARE(y.count(), 1);
        QCOMPARE(url.count(), 1);
        // setProperty() returns true only for a declared property that accepts the value, so this
        // shows that chatScrollY can be written through the property system.
        QVERIFY(model.setProperty("chatScrollY", 42));
        QCOMPARE(model.chatScrollY(), QVariant(42));
    }
};

// Creates the application object that the cursor test needs and runs the slots. The class is
// declared in a source file, so its moc output has to be included below it.
QTEST_MAIN(TestChatViewModels)
#include "tst_chatviewmodels.moc"
