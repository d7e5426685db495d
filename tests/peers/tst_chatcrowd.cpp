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

        const QRegularExpression cashtag(QStringLiteral("\\$(\\S*)"));
        int tags = 0;
        for (const ChatServer::Message &message : history) {
            QVERIFY2(!message.text.contains(QLatin1Char('%')), qPrintable(message.text));
            auto it = cashtag.globalMatch(message.text);
            while (it.hasNext()) {
                QString symbol = it.next().captured(1);
                // A sentence may go on right after the symbol.
                while (!symbol.isEmpty() && !symbol.back().isLetter())
                    symbol.chop(1);
                QVERIFY2(market.indexOfSymbol(symbol) >= 0, qPrintable(message.text));
                ++tags;
            }
        }
        QVERIFY(tags > 2000);
    }
};

QTEST_GUILESS_MAIN(TestChatCrowd)
#include "tst_chatcrowd.moc"
