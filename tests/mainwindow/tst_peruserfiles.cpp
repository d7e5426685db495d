/*
 * Damages the files a user's data is kept in, lets the code that owns each one load, change and
 * save it, and then checks the bytes on disk, the copies set aside and the boxes shown. kind()
 * turns a name into a set of closures, so one test body serves many kinds of file; putText() and
 * texts() do the same for storing text and reading it back. The closures work on members of the
 * test class, so start must run before change and close. Boxes open from the event loop, which is
 * why tests read them through boxes().
 */
#include <QtTest>

#include "../alerts/panelfixture.h"
#include "../common/filesizelimit.h"
#include "../common/hostilexml.h"
#include "../common/messagecapture.h"
#include "../common/peruserfiletestaccess.h"
#include "../common/storedxmltestaccess.h"

#include <alertcontroller.h>
#include <boundedxmlreader.h>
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
#include <settings.h>
#include <filterlist.h>
#include <livedatamodel.h>
#include <newsdatamodel.h>
#include <alertboxmodel.h>
#include <simplelistingfieldenum.h>
#include <storedxml.h>
#include <watchlistsmodel.h>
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

// Set on the Profile before a file name is asked for, since userFile() puts the profile's user
// name in front of the suffix.
const QString kEmail = QStringLiteral("files.tester@example.com");

// A bare window for the WatchlistController, which is given one; its question about the previous
// day is answered with no throughout.
class Window : public MainWindowBase
{
public:
    bool isPrevDayChecked() const override { return false; }
};

// Records the boxes instead of showing them.
class RecordingPresenter : public MessagePresenter
{
public:
    // Writes into a list that belongs to the test, so the boxes can still be read after install()
    // has taken the presenter over. The list must live as long as the presenter is installed.
    explicit RecordingPresenter(QStringList *boxes) : m_boxes(boxes) {}
    QMessageBox::StandardButton show(Kind, QWidget *, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        m_boxes->append(title + QLatin1Char('|') + text);
        return QMessageBox::Ok;
    }
    // The second way a box can appear, without waiting for an answer. It is recorded in the same
    // form, so the counts in the tests cover both.
    void open(Kind, QWidget *, const QString &title, const QString &text, Qt::WindowModality,
              Qt::TextFormat) override
    {
        m_boxes->append(title + QLatin1Char('|') + text);
    }

private:
    QStringList *m_boxes;
};

// A file that cannot be opened, or a folder in its place, gives the same empty result as an empty
// file. The tests compare with bytes they know or look for a marker, so either one shows up as a
// failure.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    // Truncate matters when a longer file is already there: without it the old end would stay
    // behind the new bytes.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// One kind of file and its owner: the start loads it, a change saves it, the
// close saves what the owner holds and lets the owner go.
struct Kind
{
    QString name;
    // Asked for each time rather than stored, and it works before start has been called, so a test
    // can put a damaged file in place first.
    std::function<QString()> path;
    // These three run in this order. For most kinds change and close use the object that start
    // makes, and close leaves the kind ready for another start, which then reads the file afresh.
    std::function<void()> start;
    std::function<void()> change;
    std::function<void()> close;
    // Text in a file after the change was saved.
    QByteArray changedMarker;
    // Sets a file it cannot open aside at once, rather than at the first
    // change.
    bool setsAsideAtLoad = false;
};

// How each is brought about: Unreadable puts a folder in the file's place, Malformed cuts an
// attribute short, TooDeep nests elements. SetAsideFails uses the malformed file again but lets no
// rename succeed, and DiskFull starts from a valid file and makes the writes fail.
enum class Damage { Unreadable, Malformed, TooDeep, SetAsideFails, DiskFull };

// A well-formed file nested far deeper than any the program writes: the
// readers of the document tree recurse once per level.
QByteArray nestedFile(int depth)
{
    // A depth of 2 gives <a><a></a></a>: each element is closed, so the depth is the only thing
    // wrong with it.
    return QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth);
}

} // namespace
// Lets a Damage travel through the QTest data table and QFETCH. The macro specialises a Qt
// template and so has to stand outside the namespace above.
Q_DECLARE_METATYPE(Damage)

class TestPerUserFiles : public QObject
{
    Q_OBJECT

    std::unique_ptr<MarketDataProvider> m_provider;
    std::unique_ptr<Window> m_window;
    std::unique_ptr<PanelFixture> m_panel;
    // The owners are declared after the provider, the window and the panel they are given. Members
    // are destroyed in reverse order, so the owners go first.
    std::unique_ptr<WatchlistController> m_watchlists;
    std::unique_ptr<AlertController> m_alerts;
    std::unique_ptr<ChartController> m_charts;
    std::unique_ptr<NewsController> m_news;
    std::unique_ptr<LeftPanelCalendarController> m_calendar;
    // The screener filters have no owner object; this list is what the test holds between load and
    // save.
    QList<ScreenerFiltersFile::Entry> m_filters;
    // Made by the state's start and passed to each write, so that what the load found out is still
    // known when saving.
    std::unique_ptr<PerUserFileGuard> m_stateGuard;
    QDomDocument m_state;
    // The presenter holds the address of this list, so init() empties it and never replaces it.
    QStringList m_boxes;

    QString saveFolder() const { return Utilities::getSaveLocation(); }
    // The owners learn their file names when they are made; the test needs
    // them before.
    QString userFile(const QString &suffix) const
    {
        return saveFolder() + QLatin1Char('/') + Profile::instance()->getProfileUsername() + suffix;
    }

    // The closures capture this and not the owner: start puts a new owner into the member, and
    // change and close find it there. A Kind can therefore be started again after its close. A
    // name that matches none of the branches gives the application state.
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
                        // Asking for a title that is not there yet makes the box, which is the
                        // change to be saved.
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
                        // The color is stored as text, so its name doubles as the marker that is
                        // looked for in the file.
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
                        // Here making the controller is not enough: the records are loaded by a
                        // call of their own.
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
        // Static functions load and save this file, so close has only to save once more and
        // nothing to let go.
        if (name == QLatin1String("filters"))
            return {name, [] { return ScreenerFiltersFile::path(); },
                    [this] { m_filters = ScreenerFiltersFile::load(ScreenerFiltersFile::path(), {}, {}, {}); },
                    [this] {
                        // Appended to what the load returned, so filters already in the file are
                        // written back along with the new one.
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
                    // After any result but Read, the run goes on with an empty state, and what was
                    // read so far is dropped.
                    m_state = status == PerUserFile::ReadStatus::Read ? document : emptyState();
                    // The guard has to hear how the load went before the first write, which is
                    // given the same guard.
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
    // Puts the entries into the form save() takes, the title and the XML with a bar between them,
    // as in "Changed filter|<filter/>".
    QStringList entries() const
    {
        QStringList list;
        for (const auto &entry : m_filters)
            list << entry.title + QLatin1Char('|') + entry.xml;
        return list;
    }
    // Made anew for each use, so nothing lasts in it from load to save; that is the part of
    // m_stateGuard and m_state.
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
        // Removed again, so that the caller finds the folder without this file and puts the bytes
        // there itself.
        QFile::remove(k.path());
        return bytes;
    }
    QStringList setAsideNames(const QString &path) const
    {
        // Matches the file's own name followed by ".unreadable-" and any ending. Folders are
        // listed too, since the unreadable file of these tests is a folder and is renamed as one.
        // The result holds bare names, to which callers add the save folder.
        return QDir(saveFolder()).entryList({QFileInfo(path).fileName() + QStringLiteral(".unreadable-*")},
                                            QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    }
    // The boxes the run has shown: they open from the event loop.
    QStringList boxes()
    {
        QCoreApplication::processEvents();
        return m_boxes;
    }

    // Puts text into every text field a kind stores, beside an item of
    // plain text, and says what it put, in the order texts() reads it back.
    QStringList putText(const QString &name, const QString &text)
    {
        if (name == QLatin1String("watchlists")) {
            LiveDataModel *list = m_watchlists->createNew(QStringLiteral("List ") + text);
            // The list's color is kept as text and takes any string, so it is one more field to
            // try.
            list->setListColor(text);
            LiveDataModel *plain = m_watchlists->createNew(QStringLiteral("Plain list"));
            plain->setListColor(QStringLiteral("#00ff00"));
            // Title and color for each list in turn, just as texts() collects them.
            return {QStringLiteral("List ") + text, text, QStringLiteral("Plain list"), QStringLiteral("#00ff00")};
        }
        if (name == QLatin1String("alerts")) {
            auto *box = qobject_cast<AlertBoxModel *>(m_alerts->getModel(QStringLiteral("Box ") + text));
            box->addItem(QStringLiteral("Last"), QStringLiteral(">="), QStringLiteral("AAPL"), 10, -1, QString(),
                         QStringLiteral("Message ") + text, true, true);
            auto *plain = qobject_cast<AlertBoxModel *>(m_alerts->getModel(QStringLiteral("Plain box")));
            plain->addItem(QStringLiteral("Last"), QStringLiteral("<="), QStringLiteral("MSFT"), 5, -1, QString(),
                           QStringLiteral("Plain message"), false, false);
            // The order is box by box, each title followed by its message, as texts() walks
            // through them.
            return {QStringLiteral("Box ") + text, QStringLiteral("Message ") + text, QStringLiteral("Plain box"),
                    QStringLiteral("Plain message")};
        }
        if (name == QLatin1String("news scans")) {
            auto *scan = qobject_cast<NewsDataModel *>(m_news->createNew(QStringLiteral("Scan ") + text));
            scan->setSearchString(QStringLiteral("Find ") + text);
            auto *plain = qobject_cast<NewsDataModel *>(m_news->createNew(QStringLiteral("Plain scan")));
            plain->setSearchString(QStringLiteral("plain words"));
            return {QStringLiteral("Scan ") + text, QStringLiteral("Find ") + text, QStringLiteral("Plain scan"),
                    QStringLiteral("plain words")};
        }
        if (name == QLatin1String("calendar")) {
            QDate first(2026, 6, 10);
            QDate second(2026, 6, 11);
            QString texts[] = {QStringLiteral("1|") + text, QStringLiteral("1|2|3|4|5")};
            m_calendar->saveCalendarRecords(first, texts[0]);
            m_calendar->saveCalendarRecords(second, texts[1]);
            return {texts[0], texts[1]};
        }
        if (name == QLatin1String("filters")) {
            FilterList filter;
            FilterResultItem condition(QStringLiteral("Name ") + text);
            condition.setCompareType(FilterResultItem::Analytic);
            condition.setComparativeAnalyticName(QStringLiteral("Other ") + text);
            condition.setMultiplier(QStringLiteral("%") + text);
            condition.addPropertyStep1(QStringLiteral("period"), QStringLiteral("Value ") + text);
            // This name differs from the one above only by its leading blank. The two must come
            // back as two properties, each with its own value.
            condition.addPropertyStep1(QStringLiteral(" period"), QStringLiteral("Spaced ") + text);
            filter.conditions << condition;
            filter.news.insert(QStringLiteral("News ") + text, NewsOperatorFilterHelper(QStringLiteral("News ") + text, 1));
            filter.watchlists << QStringLiteral("List ") + text;
            filter.markets << 1;
            FilterList plain;
            plain.conditions << FilterResultItem(QStringLiteral("Last"));
            // Replaces whatever the load returned, so the file will hold just these two filters.
            m_filters = {{QStringLiteral("Filter ") + text, getXMLFromFilterList(filter)},
                         {QStringLiteral("Plain filter"), getXMLFromFilterList(plain)}};
            // The market is a number and has no text to compare, so it is left out. The plain
            // filter gives only its title and its condition's name, because texts() reads the
            // further fields of Analytic conditions alone.
            return {QStringLiteral("Filter ") + text, QStringLiteral("Name ") + text, QStringLiteral("Other ") + text,
                    QStringLiteral("%") + text, QStringLiteral("Value ") + text, QStringLiteral("Spaced ") + text,
                    QStringLiteral("News ") + text, QStringLiteral("List ") + text, QStringLiteral("Plain filter"),
                    QStringLiteral("Last")};
        }
        // The window's state: the tabs' titles.
        for (const QString &title : {QStringLiteral("Tab ") + text, QStringLiteral("Plain tab")}) {
            QDomElement tab = m_state.createElement(QStringLiteral("centralWidget"));
            tab.setAttribute(QStringLiteral("tabTitle"), title);
            m_state.documentElement().appendChild(tab);
        }
        return {QStringLiteral("Tab ") + text, QStringLiteral("Plain tab")};
    }

    // The texts putText() put, as the kind's owner reads them after a start.
    QStringList texts(const QString &name)
    {
        QStringList found;
        if (name == QLatin1String("watchlists")) {
            const WatchlistsModel *lists = m_watchlists->getModel();
            for (int row = 0; row < lists->rowCount(); ++row) {
                const LiveDataModel *list = lists->modelAt(row);
                // The predefined lists are passed over, since putText() did not make them.
                if (!list->predefined())
                    found << list->title() << list->listColor();
            }
        } else if (name == QLatin1String("alerts")) {
            for (const QString &title : m_alerts->getModelList()) {
                auto *box = qobject_cast<AlertBoxModel *>(m_alerts->getModel(title));
                found << title;
                for (const AlertItem &item : box->items())
                    found << item.getMessage();
            }
        } else if (name == QLatin1String("news scans")) {
            for (int i = 0; i < m_news->count(); ++i) {
                auto *scan = qobject_cast<NewsDataModel *>(m_news->getModelAt(i));
                found << scan->title() << scan->searchString();
            }
        } else if (name == QLatin1String("calendar")) {
            // The records keep their counts; the file keeps the text.
            QDomDocument document;
            // A failed read gives a text that no test ever puts, so the comparison fails and shows
            // the cause.
            if (PerUserFile::readXml(LeftPanelCalendarController::recordsFilePath(), &document)
                != PerUserFile::ReadStatus::Read)
                return {QStringLiteral("not read")};
            const QDomNodeList records = document.elementsByTagName(QStringLiteral("record"));
            for (int i = 0; i < records.size(); ++i)
                found << records.at(i).toElement().attribute(QStringLiteral("serializedString"));
        } else if (name == QLatin1String("filters")) {
            for (const ScreenerFiltersFile::Entry &entry : qAsConst(m_filters)) {
                const FilterList filter = getFilterListFromXML(entry.xml);
                found << entry.title;
                for (const FilterResultItem &condition : filter.conditions) {
                    found << condition.getConditionName();
                    if (condition.getCompareType() != FilterResultItem::Analytic)
                        continue;
                    found << condition.getComparativeAnalyticName() << condition.getMultiplier();
                    found << condition.getPropertiesMapStep1().value(QStringLiteral("period")).toString()
                          << condition.getPropertiesMapStep1().value(QStringLiteral(" period")).toString();
                }
                // The full filter has one news entry and one watchlist, and the plain one has
                // none, so the order in which the containers give their items plays no part.
                found << filter.news.keys() << filter.watchlists.values();
            }
        } else {
            const QDomNodeList tabs = m_state.elementsByTagName(QStringLiteral("centralWidget"));
            for (int i = 0; i < tabs.size(); ++i)
                found << tabs.at(i).toElement().attribute(QStringLiteral("tabTitle"));
        }
        return found;
    }

private slots:
    void initTestCase()
    {
        SimpleListingFieldEnum::fillFields();
        SimpleListingFieldEnum::fillMarkets();
        Profile::instance()->setEmail(kEmail);
        // The presenter gets the address of the list, so what it records can be read here.
        MessagePresenter::install(std::make_unique<RecordingPresenter>(&m_boxes));
    }
    void init()
    {
        // The folder is emptied and made again, because a file or a set-aside copy from an earlier
        // row would otherwise be loaded or counted in this one.
        QDir(saveFolder()).removeRecursively();
        Utilities::checkSaveLocation();
        m_provider = std::make_unique<MarketDataProvider>(MarketDataProvider::WithoutStartUp);
        m_window = std::make_unique<Window>();
        m_panel = std::make_unique<PanelFixture>();
        m_filters.clear();
        // A failure is told only once until it is over, and what was told before would silence
        // this test's boxes.
        PerUserFileNotices::resetForTest();
        // Boxes still waiting in the event loop are let out first and then dropped with the rest.
        // Cleared the other way round, they would count as boxes of the coming test.
        QCoreApplication::processEvents();
        m_boxes.clear();
    }
    void cleanup()
    {
        // A failed check leaves a test before its close has run, so an owner may still be there.
        // The owners go before the panel, the window and the provider they were given.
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
    // Removes the recorder while the list it writes to still exists.
    void cleanupTestCase() { MessagePresenter::install(nullptr); }

    void damagedFileIsNeverLost_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<Damage>("damage");
        QTest::addColumn<bool>("changed");
        const QStringList kinds{QStringLiteral("watchlists"), QStringLiteral("alerts"), QStringLiteral("charts"),
                                QStringLiteral("news scans"), QStringLiteral("state"), QStringLiteral("filters"),
                                QStringLiteral("calendar")};
        // Seven kinds with six rows each make 42. Only the unreadable file is also tried without a
        // change, since that is where the kinds differ: some set it aside when loading, the others
        // when they first have to save.
        for (const QString &k : kinds) {
            const QByteArray name = k.toUtf8();
            QTest::newRow(name + ", unreadable, no change") << k << Damage::Unreadable << false;
            QTest::newRow(name + ", unreadable, changed") << k << Damage::Unreadable << true;
            QTest::newRow(name + ", malformed, changed") << k << Damage::Malformed << true;
            QTest::newRow(name + ", nested too deep, changed") << k << Damage::TooDeep << true;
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
            // Makes a folder with the file's own name. The small file put inside it shows later
            // whether the folder was moved whole or left alone.
            QVERIFY(QDir().mkpath(path));
            inside = QStringLiteral("/kept");
            writeBytes(path + inside, original);
            break;
        case Damage::Malformed:
        case Damage::SetAsideFails:
            original = "<broken attr=\"unterminated";
            writeBytes(path, original);
            break;
        case Damage::TooDeep:
            original = nestedFile(100000);
            writeBytes(path, original);
            break;
        case Damage::DiskFull:
            // The file must be valid here, so that the load succeeds and the failure can only come
            // from saving.
            original = validFile(kind);
            QVERIFY(!original.isEmpty());
            writeBytes(path, original);
            break;
        }
        {
            // Both helpers live just in this block, so renames and writes work as usual again when
            // the results are checked.
            std::unique_ptr<PerUserFileTestAccess> noRenames;
            // In force before the start, because some kinds try to set the file aside as soon as
            // they load it.
            if (damage == Damage::SetAsideFails)
                noRenames = std::make_unique<PerUserFileTestAccess>();
            std::unique_ptr<FileSizeLimit> full;
            k.start();
            // Comes after the start, so the file is read under normal conditions and only the
            // saves of change and close meet the limit.
            if (damage == Damage::DiskFull)
                full = std::make_unique<FileSizeLimit>(8);
            if (changed)
                k.change();
            k.close();
        }

        const QStringList aside = setAsideNames(path);
        switch (damage) {
        case Damage::Unreadable:
            // These kinds act when loading, so there is one copy and one box whether or not a
            // change follows; only the new file depends on the change.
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
                // These kinds leave the folder alone at the load. The change has to be written to
                // the same path, so the folder is moved out of the way then, and the user is told
                // at that point.
                QCOMPARE(aside.size(), 1);
                QCOMPARE(readBytes(saveFolder() + QLatin1Char('/') + aside.first() + inside), original);
                QVERIFY(readBytes(path).contains(k.changedMarker));
                QCOMPARE(boxes().size(), 1);
                QVERIFY(boxes().first().contains(aside.first()));
            }
            break;
        case Damage::Malformed:
        case Damage::TooDeep:
            // One copy with the old bytes, one new file with the change, one box naming the copy:
            // the same for each kind, whether it acts at the load or at the change.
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
            // The change and the close both try to save, yet there is one box, and it speaks of
            // the failed save and not of a copy.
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
        // Saves once with room on the disk, so that there is a real file to compare with after the
        // failed saves.
        m_watchlists->saveAll();
        const QByteArray before = readBytes(k.path());
        {
            FileSizeLimit full(8);
            m_watchlists->createNew(QStringLiteral("First"));
            m_watchlists->saveAll();
            // A second change and a second failed save within the same shortage: the count below
            // must still be one.
            m_watchlists->createNew(QStringLiteral("Second"));
            m_watchlists->saveAll();
        }
        QCOMPARE(readBytes(k.path()), before);
        QCOMPARE(boxes().size(), 1);
        // No list is added before this save, so First and Second can only come from memory, where
        // the failed saves left them.
        m_watchlists->saveAll();
        const QByteArray after = readBytes(k.path());
        QVERIFY(after.contains("First"));
        QVERIFY(after.contains("Second"));
        {
            FileSizeLimit full(8);
            m_watchlists->createNew(QStringLiteral("Third"));
            m_watchlists->saveAll();
        }
        // The save that worked ended the first shortage. The next failure is news again and brings
        // the second box.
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
            // Both the record and the save after it fall under the limit, so the record first
            // exists in memory only.
            m_calendar->saveCalendarRecords(date, counts);
            m_calendar->saveToFile();
        }
        // Either no file at all or one without the record will do; what counts is that nothing
        // claims the record was saved.
        QVERIFY(!QFileInfo::exists(path) || !readBytes(path).contains("2026-06-10"));
        int failedSaves = 0;
        // Only boxes about failed saves are counted, because the row with the malformed file may
        // also bring a box about the copy set aside.
        for (const QString &box : boxes())
            failedSaves += box.startsWith(PerUserFileNotices::saveFailedTitle()) ? 1 : 0;
        QCOMPARE(failedSaves, 1);
        QCOMPARE(setAsideNames(path).size(), malformed ? 1 : 0);

        // The record is not entered again, so what this save writes is what the controller kept.
        m_calendar->saveToFile();
        const QByteArray saved = readBytes(path);
        QVERIFY2(saved.contains("date=\"2026-06-10\"") && saved.contains("serializedString=\"1|2|3|4|5\""),
                 saved.constData());
        // The controller is let go and a new one made, so the counts compared below come from the
        // file and not from memory.
        k.close();
        k.start();
        QCOMPARE(m_calendar->records().value(date).serialize(), counts);
    }

    void textXmlCannotHoldIsReplacedAndTheRestReadsBack_data()
    {
        QTest::addColumn<QString>("kind");
        // Charts are not among the kinds, since putText() and texts() have no branch for them and
        // would go on to the window's state.
        for (const char *name : {"watchlists", "alerts", "news scans", "calendar", "filters", "state"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    // Pasted or broken text (a lone surrogate, a control character) in
    // every text field of a kind: the save writes a whole file, and after a
    // start every field reads back with those characters replaced, and
    // everything else as it was.
    void textXmlCannotHoldIsReplacedAndTheRestReadsBack()
    {
        QFETCH(QString, kind);
        Kind k = this->kind(kind);
        const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
        // Three characters that XML cannot hold: a high surrogate with no low one after it, the
        // control character 1, and a low surrogate that stands alone because the emoji before it
        // is already a full pair. The literal is split after \x01, since a c directly behind it
        // would be read as part of the hex number.
        const QString text = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b\x01" "c") + smile + QChar(0xDC00);
        const QChar replaced(0xFFFD);
        // Each of the three becomes one replacement character. The emoji, two valid surrogates in
        // a QString, must come through whole.
        const QString written = QStringLiteral("a") + replaced + QStringLiteral("b") + replaced + QStringLiteral("c")
            + smile + replaced;
        k.start();
        const QStringList put = putText(kind, text);
        k.close();
        // A second start makes the kind read its file, so the texts compared are not those still
        // in memory.
        k.start();
        QStringList expected;
        // The text sits inside longer values, such as "List " and the text, so it is replaced
        // where it stands. Values of the plain items do not contain it and stay as they were. The
        // loop variable is a copy because replace() changes the string itself.
        for (QString value : put)
            expected << value.replace(text, written);
        QCOMPARE(texts(kind), expected);
        QVERIFY(setAsideNames(k.path()).isEmpty());
        QCOMPARE(boxes(), QStringList());
    }

    void aWriterErrorFailsTheSaveAsAFullDiskDoes_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *name : {"watchlists", "alerts", "news scans", "filters"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    // Should a writer still meet text it cannot write, it says so, and the
    // save fails as on a full disk: the file stays as it was and the user
    // is told once. Once the text is writable the next save succeeds.
    void aWriterErrorFailsTheSaveAsAFullDiskDoes()
    {
        QFETCH(QString, kind);
        Kind k = this->kind(kind);
        k.start();
        k.change();
        k.close();
        // A file saved in the normal way is the starting point; the failed save must leave exactly
        // these bytes.
        const QByteArray before = readBytes(k.path());
        QVERIFY(before.contains(k.changedMarker));
        k.start();
        {
            // Has to stay alive until the close, because it is the close that saves and so meets
            // the text the writer cannot write.
            StoredXmlTestAccess unwritable;
            const QString text = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
            // A filter's name goes straight to the writer (a lone surrogate
            // would stop the search for its "|" first).
            if (kind == QLatin1String("filters"))
                m_filters.append({QStringLiteral("Filter a\x01" "b"), QStringLiteral("<filter/>")});
            else
                putText(kind, text);
            k.close();
        }
        QCOMPARE(readBytes(k.path()), before);
        QCOMPARE(boxes().size(), 1);
        QVERIFY2(boxes().first().startsWith(PerUserFileNotices::saveFailedTitle()), qPrintable(boxes().first()));
        QVERIFY2(boxes().first().contains(StoredXml::writerFailedReason()), qPrintable(boxes().first()));
        // The owner went with its failed save, so this start reads the old file once more and must
        // leave it untouched.
        k.start();
        QCOMPARE(readBytes(k.path()), before);
    }

    void aFilterFileNestedTooDeepIsNotImported()
    {
        const QString path = saveFolder() + QStringLiteral("/deep filter.xml");
        // The deep part sits inside a filter that is otherwise well formed, so the depth alone is
        // the reason for the refusal.
        writeBytes(path, QByteArray("<filter><conditions>") + nestedFile(50000) + "</conditions></filter>");
        QString xml = QStringLiteral("untouched");
        // Must be set up before the call that logs. It also makes the message a requirement: the
        // test fails if it does not come.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("Failed to import .* nest deeper")));
        QVERIFY(!ScreenerFiltersFile::importFilter(path, &xml));
        // On a refusal the caller's string keeps its value, so a failed import cannot empty a
        // filter the caller already holds.
        QCOMPARE(xml, QStringLiteral("untouched"));
        QCOMPARE(boxes(), QStringList{ScreenerFiltersFile::importRefusedTitle() + QLatin1Char('|')
                                      + ScreenerFiltersFile::importRefusedText(path, BoundedXmlReader::tooDeepReason())});
        // A filter as deep as the program writes is imported.
        FilterList filter;
        filter.conditions << FilterResultItem(QStringLiteral("Last"));
        writeBytes(path, getXMLFromFilterList(filter).toUtf8());
        QVERIFY(ScreenerFiltersFile::importFilter(path, &xml));
        // Compared as filters and not as text: what was imported must mean the same as what was
        // written.
        QCOMPARE(getFilterListFromXML(xml), filter);
    }

    void prefixedDeepFilesAreRefusedWhole_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("prefix");
        QTest::addColumn<int>("depth");
        const QStringList kinds{QStringLiteral("watchlists"), QStringLiteral("alerts"), QStringLiteral("charts"),
                                QStringLiteral("news scans"), QStringLiteral("state"), QStringLiteral("filters"),
                                QStringLiteral("calendar"), QStringLiteral("default indicators"),
                                QStringLiteral("import")};
        const QList<HostileXml::Prefix> prefixes = HostileXml::prefixes();
        // Each way of starting the file is combined with each depth and each of the nine kinds.
        // The row carries only the prefix's index, and the test looks it up again in the same
        // list.
        for (int prefix = 0; prefix < prefixes.size(); ++prefix) {
            for (int depth : HostileXml::depths()) {
                for (const QString &k : kinds) {
                    QTest::addRow("%s, %s, %d levels", qPrintable(k), prefixes.at(prefix).name, depth)
                        << k << prefix << depth;
                }
            }
        }
    }

    // A fault early in a file, with elements nested past what any reader
    // takes after it: every kind read at start and an imported filter are
    // refused whole, with the kind's box (a setting with its log line), and
    // nothing is built from the rest.
    void prefixedDeepFilesAreRefusedWhole()
    {
        QFETCH(QString, kind);
        QFETCH(int, prefix);
        QFETCH(int, depth);
        const QByteArray original = HostileXml::document(HostileXml::prefixes().at(prefix), depth);
        // The import and the default indicators are handled apart, as kind() has no entry for
        // them: one is a file named by the caller, the other a text in the settings.
        if (kind == QLatin1String("import")) {
            const QString path = saveFolder() + QStringLiteral("/hostile filter.xml");
            writeBytes(path, original);
            QString xml = QStringLiteral("untouched");
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Failed to import ")));
            QVERIFY(!ScreenerFiltersFile::importFilter(path, &xml));
            QCOMPARE(xml, QStringLiteral("untouched"));
            QCOMPARE(boxes().size(), 1);
            QVERIFY2(boxes().first().startsWith(ScreenerFiltersFile::importRefusedTitle() + QLatin1Char('|')),
                     qPrintable(boxes().first()));
            // The box shows the path with the platform's own separators, so the expected path is
            // converted before it is looked for.
            QVERIFY(boxes().first().contains(QDir::toNativeSeparators(path)));
            return;
        }
        if (kind == QLatin1String("default indicators")) {
            // Kept as text in the main settings: a text cannot hold a byte
            // that is no UTF-8, but the rest of the fault stands.
            Settings(Utilities::getMainSettingsFilePath())
                .setValue(Profile::instance()->getProfileUsername() + QStringLiteral("/indicators"),
                          QString::fromUtf8(original));
            // Starts listening right before the controller is made, since the controller reads the
            // setting while it is constructed. Exactly one warning must name the indicators.
            MessageCapture capture;
            m_charts = std::make_unique<ChartController>();
            QCOMPARE(capture.messages(QtWarningMsg).filter(QStringLiteral("default chart indicators")).size(), 1);
            QVERIFY(m_charts->getIndicators(QStringLiteral("AAPL"), false).isEmpty());
            return;
        }
        Kind k = this->kind(kind);
        writeBytes(k.path(), original);
        k.start();
        // The change gives the kind something to save, so the kinds that wait with setting a file
        // aside do so now too.
        k.change();
        k.close();
        const QStringList aside = setAsideNames(k.path());
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readBytes(saveFolder() + QLatin1Char('/') + aside.first()), original);
        QVERIFY(readBytes(k.path()).contains(k.changedMarker));
        QCOMPARE(boxes().size(), 1);
        QVERIFY2(boxes().first().startsWith(PerUserFileNotices::setAsideTitle()), qPrintable(boxes().first()));
        QVERIFY(boxes().first().contains(aside.first()));
    }

    // A filter holding an entity the file does not declare: the file is not
    // read in part (a filter short of its conditions and markets), it is set
    // aside whole and the user is told, and the next save of another filter
    // does not write the cut filter back.
    void aFiltersFileReadOnlyInPartIsSetAside()
    {
        Kind k = kind(QStringLiteral("filters"));
        // The undeclared entity stands in the first condition. Behind it come a second condition,
        // two markets and a complete second filter, so there is much that a reader stopping
        // halfway would lose.
        const QByteArray original =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<filters version=\"1\">\n"
            "    <filter title=\"Entity\">\n"
            "        <conditions>\n"
            "            <condition><name>Last &nosuch;</name><compareType>value</compareType>"
            "<operator>&gt;</operator><value>3</value><nextOperation>AND</nextOperation><group>0</group></condition>\n"
            "            <condition><name>Volume</name><compareType>value</compareType>"
            "<operator>&gt;=</operator><value>2000</value><nextOperation>AND</nextOperation><group>0</group>"
            "</condition>\n"
            "        </conditions>\n"
            "        <news/>\n"
            "        <markets><market>1</market><market>2</market></markets>\n"
            "        <sectors/><stocks/><watchlists/>\n"
            "    </filter>\n"
            "    <filter title=\"Plain\"><conditions/><news/><markets><market>3</market></markets>"
            "<sectors/><stocks/><watchlists/></filter>\n"
            "</filters>\n";
        writeBytes(k.path(), original);
        k.start();
        // Nothing of it is taken: no filter short of what it holds.
        QCOMPARE(m_filters, QList<ScreenerFiltersFile::Entry>());
        QStringList aside = setAsideNames(k.path());
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readBytes(saveFolder() + QLatin1Char('/') + aside.first()), original);
        QCOMPARE(boxes().size(), 1);
        QVERIFY2(boxes().first().startsWith(PerUserFileNotices::setAsideTitle()), qPrintable(boxes().first()));
        QVERIFY(boxes().first().contains(aside.first()));

        // Another filter saved: a new file with it alone; the user's file
        // stays whole where it was set aside.
        k.change();
        k.close();
        // Still the same single name, so neither the change nor the close set anything aside a
        // second time.
        QCOMPARE(setAsideNames(k.path()), aside);
        QCOMPARE(readBytes(saveFolder() + QLatin1Char('/') + aside.first()), original);
        const QByteArray written = readBytes(k.path());
        QVERIFY(written.contains(k.changedMarker));
        // Entity is the damaged filter's title and Volume its second condition; neither may turn
        // up in the new file.
        QVERIFY2(!written.contains("Entity") && !written.contains("Volume"), written.constData());
        QCOMPARE(boxes().size(), 1);
    }

    void carriageReturnsReadBackAsWritten_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        for (const char *name : {"watchlists", "alerts", "news scans", "calendar", "filters", "state"}) {
            // An XML reader turns a plain carriage return, alone or before a line feed, into a
            // line feed, so the file has to hold it in another form. The three texts try it
            // between letters, at line ends, and among nothing but blanks, where a reader that
            // trims would lose it.
            QTest::addRow("%s, inside", name) << QString::fromLatin1(name) << QStringLiteral("a\rb");
            QTest::addRow("%s, line ends", name) << QString::fromLatin1(name) << QStringLiteral("one\r\ntwo\r");
            QTest::addRow("%s, among blanks", name) << QString::fromLatin1(name) << QStringLiteral(" \r \n\r ");
        }
    }

    // A carriage return in any text a kind stores comes back after a start
    // as it was typed, not as a line feed.
    void carriageReturnsReadBackAsWritten()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        Kind k = this->kind(kind);
        k.start();
        const QStringList put = putText(kind, text);
        k.close();
        k.start();
        // Compared with the texts exactly as they were put; unlike in the test with broken
        // characters, nothing may be replaced.
        QCOMPARE(texts(kind), put);
        QVERIFY(setAsideNames(k.path()).isEmpty());
        QCOMPARE(boxes(), QStringList());
    }

    // Several files set aside in one start make one box naming each.
    void oneBoxForAllFilesSetAsideInAStart()
    {
        const QStringList kinds{QStringLiteral("watchlists"), QStringLiteral("alerts"), QStringLiteral("charts"),
                                QStringLiteral("news scans")};
        for (const QString &name : kinds)
            writeBytes(kind(name).path(), "<not xml");
        // The closures are thrown away after each round, but the owner they made stays in its
        // member, so all four are alive together at the end.
        for (const QString &name : kinds)
            kind(name).start();
        // The event loop first runs here, after all four starts. The notices have been gathered
        // until then, and that is what makes one box of them.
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
