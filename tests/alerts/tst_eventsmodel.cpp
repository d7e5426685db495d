/*
 * Drives EventsModel, a newest-first list of alert events, and checks both what its roles return
 * and which signals it sends. Events go in through addEvent() with local times built from New York
 * wall-clock times, and are read back as New York date and time text, message and number. The
 * format lives in the settings file, so a test stores it before building the model or calls
 * dayTimeFormatChanged() afterwards. The largest test keeps three lists side by side: the model,
 * SignalMirror fed by its signals, and ReferenceEvents, a plain recomputation.
 */
#include <QtTest>
#include <QAbstractItemModelTester>

#include <eventsmodel.h>
#include <settings.h>
#include <timezone.h>
#include <uiconstants.h>
#include <utilities.h>

#include <ctime>

// Runs once per pinned local zone (see CMakeLists.txt): dates and times must
// come out in New York time whatever the computer's zone is.
namespace {

QTimeZone newYork()
{
    return QTimeZone(QByteArrayLiteral("America/New_York"));
}

// The program starts on a winter day, when New York and every zone the test
// runs in keep standard time.
QDateTime startUp()
{
    // In February New York is at UTC-5, so 09:00 there is 14:00 UTC, which a computer in Berlin
    // would hold as 15:00 local time.
    return QDateTime(QDate(2024, 2, 20), QTime(9, 0), newYork()).toLocalTime();
}

// A trade's time as the processor hands it over: local time.
QDateTime atNewYork(const QDate &date, const QTime &time)
{
    return QDateTime(date, time, newYork()).toLocalTime();
}

// An invalid QVariant stands for a missing setting: the key is removed, not written, which is how
// a test reaches the model's default format. A model that already exists is not told about the
// change.
void storeFormat(const QVariant &value)
{
    Settings settings(Utilities::getMainSettingsFilePath());
    if (value.isValid())
        settings.setValue(DAY_TIME_FORMAT_KEY, value);
    else
        settings.remove(DAY_TIME_FORMAT_KEY);
}

QVariant roleOf(const EventsModel &model, int row, int role)
{
    return model.data(model.index(row, 0), role);
}

// The order matters: rowOf() reads the roles in this order and ReferenceEvents::rowValues() lists
// its values in the same one, so whole rows can be compared at once.
const QVector<int> kRoles{EventsModel::DateRole, EventsModel::TimeRole, EventsModel::EventRole, EventsModel::NumRole};

using RowValues = QVector<QVariant>;

RowValues rowOf(const EventsModel &model, int row)
{
    RowValues values;
    for (int role : kRoles)
        values.append(roleOf(model, row, role));
    return values;
}

// What a view holds when it reads a row on insertion and again only when the
// model says the row changed.
class SignalMirror : public QObject
{
public:
    // The copy starts empty and does not fetch rows already present, so a mirror has to be
    // attached while the model is empty. Passing this as the context object ends the connections
    // when the mirror is destroyed.
    explicit SignalMirror(EventsModel *model)
    {
        connect(model, &QAbstractItemModel::rowsInserted, this, [this, model](const QModelIndex &, int first, int last) {
            // Going upwards from first keeps positions right: for rows 0 to 1, row 0 is inserted
            // and then row 1 directly after it, ahead of the older rows.
            for (int row = first; row <= last; ++row)
                rows.insert(row, rowOf(*model, row));
        });
        // last is inclusive, so removing rows 0 to 1 takes 1 - 0 + 1 = 2 entries.
        connect(model, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex &, int first, int last) { rows.remove(first, last - first + 1); });
        // Rows outside the announced range keep their old values, so a change the model does not
        // announce shows up as a difference from the reference.
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this, model](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                    for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
                        rows[row] = rowOf(*model, row);
                });
        // This handler is not told which rows changed, so it reads the whole copy again and takes
        // the number of rows to be unchanged.
        connect(model, &QAbstractItemModel::layoutChanged, this, [this, model] {
            for (int row = 0; row < rows.size(); ++row)
                rows[row] = rowOf(*model, row);
        });
    }
    QVector<RowValues> rows;
};

// The list as it was kept before: each event put at the top, then every row
// numbered again from the bottom.
struct ReferenceEvents
{
    struct Row
    {
        QDateTime dateTime;
        QString event;
        int num = 0;
    };
    void add(const QDateTime &dateTime, const QString &event)
    {
        rows.prepend(Row{dateTime, event, 0});
        // With three events the rows get 3, 2 and 1 from the top: 3 - 0, 3 - 1, 3 - 2. An event
        // therefore keeps its number when newer ones arrive, which is why the model can leave
        // older rows unannounced.
        for (int row = 0; row < rows.size(); ++row)
            rows[row].num = rows.size() - row;
    }
    RowValues rowValues(int row, const QString &dateFormat, const QString &timeFormat) const
    {
        const Row &r = rows.at(row);
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        const QDateTime wall = r.dateTime.toTimeZone(QTimeZone(QByteArrayLiteral("America/New_York")));
        // The New York wall clock is relabelled as UTC, not converted, so the digits stay as they
        // are and no local zone can shift them.
        const QDateTime shown(wall.date(), wall.time(), Qt::UTC);
        return {english.toString(shown.date(), dateFormat), english.toString(shown.time(), timeFormat),
                r.event.isEmpty() ? QStringLiteral("-") : r.event, r.num};
    }
    QVector<Row> rows;
};

} // namespace

class TestEventsModel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // tzset() makes the C library take up TZ from the environment. The clock is installed
        // before TimeZone::init() so that the offset belongs to 20 February: Berlin at UTC+1 and
        // New York at UTC-5 give the -6 * 3600 seconds expected further down.
        tzset();
        QVERIFY(newYork().isValid());
        TimeZone::setClock(startUp);
        TimeZone::init();
    }

    void cleanupTestCase() { TimeZone::setClock(nullptr); }

    // Qt Test calls this before each test function and each data row, so a format stored by one
    // case does not leak into the next. A case that stores nothing gets the default, month-first
    // with AM and PM.
    void init() { storeFormat(QVariant()); }

    void roles()
    {
        const EventsModel model;
        const QHash<int, QByteArray> expected{{257, "date"}, {258, "time"}, {259, "event"}, {260, "num"}};
        QCOMPARE(model.roleNames(), expected);
    }

    void newestFirst()
    {
        EventsModel model;
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy received(&model, &EventsModel::newEventReceived);
        const QDateTime time = atNewYork(QDate(2024, 3, 1), QTime(10, 0));

        // The first two events carry the same time, so it is the order of the calls that places
        // the later one higher.
        model.addEvent(time, QStringLiteral("Crossed above Day High at $101"), eHighDay);
        model.addEvent(time, QStringLiteral("Raised near 5D High at $104.97"), eNearHigh5D);
        model.addEvent(time.addSecs(1), QStringLiteral("Trending up - 5% move in 0 mins"), eTrending);

        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(roleOf(model, 0, EventsModel::EventRole).toString(), QStringLiteral("Trending up - 5% move in 0 mins"));
        QCOMPARE(roleOf(model, 2, EventsModel::EventRole).toString(), QStringLiteral("Crossed above Day High at $101"));
        // "num" counts from the oldest event up.
        QCOMPARE(roleOf(model, 0, EventsModel::NumRole).toInt(), 3);
        QCOMPARE(roleOf(model, 1, EventsModel::NumRole).toInt(), 2);
        QCOMPARE(roleOf(model, 2, EventsModel::NumRole).toInt(), 1);

        // Ids count from 0 in order of arrival while the "num" role counts from 1: the newest of
        // three events has id 2 and number 3.
        const QList<EventsItem> items = model.getData();
        QCOMPARE(items.at(0).getType(), eTrending);
        QCOMPARE(items.at(0).getEventId(), 2);
        QCOMPARE(items.at(2).getType(), eHighDay);
        QCOMPARE(items.at(2).getEventId(), 0);
        QCOMPARE(items.at(0).getDateTime(), time.addSecs(1));

        // Each insertion is announced at row 0 and nothing else: the rows
        // already there keep their numbers.
        QCOMPARE(inserted.count(), 3);
        for (const auto &arguments : inserted) {
            QCOMPARE(arguments.at(1).toInt(), 0);
            QCOMPARE(arguments.at(2).toInt(), 0);
        }
        QCOMPARE(changed.count(), 0);

        QCOMPARE(received.count(), 3);
        QCOMPARE(received.at(1).at(0).toDateTime(), time);
        QCOMPARE(received.at(1).at(1).toString(), QStringLiteral("Raised near 5D High at $104.97"));
    }

    void emptyMessageShownAsDash()
    {
        EventsModel model;
        model.addEvent(atNewYork(QDate(2024, 3, 1), QTime(10, 0)), QString(), eTrending);
        QCOMPARE(roleOf(model, 0, EventsModel::EventRole).toString(), QStringLiteral("-"));
    }

    void invalidTimeShownAsDash()
    {
        EventsModel model;
        model.addEvent(QDateTime(), QStringLiteral("x"), eHighDay);
        QCOMPARE(roleOf(model, 0, EventsModel::DateRole).toString(), QStringLiteral("-"));
        QCOMPARE(roleOf(model, 0, EventsModel::TimeRole).toString(), QStringLiteral("-"));
    }

    void outsideRowsAndRoles()
    {
        EventsModel model;
        model.addEvent(atNewYork(QDate(2024, 3, 1), QTime(10, 0)), QStringLiteral("x"), eHighDay);
        // Four requests that must give an invalid QVariant: the root index, row 1 of a one-row
        // list, a built-in Qt role, and the role one past the last custom one.
        QVERIFY(!model.data(QModelIndex(), EventsModel::EventRole).isValid());
        QVERIFY(!model.data(model.index(1, 0), EventsModel::EventRole).isValid());
        QVERIFY(!roleOf(model, 0, Qt::DisplayRole).isValid());
        QVERIFY(!roleOf(model, 0, EventsModel::NumRole + 1).isValid());
        QCOMPARE(model.rowCount(model.index(0, 0)), 0);
    }

    void dateAndTimeFormats_data()
    {
        QTest::addColumn<QVariant>("setting");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("dateText");
        QTest::addColumn<QString>("timeText");

        const QDate day(2024, 3, 1);
        const QTime afternoon(14, 5, 9);
        QTest::newRow("day-first") << QVariant(EU_DATE_TIME_FORMAT) << day << afternoon << "01/03/2024" << "14:05:09";
        QTest::newRow("month-first") << QVariant(US_DATE_TIME_FORMAT) << day << afternoon << "03/01/2024"
                                     << "02:05:09 PM";
        QTest::newRow("missing key") << QVariant() << day << afternoon << "03/01/2024" << "02:05:09 PM";
        // This text looks day-first but does not match the stored constant character for
        // character, so the model falls back to month-first just as it does for a missing key.
        QTest::newRow("day-first without the blanks") << QVariant("dd/MM/yyyy hh:mm:ss") << day << afternoon
                                                      << "03/01/2024" << "02:05:09 PM";
        QTest::newRow("morning") << QVariant(US_DATE_TIME_FORMAT) << day << QTime(9, 30, 0) << "03/01/2024"
                                 << "09:30:00 AM";
        // This moment is 04:59:59 UTC on 1 March, so taking the date from UTC or from a European
        // local zone would show the wrong day.
        QTest::newRow("just before New York midnight") << QVariant(EU_DATE_TIME_FORMAT) << QDate(2024, 2, 29)
                                                       << QTime(23, 59, 59) << "29/02/2024" << "23:59:59";
    }

    void dateAndTimeFormats()
    {
        QFETCH(QVariant, setting);
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        QFETCH(QString, dateText);
        QFETCH(QString, timeText);

        storeFormat(setting);
        EventsModel model;
        model.addEvent(atNewYork(date, time), QStringLiteral("x"), eHighDay);
        QCOMPARE(roleOf(model, 0, EventsModel::DateRole).toString(), dateText);
        QCOMPARE(roleOf(model, 0, EventsModel::TimeRole).toString(), timeText);
    }

    void meridiemStaysEnglish()
    {
        // A default-constructed QLocale copies the current default. It is put back before the
        // comparison because a failing QCOMPARE returns at once and would leave German set for
        // later tests.
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        EventsModel model;
        model.addEvent(atNewYork(QDate(2024, 3, 1), QTime(14, 5, 9)), QStringLiteral("x"), eHighDay);
        const QString time = roleOf(model, 0, EventsModel::TimeRole).toString();
        QLocale::setDefault(previous);
        QCOMPARE(time, QStringLiteral("02:05:09 PM"));
    }

    void formatChangeRedrawsOnRequest()
    {
        storeFormat(US_DATE_TIME_FORMAT);
        EventsModel model;
        model.addEvent(atNewYork(QDate(2024, 3, 1), QTime(14, 5, 9)), QStringLiteral("x"), eHighDay);
        QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);

        storeFormat(EU_DATE_TIME_FORMAT);
        // The model reads the setting only when told it changed.
        QCOMPARE(roleOf(model, 0, EventsModel::TimeRole).toString(), QStringLiteral("02:05:09 PM"));
        model.dayTimeFormatChanged();
        QCOMPARE(layout.count(), 1);
        QCOMPARE(roleOf(model, 0, EventsModel::TimeRole).toString(), QStringLiteral("14:05:09"));
        QCOMPARE(roleOf(model, 0, EventsModel::DateRole).toString(), QStringLiteral("01/03/2024"));
    }

    void wallClockAcrossDaylightSavingSwitch()
    {
        // Europe switched to summer time on 31 March, three weeks after New
        // York; the offset taken at start-up (six hours) still maps the local
        // wall clock onto New York's, even for a local time whose shifted
        // value would fall into the European switch-over gap.
        if (qgetenv("TZ") != "Europe/Berlin")
            QSKIP("Only meaningful with the local zone pinned to Europe/Berlin");
        QCOMPARE(TimeZone::getOffset(), -6 * 3600);
        EventsModel model;
        storeFormat(EU_DATE_TIME_FORMAT);
        model.dayTimeFormatChanged();
        // Berlin is at UTC+2 by this hour, so 08:30 is 06:30 UTC, and New York at UTC-4 shows
        // 02:30. Berlin's clocks jumped from 02:00 to 03:00 that morning, so 02:30 does not exist
        // there as a local time.
        model.addEvent(QDateTime(QDate(2024, 3, 31), QTime(8, 30)), QStringLiteral("x"), eHighDay);
        QCOMPARE(roleOf(model, 0, EventsModel::TimeRole).toString(), QStringLiteral("02:30:00"));
        QCOMPARE(roleOf(model, 0, EventsModel::DateRole).toString(), QStringLiteral("31/03/2024"));
    }

    void setSymbolAndClearRemoveRows()
    {
        EventsModel model;
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        model.clearData();
        QCOMPARE(removed.count(), 0);

        const QDateTime time = atNewYork(QDate(2024, 3, 1), QTime(10, 0));
        model.addEvent(time, QStringLiteral("a"), eHighDay);
        model.addEvent(time, QStringLiteral("b"), eLowDay);
        model.setSymbol(QStringLiteral("XYZ"));
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.getSymbol(), QStringLiteral("XYZ"));
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.at(0).at(1).toInt(), 0);
        QCOMPARE(removed.at(0).at(2).toInt(), 1);

        model.addEvent(time, QStringLiteral("c"), eHighDay);
        model.clearData();
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(removed.count(), 2);
        // Ids keep growing across a clear.
        model.addEvent(time, QStringLiteral("d"), eHighDay);
        // The events a, b and c took ids 0, 1 and 2, so d gets 3 although it is alone in the list.
        QCOMPARE(model.getData().at(0).getEventId(), 3);
    }

    // Rows and roles, read directly and as a view keeps them from the
    // model's signals, equal those of the list numbered again on every event.
    void addsMatchTheRenumberedList_data()
    {
        QTest::addColumn<int>("events");
        QTest::addColumn<int>("clearAfter");
        // A clearAfter of -1 matches no loop index, so the list is not cleared. With 10, clearing
        // follows the eleventh event and 14 more are added afterwards.
        QTest::newRow("one") << 1 << -1;
        QTest::newRow("a day's worth") << 40 << -1;
        QTest::newRow("cleared midway") << 25 << 10;
    }
    void addsMatchTheRenumberedList()
    {
        QFETCH(int, events);
        QFETCH(int, clearAfter);
        EventsModel model;
        // The tester checks the model as its signals arrive and reports a breach as a test
        // failure. It and the mirror are declared after the model, so they are destroyed before
        // it.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        SignalMirror mirror(&model);
        ReferenceEvents reference;
        const QDateTime start = atNewYork(QDate(2024, 3, 1), QTime(9, 30));
        for (int i = 0; i < events; ++i) {
            const QString text = i % 7 == 3 ? QString() : QStringLiteral("event %1").arg(i);
            const QDateTime time = start.addSecs(i * 97);
            model.addEvent(time, text, i % 2 ? eHighDay : eLowDay);
            reference.add(time, text);
            QCOMPARE(model.rowCount(), reference.rows.size());
            QCOMPARE(mirror.rows.size(), reference.rows.size());
            // The whole list is compared after each event, not just the new row, so a number or
            // text gone stale further down is caught.
            for (int row = 0; row < reference.rows.size(); ++row) {
                const RowValues expected = reference.rowValues(row, model.getDateFormat(), model.getTimeFormat());
                QCOMPARE(rowOf(model, row), expected);
                QCOMPARE(mirror.rows.at(row), expected);
            }
            if (i == clearAfter) {
                // The mirror is not emptied by hand; rowsRemoved has to do it. Numbers then start
                // at 1 again, since the reference counts from its own size, while ids go on.
                model.clearData();
                reference.rows.clear();
                QVERIFY(mirror.rows.isEmpty());
            }
        }
    }

    void behavesAsAListModel()
    {
        EventsModel model;
        // No explicit checks follow: the tester watches while the calls go through insertions, a
        // format change, clearing, and a symbol change with a row still present.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QDateTime time = atNewYork(QDate(2024, 3, 1), QTime(10, 0));
        for (int i = 0; i < 5; ++i)
            model.addEvent(time.addSecs(i), QStringLiteral("event %1").arg(i), eHighDay);
        model.dayTimeFormatChanged();
        model.clearData();
        model.addEvent(time, QString(), eLowDay);
        model.setSymbol(QStringLiteral("ABC"));
    }
};

QTEST_GUILESS_MAIN(TestEventsModel)
#include "tst_eventsmodel.moc"
