#include <QtTest>

#include "../alerts/panelfixture.h"
#include "../common/filesizelimit.h"
#include "../common/peruserfiletestaccess.h"

#include <alertcontroller.h>
#include <applicationstatefile.h>
#include <chartcontroller.h>
#include <leftpanelcalendarcontroller.h>
#include <mainwindowbase.h>
#include <marketdataprovider.h>
#include <messagepresenter.h>
#include <newscontroller.h>
#include <peruserfileguard.h>
#include <peruserfilenotices.h>
#include <profile.h>
#include <screenerfiltersfile.h>
#include <simplelistingfieldenum.h>
#include <utilities.h>
#include <watchlistcontroller.h>

#include <QDir>
#include <QDomDocument>
#include <QFile>

#include <functional>
#include <memory>

// Every per-user file kind through the ways disks and crashes damage files:
// whatever happens, the user's bytes are never replaced unseen, and the user
// is told once.
namespace {

const QString kEmail = QStringLiteral("files.tester@example.com");

class Window : public MainWindowBase
{
public:
    bool isPrevDayChecked() const override { return false; }
};

// Records the boxes instead of showing them.
class RecordingPresenter : public MessagePresenter
{
public:
    explicit RecordingPresenter(QStringList *boxes) : m_boxes(boxes) {}
    QMessageBox::StandardButton show(Kind, QWidget *, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        m_boxes->append(title + QLatin1Char('|') + text);
        return QMessageBox::Ok;
    }
    void open(Kind, QWidget *, const QString &title, const QString &text, Qt::WindowModality,
              Qt::TextFormat) override
    {
        m_boxes->append(title + QLatin1Char('|') + text);
    }

private:
    QStringList *m_boxes;
};

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// One kind of file and its owner: the start loads it, a change saves it, the
// close saves what the owner holds and lets the owner go.
struct Kind
{
    QString name;
    std::function<QString()> path;
    std::function<void()> start;
    std::function<void()> change;
    std::function<void()> close;
    // Text in a file after the change was saved.
    QByteArray changedMarker;
    // Sets a file it cannot open aside at once, rather than at the first
    // change.
    bool setsAsideAtLoad = false;
};

enum class Damage { Unreadable, Malformed, SetAsideFails, DiskFull };

} // namespace
Q_DECLARE_METATYPE(Damage)

class TestPerUserFiles : public QObject
{
    Q_OBJECT

    std::unique_ptr<MarketDataProvider> m_provider;
    std::unique_ptr<Window> m_window;
    std::unique_ptr<PanelFixture> m_panel;
    std::unique_ptr<WatchlistController> m_watchlists;
    std::unique_ptr<AlertController> m_alerts;
    std::unique_ptr<ChartController> m_charts;
    std::unique_ptr<NewsController> m_news;
    std::unique_ptr<LeftPanelCalendarController> m_calendar;
    QList<ScreenerFiltersFile::Entry> m_filters;
    std::unique_ptr<PerUserFileGuard> m_stateGuard;
    QDomDocument m_state;
    QStringList m_boxes;

    QString saveFolder() const { return Utilities::getSaveLocation(); }
    // The owners learn their file names when they are made; the test needs
    // them before.
    QString userFile(const QString &suffix) const
    {
        return saveFolder() + QLatin1Char('/') + Profile::instance()->getProfileUsername() + suffix;
    }

    Kind kind(const QString &name)
    {
        if (name == QLatin1String("watchlists"))
            return {name, [this] { return userFile(QStringLiteral("_watchlists.xml")); },
                    [this] { m_watchlists = std::make_unique<WatchlistController>(m_provider.get(), m_window.get()); },
                    [this] {
                        m_watchlists->createNew(QStringLiteral("Changed list"));
                        m_watchlists->saveAll();
                    },
                    [this] {
                        m_watchlists->saveAll();
                        m_watchlists.reset();
                    },
                    "Changed list"};
        if (name == QLatin1String("alerts"))
            return {name, [this] { return userFile(QStringLiteral("_alerts.xml")); },
                    [this] {
                        m_alerts = std::make_unique<AlertController>(m_provider->listingDatastore(), m_panel->panel());
                    },
                    [this] {
                        m_alerts->getModel(QStringLiteral("Changed box"));
                        m_alerts->saveAll();
                    },
                    [this] {
                        m_alerts->saveAll();
                        m_alerts.reset();
                    },
                    "Changed box", true};
        if (name == QLatin1String("charts"))
            return {name,
                    [this] { return userFile(QStringLiteral("_charts.xml")); },
                    [this] { m_charts = std::make_unique<ChartController>(); },
                    [this] {
                        m_charts->setChartDefaultToolColor(QColor(QStringLiteral("#123456")));
                        m_charts->saveAll(false);
                    },
                    [this] {
                        m_charts->saveAll(false);
                        m_charts.reset();
                    },
                    "#123456", true};
        if (name == QLatin1String("news scans"))
            return {name, [this] { return userFile(NewsController::LEGACY_FILE_NAME); },
                    [this] { m_news = std::make_unique<NewsController>(m_provider.get(), nullptr); },
                    [this] {
                        m_news->createNew(QStringLiteral("Changed scan"));
                        m_news->saveAll();
                    },
                    [this] {
                        m_news->saveAll();
                        m_news.reset();
                    },
                    "Changed scan"};
        if (name == QLatin1String("calendar"))
            return {name, [] { return LeftPanelCalendarController::recordsFilePath(); },
                    [this] {
                        m_calendar = std::make_unique<LeftPanelCalendarController>(m_provider.get());
                        m_calendar->loadCalendarRecords();
                    },
                    [this] {
                        QDate date(2026, 6, 10);
                        QString text = QStringLiteral("Changed record");
                        m_calendar->saveCalendarRecords(date, text);
                        m_calendar->saveToFile();
                    },
                    [this] {
                        m_calendar->saveToFile();
                        m_calendar.reset();
                    },
                    "Changed record"};
        if (name == QLatin1String("filters"))
            return {name, [] { return ScreenerFiltersFile::path(); },
                    [this] { m_filters = ScreenerFiltersFile::load(ScreenerFiltersFile::path(), {}, {}, {}); },
                    [this] {
                        m_filters.append({QStringLiteral("Changed filter"), QStringLiteral("<filter/>")});
                        ScreenerFiltersFile::save(ScreenerFiltersFile::path(), entries());
                    },
                    [this] { ScreenerFiltersFile::save(ScreenerFiltersFile::path(), entries()); },
                    "Changed filter"};
        // The application state as the window keeps it: one guard for the
        // run, the document built from what the window shows.
        return {name, [this] { return stateFile().path(); },
                [this] {
                    m_stateGuard = std::make_unique<PerUserFileGuard>(QStringLiteral("Window layout and tabs"));
                    QDomDocument document;
                    QString keptAs;
                    const PerUserFile::ReadStatus status = stateFile().read(&document, &keptAs);
                    m_state = status == PerUserFile::ReadStatus::Read ? document : emptyState();
                    m_stateGuard->loaded(status, keptAs);
                },
                [this] {
                    QDomElement tab = m_state.createElement(QStringLiteral("centralWidget"));
                    tab.setAttribute(QStringLiteral("tabTitle"), QStringLiteral("Changed tab"));
                    m_state.documentElement().appendChild(tab);
                    stateFile().write(m_state, m_stateGuard.get());
                },
                [this] {
                    stateFile().write(m_state, m_stateGuard.get());
                    m_stateGuard.reset();
                },
                "Changed tab", true};
    }
    QStringList entries() const
    {
        QStringList list;
        for (const auto &entry : m_filters)
            list << entry.title + QLatin1Char('|') + entry.xml;
        return list;
    }
    ApplicationStateFile stateFile() const
    {
        return ApplicationStateFile(saveFolder(), Profile::instance()->getProfileUsername() + QStringLiteral(".xml"));
    }
    static QDomDocument emptyState()
    {
        QDomDocument document;
        document.setContent(QByteArray("<applicationState><leftPart/><rightPart/></applicationState>"));
        return document;
    }
    // A well-formed file of the kind, with something in it.
    QByteArray validFile(const QString &name)
    {
        // Whatever the owner writes is a valid file: let it write one.
        Kind k = kind(name);
        k.start();
        k.change();
        k.close();
        const QByteArray bytes = readBytes(k.path());
        QFile::remove(k.path());
        return bytes;
    }
    QStringList setAsideNames(const QString &path) const
    {
        return QDir(saveFolder()).entryList({QFileInfo(path).fileName() + QStringLiteral(".unreadable-*")},
                                            QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    }
    // The boxes the run has shown: they open from the event loop.
    QStringList boxes()
    {
        QCoreApplication::processEvents();
        return m_boxes;
    }

private slots:
    void initTestCase()
    {
        SimpleListingFieldEnum::fillFields();
        SimpleListingFieldEnum::fillMarkets();
        Profile::instance()->setEmail(kEmail);
        MessagePresenter::install(std::make_unique<RecordingPresenter>(&m_boxes));
    }
    void init()
    {
        QDir(saveFolder()).removeRecursively();
        Utilities::checkSaveLocation();
        m_provider = std::make_unique<MarketDataProvider>(MarketDataProvider::WithoutStartUp);
        m_window = std::make_unique<Window>();
        m_panel = std::make_unique<PanelFixture>();
        m_filters.clear();
        PerUserFileNotices::resetForTest();
        QCoreApplication::processEvents();
        m_boxes.clear();
    }
    void cleanup()
    {
        m_watchlists.reset();
        m_alerts.reset();
        m_charts.reset();
        m_news.reset();
        m_calendar.reset();
        m_stateGuard.reset();
        m_panel.reset();
        m_window.reset();
        m_provider.reset();
        QCoreApplication::processEvents();
    }
    void cleanupTestCase() { MessagePresenter::install(nullptr); }

    void damagedFileIsNeverLost_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<Damage>("damage");
        QTest::addColumn<bool>("changed");
        const QStringList kinds{QStringLiteral("watchlists"), QStringLiteral("alerts"), QStringLiteral("charts"),
                                QStringLiteral("news scans"), QStringLiteral("state"), QStringLiteral("filters"),
                                QStringLiteral("calendar")};
        for (const QString &k : kinds) {
            const QByteArray name = k.toUtf8();
            QTest::newRow(name + ", unreadable, no change") << k << Damage::Unreadable << false;
            QTest::newRow(name + ", unreadable, changed") << k << Damage::Unreadable << true;
            QTest::newRow(name + ", malformed, changed") << k << Damage::Malformed << true;
            QTest::newRow(name + ", set-aside fails, changed") << k << Damage::SetAsideFails << true;
            QTest::newRow(name + ", disk full, changed") << k << Damage::DiskFull << true;
        }
    }
    void damagedFileIsNeverLost()
    {
        QFETCH(QString, kind);
        QFETCH(Damage, damage);
        QFETCH(bool, changed);
        Kind k = this->kind(kind);
        const QString path = k.path();

        // The user's file as the damage leaves it. An unreadable file is a
        // folder in its place: open fails for every user, root included,
        // as it does for a file of mode 000 for anyone else.
        QByteArray original;
        QString inside;
        switch (damage) {
        case Damage::Unreadable:
            original = "the user's unreadable data";
            QVERIFY(QDir().mkpath(path));
            inside = QStringLiteral("/kept");
            writeBytes(path + inside, original);
            break;
        case Damage::Malformed:
        case Damage::SetAsideFails:
            original = "<broken attr=\"unterminated";
            writeBytes(path, original);
            break;
        case Damage::DiskFull:
            original = validFile(kind);
            QVERIFY(!original.isEmpty());
            writeBytes(path, original);
            break;
        }
        {
            std::unique_ptr<PerUserFileTestAccess> noRenames;
            if (damage == Damage::SetAsideFails)
                noRenames = std::make_unique<PerUserFileTestAccess>();
            std::unique_ptr<FileSizeLimit> full;
            k.start();
            if (damage == Damage::DiskFull)
                full = std::make_unique<FileSizeLimit>(8);
            if (changed)
                k.change();
            k.close();
        }

        const QStringList aside = setAsideNames(path);
        switch (damage) {
        case Damage::Unreadable:
            if (k.setsAsideAtLoad) {
                QCOMPARE(aside.size(), 1);
                QCOMPARE(readBytes(saveFolder() + QLatin1Char('/') + aside.first() + inside), original);
                if (changed)
                    QVERIFY(readBytes(path).contains(k.changedMarker));
                QCOMPARE(boxes().size(), 1);
                QVERIFY(boxes().first().contains(aside.first()));
            } else if (!changed) {
                // Nothing to save: the file is left exactly where it was.
                QVERIFY(QFileInfo(path).isDir());
                QCOMPARE(readBytes(path + inside), original);
                QVERIFY(aside.isEmpty());
                QCOMPARE(boxes(), QStringList());
            } else {
                QCOMPARE(aside.size(), 1);
                QCOMPARE(readBytes(saveFolder() + QLatin1Char('/') + aside.first() + inside), original);
                QVERIFY(readBytes(path).contains(k.changedMarker));
                QCOMPARE(boxes().size(), 1);
                QVERIFY(boxes().first().contains(aside.first()));
            }
            break;
        case Damage::Malformed:
            QCOMPARE(aside.size(), 1);
            QCOMPARE(readBytes(saveFolder() + QLatin1Char('/') + aside.first()), original);
            QVERIFY(readBytes(path).contains(k.changedMarker));
            QCOMPARE(boxes().size(), 1);
            QVERIFY(boxes().first().startsWith(PerUserFileNotices::setAsideTitle()));
            QVERIFY(boxes().first().contains(aside.first()));
            break;
        case Damage::SetAsideFails:
            // Neither renamed nor replaced: the change stays in memory.
            QVERIFY(aside.isEmpty());
            QCOMPARE(readBytes(path), original);
            QCOMPARE(boxes().size(), 1);
            QVERIFY(boxes().first().startsWith(PerUserFileNotices::saveFailedTitle()));
            break;
        case Damage::DiskFull:
            QVERIFY(aside.isEmpty());
            QCOMPARE(readBytes(path), original);
            // Once, though the change and the close both failed.
            QCOMPARE(boxes().size(), 1);
            QVERIFY(boxes().first().startsWith(PerUserFileNotices::saveFailedTitle()));
            QVERIFY(boxes().first().contains(QStringLiteral("the disk is full")));
            break;
        }
    }

    // With space back, the next save of the kept content succeeds, and a
    // later failure is told again.
    void fullDiskIsToldOnceUntilASaveSucceeds()
    {
        Kind k = kind(QStringLiteral("watchlists"));
        k.start();
        m_watchlists->saveAll();
        const QByteArray before = readBytes(k.path());
        {
            FileSizeLimit full(8);
            m_watchlists->createNew(QStringLiteral("First"));
            m_watchlists->saveAll();
            m_watchlists->createNew(QStringLiteral("Second"));
            m_watchlists->saveAll();
        }
        QCOMPARE(readBytes(k.path()), before);
        QCOMPARE(boxes().size(), 1);
        m_watchlists->saveAll();
        const QByteArray after = readBytes(k.path());
        QVERIFY(after.contains("First"));
        QVERIFY(after.contains("Second"));
        {
            FileSizeLimit full(8);
            m_watchlists->createNew(QStringLiteral("Third"));
            m_watchlists->saveAll();
        }
        QCOMPARE(boxes().size(), 2);
        QCOMPARE(readBytes(k.path()), after);
    }

    void firstCalendarRecordOnAFullDiskIsSavedOnceSpaceReturns_data()
    {
        QTest::addColumn<bool>("malformed");
        QTest::newRow("no file yet") << false;
        QTest::newRow("a malformed file set aside") << true;
    }

    // The first record on a full disk: the records file cannot be made, and
    // the user is told that saving failed; the record is kept, and the first
    // save with room writes it.
    void firstCalendarRecordOnAFullDiskIsSavedOnceSpaceReturns()
    {
        QFETCH(bool, malformed);
        Kind k = kind(QStringLiteral("calendar"));
        const QString path = k.path();
        if (malformed)
            writeBytes(path, "<broken attr=\"unterminated");
        k.start();
        QDate date(2026, 6, 10);
        QString counts = QStringLiteral("1|2|3|4|5");
        {
            FileSizeLimit full(8);
            m_calendar->saveCalendarRecords(date, counts);
            m_calendar->saveToFile();
        }
        QVERIFY(!QFileInfo::exists(path) || !readBytes(path).contains("2026-06-10"));
        int failedSaves = 0;
        for (const QString &box : boxes())
            failedSaves += box.startsWith(PerUserFileNotices::saveFailedTitle()) ? 1 : 0;
        QCOMPARE(failedSaves, 1);
        QCOMPARE(setAsideNames(path).size(), malformed ? 1 : 0);

        m_calendar->saveToFile();
        const QByteArray saved = readBytes(path);
        QVERIFY2(saved.contains("date=\"2026-06-10\"") && saved.contains("serializedString=\"1|2|3|4|5\""),
                 saved.constData());
        k.close();
        k.start();
        QCOMPARE(m_calendar->records().value(date).serialize(), counts);
    }

    // Several files set aside in one start make one box naming each.
    void oneBoxForAllFilesSetAsideInAStart()
    {
        const QStringList kinds{QStringLiteral("watchlists"), QStringLiteral("alerts"), QStringLiteral("charts"),
                                QStringLiteral("news scans")};
        for (const QString &name : kinds)
            writeBytes(kind(name).path(), "<not xml");
        for (const QString &name : kinds)
            kind(name).start();
        const QStringList shown = boxes();
        QCOMPARE(shown.size(), 1);
        for (const QString &name : kinds) {
            const QStringList aside = setAsideNames(kind(name).path());
            QCOMPARE(aside.size(), 1);
            QVERIFY2(shown.first().contains(aside.first()), qPrintable(shown.first()));
        }
        QVERIFY(shown.first().contains(QStringLiteral("Watchlists: kept as ")));
        QVERIFY(shown.first().contains(QStringLiteral("Charts and drawings: kept as ")));
    }
};

QTEST_MAIN(TestPerUserFiles)
#include "tst_peruserfiles.moc"
