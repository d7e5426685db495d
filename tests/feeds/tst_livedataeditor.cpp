/*
 * Drives the live data editor through its own buttons, choosers and text fields and checks what
 * reaches the listing store and the provider's signals. A new provider with two filled listings
 * and a new editor on top of it are built for each test, so rows and values do not carry over. A
 * test types a symbol to pick the listing, adds rows through the helpers, clicks Set and then
 * reads the store or a signal spy. Signal spies have to be in place before the click they are to
 * record.
 */
#include <QtTest>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <level2datastore.h>
#include <livedataeditorrowwidget.h>
#include <livedataeditorwidget.h>
#include <livelevel2dataeditorrowwidget.h>
#include <listingdatastore.h>
#include <marketdataprovider.h>
#include <simplelistingfieldenum.h>
#include <timezone.h>

#include <memory>
#include "../core/serialmessagehandler.h"

using F = SimpleListingFieldEnum;

namespace {
// The tests edit kListing, stored as "ABC"; kOther, stored as "XYZ", is there to show that a Set
// leaves other listings alone.
const ListingId kListing(1001);
const ListingId kOther(1002);
}

class TestLiveDataEditor : public QObject
{
    Q_OBJECT

    std::unique_ptr<MarketDataProvider> provider;
    std::unique_ptr<LiveDataEditorWidget> editor;

    // Usable between init() and cleanup(); outside them there is no provider to ask.
    ListingDatastore *store() const { return provider->listingDatastore(); }

    // Adds a row as a user would and takes it from the end of level1Rows(), so it relies on new
    // rows being appended. The pointer is good until the row's delete button is clicked.
    LiveDataEditorRowWidget *addLevel1(int field, const QString &value, const QString &type = QStringLiteral("float"),
                                       const QString &volume = QString())
    {
        editor->addLevel1Button()->click();
        LiveDataEditorRowWidget *row = editor->level1Rows().last();
        // The field is looked up by item data. A number the chooser does not hold gives -1 from
        // findData() and leaves the row with no field chosen.
        row->fieldChooser()->setCurrentIndex(row->fieldChooser()->findData(field));
        row->typeChooser()->setCurrentText(type);
        row->valueEdit()->setText(value);
        // setText() works on a disabled edit too, so rows for fields that take no volume can pass
        // through here with the empty default.
        row->volumeEdit()->setText(volume);
        return row;
    }

    // The level 2 counterpart of addLevel1(). Side index 0 is the ask and 1 the bid, which
    // layout() checks. Price and size are passed as text so that a test can also enter something
    // that is not a number.
    LiveLevel2DataEditorRowWidget *addLevel2(bool bid, const QString &price, const QString &size, const QString &mmid)
    {
        editor->addLevel2Button()->click();
        LiveLevel2DataEditorRowWidget *row = editor->level2Rows().last();
        row->sideChooser()->setCurrentIndex(bid ? 1 : 0);
        row->valueEdit()->setText(price);
        row->sizeEdit()->setText(size);
        row->mmidEdit()->setText(mmid);
        return row;
    }

    // Milliseconds since the epoch. Tests take one before a Set, and some another after it, to
    // check a time stamp by range since its exact value cannot be known.
    static qint64 now() { return TimeZone::currentLocalDateTime().toMSecsSinceEpoch(); }

private slots:
    void initTestCase()
    {
        SerialMessageHandler::install();
        F::fillFields();
        TimeZone::init();
    }

    void init()
    {
        provider = std::make_unique<MarketDataProvider>(MarketDataProvider::WithoutStartUp);
        // One map serves both listings: the second insert() of eSymbol replaces the name and
        // leaves eLast, so both start at 20 and a price nobody touched can be told by that number.
        FieldValueMap values;
        values.insert(F::eSymbol, QStringLiteral("ABC"));
        values.insert(F::eLast, 20.0f);
        store()->setValues(values, kListing, ListingDatastore::Today);
        values.insert(F::eSymbol, QStringLiteral("XYZ"));
        store()->setValues(values, kOther, ListingDatastore::Today);
        editor = std::make_unique<LiveDataEditorWidget>(provider.get());
    }

    void cleanup()
    {
        // The editor was given a plain pointer to the provider, so it has to go first.
        editor.reset();
        provider.reset();
    }

    void layout()
    {
        QCOMPARE(editor->symbolEdit()->placeholderText(), QStringLiteral("Ticker Symbol"));
        QCOMPARE(editor->fieldChooser()->count(), 170);
        // Position and field number agree in this chooser, which is why the tests can hand a field
        // straight to setCurrentIndex().
        QCOMPARE(editor->fieldChooser()->itemData(163).toInt(), 163);
        QCOMPARE(editor->fieldChooser()->itemText(2), F::getFieldName(F::eLast, 0));
        QVERIFY(editor->valueDisplay()->isReadOnly());
        // Nothing has been typed and no row added yet, so neither button has anything to work on.
        QVERIFY(!editor->showButton()->isEnabled());
        QVERIFY(!editor->setButton()->isEnabled());

        editor->addLevel1Button()->click();
        LiveDataEditorRowWidget *row = editor->level1Rows().first();
        QCOMPARE(row->valueEdit()->placeholderText(), QStringLiteral("Value"));
        QCOMPARE(row->volumeEdit()->placeholderText(), QStringLiteral("Volume"));
        QCOMPARE(row->fieldChooser()->count(), 170);
        QCOMPARE(row->typeChooser()->count(), 3);
        QCOMPARE(row->typeChooser()->itemText(0), QStringLiteral("float"));
        QCOMPARE(row->typeChooser()->itemText(2), QStringLiteral("string"));
        // The size of a trade belongs to the last price only.
        QVERIFY(!row->volumeEdit()->isEnabled());
        row->fieldChooser()->setCurrentIndex(F::eLast);
        QVERIFY(row->volumeEdit()->isEnabled());
        // Switching away from the last price has to disable the volume again: the edit follows
        // every change of field, not just the first.
        row->fieldChooser()->setCurrentIndex(F::eBid);
        QVERIFY(!row->volumeEdit()->isEnabled());

        editor->addLevel2Button()->click();
        LiveLevel2DataEditorRowWidget *quote = editor->level2Rows().first();
        QCOMPARE(quote->mmidEdit()->placeholderText(), QStringLiteral("MMID"));
        QCOMPARE(quote->sizeEdit()->placeholderText(), QStringLiteral("Size"));
        QCOMPARE(quote->sideChooser()->count(), 2);
        QCOMPARE(quote->sideChooser()->itemText(0), F::getFieldName(F::eAsk, 0));
        // A new quote row stands on the ask before anyone touches its side chooser.
        QCOMPARE(quote->fieldId(), int(F::eAsk));
        quote->sideChooser()->setCurrentIndex(1);
        QCOMPARE(quote->sideChooser()->itemText(1), F::getFieldName(F::eBid, 0));
        QCOMPARE(quote->fieldId(), int(F::eBid));
        // A size that is not a number reads as 0.
        quote->sizeEdit()->setText(QStringLiteral("x"));
        QCOMPARE(quote->volume(), 0);
    }

    void symbolResolves_data()
    {
        // QtTest runs the test once for each row below, with init() and cleanup() around each run,
        // so no symbol text is left from the row before.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("known");
        QTest::newRow("as stored") << QStringLiteral("ABC") << true;
        QTest::newRow("lower case with blanks") << QStringLiteral("  abc ") << true;
        QTest::newRow("unknown") << QStringLiteral("QQQQ") << false;
        QTest::newRow("empty") << QString() << false;
    }

    void symbolResolves()
    {
        QFETCH(QString, text);
        QFETCH(bool, known);
        editor->symbolEdit()->setText(text);
        QCOMPARE(editor->showButton()->isEnabled(), known);
        // Show needs a known symbol and nothing more; Set also needs a row, so it stays off here
        // even for "ABC". The level 2 row added next switches it on, but only where the symbol is
        // known.
        QVERIFY(!editor->setButton()->isEnabled());
        editor->addLevel2Button()->click();
        QCOMPARE(editor->setButton()->isEnabled(), known);
    }

    void showReadsTheChosenField()
    {
        editor->symbolEdit()->setText(QStringLiteral("abc"));
        editor->fieldChooser()->setCurrentIndex(F::eSymbol);
        editor->showButton()->click();
        // The typed text was "abc"; the display shows the symbol as the store has it.
        QCOMPARE(editor->valueDisplay()->text(), QStringLiteral("ABC"));
        editor->fieldChooser()->setCurrentIndex(F::eLast);
        editor->showButton()->click();
        // The stored float 20.0f is shown without a decimal point or trailing zeros.
        QCOMPARE(editor->valueDisplay()->text(), QStringLiteral("20"));
        editor->fieldChooser()->setCurrentIndex(F::eCompanyName);
        editor->showButton()->click();
        // init() stores no company name, so the display has to turn empty and must not keep the
        // "20" of the previous click.
        QCOMPARE(editor->valueDisplay()->text(), QString());
    }

    void setInjectsATrade()
    {
        QSignalSpy trades(provider.get(), &MarketDataProvider::tradeOccurred);
        editor->symbolEdit()->setText(QStringLiteral("ABC"));
        addLevel1(F::eLast, QStringLiteral("10.5"), QStringLiteral("float"), QStringLiteral("300"));
        // The two readings bracket the click: the time the editor stamps must lie between them,
        // both ends included.
        const qint64 before = now();
        editor->setButton()->click();
        const qint64 after = now();

        QCOMPARE(store()->getValue(kListing, F::eLast).toFloat(), 10.5f);
        // The row's volume ends up in two places: as eVolume in the store and as the size in the
        // trade signal.
        QCOMPARE(store()->getValue(kListing, F::eVolume).toLongLong(), 300);
        const qint64 stamped = store()->getValue(kListing, F::eTime).toLongLong();
        QVERIFY(stamped >= before && stamped <= after);

        QCOMPARE(trades.count(), 1);
        QCOMPARE(trades.first().at(0).value<ListingId>(), kListing);
        QCOMPARE(trades.first().at(1).toFloat(), 10.5f);
        QCOMPARE(trades.first().at(2).toInt(), 300);
        // Store and signal carry one and the same stamp, not two readings of the clock.
        QCOMPARE(trades.first().at(3).toLongLong(), stamped);
        // The other listing is untouched.
        QCOMPARE(store()->getValue(kOther, F::eLast).toFloat(), 20.0f);

        // The rows stay: a second Set sends them again.
        editor->setButton()->click();
        QCOMPARE(trades.count(), 2);
    }

    void setConvertsByType_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("float") << int(F::eBid) << QStringLiteral("float") << QStringLiteral("19.75") << QVariant(19.75f);
        // Text that is no number does not stop the Set; the field reads back as 0.
        QTest::newRow("float that does not read") << int(F::eBid) << QStringLiteral("float") << QStringLiteral("abc")
                                                  << QVariant(0.0f);
        QTest::newRow("int") << int(F::eTrades) << QStringLiteral("int") << QStringLiteral("42") << QVariant(42);
        // A fraction is not cut to 12: the text as a whole is no integer, so 0 is expected.
        QTest::newRow("int holding a fraction") << int(F::eTrades) << QStringLiteral("int") << QStringLiteral("12.5")
                                                << QVariant(0);
        QTest::newRow("string") << int(F::eCompanyName) << QStringLiteral("string") << QStringLiteral("Acme Inc")
                                << QVariant(QStringLiteral("Acme Inc"));
        // Past 2^53: a double would read it as its neighbour.
        QTest::newRow("64-bit int") << int(F::eOutstandingShares) << QStringLiteral("int")
                                    << QStringLiteral("9007199254740993") << QVariant(qlonglong(9007199254740993LL));
    }

    void setConvertsByType()
    {
        QFETCH(int, field);
        QFETCH(QString, type);
        QFETCH(QString, text);
        QFETCH(QVariant, stored);
        QSignalSpy trades(provider.get(), &MarketDataProvider::tradeOccurred);
        editor->symbolEdit()->setText(QStringLiteral("ABC"));
        addLevel1(field, text, type);
        editor->setButton()->click();
        const QVariant value = store()->getValue(kListing, field);
        // The kind of the expected value picks the comparison. Whole numbers are compared in 64
        // bits, because going through float would round 9007199254740993.
        switch (stored.userType()) {
        case QMetaType::QString:
            QCOMPARE(value.toString(), stored.toString());
            break;
        case QMetaType::Int:
        case QMetaType::LongLong:
            QCOMPARE(value.toLongLong(), stored.toLongLong());
            break;
        default:
            QCOMPARE(value.toFloat(), stored.toFloat());
            break;
        }
        // Only a last price makes a trade.
        QCOMPARE(trades.count(), 0);
    }

    void laterRowWins()
    {
        editor->symbolEdit()->setText(QStringLiteral("ABC"));
        addLevel1(F::eAsk, QStringLiteral("11"));
        addLevel1(F::eAsk, QStringLiteral("12"));
        // Rows are applied in the order they were added: 11 is written first and 12 replaces it.
        editor->setButton()->click();
        QCOMPARE(store()->getValue(kListing, F::eAsk).toFloat(), 12.0f);
    }

    void givenTimeIsTheTradeTime()
    {
        QSignalSpy trades(provider.get(), &MarketDataProvider::tradeOccurred);
        editor->symbolEdit()->setText(QStringLiteral("ABC"));
        // An hour back lies well outside the moment of the click, so finding this time in the
        // signal shows that it came from the row and not from the clock.
        const qint64 time = now() - 3600 * 1000;
        // Milliseconds since the epoch do not fit in 32 bits, so the "int" type has to carry 64.
        addLevel1(F::eTime, QString::number(time), QStringLiteral("int"));
        addLevel1(F::eLast, QStringLiteral("9.25"), QStringLiteral("float"), QStringLiteral("50"));
        editor->setButton()->click();
        QCOMPARE(trades.count(), 1);
        QCOMPARE(trades.first().at(3).toLongLong(), time);
        QCOMPARE(trades.first().at(2).toInt(), 50);
    }

    void setSendsLevelTwoQuotes()
    {
        QSignalSpy quotes(provider.get(), &MarketDataProvider::level2DataArrived);
        QSignalSpy trades(provider.get(), &MarketDataProvider::tradeOccurred);
        editor->symbolEdit()->setText(QStringLiteral("ABC"));
        addLevel2(true, QStringLiteral("19.9"), QStringLiteral("500"), QStringLiteral("NSDQ"));
        addLevel2(false, QStringLiteral("20.1"), QStringLiteral("x"), QStringLiteral("ARCA"));
        const qint64 before = now();
        editor->setButton()->click();

        // One signal for each row, in row order. Its arguments are the listing, the MMID, the
        // price, whether it is a bid, and the size; the unreadable "x" arrives as size 0.
        QCOMPARE(quotes.count(), 2);
        QCOMPARE(quotes.at(0).at(0).value<ListingId>(), kListing);
        QCOMPARE(quotes.at(0).at(1).toString(), QStringLiteral("NSDQ"));
        QCOMPARE(quotes.at(0).at(2).toFloat(), 19.9f);
        QCOMPARE(quotes.at(0).at(3).toBool(), true);
        QCOMPARE(quotes.at(0).at(4).toInt(), 500);
        QCOMPARE(quotes.at(1).at(3).toBool(), false);
        QCOMPARE(quotes.at(1).at(4).toInt(), 0);
        QCOMPARE(trades.count(), 0);
        // The book store is not the editor's; the time is stamped all the same.
        QVERIFY(provider->level2Datastore()->getLevel2Map(kListing) == nullptr);
        QVERIFY(store()->getValue(kListing, F::eTime).toLongLong() >= before);
    }

    void deletingTheLastRowKeepsSetEnabled()
    {
        QSignalSpy trades(provider.get(), &MarketDataProvider::tradeOccurred);
        editor->symbolEdit()->setText(QStringLiteral("ABC"));
        LiveDataEditorRowWidget *row = addLevel1(F::eLast, QStringLiteral("10"));
        // The row leaves level1Rows() at once, but the object may be destroyed later from the
        // event loop. The QPointer turns null when that happens, and QTRY_VERIFY keeps the loop
        // running meanwhile.
        QPointer<LiveDataEditorRowWidget> guard(row);
        row->deleteButton()->click();
        QVERIFY(editor->level1Rows().isEmpty());
        QTRY_VERIFY(guard.isNull());
        QVERIFY(editor->setButton()->isEnabled());

        const qint64 before = now();
        // A Set without rows still stamps the time; the price stays at the 20 from init() and no
        // trade is announced.
        editor->setButton()->click();
        QCOMPARE(trades.count(), 0);
        QCOMPARE(store()->getValue(kListing, F::eLast).toFloat(), 20.0f);
        QVERIFY(store()->getValue(kListing, F::eTime).toLongLong() >= before);

        // Setting the same text again would not count as a change, so the symbol goes through the
        // unknown "AB" and back. That makes the editor judge the button anew, and with no rows
        // left it goes off.
        editor->symbolEdit()->setText(QStringLiteral("AB"));
        editor->symbolEdit()->setText(QStringLiteral("ABC"));
        QVERIFY(!editor->setButton()->isEnabled());
    }
};

// Widgets need a QApplication, which this macro creates. The moc file is included because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestLiveDataEditor)
#include "tst_livedataeditor.moc"
