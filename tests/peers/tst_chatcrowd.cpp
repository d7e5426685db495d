// The chat room's crowd talks about the synthetic market's listings: every
// cashtag names one, and no placeholder of its phrases is left unfilled.
#include <QtTest>

#include <chatserver.h>
#include <syntheticmarket.h>

#include <QRegularExpression>

class TestChatCrowd : public QObject
{
    Q_OBJECT

private slots:
    void cashtagsNameListings()
    {
        SyntheticMarket::Options marketOptions;
        marketOptions.today = QDate(2024, 6, 12);
        const SyntheticMarket market(marketOptions);
        ChatServer::Options options;
        options.historyDays = 10;
        options.messagesPerDay = 400;
        options.now = QDateTime(QDate(2024, 6, 12), QTime(20, 0), Qt::UTC);
        ChatServer chat(&market, nullptr, options);
        const QVector<ChatServer::Message> history = chat.history();
        QVERIFY(history.size() > 3000);

        // Every dollar sign starts a cashtag as the chat links it (up to five
        // letters, the whole symbol), and the cashtag names a listing.
        const QRegularExpression cashtag(QStringLiteral("\\G\\$([A-Z]{1,5})(?![A-Za-z0-9.$])"));
        int tags = 0;
        for (const ChatServer::Message &message : history) {
            QVERIFY2(!message.text.contains(QLatin1Char('%')), qPrintable(message.text));
            for (int at = message.text.indexOf(QLatin1Char('$')); at >= 0;
                 at = message.text.indexOf(QLatin1Char('$'), at + 1)) {
                const QRegularExpressionMatch match = cashtag.match(message.text, at);
                QVERIFY2(match.hasMatch(), qPrintable(message.text));
                QVERIFY2(market.indexOfSymbol(match.captured(1)) >= 0, qPrintable(message.text));
                ++tags;
            }
        }
        QVERIFY(tags > 2000);
    }
};

QTEST_GUILESS_MAIN(TestChatCrowd)
#include "tst_chatcrowd.moc"
