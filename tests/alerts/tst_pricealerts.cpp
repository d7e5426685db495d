/*
 * Drives price alerts against an in-memory listing store and checks the comparison, the alert box
 * model, the controller's batch handling and the XML alerts file. Qt Test runs init before each
 * test and data row, which empties the save folder and builds a new store; the controller is made
 * at its first use, so a test can put an alerts file in place before it loads. Quotes arrive by
 * emitting the store's valuesChanged signal, and results are read from the models, signal spies,
 * the write count and the file's bytes. Saves wait for the event loop and are written on another
 * thread, so settle has to come before a look at the file. Restarting the controller on the same
 * store and folder turns what was saved into what is loaded.
 */
#include <QtTest>

#include "../feeds/logcapture.h"
#include "panelfixture.h"

#include <alertboxmodel.h>
#include <alertcontroller.h>
#include <alertitem.h>
#include <listingdatastore.h>
#include <messagepresenter.h>
#include <profile.h>
#include <simplelistingfieldenum.h>
#include <utilities.h>

#include <QAbstractItemModelTester>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QXmlStreamWriter>

#include <cmath>
#include <limits>
#include <memory>

// Price alerts: the alert, the alert box, the controller's checks and the
// alerts file.
namespace {

using F = SimpleListingFieldEnum;

// The alerts file name takes its prefix from this address, so userFile and setAsideFiles find the
// controller's files only after initTestCase has put the same address into the profile.
const QString kEmail = QStringLiteral("alert.tester@example.com");
// Distinct ids, so that a batch for one listing can be shown to leave the alerts on another alone.
const ListingId kAaa(101);
const ListingId kBbb(202);
const ListingId kCcc(303);

QString savePath(const QString &name)
{
    return Utilities::getSaveLocation() + QLatin1Char('/') + name;
}
// The path the controller loads from and saves to for kEmail. A file written here counts only if
// it is there before the first call of controller().
QString userFile()
{
    return savePath(Profile::userPrefixFor(kEmail) + QStringLiteral("_alerts.xml"));
}
// The same file name without a user prefix. legacyFile shows that such a file is taken over only
// when the user has no file yet.
QString legacyPath()
{
    return savePath(QStringLiteral("_alerts.xml"));
}

// The QFile destructor closes the file, so the text is complete when this returns. A failed open
// marks the test as failed, but QVERIFY returns from this helper only and the caller goes on.
void writeText(const QString &path, const QByteArray &text)
{
    // init removes the whole save folder and does not make it again, so the folder has to be
    // created before a file can be opened in it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// A file that is absent and a file that is empty both give an empty array; tests that have to tell
// them apart ask QFile::exists.
QByteArray readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The save folder's files that were set aside as unreadable.
QStringList setAsideFiles()
{
    // The wildcard accepts any suffix after "unreadable-". The list holds bare file names, so
    // callers pass them through savePath before reading.
    return QDir(Utilities::getSaveLocation())
        .entryList({Profile::userPrefixFor(kEmail) + QStringLiteral("_alerts.xml.unreadable-*")}, QDir::Files);
}

// Records the boxes the controller shows instead of blocking on them.
class RecordingPresenter : public MessagePresenter
{
public:
    // The list is not owned and has to outlive the presenter. It is the test object's m_boxes,
    // which init clears between tests.
    explicit RecordingPresenter(QStringList *texts) : m_texts(texts) {}
    // Returns at once, so no test waits for a click. A box is kept as "title|text", for example
    // "Message|Ticker symbol ZZZ not found." and so on; its kind, parent and buttons are not
    // recorded.
    QMessageBox::StandardButton show(Kind, QWidget *, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        m_texts->append(title + QLatin1Char('|') + text);
        return QMessageBox::Ok;
    }

private:
    QStringList *m_texts;
};

// The arguments of one alert, with defaults that give an armed "Last < 10" on AAA. init stores 12
// as AAA's last price, so the default alert needs a batch with a lower price, such as 9, to fire.
// A test changes only the fields it is about.
struct AlertSpec
{
    QString type = QStringLiteral("Last");
    QString compare = QStringLiteral("<");
    QString symbol = QStringLiteral("AAA");
    float target = 10;
    // Minutes after which a fired alert is armed again, counted from its creation time: -1 means
    // never, 0 means at the next check.
    int rearm = -1;
    // Text of the form "2031 - 4 - 7 9:5", with blanks around the dashes. An empty text gives an
    // invalid date, and the alert then has no expiry.
    QString deleteDate;
    QString message = QStringLiteral("note");
    bool popup = true;
    bool sound = false;
    bool triggered = false;
    // Evaluated anew for each spec and carries milliseconds, which the file drops. Tests that
    // compare the time after a reload set a value at whole seconds instead.
    QDateTime created = QDateTime::currentDateTime();
};

// Goes through addItem, which drops an alert that equals one already in the box (see
// duplicateInBoxChangesNothing). Use addChart where duplicates have to stay.
void add(AlertBoxModel *model, const AlertSpec &s)
{
    model->addItem(s.type, s.compare, s.symbol, s.target, s.rearm, s.deleteDate, s.message, s.popup, s.sound,
                   s.triggered, s.created);
}
// Goes through addChartItem, which keeps equal alerts side by side, as chartModelKeepsDuplicates
// checks.
void addChart(AlertBoxModel *model, const AlertSpec &s)
{
    model->addChartItem(s.type, s.compare, s.symbol, s.target, s.rearm, s.deleteDate, s.message, s.popup, s.sound,
                        s.triggered, s.created);
}

// getModel makes a box for a title it does not know and asks for a save, so a mistyped title gives
// a new empty box rather than null. The model belongs to the controller, and the pointer must not
// be used after restart.
AlertBoxModel *box(AlertController *controller, const QString &title)
{
    return qobject_cast<AlertBoxModel *>(controller->getModel(title));
}
// A chart model is also made on demand, but making one asks for no save and does not add to the
// list of boxes. It too goes with its controller.
AlertBoxModel *chart(AlertController *controller, const QString &symbol)
{
    return qobject_cast<AlertBoxModel *>(controller->getChartModel(symbol));
}

// A creation time at whole seconds, as the file keeps it.
QDateTime wholeSeconds(const QDateTime &time)
{
    // Takes the millisecond part off the time: 10:00:00.750 becomes 10:00:00.000. Without it a
    // time read back from the file would differ from the one that was set.
    return time.addMSecs(-time.time().msec());
}

} // namespace

// Fixture and tests in one object. Qt Test calls the private slots by name: a slot ending in
// "_data" fills the rows for the test of the same name, and init and cleanup run around each row,
// so rows share no controller, store or file.
class TestPriceAlerts : public QObject
{
    Q_OBJECT

    std::unique_ptr<ListingDatastore> m_store;
    std::unique_ptr<PanelFixture> m_panel;
    // Holds raw pointers to the store and the panel. It is declared after them so that it is
    // destroyed first, the order cleanup follows as well.
    std::unique_ptr<AlertController> m_controller;
    // The message boxes shown during the current test, appended by RecordingPresenter.
    QStringList m_boxes;

    // Building the controller loads the alerts file and runs a first check for alerts due to be
    // armed again. Because that waits for the first call, a test can write the file beforehand;
    // once this has run, writing the file changes nothing in the models.
    AlertController *controller()
    {
        if (!m_controller)
            m_controller = std::make_unique<AlertController>(m_store.get(), m_panel->panel());
        return m_controller.get();
    }
    // Stands for closing and starting the program with the same store and save folder. Model
    // pointers and item references taken before the call are dangling after it.
    void restart()
    {
        // The old controller has to be gone first: its destructor writes a save still asked for,
        // and the new one must read the file after that. Without the reset, controller() would
        // simply hand back the old object.
        m_controller.reset();
        controller();
    }
    // Emits the store's signal without changing the stored prices, so the store still holds 12 for
    // AAA after a batch with 9. The lists run in parallel: values[i] belongs to fields[i]. The
    // alerts have been checked when this returns, and the tests read their spies straight after
    // it.
    void batch(const ListingId &id, const QList<int> &fields, const QVariantList &values)
    {
        emit m_store->valuesChanged(id, fields, values);
    }
    // Lets the event loop run the save the changes so far asked for, and
    // waits until it is on disk.
    void settle()
    {
        // This has to come first: it runs the deferred save, which hands the content to the
        // writer. Waiting before that would wait for nothing and leave the save running when the
        // test looks at the file.
        QCoreApplication::processEvents();
        controller()->waitForWrites();
    }

private slots:
    void initTestCase()
    {
        LogCapture::install();
        // The file name depends on the profile, so the address is set before any controller
        // exists.
        Profile::instance()->setEmail(kEmail);
        SimpleListingFieldEnum::fillFields();
        // Target texts are formatted by the default locale; "1,234.57" in targetRoleUsesLocale
        // holds only with the US separators.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Installed once for the whole run. The presenter keeps a pointer to m_boxes, so the list
        // is cleared between tests and never replaced by another object.
        MessagePresenter::install(std::make_unique<RecordingPresenter>(&m_boxes));
    }

    void init()
    {
        // An alerts file left by the test before would otherwise be loaded by this test's
        // controller.
        QDir(Utilities::getSaveLocation()).removeRecursively();
        m_store = std::make_unique<ListingDatastore>();
        // A symbol has to be in the store before an alert on it is added or loaded. The alert
        // looks up its listing id by the symbol, and one the store does not know gets a null id
        // and cannot fire.
        m_store->setValues({{F::eSymbol, QStringLiteral("AAA")}, {F::eLast, 12.0f}}, kAaa, ListingDatastore::Today);
        m_store->setValues({{F::eSymbol, QStringLiteral("BBB")}, {F::eLast, 20.0f}}, kBbb, ListingDatastore::Today);
        m_store->setValues({{F::eSymbol, QStringLiteral("CCC")}, {F::eLast, 30.0f}}, kCcc, ListingDatastore::Today);
        m_panel = std::make_unique<PanelFixture>();
        m_boxes.clear();
        LogCapture::clear();
    }

    // The controller goes first because it uses the panel and the store through raw pointers. Its
    // destructor may still write a file, which the next init removes with the folder.
    void cleanup()
    {
        m_controller.reset();
        m_panel.reset();
        m_store.reset();
    }

    // --- The alert ---

    void compareTable_data()
    {
        // Strict and inclusive compares are each tried at equality, where they differ: with target
        // and value both 10, "<" must not fire and "<=" must.
        QTest::addColumn<QString>("compare");
        QTest::addColumn<float>("target");
        QTest::addColumn<float>("value");
        QTest::addColumn<bool>("fires");
        // Any comparison with NaN is false, so a missing price or target must leave the alert
        // quiet, even for "=" with NaN on both sides.
        const float nan = std::numeric_limits<float>::quiet_NaN();
        QTest::newRow("< below") << "<" << 10.0f << 9.99f << true;
        QTest::newRow("< equal") << "<" << 10.0f << 10.0f << false;
        QTest::newRow("<= equal") << "<=" << 10.0f << 10.0f << true;
        QTest::newRow("<= above") << "<=" << 10.0f << 10.01f << false;
        QTest::newRow("> above") << ">" << 10.0f << 10.01f << true;
        QTest::newRow("> equal") << ">" << 10.0f << 10.0f << false;
        QTest::newRow(">= equal") << ">=" << 10.0f << 10.0f << true;
        QTest::newRow(">= below") << ">=" << 10.0f << 9.99f << false;
        QTest::newRow("= equal") << "=" << 10.0f << 10.0f << true;
        // 9.99 is not 10, and 0.1 + 0.2 as floats is the float 0.3.
        QTest::newRow("= near") << "=" << 10.0f << 9.99f << false;
        QTest::newRow("= as float") << "=" << 0.3f << float(0.1f + 0.2f) << true;
        // Near 0.1 neighbouring floats lie about 7e-9 apart. The two doubles differ by only 1e-10,
        // so both become the same float and "=" has to fire.
        QTest::newRow("= double rounding") << "=" << float(0.1) << float(0.1000000001) << true;
        QTest::newRow("< NaN value") << "<" << 10.0f << nan << false;
        QTest::newRow(">= NaN value") << ">=" << 10.0f << nan << false;
        QTest::newRow("> NaN target") << ">" << nan << 10.0f << false;
        QTest::newRow("= NaN both") << "=" << nan << nan << false;
        // Target and value are equal, so a reading of "=>" as ">=" would fire and fail the row.
        QTest::newRow("unknown text") << "=>" << 10.0f << 10.0f << false;
        QTest::newRow("unknown empty") << "" << 10.0f << 9.0f << false;
        // The compare text is matched exactly. Unlike a symbol it is not trimmed, so " < " counts
        // as unknown although 9 is below 10.
        QTest::newRow("compare with blanks") << " < " << 10.0f << 9.0f << false;
    }
    void compareTable()
    {
        QFETCH(QString, compare);
        QFETCH(float, target);
        QFETCH(float, value);
        QFETCH(bool, fires);
        // A bare item, with no box or controller around it. Since it is const, checkValue can only
        // judge the value; it cannot mark the alert as fired.
        const AlertItem item(kAaa, QStringLiteral("Last"), compare, QStringLiteral("AAA"), target, -1, QString(),
                             QString(), true, true, false, QDateTime::currentDateTime());
        QCOMPARE(item.checkValue(value), fires);
    }

    // Covers the text form of the delete date. Single digits and padded ones read alike; other
    // text gives an invalid QDateTime, and two invalid times compare equal, so QDateTime() serves
    // as the expected "no date".
    void deleteDateParses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("date");
        QTest::newRow("form") << "2031 - 4 - 7 9:5" << QDateTime(QDate(2031, 4, 7), QTime(9, 5));
        QTest::newRow("padded") << "2031 - 04 - 07 09:05" << QDateTime(QDate(2031, 4, 7), QTime(9, 5));
        QTest::newRow("empty") << "" << QDateTime();
        // The dashes need their blanks: the common ISO-like form is not accepted and reads as no
        // date.
        QTest::newRow("other form") << "2031-04-07 09:05" << QDateTime();
    }
    void deleteDateParses()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, date);
        const AlertItem item(kAaa, QStringLiteral("Last"), QStringLiteral("<"), QStringLiteral("AAA"), 1, -1, text,
                             QString(), true, true, false, QDateTime::currentDateTime());
        QCOMPARE(item.getDeleteDate(), date);
    }

    // --- The alert box ---

    void boxPassesModelTester()
    {
        AlertBoxModel *model = box(controller(), QStringLiteral("Box"));
        // Attached before the first add, because it follows the model's signals and reports a row
        // or index rule the model breaks as a test failure from then on.
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        add(model, {});
        AlertSpec second;
        second.symbol = QStringLiteral("BBB");
        second.compare = QStringLiteral(">");
        second.target = 25;
        add(model, second);
        QCOMPARE(model->rowCount(), 2);
        // Fires only row 0. The batch is for AAA, so the BBB alert in row 1 stays out of it.
        batch(kAaa, {F::eLast}, {9.0f});
        QVERIFY(model->data(model->index(0), AlertBoxModel::TriggerRole).toBool());
        model->removeItem(0);
        // Rows outside the model are ignored. One row is left at this point, so neither 5 nor -1
        // may remove it or upset the tester.
        model->removeItem(5);
        model->removeItem(-1);
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->data(model->index(0), AlertBoxModel::SymbolRole).toString(), QStringLiteral("BBB"));
        QCOMPARE(model->data(model->index(0), AlertBoxModel::TargetRole).toString(), QStringLiteral("25"));
        QVERIFY(!model->data(model->index(1), AlertBoxModel::SymbolRole).isValid());
        // The roles run from 257, one above Qt::UserRole, to 261. A number past the last gives an
        // invalid variant.
        QVERIFY(!model->data(model->index(0), 262).isValid());
        // Role numbers are fixed by the test because saved column lists hold them as text, such as
        // "260". Renumbering the roles would change what the columns in existing files show.
        QCOMPARE(model->roleNames().value(257), QByteArray("type"));
        QCOMPARE(model->roleNames().value(261), QByteArray("trigger"));
    }

    // The shown target has group separators and at most two decimals: 1234.5678 becomes
    // "1,234.57", while the 25 in boxPassesModelTester shows as "25". Only the display rounds; the
    // stored target keeps its full float.
    void targetRoleUsesLocale()
    {
        AlertBoxModel *model = box(controller(), QStringLiteral("Box"));
        AlertSpec spec;
        spec.target = 1234.5678f;
        add(model, spec);
        QCOMPARE(model->data(model->index(0), AlertBoxModel::TargetRole).toString(), QStringLiteral("1,234.57"));
    }

    void firesOncePerArming()
    {
        AlertBoxModel *model = box(controller(), QStringLiteral("Box"));
        add(model, {});
        // Spied on at the controller, not at the box, so the test also covers the passing on of
        // the box's alert.
        QSignalSpy alerts(controller(), &AlertController::alert);
        QSignalSpy changed(model, &AlertBoxModel::dataChanged);
        // The same field twice in one batch. 9.5 is below 10 and fires; 9.0 then meets an alert
        // that has already fired. The one signal therefore carries 9.5 as its value.
        batch(kAaa, {F::eLast, F::eLast}, {9.5f, 9.0f});
        QCOMPARE(alerts.count(), 1);
        QCOMPARE(changed.count(), 1);
        // takeFirst also empties the spy, so the count of 0 at the end covers just the three
        // batches that follow.
        const QList<QVariant> args = alerts.takeFirst();
        QCOMPARE(args.at(0).toString(), QStringLiteral("Last"));
        QCOMPARE(args.at(1).toString(), QStringLiteral("<"));
        QCOMPARE(args.at(2).toString(), QStringLiteral("AAA"));
        QCOMPARE(args.at(3).toFloat(), 10.0f);
        QCOMPARE(args.at(4).toFloat(), 9.5f);
        QCOMPARE(args.at(5).toString(), QStringLiteral("note"));
        QCOMPARE(args.at(6).toBool(), true);
        QCOMPARE(args.at(7).toBool(), false);
        // A later batch, another field of the listing, another listing: nothing.
        batch(kAaa, {F::eLast}, {8.0f});
        batch(kAaa, {F::eBid}, {8.0f});
        batch(kBbb, {F::eLast}, {8.0f});
        QCOMPARE(alerts.count(), 0);
    }

    // Elapsed time counts in whole minutes: 300 seconds make 5 and are enough for a period of 5,
    // while 299 seconds make only 4.
    void rearmsByWholeMinutes_data()
    {
        QTest::addColumn<int>("rearm");
        QTest::addColumn<int>("createdSecondsAgo");
        QTest::addColumn<bool>("rearmed");
        QTest::newRow("5 min, created 7 min ago") << 5 << 7 * 60 << true;
        QTest::newRow("5 min, exactly 5 min ago") << 5 << 5 * 60 << true;
        QTest::newRow("5 min, 4 min 59 s ago") << 5 << 5 * 60 - 1 << false;
        QTest::newRow("never, a day ago") << -1 << 24 * 3600 << false;
        QTest::newRow("0 min, just now") << 0 << 0 << true;
    }
    void rearmsByWholeMinutes()
    {
        QFETCH(int, rearm);
        QFETCH(int, createdSecondsAgo);
        QFETCH(bool, rearmed);
        AlertBoxModel *model = box(controller(), QStringLiteral("Box"));
        // One "now" serves for the creation time and for the check. Reading the clock twice would
        // let the row one second short of five minutes depend on how fast the test runs.
        const QDateTime now = QDateTime::currentDateTime();
        AlertSpec spec;
        spec.rearm = rearm;
        spec.created = now.addSecs(-createdSecondsAgo);
        add(model, spec);
        // Firing leaves the creation time as it was, so the re-arm period runs from creation and
        // not from the moment of firing.
        batch(kAaa, {F::eLast}, {9.0f});
        QVERIFY(model->items().at(0).isTrigerred());

        QCOMPARE(model->checkToReactivate(now), rearmed);
        QCOMPARE(model->items().at(0).isTrigerred(), !rearmed);
        // Arming again sets the creation time to the time of the check. An alert created 7 minutes
        // ago with a period of 5 starts its next period now, not 2 minutes ago.
        QCOMPARE(model->items().at(0).getCreationTime(), rearmed ? now : spec.created);
        // Armed again, it fires again; still fired, it does not.
        QSignalSpy alerts(model, &AlertBoxModel::alert);
        batch(kAaa, {F::eLast}, {9.0f});
        QCOMPARE(alerts.count(), rearmed ? 1 : 0);
    }

    // The alert is an hour old with a period of 5 minutes, so by time alone it would be due. As it
    // has not fired, the check has to report no change and leave its creation time alone.
    void armedAlertIsNotRearmed()
    {
        AlertBoxModel *model = box(controller(), QStringLiteral("Box"));
        AlertSpec spec;
        spec.rearm = 5;
        spec.created = QDateTime::currentDateTime().addSecs(-3600);
        add(model, spec);
        QVERIFY(!model->checkToReactivate(QDateTime::currentDateTime()));
        QCOMPARE(model->items().at(0).getCreationTime(), spec.created);
    }

    // Expiry counts in whole seconds: 999 ms past the delete date is still zero seconds and keeps
    // the alert, 1000 ms removes it.
    void deleteDateExpires_data()
    {
        QTest::addColumn<int>("msPast");
        QTest::addColumn<bool>("removed");
        QTest::newRow("one second past") << 1000 << true;
        QTest::newRow("a day past") << 86400000 << true;
        QTest::newRow("less than a second past") << 999 << false;
        QTest::newRow("in the future") << -60000 << false;
    }
    void deleteDateExpires()
    {
        QFETCH(int, msPast);
        QFETCH(bool, removed);
        AlertBoxModel *model = box(controller(), QStringLiteral("Box"));
        // The same moment as the text in spec.deleteDate below; the two have to be changed
        // together.
        const QDateTime deleteDate(QDate(2031, 4, 7), QTime(9, 5));
        AlertSpec spec;
        spec.deleteDate = QStringLiteral("2031 - 4 - 7 9:5");
        add(model, spec);
        AlertSpec other;
        other.symbol = QStringLiteral("BBB");
        add(model, other);
        // Writes the save the two adds asked for, so that the count taken next is a baseline with
        // nothing outstanding.
        settle();
        const int writes = controller()->fileWriteCount();
        QSignalSpy count(model, &AlertBoxModel::rowCountChanged);
        model->checkToReactivate(deleteDate.addMSecs(msPast));
        QCOMPARE(model->rowCount(), removed ? 1 : 2);
        QCOMPARE(count.count(), removed ? 1 : 0);
        // The box stops listing AAA when its only alert on it is removed. The alert on BBB has no
        // delete date and has to survive the same check.
        QVERIFY(model->containsStock(kAaa) != removed);
        QVERIFY(model->containsStock(kBbb));
        // Expiry alone is not saved.
        settle();
        QCOMPARE(controller()->fileWriteCount(), writes);
    }

    void duplicateInBoxChangesNothing()
    {
        AlertBoxModel *model = box(controller(), QStringLiteral("Box"));
        add(model, {});
        settle();
        const int writes = controller()->fileWriteCount();
        QSignalSpy inserted(model, &AlertBoxModel::rowsInserted);
        QSignalSpy count(model, &AlertBoxModel::rowCountChanged);
        AlertSpec same;
        // Symbols are trimmed and put in upper case before they are compared, so " aaa " is the
        // AAA already in the box. The differing message and creation time do not make it another
        // alert.
        same.symbol = QStringLiteral(" aaa ");
        same.target = 10.0000001f; // the same float
        same.message = QStringLiteral("another message");
        add(model, same);
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(count.count(), 0);
        settle();
        QCOMPARE(controller()->fileWriteCount(), writes);
        // Another target is another alert.
        same.target = 10.5f;
        add(model, same);
        QCOMPARE(model->rowCount(), 2);
        settle();
        QCOMPARE(controller()->fileWriteCount(), writes + 1);
    }

    // A chart may hold the same alert twice, and both copies fire on one price. The file does not
    // keep the second copy: loading drops it, as roundTrip shows.
    void chartModelKeepsDuplicates()
    {
        AlertBoxModel *model = chart(controller(), QStringLiteral("AAA"));
        addChart(model, {});
        addChart(model, {});
        QCOMPARE(model->rowCount(), 2);
        QSignalSpy alerts(model, &AlertBoxModel::alert);
        batch(kAaa, {F::eLast}, {9.0f});
        QCOMPARE(alerts.count(), 2);
    }

    void symbolIsTrimmedUpperCase()
    {
        AlertBoxModel *model = box(controller(), QStringLiteral("Box"));
        AlertSpec spec;
        // The tab goes along with the blanks. The listing id is found only because the cleaned
        // text is looked up; getListingId itself takes its text as it stands.
        spec.symbol = QStringLiteral("  aaa\t");
        add(model, spec);
        QCOMPARE(model->items().at(0).getSymbol(), QStringLiteral("AAA"));
        QCOMPARE(model->items().at(0).getListingId(), kAaa);
        QVERIFY(model->containsStock(kAaa));
    }

    void unknownSymbolIsKeptAndNeverFires()
    {
        AlertBoxModel *model = box(controller(), QStringLiteral("Box"));
        AlertSpec spec;
        spec.symbol = QStringLiteral("NOPE");
        add(model, spec);
        QCOMPARE(model->rowCount(), 1);
        QVERIFY(model->items().at(0).getListingId().isNull());
        QSignalSpy alerts(model, &AlertBoxModel::alert);
        // The alert's id is null and so is the id of this batch. Comparing the two alone would
        // match and fire at 1, which is below 10, so null ids must not count as a listing.
        batch(ListingId(), {F::eLast}, {1.0f});
        batch(kAaa, {F::eLast}, {1.0f});
        QCOMPARE(alerts.count(), 0);
    }

    void unknownCompareIsKeptWithOneWarning()
    {
        AlertBoxModel *model = box(controller(), QStringLiteral("Box"));
        AlertSpec spec;
        spec.compare = QStringLiteral("=<");
        add(model, spec);
        QCOMPARE(model->rowCount(), 1);
        int warnings = 0;
        // Counts only lines that quote the compare text, so other warnings do not disturb the
        // result. More than one for a single add would fail too.
        for (const QString &line : LogCapture::texts(QtWarningMsg))
            warnings += line.contains(QStringLiteral("\"=<\"")) ? 1 : 0;
        QCOMPARE(warnings, 1);
        QSignalSpy alerts(model, &AlertBoxModel::alert);
        // One value below the target, one at it and one above: whichever way "=<" were read, one
        // of them would set the alert off.
        batch(kAaa, {F::eLast, F::eLast, F::eLast}, {9.0f, 10.0f, 11.0f});
        QCOMPARE(alerts.count(), 0);
        // No settle is needed before this: the save asked for by the add is written when the old
        // controller is destroyed. The odd compare text has to come back unchanged.
        restart();
        QCOMPARE(box(controller(), QStringLiteral("Box"))->items().at(0).getCompare(), QStringLiteral("=<"));
    }

    // Two alerts share one listing, so the box must go on listening to AAA until the last of them
    // is removed.
    void removingOneOfTwoKeepsTheOtherFiring()
    {
        AlertBoxModel *model = box(controller(), QStringLiteral("Box"));
        add(model, {});
        AlertSpec second;
        second.compare = QStringLiteral(">");
        second.target = 5;
        add(model, second);
        model->removeItem(0);
        QVERIFY(model->containsStock(kAaa));
        QSignalSpy alerts(model, &AlertBoxModel::alert);
        // 6 satisfies both "< 10" and "> 5". A count of 1 therefore shows that the remaining alert
        // fires and that the removed one does not.
        batch(kAaa, {F::eLast}, {6.0f});
        QCOMPARE(alerts.count(), 1);
        model->removeItem(0);
        QVERIFY(!model->containsStock(kAaa));
    }

    void rowColors_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("odd keeps") << 1 << QColor(Qt::black) << QColor(Qt::black);
        // Black has nothing to take away, so darker(105) leaves it black and the row looks like
        // the odd ones.
        QTest::newRow("even black darker") << 0 << QColor(Qt::black) << QColor(Qt::black).darker(105);
        // lighter(150) takes the grey from 128 to 192. Black and white rows are darkened instead,
        // as the rows around this one expect.
        QTest::newRow("even grey lighter") << 2 << QColor(128, 128, 128) << QColor(128, 128, 128).lighter(150);
        QTest::newRow("even white darker") << 0 << QColor(Qt::white) << QColor(Qt::white).darker(105);
    }
    void rowColors()
    {
        QFETCH(int, row);
        QFETCH(QColor, color);
        QFETCH(QColor, expected);
        // The colour follows from the row number and the base colour alone; the box is empty, so
        // row 2 need not exist.
        QCOMPARE(box(controller(), QStringLiteral("Box"))->getRowColor(row, color), expected);
    }

    // --- The controller's batches ---

    void unusableValueSkipsOnlyItsPair_data()
    {
        QTest::addColumn<QVariant>("third");
        QTest::newRow("invalid") << QVariant();
        // A null variant of type double converts to 0 without an error, so it has to be recognised
        // as null and not by a failed conversion.
        QTest::newRow("typed null") << QVariant(QVariant::Double);
        QTest::newRow("text") << QVariant(QStringLiteral("abc"));
        QTest::newRow("empty text") << QVariant(QString());
        QTest::newRow("NaN") << QVariant(std::nan(""));
        QTest::newRow("infinity") << QVariant(std::numeric_limits<double>::infinity());
    }
    void unusableValueSkipsOnlyItsPair()
    {
        QFETCH(QVariant, third);
        AlertBoxModel *first = box(controller(), QStringLiteral("First"));
        AlertBoxModel *second = box(controller(), QStringLiteral("Second"));
        AlertBoxModel *charts = chart(controller(), QStringLiteral("AAA"));
        // An unusable value read as 0 would fire these.
        AlertSpec zero;
        zero.type = QStringLiteral("Net Change");
        zero.compare = QStringLiteral("<");
        // "Net Change < 1" would fire at 0, so a bad value quietly turned into 0 would show up as
        // an extra alert and as a fired first row.
        zero.target = 1;
        add(first, zero);
        AlertSpec bid;
        bid.type = QStringLiteral("Bid");
        add(first, bid);
        AlertSpec volume;
        volume.type = QStringLiteral("Volume");
        volume.compare = QStringLiteral(">");
        volume.target = 1000;
        add(first, volume);
        add(second, volume);
        addChart(charts, volume);
        QSignalSpy firstAlerts(first, &AlertBoxModel::alert);
        QSignalSpy secondAlerts(second, &AlertBoxModel::alert);
        QSignalSpy chartAlerts(charts, &AlertBoxModel::alert);

        // The bad value sits third, with Bid before it and Volume after it. Bid firing shows that
        // the batch was not dropped as a whole, Volume that the pairs after the bad one are still
        // checked, in both boxes and in the chart model.
        batch(kAaa, {F::eBid, F::eAsk, F::eNetChange, F::eVolume}, {9.0f, 9.1f, third, 5000});
        QCOMPARE(firstAlerts.count(), 2);
        QCOMPARE(firstAlerts.at(0).at(0).toString(), QStringLiteral("Bid"));
        QCOMPARE(firstAlerts.at(1).at(0).toString(), QStringLiteral("Volume"));
        QCOMPARE(secondAlerts.count(), 1);
        QCOMPARE(chartAlerts.count(), 1);
        QVERIFY(!first->items().at(0).isTrigerred());
    }

    void numbersAsTextAndIntegersAreChecked()
    {
        AlertBoxModel *model = box(controller(), QStringLiteral("Box"));
        AlertSpec volume;
        volume.type = QStringLiteral("Volume");
        volume.compare = QStringLiteral(">=");
        volume.target = 1000;
        add(model, volume);
        add(model, {});
        QSignalSpy alerts(model, &AlertBoxModel::alert);
        // An integer variant and a number held as text both count as prices: 1000 meets ">= 1000"
        // and "9.5" is below 10. Text that is no number is skipped, as the test before this one
        // shows.
        batch(kAaa, {F::eVolume, F::eLast}, {QVariant(qlonglong(1000)), QVariant(QStringLiteral("9.5"))});
        QCOMPARE(alerts.count(), 2);
    }

    void firingBoxOpensItsPanelWidgetOnce()
    {
        AlertBoxModel *model = box(controller(), QStringLiteral("Watch"));
        AlertBoxModel *other = box(controller(), QStringLiteral("Quiet"));
        AlertSpec spec;
        // A period of 0 lets the checkToReactivate call below arm the alert at once, without
        // moving any clock.
        spec.rearm = 0;
        add(model, spec);
        AlertSpec never;
        never.symbol = QStringLiteral("BBB");
        add(other, never);
        batch(kAaa, {F::eLast}, {9.0f});
        // Only the box that fired gets a widget; Quiet is absent from the list. The outer
        // parentheses keep the macro from splitting its argument at the commas.
        QCOMPARE(m_panel->rows(), (QList<QPair<QString, int>>{{QStringLiteral("Watch"), 1}}));
        // Fires again after re-arming: the widget is there already.
        QVERIFY(model->checkToReactivate(QDateTime::currentDateTime()));
        batch(kAaa, {F::eLast}, {9.0f});
        QCOMPARE(model->items().at(0).isTrigerred(), true);
        // The box has fired twice by now and the count still stands at 1.
        QCOMPARE(m_panel->added(), 1);
        // A chart model that fires opens nothing.
        addChart(chart(controller(), QStringLiteral("CCC")), [] {
            AlertSpec s;
            s.symbol = QStringLiteral("CCC");
            s.compare = QStringLiteral(">");
            return s;
        }());
        // 31 is above the chart alert's target of 10, so the chart model does fire, and the panel
        // count staying the same says something.
        batch(kCcc, {F::eLast}, {31.0f});
        QCOMPARE(m_panel->added(), 1);
    }

    void deletedModelsLeaveTheOthersFiring()
    {
        AlertBoxModel *first = box(controller(), QStringLiteral("First"));
        AlertBoxModel *second = box(controller(), QStringLiteral("Second"));
        add(first, {});
        add(second, {});
        addChart(chart(controller(), QStringLiteral("AAA")), {});
        // A QPointer turns null when its object is destroyed, which lets the test prove that the
        // deleted box is still alive below.
        QPointer<AlertBoxModel> leaving(first);
        // The controller forgets the box at once but destroys it later from the event loop, so a
        // view still holding it does not meet a dangling pointer.
        controller()->deleteModel(QStringLiteral("First"));
        controller()->deleteChartModel(QStringLiteral("AAA"));
        // A view still holding the deleted box removes its alert meanwhile.
        QVERIFY(leaving);
        // The removed alert is on AAA, which Second still watches. Taking it out of a box the
        // controller has let go must not end the checks of AAA for the others.
        leaving->removeItem(0);
        QSignalSpy alerts(controller(), &AlertController::alert);
        batch(kAaa, {F::eLast}, {9.0f});
        // Three models held the same alert; with the box First and the chart model gone, only
        // Second may report it.
        QCOMPARE(alerts.count(), 1);
        QVERIFY(second->items().at(0).isTrigerred());
    }

    void batchSavesOnce()
    {
        AlertBoxModel *first = box(controller(), QStringLiteral("First"));
        AlertBoxModel *second = box(controller(), QStringLiteral("Second"));
        add(first, {});
        add(second, {});
        AlertSpec bid;
        bid.type = QStringLiteral("Bid");
        add(first, bid);
        settle();
        const int writes = controller()->fileWriteCount();
        // Two values fire three alerts in two boxes, and together they may cause one write. A save
        // for each alert or each box would push the count past writes + 1.
        batch(kAaa, {F::eLast, F::eBid}, {9.0f, 9.0f});
        QVERIFY(first->items().at(1).isTrigerred());
        QVERIFY(second->items().at(0).isTrigerred());
        settle();
        QCOMPARE(controller()->fileWriteCount(), writes + 1);
        // A batch that fires nothing writes nothing.
        batch(kAaa, {F::eLast}, {9.0f});
        settle();
        QCOMPARE(controller()->fileWriteCount(), writes + 1);
        // What was written is the fired state.
        restart();
        QVERIFY(box(controller(), QStringLiteral("Second"))->items().at(0).isTrigerred());
    }

    // --- Boxes ---

    void boxServices()
    {
        QVERIFY(controller()->getModelList().isEmpty());
        AlertBoxModel *a = box(controller(), QStringLiteral("Alpha"));
        box(controller(), QStringLiteral("Beta"));
        QCOMPARE(controller()->getModel(QStringLiteral("Alpha")), a);
        // The list keeps the order in which the boxes were made, which is also their order in the
        // file.
        QCOMPARE(controller()->getModelList(), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")}));
        QVERIFY(!controller()->isUnique(QStringLiteral("Alpha")));
        // Titles are compared with regard to case, so "alpha" is free while "Alpha" is taken.
        QVERIFY(controller()->isUnique(QStringLiteral("alpha")));
        QVERIFY(controller()->isUnique(QStringLiteral("ALPHA")));
        // Chart models are not boxes.
        chart(controller(), QStringLiteral("AAA"));
        QVERIFY(controller()->isUnique(QStringLiteral("AAA")));
        QVERIFY(!controller()->getModelList().contains(QStringLiteral("AAA")));

        // Columns are kept per title, as role numbers in text, and their order matters: 260 before
        // 259 has to come back that way round.
        controller()->setColumnRoles(QStringLiteral("Alpha"), {QStringLiteral("260"), QStringLiteral("259")});
        QCOMPARE(controller()->getColumnRoles(QStringLiteral("Alpha")),
                 (QStringList{QStringLiteral("260"), QStringLiteral("259")}));
        QVERIFY(controller()->getColumnRoles(QStringLiteral("Nope")).isEmpty());

        settle();
        const int writes = controller()->fileWriteCount();
        // Deleting a title that does not exist is no change and must not ask for a save.
        controller()->deleteModel(QStringLiteral("Nope"));
        settle();
        QCOMPARE(controller()->fileWriteCount(), writes);
        QPointer<QObject> gone(a);
        controller()->deleteModel(QStringLiteral("Alpha"));
        settle();
        QCOMPARE(controller()->fileWriteCount(), writes + 1);
        QCOMPARE(controller()->getModelList(), QStringList{QStringLiteral("Beta")});
        // The box goes away with a later turn of the event loop, so the check runs the loop and
        // repeats until the pointer is null.
        QTRY_VERIFY(gone.isNull());
    }

    void titleAndHeightSave()
    {
        AlertBoxModel *model = box(controller(), QStringLiteral("Alpha"));
        // A height of -1 means that none was ever saved.
        QCOMPARE(model->getSavedHeight(), -1);
        QSignalSpy titles(model, &AlertBoxModel::titleChanged);
        settle();
        int writes = controller()->fileWriteCount();
        // Setting the title it already has still emits titleChanged and asks for a save; there is
        // no test for equality on the way.
        model->setTitle(QStringLiteral("Alpha"));
        QCOMPARE(titles.count(), 1);
        settle();
        // The increment also moves the baseline on, so the comparison after the next two changes
        // starts from this write.
        QCOMPARE(controller()->fileWriteCount(), ++writes);
        // Two changes in one turn of the event loop: one write.
        model->setTitle(QStringLiteral("Gamma"));
        model->saveHeight(240);
        settle();
        QCOMPARE(controller()->fileWriteCount(), writes + 1);
        restart();
        QCOMPARE(controller()->getModelList(), QStringList{QStringLiteral("Gamma")});
        QCOMPARE(box(controller(), QStringLiteral("Gamma"))->getSavedHeight(), 240);
    }

    void checkForSymbolTrimsAndUppercases()
    {
        QVERIFY(controller()->checkForSymbol(QStringLiteral(" aaa ")));
        QVERIFY(!controller()->checkForSymbol(QStringLiteral("ZZZ")));
        // An empty text is no symbol, even after trimming.
        QVERIFY(!controller()->checkForSymbol(QString()));
        // getListingId takes the text as passed.
        QVERIFY(controller()->getListingId(QStringLiteral("aaa")).isNull());
        QCOMPARE(controller()->getListingId(QStringLiteral("AAA")), kAaa);
        // The message goes through the installed MessagePresenter, which records it rather than
        // opening a box.
        controller()->notFoundSymbol(QStringLiteral("ZZZ"));
        QCOMPARE(m_boxes, QStringList{QStringLiteral("Message|Ticker symbol ZZZ not found.\nMake sure to enter a "
                                                     "valid ticker symbol")});
    }

    // --- The alerts file ---

    void noFileWritesNothingUntilAChange()
    {
        controller();
        QVERIFY(controller()->getModelList().isEmpty());
        QVERIFY(!QFile::exists(userFile()));
        // A chart model alone is no change.
        chart(controller(), QStringLiteral("AAA"));
        // Calls the timer's handler directly, so the test does not depend on the interval. With
        // nothing to arm again or to expire, it asks for no save.
        controller()->timerTimeout();
        settle();
        QVERIFY(!QFile::exists(userFile()));
        QCOMPARE(controller()->fileWriteCount(), 0);
        // An unknown title makes a box at the end, and saves.
        box(controller(), QStringLiteral("New"));
        settle();
        QVERIFY(QFile::exists(userFile()));
        QCOMPARE(controller()->fileWriteCount(), 1);
        // Neither the group nor other users may read the file; the remaining bits are not looked
        // at.
        QCOMPARE(QFile::permissions(userFile()) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    }

    void roundTrip()
    {
        // Lies 90 seconds back, well inside the 15-minute period of the fired alert. Loading moves
        // a fired alert's time on by whole periods, so an older time would come back changed.
        const QDateTime created = wholeSeconds(QDateTime::currentDateTime().addSecs(-90));
        // The title, like the message below, holds characters that XML has to escape; it is also
        // the key for the column list, so it has to survive unchanged.
        AlertBoxModel *first = box(controller(), QStringLiteral("Tech & <Co>"));
        AlertSpec spec;
        spec.type = QStringLiteral("% Chg");
        spec.compare = QStringLiteral(">=");
        spec.target = 2.125f;
        spec.rearm = 15;
        spec.deleteDate = QStringLiteral("2031 - 4 - 7 9:5");
        spec.message = QStringLiteral("say \"hi\" & <bye>");
        spec.popup = false;
        spec.sound = true;
        spec.triggered = true;
        spec.created = created;
        add(first, spec);
        AlertSpec plain;
        plain.symbol = QStringLiteral("BBB");
        // Seven digits. Written with the usual six significant digits it would be 1.23457e+06 and
        // come back as 1234570.
        plain.target = 1234567.0f;
        plain.created = created;
        add(first, plain);
        first->saveHeight(321);
        controller()->setColumnRoles(QStringLiteral("Tech & <Co>"), {QStringLiteral("260"), QStringLiteral("261")});
        // A box without alerts has to be written and loaded as well, and keeps its place in the
        // order.
        box(controller(), QStringLiteral("Empty"));
        AlertSpec onChart;
        onChart.symbol = QStringLiteral("CCC");
        onChart.compare = QStringLiteral(">");
        onChart.target = 31.5f;
        onChart.created = created;
        addChart(chart(controller(), QStringLiteral("CCC")), onChart);
        onChart.target = 33;
        addChart(chart(controller(), QStringLiteral("CCC")), onChart);
        // The file is read through addItem: a chart's duplicate comes back once.
        addChart(chart(controller(), QStringLiteral("CCC")), onChart);
        controller()->saveAll();
        settle();

        const QByteArray written = readText(userFile());
        QVERIFY(written.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
        // Written so that toFloat (ours and older copies') reads the same float.
        QVERIFY(written.contains("target=\"1234567\""));
        restart();

        QCOMPARE(controller()->getModelList(), (QStringList{QStringLiteral("Tech & <Co>"), QStringLiteral("Empty")}));
        QCOMPARE(controller()->getColumnRoles(QStringLiteral("Tech & <Co>")),
                 (QStringList{QStringLiteral("260"), QStringLiteral("261")}));
        QVERIFY(controller()->getColumnRoles(QStringLiteral("Empty")).isEmpty());
        AlertBoxModel *back = box(controller(), QStringLiteral("Tech & <Co>"));
        QCOMPARE(back->getSavedHeight(), 321);
        QCOMPARE(box(controller(), QStringLiteral("Empty"))->getSavedHeight(), -1);
        QCOMPARE(back->rowCount(), 2);
        const AlertItem &item = back->items().at(0);
        QCOMPARE(item.getTypeName(), spec.type);
        QCOMPARE(item.getCompare(), spec.compare);
        QCOMPARE(item.getSymbol(), QStringLiteral("AAA"));
        QCOMPARE(item.getTarget(), 2.125f);
        QCOMPARE(item.getRearmMinutes(), 15);
        QCOMPARE(item.getDeleteDate(), QDateTime(QDate(2031, 4, 7), QTime(9, 5)));
        QCOMPARE(item.getMessage(), spec.message);
        QCOMPARE(item.showPopup(), false);
        QCOMPARE(item.playSound(), true);
        QCOMPARE(item.isTrigerred(), true);
        QCOMPARE(item.getCreationTime(), created);
        QCOMPARE(item.getListingId(), kAaa);
        // Exactly the target that was set: an alert fires where it was put.
        QVERIFY(back->items().at(1).getTarget() == 1234567.0f);
        QCOMPARE(back->items().at(1).getDeleteDate(), QDateTime());
        AlertBoxModel *charts = chart(controller(), QStringLiteral("CCC"));
        // Three alerts were written for this chart, two of them equal, so two are loaded.
        QCOMPARE(charts->rowCount(), 2);
        QCOMPARE(charts->title(), QStringLiteral("CCC"));
        QCOMPARE(charts->items().at(0).getTarget(), 31.5f);
        QCOMPARE(charts->items().at(1).getTarget(), 33.0f);
        QSignalSpy alerts(controller(), &AlertController::alert);
        // 34 is above both 31.5 and 33. Two alerts show that alerts loaded for a chart are
        // connected to their listing, not just listed.
        batch(kCcc, {F::eLast}, {34.0f});
        QCOMPARE(alerts.count(), 2);
    }

    // A target comes back from the file as the very float that was set, so
    // the alert fires at the level the user chose, after any number of saves.
    void targetRoundTripsExactly_data()
    {
        QTest::addColumn<float>("target");
        QTest::newRow("volume 1,234,567") << 1234567.0f;
        // The largest float below 2 to the power of 24; it needs all eight digits to be told from
        // its neighbours.
        QTest::newRow("16,777,215") << 16777215.0f;
        QTest::newRow("12,345.67") << 12345.67f;
        QTest::newRow("99,999.99") << 99999.99f;
        QTest::newRow("0.0001234") << 0.0001234f;
        // Has no finite decimal form, so the written text must carry enough digits to round back
        // to the same float.
        QTest::newRow("one third") << 1.0f / 3.0f;
        QTest::newRow("-2.5") << -2.5f;
        QTest::newRow("3e9") << 3.0e9f;
    }
    void targetRoundTripsExactly()
    {
        QFETCH(float, target);
        AlertSpec spec;
        spec.compare = QStringLiteral(">");
        spec.target = target;
        add(box(controller(), QStringLiteral("Exact")), spec);
        controller()->saveAll();
        // Two rounds of loading and saving, since a small loss on each save would add up and might
        // not show after one.
        for (int save = 0; save < 2; ++save) {
            restart();
            const AlertBoxModel *back = box(controller(), QStringLiteral("Exact"));
            QCOMPARE(back->rowCount(), 1);
            // Compared with == because QCOMPARE on floats allows a small relative difference,
            // which is just the loss this test looks for.
            QVERIFY2(back->items().at(0).getTarget() == target,
                     qPrintable(QString::number(double(back->items().at(0).getTarget()), 'g', 12)));
            controller()->saveAll();
        }
    }

    void fileReading_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<int>("rows");
        // The symbol is in lower case on purpose: the rows also check that loading cleans it up to
        // AAA.
        const QByteArray item = "<item type=\"Last\" compare=\"&lt;\" symbol=\"aaa\" target=\"10\" rearm_minutes=\"-1\" "
                                "delete_date=\"\" message=\"m\" show_popup=\"true\" play_sound=\"false\" "
                                "triggered=\"false\" creation_time=\"Mon Mar 4 10:00:00 2024\"/>";
        // Two equal items in one box load as one, by the same rule that addItem applies to alerts
        // added by hand.
        QTest::newRow("duplicate loads once") << "<alerts><alert title=\"A\">" + item + item + "</alert></alerts>"
                                              << QStringList{QStringLiteral("A")} << 1;
        QTest::newRow("root of any name") << "<whatever><alert title=\"A\">" + item + "</alert></whatever>"
                                          << QStringList{QStringLiteral("A")} << 1;
        QTest::newRow("other nodes skipped")
            << "<alerts><!-- c --><box/><alert title=\"A\">" + item + "</alert>text</alerts>"
            << QStringList{QStringLiteral("A")} << 1;
        // An alert box without a title attribute is still loaded and has an empty title.
        QTest::newRow("missing title") << "<alerts><alert>" + item + "</alert></alerts>" << QStringList{QString()}
                                       << 1;
        QTest::newRow("lines ended by CR LF") << "<alerts>\r\n<alert\r\ntitle=\"A\">\r\n" + item + "\r\n</alert>\r\n</alerts>\r\n"
                                              << QStringList{QStringLiteral("A")} << 1;
    }
    void fileReading()
    {
        QFETCH(QByteArray, document);
        QFETCH(QStringList, boxes);
        QFETCH(int, rows);
        // The file has to be in place before controller() is called in the next line, because that
        // call loads it.
        writeText(userFile(), document);
        QCOMPARE(controller()->getModelList(), boxes);
        QCOMPARE(box(controller(), boxes.first())->rowCount(), rows);
        QCOMPARE(box(controller(), boxes.first())->items().at(0).getSymbol(), QStringLiteral("AAA"));
        // Reading writes nothing.
        QCOMPARE(controller()->fileWriteCount(), 0);
        // The file must stay the same byte for byte; loading alone may neither tidy it up nor save
        // it, even where a duplicate was dropped.
        QCOMPARE(readText(userFile()), document);
    }

    void loadedAttributesAndDefaults()
    {
        // One document gathers the odd cases: a height that is no number, an empty column role,
        // two column lists in one box, an item with few attributes, and a chart with two models.
        writeText(userFile(),
                  "<alerts><alert title=\"A\" widgetHeight=\"tall\">"
                  "<columns><column role=\"260\"/><column role=\"\"/><column role=\"258\"/></columns>"
                  "<item symbol=\"BBB\" target=\"x\" triggered=\"TRUE\" show_popup=\"true\"/></alert>"
                  "<alert title=\"B\"><columns><column role=\"1\"/></columns><columns/></alert>"
                  "<chart symbol=\"CCC\"><alert title=\"first\"/><alert title=\"CCC\" widgetHeight=\"50\">"
                  "<item type=\"Last\" compare=\"&gt;\" symbol=\"CCC\" target=\"31\" rearm_minutes=\"-1\"/>"
                  "</alert></chart></alerts>");
        AlertBoxModel *a = box(controller(), QStringLiteral("A"));
        // An attribute that is present but no number reads as 0, while box B, which lacks the
        // attribute, gets -1.
        QCOMPARE(a->getSavedHeight(), 0);
        QCOMPARE(controller()->getColumnRoles(QStringLiteral("A")),
                 (QStringList{QStringLiteral("260"), QStringLiteral("258")}));
        // B has two column lists and the second is empty. The later one replaces the earlier, so
        // no column is left.
        QVERIFY(controller()->getColumnRoles(QStringLiteral("B")).isEmpty());
        QCOMPARE(box(controller(), QStringLiteral("B"))->getSavedHeight(), -1);
        const AlertItem &item = a->items().at(0);
        QCOMPARE(item.getTarget(), 0.0f);
        // An absent period reads as 0, which arms a fired alert at the next check, and not as the
        // -1 that stands for never.
        QCOMPARE(item.getRearmMinutes(), 0);
        // Only "true" in lower case counts as true, so "TRUE" leaves the alert armed.
        QVERIFY(!item.isTrigerred());
        QVERIFY(item.showPopup());
        QVERIFY(!item.playSound());
        // No creation time: armed as of the load, so a re-arm period has a start.
        QVERIFY(qAbs(item.getCreationTime().secsTo(QDateTime::currentDateTime())) < 60);
        // The last "alert" of a chart is its model.
        AlertBoxModel *charts = chart(controller(), QStringLiteral("CCC"));
        QCOMPARE(charts->title(), QStringLiteral("CCC"));
        QCOMPARE(charts->rowCount(), 1);
    }

    // The alerts file keeps creation times in English, whatever the user's
    // locale, and still reads the own-locale form older files hold. The
    // cases matter under a non-English locale: the suite also runs so.
    void creationTimeText_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QDateTime>("read");
        const QDateTime march(QDate(2024, 3, 4), QTime(10, 0));
        const QDateTime december(QDate(2026, 12, 16), QTime(5, 26, 52));
        const QString qtForm = QStringLiteral("ddd MMM d hh:mm:ss yyyy");
        QTest::newRow("English, March") << "Mon Mar 4 10:00:00 2024" << march;
        QTest::newRow("English, December") << "Wed Dec 16 05:26:52 2026" << december;
        // Only where Qt reads the locale's own names back at all.
        const QLocale own = QLocale::system();
        // Dates in different months and on different weekdays, so that several of the locale's
        // names are tried.
        for (const QDateTime &time : {december, QDateTime(QDate(2025, 2, 3), QTime(23, 59, 1))}) {
            const QString text = own.toString(time, qtForm);
            // A row is added only if Qt can read its own text back to the same time. Under a
            // locale where it cannot, the row would test Qt and not the alerts.
            if (own.toDateTime(text, qtForm) == time)
                QTest::newRow(qPrintable(QStringLiteral("own locale, ") + text)) << text << time;
        }
        QTest::newRow("not a date") << "yesterday" << QDateTime();
    }
    void creationTimeText()
    {
        QFETCH(QString, stored);
        QFETCH(QDateTime, read);
        // Not fired and without a period: nothing moves the time on start.
        writeText(userFile(),
                  QStringLiteral("<alerts><alert title=\"A\"><item type=\"Last\" compare=\"&lt;\" symbol=\"AAA\" "
                                 "target=\"10\" rearm_minutes=\"0\" triggered=\"false\" creation_time=\"%1\"/>"
                                 "</alert></alerts>")
                      .arg(stored)
                      .toUtf8());
        // A text that reads as no time leaves the alert armed as of the load.
        const QDateTime loaded = box(controller(), QStringLiteral("A"))->items().at(0).getCreationTime();
        if (read.isValid())
            QCOMPARE(loaded, read);
        else
            QVERIFY(qAbs(loaded.secsTo(QDateTime::currentDateTime())) < 60);
        // The parser itself returns an invalid time for text it cannot read. Falling back to the
        // time of the load is done by the loading, not by the parser.
        QCOMPARE(AlertItem::creationTimeFromText(stored), read);
    }

    // A fired alert whose stored creation time is missing or unreadable (an
    // older build's file) must still re-arm after its minutes once the
    // program restarts, and the time it then counts from reaches the file.
    void unreadableCreationTimeRearms_data()
    {
        QTest::addColumn<QString>("attribute");
        QTest::addColumn<bool>("readable");
        QTest::newRow("missing") << QString() << false;
        QTest::newRow("empty") << QStringLiteral("creation_time=\"\"") << false;
        QTest::newRow("garbage") << QStringLiteral("creation_time=\"last tuesday\"") << false;
        // A time without its year must count as unreadable as a whole, not be completed by a
        // guess.
        QTest::newRow("no year") << QStringLiteral("creation_time=\"Mon Mar 4 10:00:00\"") << false;
        // The "%1" is filled in by the test, because the time has to lie two minutes before the
        // run.
        QTest::newRow("valid, 2 min ago") << QStringLiteral("creation_time=\"%1\"") << true;
    }
    void unreadableCreationTimeRearms()
    {
        QFETCH(QString, attribute);
        QFETCH(bool, readable);
        // Cut to whole seconds, so it is not later than any time taken during the load, and the
        // stored time two minutes earlier survives the file unchanged.
        const QDateTime before = wholeSeconds(QDateTime::currentDateTime());
        // Two of the five minutes have passed, so loading neither arms the alert nor moves its
        // time on.
        const QDateTime stored = before.addSecs(-2 * 60);
        if (readable)
            attribute = attribute.arg(AlertItem::creationTimeText(stored));
        writeText(userFile(),
                  QStringLiteral("<alerts><alert title=\"A\"><item type=\"Last\" compare=\"&lt;\" symbol=\"AAA\" "
                                 "target=\"10\" rearm_minutes=\"5\" triggered=\"true\" %1/></alert></alerts>")
                      .arg(attribute)
                      .toUtf8());
        AlertBoxModel *model = box(controller(), QStringLiteral("A"));
        // Taken after the load. A time made up while loading has to lie between before and after.
        const QDateTime after = QDateTime::currentDateTime();
        QCOMPARE(model->rowCount(), 1);
        QVERIFY(model->items().at(0).isTrigerred());
        const QDateTime armed = model->items().at(0).getCreationTime();
        QVERIFY(armed.isValid());
        // Exactly one message is wanted when the time cannot be read and none when it can. Two
        // messages would make this false and fail the row.
        const bool logged = LogCapture::allTexts().filter(QStringLiteral("without a readable creation time")).size() == 1;
        QCOMPARE(logged, !readable);
        if (readable) {
            QCOMPARE(armed, stored);
        } else {
            QVERIFY(armed >= before && armed <= after);
        }

        // The time it counts from goes into the file for the next start.
        controller()->saveAll();
        settle();
        QDomDocument document;
        QVERIFY(document.setContent(readText(userFile())));
        const QString written = document.documentElement()
                                    .firstChildElement(QStringLiteral("alert"))
                                    .firstChildElement(QStringLiteral("item"))
                                    .attribute(QStringLiteral("creation_time"));
        QCOMPARE(AlertItem::creationTimeFromText(written), wholeSeconds(armed));

        // Not before its five minutes, and at once after them.
        QVERIFY(!model->checkToReactivate(before.addSecs(5 * 60 - (readable ? 2 * 60 : 0) - 1)));
        QVERIFY(model->items().at(0).isTrigerred());
        // An unreadable time was replaced by one between before and after, so 299 seconds from
        // before is too early and 301 from after is enough. With a readable time two minutes are
        // used up, which makes it 179 and 181 seconds.
        QVERIFY(model->checkToReactivate(after.addSecs(5 * 60 - (readable ? 2 * 60 : 0) + 1)));
        QVERIFY(!model->items().at(0).isTrigerred());
    }

    void creationTimeWrittenInEnglish_data()
    {
        QTest::addColumn<QDateTime>("created");
        QTest::addColumn<QString>("text");
        // The day has no leading zero and follows a single blank, while the hours, minutes and
        // seconds have two digits each.
        QTest::newRow("March") << QDateTime(QDate(2024, 3, 4), QTime(10, 0)) << "Mon Mar 4 10:00:00 2024";
        QTest::newRow("December") << QDateTime(QDate(2026, 12, 16), QTime(5, 26, 52)) << "Wed Dec 16 05:26:52 2026";
        QTest::newRow("February") << QDateTime(QDate(2025, 2, 3), QTime(23, 59, 1)) << "Mon Feb 3 23:59:01 2025";
    }
    void creationTimeWrittenInEnglish()
    {
        QFETCH(QDateTime, created);
        QFETCH(QString, text);
        AlertSpec spec;
        spec.rearm = 0; // not fired, no period: the start leaves the time as it is
        spec.created = created;
        add(box(controller(), QStringLiteral("A")), spec);
        controller()->saveAll();
        settle();
        // Looks at the raw text. Reading it back through the alert's own parser would also accept
        // names in the system's language.
        QVERIFY2(readText(userFile()).contains(("creation_time=\"" + text + "\"").toUtf8()),
                 readText(userFile()).constData());
        restart();
        QCOMPARE(box(controller(), QStringLiteral("A"))->items().at(0).getCreationTime(), created);
    }

    void creationTimeAdvance_data()
    {
        QTest::addColumn<int>("rearm");
        QTest::addColumn<int>("minutesAgo");
        QTest::addColumn<int>("advancedMinutes");
        // 25 minutes hold two whole periods of 10, so the time moves on by 20 minutes and the next
        // arming keeps its place in the schedule.
        QTest::newRow("10 min, 25 min ago") << 10 << 25 << 20;
        QTest::newRow("10 min, 9 min ago") << 10 << 9 << 0;
        // Without a period the time moves on by whole minutes, all 25 of them.
        QTest::newRow("never, 25 min ago") << -1 << 25 << 25;
        // The last column is not used on this row, because the test returns early for a period of
        // 0.
        QTest::newRow("0 min, 25 min ago") << 0 << 25 << 0;
    }
    void creationTimeAdvance()
    {
        QFETCH(int, rearm);
        QFETCH(int, minutesAgo);
        QFETCH(int, advancedMinutes);
        // The extra 20 seconds keep the age away from a minute's edge, so a slow start does not
        // tip it into the next minute. They also show that only whole minutes are added.
        const QDateTime created = wholeSeconds(QDateTime::currentDateTime().addSecs(-minutesAgo * 60 - 20));
        writeText(userFile(),
                  QStringLiteral("<alerts><alert title=\"A\"><item type=\"Last\" compare=\"&lt;\" symbol=\"AAA\" "
                                 "target=\"10\" rearm_minutes=\"%1\" triggered=\"true\" creation_time=\"%2\"/>"
                                 "</alert></alerts>")
                      .arg(rearm)
                      .arg(created.toString(Qt::TextDate))
                      .toUtf8());
        const AlertItem &item = box(controller(), QStringLiteral("A"))->items().at(0);
        if (rearm == 0) {
            // Due at once: the start's own check re-armed it.
            QVERIFY(!item.isTrigerred());
            return;
        }
        // An alert from 25 minutes and 20 seconds ago now counts from 5 minutes and 20 seconds
        // ago, less than its period of 10, and so it is still fired.
        QCOMPARE(item.getCreationTime(), created.addSecs(advancedMinutes * 60));
        // Not due yet: still fired after the start's own check.
        QVERIFY(item.isTrigerred());
        if (rearm == 10) {
            // The next period runs from the moved time: created plus 20 plus 10 minutes. One
            // second before that only 9 whole minutes have passed.
            QVERIFY(!box(controller(), QStringLiteral("A"))
                         ->checkToReactivate(created.addSecs((advancedMinutes + 10) * 60 - 1)));
            QVERIFY(box(controller(), QStringLiteral("A"))
                        ->checkToReactivate(created.addSecs((advancedMinutes + 10) * 60)));
        }
    }

    // A fired alert must re-arm after a restart however the system's
    // language was set when the file was written: the stored time reads with
    // English names, which every reader takes. The test also runs under a
    // German system language (see CMakeLists.txt).
    void creationTimeReadsUnderAnyLanguage_data()
    {
        QTest::addColumn<QDateTime>("created");
        // The months and weekdays are chosen for names that differ between languages, such as May,
        // which is Mai in German.
        QTest::newRow("March, Thursday") << QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9));
        QTest::newRow("May, Sunday") << QDateTime(QDate(2025, 5, 18), QTime(9, 30, 0));
        QTest::newRow("December, Tuesday") << QDateTime(QDate(2026, 12, 1), QTime(0, 0, 1));
    }
    void creationTimeReadsUnderAnyLanguage()
    {
        QFETCH(QDateTime, created);
        AlertSpec spec;
        spec.rearm = 5;
        spec.triggered = true;
        spec.created = created;
        add(box(controller(), QStringLiteral("A")), spec);
        settle();

        QDomDocument document;
        QVERIFY(document.setContent(readText(userFile())));
        const QString stored =
            document.documentElement().firstChildElement(QStringLiteral("alert")).firstChildElement(QStringLiteral("item"))
                .attribute(QStringLiteral("creation_time"));
        // The C locale knows only the English names, so this fails if the file was written in the
        // system's language.
        QCOMPARE(QLocale::c().toDateTime(stored, QStringLiteral("ddd MMM d hh:mm:ss yyyy")), created);

        // Read back by the controller, it keeps the re-arm schedule's phase.
        restart();
        const AlertItem &item = box(controller(), QStringLiteral("A"))->items().at(0);
        QVERIFY(item.getCreationTime().isValid());
        // Loading shifts the time by whole minutes, so the seconds have to come through: 14:07:09
        // still ends in :09.
        QCOMPARE(item.getCreationTime().time().second(), created.time().second());
        const qint64 sinceArmed = item.getCreationTime().secsTo(QDateTime::currentDateTime());
        // The time counted from has to lie within the last five minutes, less than one period. The
        // alert is then neither due at once nor held back for longer than a period.
        QVERIFY2(sinceArmed >= 0 && sinceArmed < 5 * 60, qPrintable(QString::number(sinceArmed)));
        QVERIFY(item.isTrigerred());
    }

    void legacyFile_data()
    {
        QTest::addColumn<bool>("userFileExists");
        QTest::newRow("no user file: adopted") << false;
        QTest::newRow("user file: left alone") << true;
    }
    void legacyFile()
    {
        QFETCH(bool, userFileExists);
        const QByteArray legacy = "<alerts><alert title=\"Legacy\"/></alerts>";
        const QByteArray own = "<alerts><alert title=\"Own\"/></alerts>";
        writeText(legacyPath(), legacy);
        if (userFileExists)
            writeText(userFile(), own);
        QCOMPARE(controller()->getModelList(),
                 QStringList{userFileExists ? QStringLiteral("Own") : QStringLiteral("Legacy")});
        // Adopting moves the file: the old path is gone and the user's file holds the same bytes.
        // With a user file present both files stay as they are.
        QCOMPARE(QFile::exists(legacyPath()), userFileExists);
        QCOMPARE(readText(userFile()), userFileExists ? own : legacy);
        if (userFileExists)
            QCOMPARE(readText(legacyPath()), legacy);
    }

    void unparsableFileIsSetAside_data()
    {
        QTest::addColumn<QByteArray>("broken");
        QTest::newRow("tag left open") << QByteArray("<alerts><alert title=\"A\"><item symbol=\"AAA\"</alerts>");
        // No XML as it stands, though it would be with its carriage returns
        // taken out.
        QTest::newRow("carriage returns inside a name")
            << QByteArray("<alerts><alert ti\r\rtle=\"A\"><item symbol=\"AAA\"/></alert></alerts>");
        QTest::newRow("carriage return after \"<\"")
            << QByteArray("<alerts><\ralert title=\"A\"><item symbol=\"AAA\"/></alert></alerts>");
    }
    void unparsableFileIsSetAside()
    {
        QFETCH(QByteArray, broken);
        writeText(userFile(), broken);
        // A file that does not parse gives no boxes at all, not even those before the broken
        // place.
        QVERIFY(controller()->getModelList().isEmpty());
        const QStringList aside = setAsideFiles();
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readText(savePath(aside.first())), broken);
        // The broken file was moved and not copied, so the next save cannot overwrite it.
        QVERIFY(!QFile::exists(userFile()));
        // The next save starts a new file; the old one stays aside.
        box(controller(), QStringLiteral("Fresh"));
        settle();
        QCOMPARE(readText(savePath(aside.first())), broken);
        QVERIFY(readText(userFile()).contains("Fresh"));
    }

    void chartRearmIsWrittenByTheNextSave()
    {
        AlertBoxModel *charts = chart(controller(), QStringLiteral("AAA"));
        AlertSpec spec;
        spec.rearm = 1;
        // Two minutes old with a period of one, so the alert is due for arming as soon as it has
        // fired.
        spec.created = QDateTime::currentDateTime().addSecs(-120);
        addChart(charts, spec);
        batch(kAaa, {F::eLast}, {9.0f});
        settle();
        QVERIFY(readText(userFile()).contains("triggered=\"true\""));
        const int writes = controller()->fileWriteCount();
        // Arms the chart alert in memory without asking for a save. The file therefore still says
        // "true" until some other change is saved.
        controller()->timerTimeout();
        QVERIFY(!charts->items().at(0).isTrigerred());
        settle();
        QCOMPARE(controller()->fileWriteCount(), writes);
        QVERIFY(readText(userFile()).contains("triggered=\"true\""));
        // A new box asks for a save, and a save writes the whole state, chart models included.
        box(controller(), QStringLiteral("Other"));
        settle();
        QVERIFY(readText(userFile()).contains("triggered=\"false\""));
    }

    void boxRearmOnTheTimerSaves()
    {
        AlertBoxModel *model = box(controller(), QStringLiteral("Box"));
        AlertSpec spec;
        spec.rearm = 1;
        spec.created = QDateTime::currentDateTime().addSecs(-120);
        add(model, spec);
        batch(kAaa, {F::eLast}, {9.0f});
        settle();
        const int writes = controller()->fileWriteCount();
        // Unlike a chart alert, an alert in a box that is armed again by the timer asks for a save
        // of its own.
        controller()->timerTimeout();
        settle();
        QCOMPARE(controller()->fileWriteCount(), writes + 1);
        QVERIFY(readText(userFile()).contains("triggered=\"false\""));
    }

    void destructionDoesNotSave()
    {
        AlertBoxModel *model = box(controller(), QStringLiteral("Box"));
        add(model, {});
        settle();
        const QByteArray before = readText(userFile());
        // Leaves out the last two arguments and so uses their defaults. A second alert is needed
        // to show that a settled change does reach the file before the close is tried.
        model->addItem(QStringLiteral("Bid"), QStringLiteral("<"), QStringLiteral("AAA"), 1, -1, QString(),
                       QString(), true, true);
        settle();
        const QByteArray after = readText(userFile());
        QVERIFY(before != after);
        // Nothing is waiting to be saved at this point, so closing must leave the file alone. A
        // save still waiting is another matter, which aSaveAskedForBeforeTheCloseIsWritten covers.
        m_controller.reset();
        QCOMPARE(readText(userFile()), after);
    }
    // The file, written off the GUI thread from a copy of the models, holds
    // what the models' own writer gives: the boxes in order with their
    // columns, then one "chart" per chart model.
    void fileHoldsWhatTheModelsWrite()
    {
        AlertBoxModel *first = box(controller(), QString::fromUtf8("Tech & <Co> \xE2\x82\xAC"));
        AlertSpec spec;
        // Quotes, markup characters, a line break and non-ASCII text all have to be escaped or
        // encoded alike by both ways of writing.
        spec.message = QString::fromUtf8("say \"hi\" \xF0\x9F\x9A\x80\n<bye> \xC3\xA9");
        spec.deleteDate = QStringLiteral("2031 - 4 - 7 9:5");
        spec.rearm = 5;
        spec.target = 12345.67f;
        add(first, spec);
        first->saveHeight(210);
        controller()->setColumnRoles(first->title(), {QStringLiteral("260"), QStringLiteral("258")});
        box(controller(), QStringLiteral("Empty"));
        for (const QString &symbol : {QStringLiteral("AAA"), QStringLiteral("BBB"), QStringLiteral("CCC")}) {
            AlertSpec onChart;
            onChart.symbol = symbol;
            onChart.compare = QStringLiteral(">");
            onChart.target = 15.5f;
            addChart(chart(controller(), symbol), onChart);
        }
        batch(kBbb, {F::eLast}, {40.0f}); // fires BBB's chart alert
        settle();
        const QByteArray written = readText(userFile());

        QByteArray expected;
        QXmlStreamWriter writer(&expected);
        // The comparison at the end is byte for byte, so the indentation has to be the file's own.
        writer.setAutoFormatting(true);
        writer.writeStartDocument();
        writer.writeStartElement(QStringLiteral("alerts"));
        for (const QString &title : controller()->getModelList())
            box(controller(), title)->save(writer, controller()->getColumnRoles(title));
        // The chart models in the file's order, which is a hash's.
        QDomDocument document;
        QVERIFY(document.setContent(written));
        QStringList symbols;
        // Takes the charts in the order found in the file and writes the expected text in that
        // order, since the order itself is not promised.
        for (QDomElement element = document.documentElement().firstChildElement(QStringLiteral("chart"));
             !element.isNull(); element = element.nextSiblingElement(QStringLiteral("chart"))) {
            const QString symbol = element.attribute(QStringLiteral("symbol"));
            symbols << symbol;
            writer.writeStartElement(QStringLiteral("chart"));
            writer.writeAttribute(QStringLiteral("symbol"), symbol);
            chart(controller(), symbol)->save(writer, QStringList());
            writer.writeEndElement();
        }
        writer.writeEndElement();
        writer.writeEndDocument();
        // Sorted to leave the order out of it. The comparison then shows that each chart model was
        // written exactly once.
        symbols.sort();
        QCOMPARE(symbols, (QStringList{QStringLiteral("AAA"), QStringLiteral("BBB"), QStringLiteral("CCC")}));
        QCOMPARE(written, expected);
    }

    // A copy of a model keeps the state it was taken in while the model
    // goes on: a save builds what was asked for, whenever it runs.
    void aModelsCopyKeepsItsState()
    {
        AlertBoxModel *model = box(controller(), QStringLiteral("Box"));
        add(model, {});
        // Taken before the alert fires and before the title and height change, so the copy must
        // still hold the old title, -1 as height and an armed alert.
        const AlertBoxModel::Snapshot copy = model->snapshot();
        batch(kAaa, {F::eLast}, {9.0f});
        model->setTitle(QStringLiteral("Renamed"));
        model->saveHeight(99);
        QVERIFY(model->items().at(0).isTrigerred());
        QByteArray text;
        QXmlStreamWriter writer(&text);
        // This form of save writes from the copy alone and does not touch the model, which is what
        // lets a save run while the model changes.
        AlertBoxModel::save(writer, copy, QStringList());
        QVERIFY(text.contains("title=\"Box\""));
        QVERIFY(text.contains("widgetHeight=\"-1\""));
        QVERIFY(text.contains("triggered=\"false\""));
    }

    // Fifty alerts firing in one tick of the store: nothing is written while
    // the tick runs, and the file is written once afterwards, holding all.
    void fiftyFiringsInOneTickMakeOneWrite()
    {
        for (int i = 0; i < 50; ++i) {
            const QString symbol = QStringLiteral("S%1").arg(i);
            // Ids 1000 to 1049 keep clear of the three listings from init. The symbol must be
            // stored before the alert is added, or the alert would get a null id.
            m_store->setValues({{F::eSymbol, symbol}, {F::eLast, 20.0f}}, ListingId(1000 + i),
                               ListingDatastore::Today);
            AlertSpec spec;
            spec.symbol = symbol;
            // Spreads the alerts over five boxes of ten, so one write has to cover firings in
            // several models.
            add(box(controller(), QStringLiteral("Box %1").arg(i % 5)), spec);
        }
        settle();
        const int writes = controller()->fileWriteCount();
        QSignalSpy alerts(controller(), &AlertController::alert);
        for (int i = 0; i < 50; ++i)
            batch(ListingId(1000 + i), {F::eLast}, {9.0f});
        QCOMPARE(alerts.count(), 50);
        // No events have been processed since the baseline, so the fifty firings have only asked
        // for a save.
        QCOMPARE(controller()->fileWriteCount(), writes);
        settle();
        QCOMPARE(controller()->fileWriteCount(), writes + 1);
        QCOMPARE(readText(userFile()).count("triggered=\"true\""), 50);
    }

    // A save handed to the writer and a newer one right after it: the file
    // ends with the newer content.
    void newestContentIsWrittenLast()
    {
        AlertBoxModel *model = box(controller(), QStringLiteral("Box"));
        // The targets 0 to 299 all differ, so none is dropped as a duplicate. The many items also
        // give the first write some work while the second is asked for.
        for (int i = 0; i < 300; ++i) {
            AlertSpec spec;
            spec.target = float(i);
            add(model, spec);
        }
        // Hands the first content to the writer without waiting for it. With settle in its place
        // the two saves could not overlap, and their order would not be tested.
        QCoreApplication::processEvents();
        model->setTitle(QStringLiteral("Renamed"));
        QCoreApplication::processEvents();
        // One wait has to cover both saves; the file is read only after it.
        controller()->waitForWrites();
        const QByteArray written = readText(userFile());
        QVERIFY(written.contains("title=\"Renamed\""));
        QCOMPARE(written.count("<item "), 300);
    }

    // Changes made just before the program ends are kept, though the event
    // loop never ran their save.
    void aSaveAskedForBeforeTheCloseIsWritten()
    {
        AlertBoxModel *model = box(controller(), QStringLiteral("Box"));
        add(model, {});
        // The add has only asked for a save, and without the event loop nothing has reached the
        // disk.
        QVERIFY(!QFile::exists(userFile()));
        m_controller.reset();
        QVERIFY(readText(userFile()).contains("title=\"Box\""));
        QVERIFY(box(controller(), QStringLiteral("Box"))->rowCount() == 1);
    }

    // The file is written on another thread while the alerts go on firing
    // and re-arming here, with no wait for that thread: what it writes from
    // must be its own. Were the items shared with it, they would be changed
    // in place once it let go of its share, ordered with its reads only by a
    // relaxed look at a count (what the thread sanitizer reports; the
    // ordinary build cannot see it).
    void alertsChangeWhileTheirFileIsWritten()
    {
        AlertBoxModel *model = box(controller(), QStringLiteral("Watch"));
        AlertSpec spec;
        // A period of 0 makes the alert due at every check, so it can be armed and fired again
        // while the writer is at work.
        spec.rearm = 0;
        add(model, spec);
        settle();
        batch(kAaa, {F::eLast}, {9.0f});
        QVERIFY(model->items().at(0).isTrigerred());
        // The save the firing asked for goes to the writer.
        QCoreApplication::processEvents();
        // Until the writer let go of whatever it shared, looked at as the
        // items' own change in place looks (no order with that thread).
        QElapsedTimer waited;
        waited.start();
        // isDetached is true once no other copy shares the list's data. The limit of ten seconds
        // turns a share that is never released into a failed check rather than a hang.
        while (!model->items().isDetached() && waited.elapsed() < 10000)
            QThread::yieldCurrentThread();
        QVERIFY(model->items().isDetached());
        // Changes the item in place just after the share is gone, with no wait for the writer in
        // between; that moment is what the test is for.
        QVERIFY(model->checkToReactivate(QDateTime::currentDateTime()));
        QVERIFY(!model->items().at(0).isTrigerred());
        batch(kAaa, {F::eLast}, {9.0f});
        QVERIFY(model->items().at(0).isTrigerred());
        // The save from the second firing replaces whatever the first one wrote, and the single
        // alert is stored as fired.
        settle();
        QCOMPARE(readText(userFile()).count("triggered=\"true\""), 1);
    }
};

// Makes the application object whose event loop settle relies on, then runs the slots. The class
// is declared in a .cpp file, so the moc output has to be included below it.
QTEST_MAIN(TestPriceAlerts)
#include "tst_pricealerts.moc"
