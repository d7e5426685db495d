/*
 * Tests the chart controller and its drawing store against real files: a test prepares the
 * settings or charts file, drives a controller, then reads the file back or starts another
 * controller on it, which stands for the next program start. Changes queue a save that runs once
 * the event loop turns, so tests turn the loop and wait for writes before they look at the file or
 * at writeCount(). All tests work on one trader's files, which init() clears before each of them.
 * The executable also serves as its own child process: with a special first argument main() runs a
 * scenario that ends in SIGKILL, and the parent test examines what stayed on disk.
 */
#include <QtTest>

#include "../common/peruserfiletestaccess.h"
#include "../feeds/logcapture.h"

#include <chartcontroller.h>
#include <chartextensiondata.h>
#include <indicatorlistcommand.h>
#include <objectfactory.h>
#include <profile.h>
#include <settings.h>
#include <tidatastorage.h>
#include <utilities.h>

#include <QDir>
#include <QElapsedTimer>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUndoCommand>
#include <QUndoStack>
#include <QXmlStreamReader>

#include <csignal>
#include <functional>
#include <memory>

// An enumeration stored in a drawing without a text form, as the channel's
// construction stage is.
enum FixtureStage { FixtureConstructing = 0, FixtureConstructed = 1, FixtureOther = 100 };
// QVariant::fromValue() needs this to carry the enumeration. No text conversion is registered for
// it here, and that is what sends it down the one-byte path in the tests below.
Q_DECLARE_METATYPE(FixtureStage)

Q_DECLARE_METATYPE(std::function<void(ChartController &)>)

namespace {

using Operation = std::function<void(ChartController &)>;

const QString kEmail = QStringLiteral("chart.tester@example.com");
// The e-mail above with its dots and at sign turned into underscores. The controller works from
// the profile's e-mail while the helpers here read and write under this prefix, so the two
// constants have to change together.
const QString kPrefix = QStringLiteral("chart_tester_example_com");

QString chartsPath()
{
    return Utilities::getSaveLocation() + QLatin1Char('/') + kPrefix + QStringLiteral("_charts.xml");
}

// The default set lives as one XML string under this key in the main settings file, apart from the
// charts file. Several tests below depend on the two files agreeing with each other.
QString defaultsKey()
{
    return kPrefix + QStringLiteral("/indicators");
}

// The helper returns void because QVERIFY leaves the function it stands in. A failed open
// therefore ends this helper and marks the test as failed, but the calling test runs on from its
// next line.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A missing file, a folder at that path and an empty file all give an empty array. A test that
// needs to tell them apart has to ask the file system as well.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void setDefaultsSetting(const QVariant &value)
{
    Settings settings(Utilities::getMainSettingsFilePath());
    // An invalid QVariant removes the key, while a QVariant that holds an empty or null QString is
    // valid and gets stored. The tests for missing and for empty defaults rely on this difference.
    if (value.isValid())
        settings.setValue(defaultsKey(), value);
    else
        settings.remove(defaultsKey());
}

QVariant defaultsSetting()
{
    const Settings settings(Utilities::getMainSettingsFilePath());
    return settings.value(defaultsKey(), QVariant());
}

// Builds an active record with the first parameter and the first colour set. The name joins the
// type's text and the parameter, so RSI with 14 becomes RSI(14). Indicators with more parameters
// need their name set again afterwards, as macdIndicator() does.
TIDataStoragePtr indicator(TI::Type type, double param0, const QColor &color = QColor(119, 85, 17))
{
    TIDataStoragePtr r(new TIDataStorage);
    r->setType(type);
    r->setName(QStringLiteral("%1(%2)").arg(QLatin1String(TI_TYPE_TO_STR[type])).arg(param0));
    r->setActive(true);
    r->setParam0(param0);
    r->setColor(0, color);
    return r;
}

// Writes the records in the order given, in the form the settings file holds. That order matters,
// because a symbol's list is compared with the default set entry by entry.
QString defaultsDocument(const QVector<TIDataStoragePtr> &records)
{
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("indicators"));
    doc.appendChild(root);
    for (const TIDataStoragePtr &r : records) {
        QDomElement element = doc.createElement(QStringLiteral("indicator"));
        r->save(doc, element);
        root.appendChild(element);
    }
    // An indent of -1 leaves out all line breaks between the elements. The controller stores its
    // set the same way, and a later test checks that its text has no line break.
    return doc.toString(-1);
}

// Gives a new object on each call, blue under the key that readColor() looks up. Tests that
// recolour a drawing use a colour other than blue, so that an old state left in the file shows.
ChartExtensionDataPtr drawing(const QByteArray &className = "ChartLineExtension", int pane = 0)
{
    ChartExtensionDataPtr d(new ChartExtensionData);
    d->m_class = className;
    d->setChartSpaceIndex(pane);
    d->set(QStringLiteral("ChartExtension::color"), QColor(Qt::blue));
    return d;
}

// An element and everything below it as text, attributes sorted, so two
// documents compare by content: "chart" elements (whose order follows a hash)
// sorted by symbol and "value" children (likewise) by name; indicators and
// extensions keep their order, which is the symbol's list order.
QString canonical(const QDomElement &element, int depth = 0)
{
    QStringList attributes;
    const QDomNamedNodeMap map = element.attributes();
    for (int i = 0; i < map.count(); ++i) {
        const QDomAttr attribute = map.item(i).toAttr();
        attributes << attribute.name() + QLatin1Char('=') + attribute.value();
    }
    attributes.sort();
    QString text = QString(depth, QLatin1Char(' ')) + element.tagName() + QLatin1Char(' ')
        + attributes.join(QLatin1Char(' ')) + QLatin1Char('\n');

    QStringList charts;
    QStringList values;
    // Walks elements only, so comments, loose text and white space between elements do not enter
    // the result. A file the writer has indented therefore compares equal to one laid out by hand.
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString childText = canonical(child, depth + 1);
        if (child.tagName() == QLatin1String("chart"))
            charts << childText;
        else if (child.tagName() == QLatin1String("value"))
            values << childText;
        else
            text += childText;
    }
    // Charts and values were collected apart and go behind the other children once sorted. Each
    // text already holds its own subtree with its depth as indentation, so sorting moves whole
    // blocks and keeps the nesting visible.
    charts.sort();
    values.sort();
    return text + charts.join(QString()) + values.join(QString());
}

// Malformed bytes give a fixed text that no element can produce, since an element's text begins
// with its tag name. A broken file so shows as a difference from a good one instead of as an empty
// text.
QString canonical(const QByteArray &bytes)
{
    QDomDocument doc;
    if (!doc.setContent(bytes))
        return QStringLiteral("<not well-formed>");
    return canonical(doc.documentElement());
}

// The document belongs to the caller, so the element returned stays part of a tree the test still
// holds. Charts are found at any depth and the first match wins. Without a match the element is
// null, and childCount() of a null element is 0.
QDomElement chartElement(const QByteArray &bytes, const QString &symbol, QDomDocument &doc)
{
    doc.setContent(bytes);
    const QDomNodeList charts = doc.elementsByTagName(QStringLiteral("chart"));
    for (int i = 0; i < charts.size(); ++i) {
        if (charts.at(i).toElement().attribute(QStringLiteral("symbol")) == symbol)
            return charts.at(i).toElement();
    }
    return QDomElement();
}

// Sorted because the order of the charts in the file is not fixed. Duplicates are kept, so a
// symbol written twice would appear twice and fail the comparison.
QStringList symbolsInFile()
{
    QDomDocument doc;
    doc.setContent(readFile(chartsPath()));
    QStringList symbols;
    const QDomNodeList charts = doc.elementsByTagName(QStringLiteral("chart"));
    for (int i = 0; i < charts.size(); ++i)
        symbols << charts.at(i).toElement().attribute(QStringLiteral("symbol"));
    symbols.sort();
    return symbols;
}

// Counts at any depth below the element, not just among its direct children.
int childCount(const QDomElement &element, const QString &name)
{
    return element.elementsByTagName(name).size();
}

// Lists folders as well as files: when a folder stands where the charts file belongs, it is the
// folder itself that is set aside under such a name.
QStringList setAsideFiles()
{
    return QDir(Utilities::getSaveLocation())
        .entryList({kPrefix + QStringLiteral("_charts.xml.unreadable-*")}, QDir::Files | QDir::Dirs);
}

// The colour of AAPL's first drawing as a fresh start would load it.
QColor readColor()
{
    // The controller is new on each call, so the colour comes from the file and not from the
    // memory of the controller under test. A start that loads items also queues a save of its own,
    // so calling this can write the file again. Without drawings the colour is invalid.
    ChartController reader;
    const QVector<ChartExtensionDataPtr> loaded = reader.getExtensions(QStringLiteral("AAPL"));
    return loaded.isEmpty() ? QColor() : loaded.first()->get(QStringLiteral("ChartExtension::color")).value<QColor>();
}

// Delivers the queued calls posted so far, for all objects, without running timers or other
// events. The write itself may still be going on afterwards, so callers follow this with
// waitForWrites() before they look at the count.
void runQueuedSave()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

// An undo step that adds a drawing through the controller, as the drawing
// commands do.
class AddDrawing : public QUndoCommand
{
public:
    // The constructor adds nothing: QUndoStack calls redo() when the command is pushed, and adding
    // here too would add the drawing twice. The controller pointer is not owned and has to outlive
    // the command.
    AddDrawing(ChartController *controller, const QString &symbol, ChartExtensionDataPtr data,
               bool *deleted = nullptr)
        : m_controller(controller)
        , m_symbol(symbol)
        , m_data(std::move(data))
        , m_deleted(deleted)
    {
    }
    ~AddDrawing() override
    {
        // Lets a test see that the command was freed. The flag is written through the pointer
        // during destruction, so it must live at least as long as the command does.
        if (m_deleted)
            *m_deleted = true;
    }
    void redo() override { m_controller->addExtension(m_symbol, m_data); }
    // Hands over the very object that redo() added. The controller goes by object identity, so a
    // copy with the same content would not be found and the undo would do nothing.
    void undo() override { m_controller->removeExtension(m_symbol, m_data); }

private:
    ChartController *m_controller;
    QString m_symbol;
    ChartExtensionDataPtr m_data;
    bool *m_deleted;
};

// Receives the controller's signals through connections made by name, as the
// chart view and the tab workspace make them.
class NamedReceiver : public QObject
{
    Q_OBJECT
public:
    // One entry for each call in the order of arrival, with a sign for added or removed and the
    // symbol. The test compares the whole list, so the order of the signals is checked along with
    // their number.
    QStringList calls;

public slots:
    // Connections by name compare the parameter types as they are spelled. The types here
    // therefore have to read like those in the SIGNAL and SLOT texts, down to the name of the
    // pointer type.
    void addExtension(const QString symbol, ChartExtensionDataPtr) { calls << QStringLiteral("+ext ") + symbol; }
    void removeExtension(const QString symbol, ChartExtensionDataPtr) { calls << QStringLiteral("-ext ") + symbol; }
    void addIndicator(const QString symbol, TIDataStoragePtr) { calls << QStringLiteral("+ind ") + symbol; }
    void removeIndicator(const QString symbol, TIDataStoragePtr) { calls << QStringLiteral("-ind ") + symbol; }
};

// A class the factory can make: a QObject with a parent-only constructor.
class FixtureDrawing : public QObject
{
    Q_OBJECT
public:
    explicit FixtureDrawing(QObject *parent = nullptr)
        : QObject(parent)
    {
    }
};

// Watches five signals of one controller from construction on. A test that expects silence creates
// this after its setup and checks that total() is 0, which covers all five in one comparison.
struct Spies {
    explicit Spies(ChartController *c)
        : added(c, &ChartController::extensionAdded)
        , removed(c, &ChartController::extensionRemoved)
        , indicatorAdded(c, &ChartController::indicatorAdded)
        , indicatorRemoved(c, &ChartController::indicatorRemoved)
        , reload(c, &ChartController::reloadIndicators)
    {
    }
    int total() const
    {
        return added.count() + removed.count() + indicatorAdded.count() + indicatorRemoved.count() + reload.count();
    }
    QSignalSpy added;
    QSignalSpy removed;
    QSignalSpy indicatorAdded;
    QSignalSpy indicatorRemoved;
    QSignalSpy reload;
};

// A listing that follows the default set keeps its lines on its indicator
// panes by their numbers, which the default set in the settings file
// decides: AAA's RSI and MACD are the default set, BBB follows it with a
// line on each pane (one on RSI, one on MACD, told apart by colour), and
// both files are on disk. AAA's list then becomes the next default set:
// MACD alone, or MACD and RSI.
const QString kAaa = QStringLiteral("AAA");
const QString kBbb = QStringLiteral("BBB");
// The colour is the mark that says which indicator a line was drawn on. The pane number cannot
// serve for this, since it is what changes with the default set.
const QColor kRsiLine(200, 0, 1);
const QColor kMacdLine(200, 0, 2);

// indicator() puts just the first parameter into the name, so the name is set again with all
// three.
TIDataStoragePtr macdIndicator()
{
    const TIDataStoragePtr macd = indicator(TI::MACD, 12, QColor(238, 170, 34));
    macd->setName(QStringLiteral("MACD(12,26,9)"));
    macd->setParam1(26);
    macd->setParam2(9);
    return macd;
}

void prepareNewDefaultSet(ChartController &c, const QString &nextSet)
{
    const TIDataStoragePtr rsi = indicator(TI::RSI, 14);
    const TIDataStoragePtr macd = macdIndicator();
    c.addIndicator(kAaa, rsi);
    c.addIndicator(kAaa, macd);
    // From here the default set is RSI, then MACD. BBB has no list of its own yet, so the loop
    // below receives copies of this set and adds them, after which BBB has a list equal to the
    // defaults.
    c.saveIndicatorsAsDefault(kAaa);
    for (const TIDataStoragePtr &item : c.getIndicators(kBbb, true))
        c.addIndicator(kBbb, item);
    // Indicator panes are numbered from 2 in list order, so RSI is on pane 2 and MACD on pane 3.
    // If the next set is MACD alone, its line has to move from 3 to 2 and the RSI line has to go;
    // with MACD and RSI the two lines change places.
    for (const auto &[pane, color] : {std::make_pair(2, kRsiLine), std::make_pair(3, kMacdLine)}) {
        ChartExtensionDataPtr line = drawing("ChartLineExtension", pane);
        line->set(QStringLiteral("ChartExtension::color"), color);
        c.addExtension(kBbb, line);
    }
    // Brings both files to rest before the step under test. The first wait covers the direct save,
    // and the turn of the event loop with the second wait covers the save that the additions
    // queued. Otherwise a late write could land in the middle of the scenario.
    c.saveAll(false);
    c.waitForWrites();
    QCoreApplication::processEvents();
    c.waitForWrites();
    const QVector<TIDataStoragePtr> next =
        nextSet == QLatin1String("MACD") ? QVector<TIDataStoragePtr>{macd} : QVector<TIDataStoragePtr>{macd, rsi};
    // Changes the list of AAA alone. Making that list the default set is left to the caller,
    // because what happens on disk at that moment is what the tests look at.
    c.executeCommand(kAaa, new IndicatorListCommand(&c, kAaa, c.symbolIndicators(kAaa), next));
}

// What the next start shows of BBB: each of its lines on the pane of the
// indicator it was drawn on, and the lines whose indicator is gone nowhere;
// an empty text when it does.
QString bbbAtTheNextStart(const QString &nextSet)
{
    // A new controller reads both files just as a program start would. The result is a text rather
    // than a QVERIFY, so that the tests can call this from several places and show what was wrong.
    ChartController start;
    const QVector<TIDataStoragePtr> shown = start.getIndicators(kBbb, false);
    QStringList kinds;
    // Two placeholders come first so that an index into this list is a pane number. For MACD and
    // RSI the list becomes -1, -1, MACD, RSI, which puts MACD on pane 2 and RSI on pane 3.
    QVector<TI::Type> onPane(2, TI::Type(-1));
    for (const TIDataStoragePtr &item : shown) {
        kinds << QLatin1String(TI_TYPE_TO_STR[item->getType()]);
        if (TI::hasOwnPane(item->getType()))
            onPane << item->getType();
    }
    const QStringList expected = nextSet == QLatin1String("MACD") ? QStringList{QStringLiteral("MACD")}
                                                                  : QStringList{QStringLiteral("MACD"), QStringLiteral("RSI")};
    // The kinds are compared in order and before the lines, since the expected panes follow from
    // this list. With the wrong indicators, a message about panes would mislead.
    if (kinds != expected)
        return QStringLiteral("BBB shows %1, not %2").arg(kinds.join(QLatin1Char(' ')), expected.join(QLatin1Char(' ')));
    QStringList wrong;
    QSet<TI::Type> seen;
    for (const ChartExtensionDataPtr &line : start.getExtensions(kBbb)) {
        const QColor color = line->get(QStringLiteral("ChartExtension::color")).value<QColor>();
        // Any colour other than the RSI line's counts as MACD, which is enough because the setup
        // draws these two lines and no others.
        const TI::Type own = color == kRsiLine ? TI::RSI : TI::MACD;
        const int pane = line->getChartSpaceIndex();
        seen.insert(own);
        // The range is tested first, so the lookup stays inside the list. A line whose indicator
        // is gone fails here as well: with MACD alone, an RSI line left on pane 2 finds MACD
        // there, and one on pane 3 finds no indicator.
        if (pane < 2 || pane >= onPane.size() || onPane.at(pane) != own)
            wrong << QStringLiteral("the %1 line is on pane %2 (%3)")
                         .arg(QLatin1String(TI_TYPE_TO_STR[own]))
                         .arg(pane)
                         .arg(pane >= 2 && pane < onPane.size() ? QLatin1String(TI_TYPE_TO_STR[onPane.at(pane)])
                                                                 : QLatin1String("no indicator"));
    }
    // The loop above judges just the lines that exist. This one looks from the other side, so that
    // a line lost altogether is reported too and an empty set of drawings cannot pass.
    for (const TIDataStoragePtr &item : shown) {
        if (TI::hasOwnPane(item->getType()) && !seen.contains(item->getType()))
            wrong << QStringLiteral("the %1 line is gone").arg(QLatin1String(TI_TYPE_TO_STR[item->getType()]));
    }
    return wrong.join(QStringLiteral("; "));
}

// The child: the same trader, the new default set with a kill armed.
int newDefaultSetAndDie(const QString &nextSet, const QString &moment)
{
    // The test framework does not run in the child, so what initTestCase() does for the parent and
    // this scenario needs is repeated here. The e-mail has to be the same, or the child would
    // write files that the parent does not read.
    Profile::instance()->setEmail(kEmail);
    qRegisterMetaType<TIDataStoragePtr>("TIDataStoragePtr");
    qRegisterMetaType<ChartExtensionDataPtr>("ChartExtensionDataPtr");
    ChartController c;
    prepareNewDefaultSet(c, nextSet);
    // Armed after the preparation, because the preparation replaces the charts file as well and
    // would end the process before the new default set exists.
    if (moment == QLatin1String("charts file in place"))
        PerUserFileTestAccess::endProcessAfterReplacing(QFileInfo(chartsPath()).absoluteFilePath());
    c.saveIndicatorsAsDefault(kAaa);
    // A save that comes later puts the file in place then.
    if (moment == QLatin1String("charts file in place"))
        QTest::qWait(1000);
    ::raise(SIGKILL);
    // Reached only if the signal did not end the process. The parent expects a crash exit, so a
    // normal exit with any code fails its test.
    return 3;
}

} // namespace

// Each private slot is a test, and a slot ending in _data supplies the rows for the slot it is
// named after. The class holds no data of its own: what one test could pass on to the next lies in
// the files, the log capture and the process-wide registries.
class TestChartController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        LogCapture::install();
        Profile::instance()->setEmail(kEmail);
        // This name is what the saved drawing is expected to carry in its type attribute.
        qRegisterMetaType<FixtureStage>("FixtureStage");
        // QSignalSpy keeps signal arguments as QVariants, which requires these types to be
        // registered under the names used in the signal signatures. Without that, tests could not
        // read the drawing or the indicator out of a recorded signal.
        qRegisterMetaType<ChartExtensionDataPtr>("ChartExtensionDataPtr");
        qRegisterMetaType<TIDataStoragePtr>("TIDataStoragePtr");
    }

    void init()
    {
        // Some tests put a folder in place of the charts file. QFile::remove() does not remove a
        // folder, so the recursive removal follows it; if the file is already gone, that second
        // call finds nothing to do. The same pair serves the files set aside.
        QFile::remove(chartsPath());
        QDir(chartsPath()).removeRecursively();
        for (const QString &name : setAsideFiles()) {
            const QString path = Utilities::getSaveLocation() + QLatin1Char('/') + name;
            QFile::remove(path);
            QDir(path).removeRecursively();
        }
        // A folder in place of the settings file, left by a test that failed.
        QDir(Utilities::getMainSettingsFilePath()).removeRecursively();
        // Comes after the folder has been removed, since the settings file cannot be written while
        // a folder has its name. The invalid value takes the key out, so each test starts without
        // a default set.
        setDefaultsSetting(QVariant());
        // Last, so that messages from the cleanup do not count towards a test that counts log
        // lines.
        LogCapture::clear();
    }

    // --- The drawing store ---

    void storeWithoutPropertiesHasOnlyClassAndPane()
    {
        ChartExtensionData store;
        store.m_class = "ChartAlertExtension";
        store.setChartSpaceIndex(-1);
        QDomDocument doc;
        QDomElement element = doc.createElement(QStringLiteral("extension"));
        doc.appendChild(element);
        store.save(doc, element);
        // Class and pane are written even if the pane is -1. That matters because a missing
        // spaceIndex reads back as 0, so leaving it out would move the drawing to another pane.
        QCOMPARE(element.attributes().count(), 2);
        QCOMPARE(element.attribute(QStringLiteral("class")), QStringLiteral("ChartAlertExtension"));
        QCOMPARE(element.attribute(QStringLiteral("spaceIndex")), QStringLiteral("-1"));
        QVERIFY(!element.hasChildNodes());

        const ChartExtensionDataPtr back = ChartExtensionData::load(element);
        QCOMPARE(back->getExtensionClass(), QByteArray("ChartAlertExtension"));
        QCOMPARE(back->getChartSpaceIndex(), -1);
        QDomDocument doc2;
        QDomElement again = doc2.createElement(QStringLiteral("extension"));
        back->save(doc2, again);
        QVERIFY(!again.hasChildNodes());
    }

    void valuesKeepTheirTypeThroughText()
    {
        ChartExtensionData store;
        store.m_class = "ChartTextExtension";
        store.setChartSpaceIndex(1);
        store.set(QStringLiteral("colour"), QColor(255, 165, 0));
        // Quotes, angle brackets, the ampersand and the line break all need escaping in an
        // attribute. An unescaped line break would even parse, but XML turns it into a space, so
        // this is checked through real text and not on the tree in memory.
        store.set(QStringLiteral("text"), QStringLiteral("a \"quoted\" <note> & more\nsecond line"));
        store.set(QStringLiteral("count"), 42);
        QDomDocument doc;
        QDomElement element = doc.createElement(QStringLiteral("extension"));
        doc.appendChild(element);
        store.save(doc, element);

        QDomDocument reread;
        QVERIFY(reread.setContent(doc.toByteArray(1)));
        const ChartExtensionDataPtr back = ChartExtensionData::load(reread.documentElement());
        QCOMPARE(back->getChartSpaceIndex(), 1);
        QCOMPARE(back->get(QStringLiteral("colour")).userType(), int(QMetaType::QColor));
        QCOMPARE(back->get(QStringLiteral("colour")).value<QColor>(), QColor(255, 165, 0));
        QCOMPARE(back->get(QStringLiteral("text")).toString(), store.get(QStringLiteral("text")).toString());
        QCOMPARE(back->get(QStringLiteral("count")), QVariant(42));
        // An unknown key gives an invalid value, or the fallback if the caller passes one. Invalid
        // is different from a stored empty value.
        QVERIFY(!back->get(QStringLiteral("missing")).isValid());
        QCOMPARE(back->get(QStringLiteral("missing"), 7).toInt(), 7);
    }

    void textThatXmlCannotHoldIsDropped()
    {
        // Pasted into a text drawing: control characters and a broken
        // surrogate pair would make the whole file unreadable at the next start.
        const QString pasted = QStringLiteral("Gap\x01 fill\x0b ") + QChar(0xd83d) + QStringLiteral("x\tend\n")
            + QString::fromUtf8("\xf0\x9f\x93\x88") + QChar(0xfffe);
        ChartExtensionData store;
        store.set(QStringLiteral("ChartTextExtension::text"), pasted);
        QDomDocument doc;
        QDomElement element = doc.createElement(QStringLiteral("extension"));
        doc.appendChild(element);
        store.save(doc, element);

        QDomDocument reread;
        QVERIFY(reread.setContent(doc.toByteArray(1)));
        const QString back =
            ChartExtensionData::load(reread.documentElement())->get(QStringLiteral("ChartTextExtension::text")).toString();
        // The control characters 0x01 and 0x0b, the lone surrogate 0xd83d and 0xfffe are gone.
        // Tab, line break and the complete surrogate pair of the emoji are legal in XML and stay.
        QCOMPARE(back, QStringLiteral("Gap fill x\tend\n") + QString::fromUtf8("\xf0\x9f\x93\x88"));
        // The drawing itself keeps what it was given until it is read back.
        QCOMPARE(store.get(QStringLiteral("ChartTextExtension::text")).toString(), pasted);
    }

    void valueWithoutTextTakesTheOneBytePath_data()
    {
        QTest::addColumn<int>("stage");
        QTest::newRow("constructing") << int(FixtureConstructing);
        QTest::newRow("constructed") << int(FixtureConstructed);
        QTest::newRow("large") << int(FixtureOther);
    }

    void valueWithoutTextTakesTheOneBytePath()
    {
        QFETCH(int, stage);
        ChartExtensionData store;
        store.set(QStringLiteral("stage"), QVariant::fromValue(FixtureStage(stage)));
        QDomDocument doc;
        QDomElement element = doc.createElement(QStringLiteral("extension"));
        doc.appendChild(element);
        store.save(doc, element);
        const QDomElement value = element.firstChildElement(QStringLiteral("value"));
        QCOMPARE(value.attribute(QStringLiteral("type")), QStringLiteral("FixtureStage"));
        // One byte makes four Base64 characters, two of them padding, so the length shows that no
        // more than one byte was stored. Stage 100 fits as well, being below 128, and so reads
        // back positive as a signed char.
        QCOMPARE(value.attribute(QStringLiteral("value")).size(), 4);
        QCOMPARE(QByteArray::fromBase64(value.attribute(QStringLiteral("value")).toLatin1()),
                 QByteArray(1, char(stage)));

        const ChartExtensionDataPtr back = ChartExtensionData::load(element);
        const QVariant read = back->get(QStringLiteral("stage"));
        // The enumeration does not come back as its own type. The reader yields a signed char with
        // the same number, and code that reads such a value has to convert from that.
        QCOMPARE(read.userType(), int(QMetaType::SChar));
        QCOMPARE(int(read.value<signed char>()), stage);

        // Saved again, the byte keeps the one-byte form: as text it would be
        // a raw control character, which no XML file can hold.
        QDomDocument doc2;
        QDomElement again = doc2.createElement(QStringLiteral("extension"));
        doc2.appendChild(again);
        back->save(doc2, again);
        QDomDocument reread;
        QVERIFY(reread.setContent(doc2.toByteArray(1)));
        const QVariant third = ChartExtensionData::load(reread.documentElement())->get(QStringLiteral("stage"));
        QCOMPARE(third.userType(), int(QMetaType::SChar));
        QCOMPARE(int(third.value<signed char>()), stage);
    }

    // Each row gives a type name, a stored text and the signed byte expected from it. Text that
    // does not convert to its named type is read as Base64 and its first byte is taken, with 0
    // where there is none. The byte is signed, so 0xff gives -1.
    void unknownOrUnconvertibleValueReadsAsOneByte_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("byte");
        QTest::newRow("unknown type") << "NoSuchType" << "Aw==" << 3;
        QTest::newRow("negative byte") << "NoSuchType" << "/w==" << -1;
        QTest::newRow("int that is no number") << "int" << "abc" << 0x69; // "abc" decodes to 0x69 0xb7
        QTest::newRow("colour that is no colour") << "QColor" << "Aw==" << 3;
        QTest::newRow("not Base64 at all") << "NoSuchType" << "!!" << 0;
        QTest::newRow("empty") << "" << "" << 0;
    }

    void unknownOrUnconvertibleValueReadsAsOneByte()
    {
        QFETCH(QString, type);
        QFETCH(QString, text);
        QFETCH(int, byte);
        QDomDocument doc;
        QVERIFY(doc.setContent(QStringLiteral("<extension class=\"X\" spaceIndex=\"1\">"
                                              "<value name=\"k\" type=\"%1\" value=\"%2\"/></extension>")
                                   .arg(type, text)));
        const QVariant value = ChartExtensionData::load(doc.documentElement())->get(QStringLiteral("k"));
        QCOMPARE(value.userType(), int(QMetaType::SChar));
        QCOMPARE(int(value.value<signed char>()), byte);
    }

    void loadReadsDefaultsAndNestedValues()
    {
        QDomDocument doc;
        QVERIFY(doc.setContent(QStringLiteral("<extension class=\"ChartLineExtension\">"
                                              "<value name=\"a\" type=\"QString\" value=\"first\"/>"
                                              "<group><value name=\"b\" type=\"QString\" value=\"nested\"/></group>"
                                              "<value name=\"a\" type=\"QString\" value=\"second\"/>"
                                              "</extension>")));
        // Values are found at any depth below the extension, and a repeated name takes the later
        // value, so "a" ends as "second". The loader does not depend on the flat form that the
        // writer produces.
        const ChartExtensionDataPtr store = ChartExtensionData::load(doc.documentElement());
        QCOMPARE(store->getChartSpaceIndex(), 0); // no "spaceIndex": 0, not -1
        QCOMPARE(store->get(QStringLiteral("a")).toString(), QStringLiteral("second"));
        QCOMPARE(store->get(QStringLiteral("b")).toString(), QStringLiteral("nested"));

        QVERIFY(doc.setContent(QStringLiteral("<extension/>")));
        const ChartExtensionDataPtr bare = ChartExtensionData::load(doc.documentElement());
        QVERIFY(bare);
        QCOMPARE(bare->getExtensionClass(), QByteArray());
        QCOMPARE(bare->getChartSpaceIndex(), 0);
        // A store made in code starts on pane -1, while one loaded without the attribute is on
        // pane 0. The two defaults differ, so neither can stand in for the other.
        QCOMPARE(ChartExtensionData().getChartSpaceIndex(), -1);
    }

    void streamAndTreeReadTheSame_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::newRow("written") << "<extension class=\"ChartLineExtension\" spaceIndex=\"-1\">"
                                    "<value name=\"c\" type=\"QColor\" value=\"#0000ff\"/>"
                                    "<value name=\"t\" type=\"QString\" value=\"a &amp; b\"/>"
                                    "<value name=\"s\" type=\"signed char\" value=\"AQ==\"/></extension>";
        QTest::newRow("nested and repeated") << "<extension class=\"X\"><g><value name=\"a\" type=\"int\" value=\"1\"/>"
                                                "</g><value name=\"a\" type=\"int\" value=\"2\"/>text</extension>";
        QTest::newRow("bare") << "<extension/>";
        QTest::newRow("unknown") << "<extension spaceIndex=\"x\"><value name=\"u\" type=\"Nope\" value=\"/w==\"/>"
                                    "<value/></extension>";
    }

    void streamAndTreeReadTheSame()
    {
        // The charts file is read as a stream; a single element can be read as a tree.
        QFETCH(QString, xml);
        // The element stands twice in a row so that the stream loader has to stop at the end of
        // its own element. If it read on, it would swallow the second one and the count of two
        // below would fail.
        const QString twice = QStringLiteral("<list>%1%1</list>").arg(xml);
        QDomDocument doc;
        QVERIFY(doc.setContent(twice));
        const ChartExtensionDataPtr fromTree = ChartExtensionData::load(doc.documentElement().firstChildElement());

        QXmlStreamReader reader(twice);
        QVector<ChartExtensionDataPtr> fromStream;
        while (!reader.atEnd()) {
            // The loader is called with the reader standing on the start tag, so that it can still
            // read the attributes of the extension.
            if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("extension"))
                fromStream << ChartExtensionData::load(reader);
        }
        QVERIFY(!reader.hasError());
        QCOMPARE(fromStream.size(), 2);
        for (const ChartExtensionDataPtr &store : fromStream) {
            QCOMPARE(store->getExtensionClass(), fromTree->getExtensionClass());
            QCOMPARE(store->getChartSpaceIndex(), fromTree->getChartSpaceIndex());
            // The names used across all rows, plus the empty name that a value element without
            // attributes gets. A name absent from a row reads as invalid from both stores, which
            // has to agree too.
            for (const QString &key : {QStringLiteral("c"), QStringLiteral("t"), QStringLiteral("s"),
                                       QStringLiteral("a"), QStringLiteral("u"), QString()}) {
                QCOMPARE(store->get(key).userType(), fromTree->get(key).userType());
                QCOMPARE(store->get(key), fromTree->get(key));
            }
        }
    }

    void whatEmitsUpdated()
    {
        ChartExtensionData store;
        QSignalSpy updated(&store, &ChartExtensionData::updated);
        store.set(QStringLiteral("k"), 1);
        store.set(QStringLiteral("k"), 1); // unchanged, still a step of an edit
        QCOMPARE(updated.count(), 2);
        store.set(QHash<QString, QVariant>{{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}});
        QCOMPARE(updated.count(), 3);
        // An empty set of properties still emits, and a call with several properties emits once,
        // not once for each of them.
        store.set(QHash<QString, QVariant>());
        QCOMPARE(updated.count(), 4);

        // Taking over from a null pointer leaves the content alone and emits nothing.
        store.swap(ChartExtensionDataPtr());
        QCOMPARE(updated.count(), 4);
        QCOMPARE(store.get(QStringLiteral("a")), QVariant(1));

        const ChartExtensionDataPtr copy = store.clone();
        QCOMPARE(updated.count(), 4);
        QSignalSpy copyUpdated(copy.data(), &ChartExtensionData::updated);
        QCOMPARE(copy->get(QStringLiteral("b")), QVariant(2));
        // The clone has its own properties, so an edit of it does not reach the original. Making
        // the clone did not emit from the original either.
        copy->set(QStringLiteral("b"), 3);
        QCOMPARE(store.get(QStringLiteral("b")), QVariant(2));

        ChartExtensionDataPtr other(new ChartExtensionData);
        other->m_class = "ChartOvalExtension";
        other->setChartSpaceIndex(3);
        other->set(QStringLiteral("only"), true);
        QSignalSpy otherUpdated(other.data(), &ChartExtensionData::updated);
        // The store takes over class, pane and properties and drops what it had, so "a" is gone.
        // The other store still has "only" and emits nothing: content goes one way here, whatever
        // the name suggests.
        store.swap(other);
        QCOMPARE(updated.count(), 5);
        QCOMPARE(otherUpdated.count(), 0);
        QCOMPARE(store.getExtensionClass(), QByteArray("ChartOvalExtension"));
        QCOMPARE(store.getChartSpaceIndex(), 3);
        QVERIFY(!store.get(QStringLiteral("a")).isValid());
        QCOMPARE(store.get(QStringLiteral("only")), QVariant(true));
        QCOMPARE(other->get(QStringLiteral("only")), QVariant(true));
    }

    // --- The factory ---

    void factoryMakesRegisteredClassesOnly()
    {
        // The registry is shared by the whole process, so this first check holds only as long as
        // nothing registers the class earlier. Unknown names give a null pointer.
        QCOMPARE(ObjectFactory::create("FixtureDrawing", nullptr), nullptr);
        ObjectFactory::registerClass<FixtureDrawing>();
        ObjectFactory::registerClass<FixtureDrawing>();
        QCOMPARE(ObjectFactory::registeredClassNames().count(QByteArray("FixtureDrawing")), 1);

        QObject parent;
        QObject *made = ObjectFactory::create("FixtureDrawing", &parent);
        QVERIFY(qobject_cast<FixtureDrawing *>(made));
        QCOMPARE(made->parent(), &parent);
        QCOMPARE(ObjectFactory::create(QByteArray(), &parent), nullptr);
        QCOMPARE(ObjectFactory::create("NoSuchDrawing", &parent), nullptr);
        QCOMPARE(ObjectFactory::create("fixturedrawing", &parent), nullptr);
        // One child after four calls with this parent: the three failed ones left no object
        // behind. The name is matched in full and with its case, so "fixturedrawing" does not
        // count.
        QCOMPARE(parent.children().size(), 1);
    }

    // --- The controller ---

    void emptySymbolDoesNothing_data()
    {
        // Each row carries a function, so one test body can run all of them against a controller
        // of its own. The drawing and the indicator are captured as shared pointers, which keeps
        // them alive until the row runs.
        QTest::addColumn<Operation>("operation");
        const ChartExtensionDataPtr d = drawing();
        const TIDataStoragePtr i = indicator(TI::RSI, 14);
        QTest::newRow("addExtension") << Operation([d](ChartController &c) { c.addExtension(QString(), d); });
        QTest::newRow("removeExtension") << Operation([d](ChartController &c) { c.removeExtension(QString(), d); });
        QTest::newRow("addIndicator") << Operation([i](ChartController &c) { c.addIndicator(QString(), i); });
        QTest::newRow("removeIndicator") << Operation([i](ChartController &c) { c.removeIndicator(QString(), i); });
        QTest::newRow("executeCommand") << Operation([d](ChartController &c) {
            bool deleted = false;
            // The controller owns the command from the call on, so it has to delete it even if it
            // does not run it. The command names AAPL although the call does not, so if it ran,
            // its drawing would show up in the AAPL check of the test body.
            c.executeCommand(QString(), new AddDrawing(&c, QStringLiteral("AAPL"), d, &deleted));
            QVERIFY2(deleted, "the command is deleted");
        });
        QTest::newRow("undo") << Operation([](ChartController &c) { c.undo(QString()); });
        QTest::newRow("redo") << Operation([](ChartController &c) { c.redo(QString()); });
    }

    void emptySymbolDoesNothing()
    {
        QFETCH(Operation, operation);
        ChartController controller;
        Spies spies(&controller);
        operation(controller);
        QCOMPARE(spies.total(), 0);
        // Runs whatever might have been queued, so that the count of 0 means that no save was
        // asked for and not that one was still waiting. The explicit save at the end then shows
        // that no entry was made for any symbol.
        runQueuedSave();
        controller.waitForWrites();
        QCOMPARE(controller.writeCount(), 0);
        QVERIFY(controller.getExtensions(QStringLiteral("AAPL")).isEmpty());
        controller.saveAll(false);
        QCOMPARE(symbolsInFile(), QStringList());
    }

    void tenDrawingsInOneTurnAreOneWrite()
    {
        ChartController controller;
        QSignalSpy added(&controller, &ChartController::extensionAdded);
        QVector<ChartExtensionDataPtr> drawings;
        for (int i = 0; i < 10; ++i) {
            drawings << drawing();
            controller.addExtension(QStringLiteral("AAPL"), drawings.last());
        }
        QCOMPARE(added.count(), 10);
        QCOMPARE(added.at(3).at(0).toString(), QStringLiteral("AAPL"));
        QCOMPARE(added.at(3).at(1).value<ChartExtensionDataPtr>(), drawings.at(3));
        // Still 0 after ten additions: the save waits until control returns to the event loop,
        // which is how all ten end up in one write. The signals, in contrast, were emitted at
        // once.
        QCOMPARE(controller.writeCount(), 0);
        QVERIFY(!QFile::exists(chartsPath()));

        QTRY_COMPARE(controller.writeCount(), 1);
        // QTRY_COMPARE stops as soon as the count is 1. The further turn and wait give a second
        // write the chance to happen before the count is checked again.
        QCoreApplication::processEvents();
        controller.waitForWrites();
        QCOMPARE(controller.writeCount(), 1);
        QDomDocument doc;
        QCOMPARE(childCount(chartElement(readFile(chartsPath()), QStringLiteral("AAPL"), doc),
                            QStringLiteral("extension")),
                 10);
        // Comparing the lists compares pointers, so the controller has to hold the same objects in
        // the order they were added, not copies.
        QCOMPARE(controller.getExtensions(QStringLiteral("AAPL")), drawings);

        // An edit of a stored drawing queues one more.
        drawings.first()->set(QStringLiteral("ChartExtension::color"), QColor(Qt::red));
        // Two edits of two drawings in the same turn again share one save, so the count goes from
        // 1 to 2 and not to 3.
        drawings.last()->set(QStringLiteral("ChartExtension::color"), QColor(Qt::red));
        QTRY_COMPARE(controller.writeCount(), 2);
        QCoreApplication::processEvents();
        controller.waitForWrites();
        QCOMPARE(controller.writeCount(), 2);
    }

    void removedItemsNoLongerQueueSaves()
    {
        ChartController controller;
        const ChartExtensionDataPtr d = drawing();
        const TIDataStoragePtr i = indicator(TI::EMA, 9);
        controller.addExtension(QStringLiteral("AAPL"), d);
        controller.addIndicator(QStringLiteral("AAPL"), i);
        QTRY_COMPARE(controller.writeCount(), 1);

        QSignalSpy removed(&controller, &ChartController::extensionRemoved);
        QSignalSpy indicatorRemoved(&controller, &ChartController::indicatorRemoved);
        controller.removeExtension(QStringLiteral("AAPL"), d);
        controller.removeIndicator(QStringLiteral("AAPL"), i);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(indicatorRemoved.count(), 1);
        QTRY_COMPARE(controller.writeCount(), 2);

        // The test still holds both objects, so they can be edited after the removal. The
        // controller must have stopped listening to them, or each edit would write a file that no
        // longer contains them.
        d->set(QStringLiteral("k"), 1);
        i->setParam0(10);
        QCoreApplication::processEvents();
        controller.waitForWrites();
        QCOMPARE(controller.writeCount(), 2);
    }

    void removingANonMemberEmitsAndQueuesNothing()
    {
        ChartController controller;
        const ChartExtensionDataPtr member = drawing();
        const TIDataStoragePtr memberIndicator = indicator(TI::RSI, 14);
        controller.addExtension(QStringLiteral("AAPL"), member);
        controller.addIndicator(QStringLiteral("AAPL"), memberIndicator);
        QTRY_COMPARE(controller.writeCount(), 1);

        Spies spies(&controller);
        // Equal in content but not the same object: not a member.
        const ChartExtensionDataPtr lookalike = member->clone();
        TIDataStoragePtr lookalikeIndicator(new TIDataStorage);
        lookalikeIndicator->copyFrom(memberIndicator.data());
        controller.removeExtension(QStringLiteral("AAPL"), lookalike);
        controller.removeIndicator(QStringLiteral("AAPL"), lookalikeIndicator);
        // The same object, but asked of a symbol that does not have it. Membership is checked for
        // each symbol, so AAPL keeps its drawing and nothing is announced.
        controller.removeExtension(QStringLiteral("MSFT"), member);
        controller.removeIndicator(QStringLiteral("MSFT"), memberIndicator);
        QCOMPARE(spies.total(), 0);
        QCoreApplication::processEvents();
        controller.waitForWrites();
        QCOMPARE(controller.writeCount(), 1);
        QCOMPARE(controller.getExtensions(QStringLiteral("AAPL")).size(), 1);
    }

    void symbolWithoutIndicatorsGetsFreshDefaults()
    {
        const QVector<TIDataStoragePtr> defaults{indicator(TI::MPA, 20), indicator(TI::RSI, 14, Qt::red)};
        setDefaultsSetting(defaultsDocument(defaults));
        ChartController controller;

        Spies spies(&controller);
        const QVector<TIDataStoragePtr> first = controller.getIndicators(QStringLiteral("AAPL"), false);
        // Asking for a reset makes no difference for a symbol without a list of its own: there is
        // nothing to remove, so it gets the defaults and no signal is emitted.
        const QVector<TIDataStoragePtr> second = controller.getIndicators(QStringLiteral("AAPL"), true);
        QCOMPARE(spies.total(), 0);
        QCOMPARE(first.size(), 2);
        QCOMPARE(second.size(), 2);
        for (int n = 0; n < 2; ++n) {
            QVERIFY(first.at(n)->isEqualTo(defaults.at(n).data()));
            QVERIFY(second.at(n)->isEqualTo(defaults.at(n).data()));
            // Each call makes new records, so editing the set handed to one chart cannot change
            // what another one received. They have no QObject parent, which leaves their lifetime
            // to the shared pointers.
            QVERIFY(first.at(n) != second.at(n));
            QVERIFY(first.at(n)->parent() == nullptr);
        }
        // Handed out, not added.
        QVERIFY(controller.isEqualToDefaultIndicators(QStringLiteral("MSFT")) == false);
        QCOMPARE(controller.writeCount(), 0);

        for (const TIDataStoragePtr &r : first)
            controller.addIndicator(QStringLiteral("AAPL"), r);
        QVERIFY(controller.isEqualToDefaultIndicators(QStringLiteral("AAPL")));
        controller.saveAll(false);
        QDomDocument doc;
        const QDomElement chart = chartElement(readFile(chartsPath()), QStringLiteral("AAPL"), doc);
        // The null check comes first because a chart that is missing from the file would count
        // zero indicators too. What is expected is an entry for AAPL that leaves its list out,
        // since the list equals the default set.
        QVERIFY(!chart.isNull());
        QCOMPARE(childCount(chart, QStringLiteral("indicator")), 0);

        // A symbol that follows the defaults gets copies even though it has a list.
        const QVector<TIDataStoragePtr> third = controller.getIndicators(QStringLiteral("AAPL"), false);
        QCOMPARE(third.size(), 2);
        QVERIFY(third.at(0) != first.at(0));
        QVERIFY(third.at(0)->isEqualTo(defaults.at(0).data()));
    }

    void ownIndicatorsAreKeptAndResetAnnouncesThem()
    {
        setDefaultsSetting(defaultsDocument({indicator(TI::MPA, 20)}));
        ChartController controller;
        const TIDataStoragePtr a = indicator(TI::EMA, 9);
        const TIDataStoragePtr b = indicator(TI::RSI, 14);
        controller.addIndicator(QStringLiteral("AAPL"), a);
        controller.addIndicator(QStringLiteral("AAPL"), b);
        QTRY_COMPARE(controller.writeCount(), 1);

        // This list differs from the default set, so the stored objects themselves are handed out,
        // and an edit by the caller reaches the controller's records.
        QCOMPARE(controller.getIndicators(QStringLiteral("AAPL"), false), (QVector<TIDataStoragePtr>{a, b}));

        QSignalSpy removed(&controller, &ChartController::indicatorRemoved);
        // A reset empties the list and returns the old records, announcing each removal in list
        // order. The caller takes over from there: if it adds nothing back, the symbol is left
        // without a list of its own.
        const QVector<TIDataStoragePtr> old = controller.getIndicators(QStringLiteral("AAPL"), true);
        QCOMPARE(old, (QVector<TIDataStoragePtr>{a, b}));
        QCOMPARE(removed.count(), 2);
        QCOMPARE(removed.at(0).at(1).value<TIDataStoragePtr>(), a);
        QCOMPARE(removed.at(1).at(1).value<TIDataStoragePtr>(), b);
        QCoreApplication::processEvents();
        controller.waitForWrites();
        QCOMPARE(controller.writeCount(), 1); // no save queued by the reset

        // The caller adds them back, as the indicator model's command does.
        for (const TIDataStoragePtr &r : old)
            controller.addIndicator(QStringLiteral("AAPL"), r);
        QCOMPARE(controller.getIndicators(QStringLiteral("AAPL"), false), old);
    }

    void defaultMatchingIsEntryByEntry_data()
    {
        // With A and B as the default set, just the same entries in the same order and number are
        // equal. [A, A] and [A, B, B] catch a comparison that merely looks whether each entry
        // occurs somewhere in the defaults.
        QTest::addColumn<QVector<int>>("own"); // indexes into A, B
        QTest::addColumn<bool>("equal");
        QTest::newRow("[A, B]") << QVector<int>{0, 1} << true;
        QTest::newRow("[A, A]") << QVector<int>{0, 0} << false;
        QTest::newRow("[B, A]") << QVector<int>{1, 0} << false;
        QTest::newRow("[A]") << QVector<int>{0} << false;
        QTest::newRow("[A, B, B]") << QVector<int>{0, 1, 1} << false;
    }

    void defaultMatchingIsEntryByEntry()
    {
        QFETCH(QVector<int>, own);
        QFETCH(bool, equal);
        const QVector<TIDataStoragePtr> ab{indicator(TI::MPA, 20), indicator(TI::MPA, 50, Qt::green)};
        setDefaultsSetting(defaultsDocument(ab));
        QVector<TIDataStoragePtr> stored;
        {
            // The controller lives in a block of its own because its destructor runs the pending
            // save. The restarted one below then finds the finished file.
            ChartController controller;
            for (int n : own) {
                // Each entry gets a record of its own, also where the row names the same default
                // twice. Adding one pointer twice would test a shared object instead of two equal
                // ones.
                TIDataStoragePtr r(new TIDataStorage);
                r->copyFrom(ab.at(n).data());
                stored << r;
                controller.addIndicator(QStringLiteral("AAPL"), r);
            }
            QCOMPARE(controller.isEqualToDefaultIndicators(QStringLiteral("AAPL")), equal);
        }
        // After a restart the chart shows what it showed.
        ChartController restarted;
        const QVector<TIDataStoragePtr> shown = restarted.getIndicators(QStringLiteral("AAPL"), false);
        // Lists equal to the defaults are left out of the file and come back from the settings,
        // the others are read from the charts file. Both ways have to give what was shown before.
        QCOMPARE(shown.size(), stored.size());
        for (int n = 0; n < shown.size(); ++n)
            QVERIFY2(shown.at(n)->isEqualTo(stored.at(n).data()), qPrintable(QString::number(n)));
    }

    void emptyListsAreEqual()
    {
        ChartController controller;
        // init() has removed the default set, so an empty list is compared with an empty list
        // here.
        QVERIFY(controller.isEqualToDefaultIndicators(QStringLiteral("AAPL")));
        QVERIFY(controller.getIndicators(QStringLiteral("AAPL"), false).isEmpty());
    }

    void removingEveryIndicatorBringsTheDefaultsBack()
    {
        const TIDataStoragePtr def = indicator(TI::VWAP, 20);
        setDefaultsSetting(defaultsDocument({def}));
        {
            ChartController controller;
            const TIDataStoragePtr own = indicator(TI::RSI, 14);
            controller.addIndicator(QStringLiteral("AAPL"), own);
            controller.addExtension(QStringLiteral("AAPL"), drawing());
            QTRY_COMPARE(controller.writeCount(), 1);
            QDomDocument doc;
            QCOMPARE(childCount(chartElement(readFile(chartsPath()), QStringLiteral("AAPL"), doc),
                                QStringLiteral("indicator")),
                     1);
            // After this the symbol has no indicators, and the file says so by having none. That
            // is also how a list equal to the defaults is stored, so the next start shows the
            // default set; the drawing of the symbol is not affected.
            controller.removeIndicator(QStringLiteral("AAPL"), own);
            QTRY_COMPARE(controller.writeCount(), 2);
            QCOMPARE(childCount(chartElement(readFile(chartsPath()), QStringLiteral("AAPL"), doc),
                                QStringLiteral("indicator")),
                     0);
        }
        ChartController restarted;
        const QVector<TIDataStoragePtr> shown = restarted.getIndicators(QStringLiteral("AAPL"), true);
        QCOMPARE(shown.size(), 1);
        QVERIFY(shown.first()->isEqualTo(def.data()));
        QCOMPARE(restarted.getExtensions(QStringLiteral("AAPL")).size(), 1);
    }

    void saveIndicatorsAsDefaultWithoutIndicatorsStoresEmpty()
    {
        setDefaultsSetting(defaultsDocument({indicator(TI::MPA, 20)}));
        ChartController controller;
        QCOMPARE(controller.getIndicators(QStringLiteral("MSFT"), false).size(), 1);

        QSignalSpy reload(&controller, &ChartController::reloadIndicators);
        controller.saveIndicatorsAsDefault(QStringLiteral("AAPL"));
        QCOMPARE(reload.count(), 1);
        // The key stays and holds an empty string. So the trader's choice of no default indicators
        // is kept as a value, and the old set does not return at the next start.
        QCOMPARE(defaultsSetting().userType(), int(QMetaType::QString));
        QCOMPARE(defaultsSetting().toString(), QString());
        QVERIFY(controller.getIndicators(QStringLiteral("MSFT"), false).isEmpty());
        QCoreApplication::processEvents();
        controller.waitForWrites();
        QCOMPARE(controller.writeCount(), 0);

        // An empty value is not a malformed one: nothing to warn about.
        LogCapture::clear();
        ChartController restarted;
        QCOMPARE(LogCapture::texts(QtWarningMsg).filter(QStringLiteral("default chart indicators")), QStringList());
        QVERIFY(restarted.getIndicators(QStringLiteral("MSFT"), false).isEmpty());
    }

    // The settings file and the charts file read right after a new default
    // set, in this run or after a kill at that moment (right after the step,
    // or the moment its charts file is put in place): BBB's lines are on
    // their own indicators' panes at the next start.
    void newDefaultSetIsNeverHalfOnDisk_data()
    {
        QTest::addColumn<QString>("nextSet");
        QTest::addColumn<QString>("moment");
        // Two sets and three moments make six rows. MACD alone covers a pane that disappears, and
        // the longer set covers two panes that change places.
        for (const QString &nextSet : {QStringLiteral("MACD"), QStringLiteral("MACD+RSI")}) {
            for (const QString &moment : {QStringLiteral("read right after the step"),
                                          QStringLiteral("killed right after the step"),
                                          QStringLiteral("charts file in place")}) {
                QTest::addRow("%s, %s", qPrintable(nextSet), qPrintable(moment)) << nextSet << moment;
            }
        }
    }

    void newDefaultSetIsNeverHalfOnDisk()
    {
        QFETCH(QString, nextSet);
        QFETCH(QString, moment);
        if (moment == QLatin1String("read right after the step")) {
            ChartController c;
            prepareNewDefaultSet(c, nextSet);
            // No event loop runs between this call and the next start below. What the start reads
            // therefore has to agree already, without the help of a queued save.
            c.saveIndicatorsAsDefault(kAaa);
            // Before the event loop turns again.
            const QString shown = bbbAtTheNextStart(nextSet);
            QVERIFY2(shown.isEmpty(), qPrintable(shown));
            return;
        }
        // A kill cannot be tried in this process, so the same executable runs as a child on the
        // same files. It has to prepare everything itself, because init() has cleared the files.
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--new-default-set-and-die"), nextSet, moment});
        QVERIFY(child.waitForFinished(60000));
        // A crash exit shows that the signal ended the child. Had the child got past it, its
        // normal exit would fail here and not pass as an interrupted step.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        const QString shown = bbbAtTheNextStart(nextSet);
        QVERIFY2(shown.isEmpty(), qPrintable(shown));
    }

    // A default set that cannot be put in the settings file waits: until it
    // is stored the charts file keeps every list, so that the next start
    // shows each listing as the trader saw it, whichever set it reads (here
    // none: the settings file is a folder). The next save stores the set.
    void defaultSetThatCannotBeStoredKeepsTheListsInTheChartsFile()
    {
        ChartController c;
        prepareNewDefaultSet(c, QStringLiteral("MACD"));
        const QString settingsPath = Utilities::getMainSettingsFilePath();
        // The settings text is kept to be put back later. It still holds the old set of RSI and
        // MACD, which lets the last part show that a save really replaced it.
        const QByteArray settingsText = readFile(settingsPath);
        QVERIFY(QFile::remove(settingsPath));
        QVERIFY(QDir().mkpath(settingsPath));
        c.saveIndicatorsAsDefault(kAaa);
        QCoreApplication::processEvents();
        c.waitForWrites();
        // (Read from the file itself: this process keeps the set it could
        // not store, as a next start would not.)
        QDomDocument doc;
        const QDomElement bbb = chartElement(readFile(chartsPath()), kBbb, doc);
        const QDomNodeList indicators = bbb.elementsByTagName(QStringLiteral("indicator"));
        // BBB's list equals the new default set and would normally be left out. It is written in
        // full while the set is not stored, because the next start could not know otherwise what
        // BBB showed.
        QCOMPARE(indicators.size(), 1);
        QCOMPARE(indicators.at(0).toElement().attribute(QStringLiteral("type")), QString::number(TI::MACD));
        const QDomNodeList lines = bbb.elementsByTagName(QStringLiteral("extension"));
        QCOMPARE(lines.size(), 1);
        // The MACD line has moved from pane 3 to pane 2 and the RSI line is gone, so lines and
        // list fit each other within the charts file alone.
        QCOMPARE(lines.at(0).toElement().attribute(QStringLiteral("spaceIndex")), QStringLiteral("2"));
        QVERIFY(lines.at(0).toElement().elementsByTagName(QStringLiteral("value")).at(0).toElement().attribute(
                    QStringLiteral("value")) == kMacdLine.name());
        // Said once, however many saves try again.
        QCOMPARE(LogCapture::texts(QtCriticalMsg).filter(QStringLiteral("default chart indicators")).size(), 1);

        QVERIFY(QDir(settingsPath).removeRecursively());
        writeFile(settingsPath, settingsText);
        // A change to a listing that has nothing to do with the set is enough to start a save.
        // That save stores the waiting set first, and then BBB's list can leave the charts file.
        c.addExtension(QStringLiteral("CCC"), drawing());
        // The file is read anew at each attempt, because the count changes only once the write has
        // finished.
        QTRY_COMPARE(childCount(chartElement(readFile(chartsPath()), kBbb, doc), QStringLiteral("indicator")), 0);
        QVERIFY(defaultsSetting().toString().contains(QStringLiteral("MACD")));
        QVERIFY(!defaultsSetting().toString().contains(QStringLiteral("RSI")));
        const QString shown = bbbAtTheNextStart(QStringLiteral("MACD"));
        QVERIFY2(shown.isEmpty(), qPrintable(shown));
    }

    void saveIndicatorsAsDefaultStoresIndependentCopies()
    {
        ChartController controller;
        const TIDataStoragePtr macd = indicator(TI::MACD, 12);
        macd->setName(QStringLiteral("MACD(12,26,9)"));
        macd->setParam1(26);
        macd->setParam2(9);
        const TIDataStoragePtr ich = indicator(TI::ICH, 9);
        // Gives the five colours different values, from (0, 255, 100) for the first to (160, 95,
        // 100) for the last, so that a lost or exchanged colour shows in the comparison.
        for (int n = 0; n < 5; ++n)
            ich->setColor(n, QColor(40 * n, 255 - 40 * n, 100));
        controller.addIndicator(QStringLiteral("AAPL"), macd);
        controller.addIndicator(QStringLiteral("AAPL"), ich);
        QVERIFY(!controller.isEqualToDefaultIndicators(QStringLiteral("AAPL")));

        QSignalSpy reload(&controller, &ChartController::reloadIndicators);
        controller.saveIndicatorsAsDefault(QStringLiteral("AAPL"));
        QCOMPARE(reload.count(), 1);
        const QString text = defaultsSetting().toString();
        QVERIFY(!text.contains(QLatin1Char('\n')));
        QVERIFY(text.startsWith(QStringLiteral("<indicators>")));

        // The symbol now follows the defaults: the next save stores no indicators for it.
        QVERIFY(controller.isEqualToDefaultIndicators(QStringLiteral("AAPL")));
        controller.saveAll(false);
        QDomDocument doc;
        QCOMPARE(childCount(chartElement(readFile(chartsPath()), QStringLiteral("AAPL"), doc),
                            QStringLiteral("indicator")),
                 0);

        // Another symbol gets copies; editing the symbol's records leaves the defaults alone.
        macd->setParam0(5);
        const QVector<TIDataStoragePtr> other = controller.getIndicators(QStringLiteral("MSFT"), false);
        QCOMPARE(other.size(), 2);
        // AAPL's own record now has 5, but the default set keeps the 12 it had when it was saved.
        // If the set shared its records with the symbol, this edit would change every chart that
        // follows the defaults.
        QCOMPARE(other.at(0)->getParam0(), 12.0);
        QCOMPARE(other.at(0)->getName(), QStringLiteral("MACD(12,26,9)"));
        QCOMPARE(other.at(1)->getColors(), ich->getColors());

        // And the set comes back after a restart.
        ChartController restarted;
        // TSLA has no entry anywhere, so these two records can come only from the settings file.
        const QVector<TIDataStoragePtr> again = restarted.getIndicators(QStringLiteral("TSLA"), false);
        QCOMPARE(again.size(), 2);
        QVERIFY(again.at(1)->isEqualTo(ich.data()));
    }

    void defaultsThatDoNotParseWarn_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("warns");
        QTest::newRow("missing") << QVariant() << false;
        QTest::newRow("empty") << QVariant(QString()) << false;
        QTest::newRow("not XML") << QVariant(QStringLiteral("<indicators><indicator type=")) << true;
    }

    void defaultsThatDoNotParseWarn()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, warns);
        setDefaultsSetting(value);
        // Cleared after the setting is written, so that the count below covers the start of the
        // controller alone.
        LogCapture::clear();
        ChartController controller;
        const QStringList warnings =
            LogCapture::texts(QtWarningMsg).filter(QStringLiteral("default chart indicators"));
        QCOMPARE(warnings.size(), warns ? 1 : 0);
        // Whether the value is missing, empty or broken, the controller works on with an empty
        // default set. The rows differ just in the warning.
        QVERIFY(controller.getIndicators(QStringLiteral("AAPL"), false).isEmpty());
    }

    void readerToleratesOtherWriters_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("aapl"); // drawings read for each symbol
        QTest::addColumn<int>("msft");
        QTest::addColumn<QString>("color");
        QTest::newRow("foreign root") << QByteArray("<something defaultColor=\"#123456\"><chart symbol=\"AAPL\">"
                                                   "<extension class=\"ChartLineExtension\" spaceIndex=\"0\"/>"
                                                   "</chart></something>")
                                      << 1 << 0 << "#123456";
        // Charts with a missing or an empty symbol are skipped together with their drawings, and
        // reading goes on to the chart after them.
        QTest::newRow("chart without symbol")
            << QByteArray("<charts defaultColor=\"#abcdef\"><chart><extension class=\"A\"/></chart>"
                          "<chart symbol=\"\"><extension class=\"B\"/></chart>"
                          "<chart symbol=\"MSFT\"><extension class=\"C\"/></chart></charts>")
            << 0 << 1 << "#abcdef";
        QTest::newRow("no defaultColor") << QByteArray("<charts><chart symbol=\"AAPL\"><extension class=\"A\"/>"
                                                       "</chart></charts>")
                                         << 1 << 0 << "#0000ff";
        QTest::newRow("empty defaultColor") << QByteArray("<charts defaultColor=\"\"/>") << 0 << 0 << "#0000ff";
        QTest::newRow("nested deeper") << QByteArray("<charts><group><chart symbol=\"AAPL\"><more>"
                                                     "<indicator type=\"3\"/><extension class=\"A\"/>"
                                                     "</more></chart></group></charts>")
                                       << 1 << 0 << "#0000ff";
        // The inner drawing counts for both symbols: AAPL takes every extension found below its
        // element, its own and the nested one, and MSFT takes its own. That gives 2 and 1.
        QTest::newRow("chart inside a chart") << QByteArray("<charts><chart symbol=\"AAPL\"><extension class=\"A\"/>"
                                                            "<chart symbol=\"MSFT\"><extension class=\"B\"/></chart>"
                                                            "</chart></charts>")
                                              << 2 << 1 << "#0000ff";
        // The name of the root does not matter, so its prefix is accepted and its colour read. An
        // extension with a prefix is not taken for a drawing, which leaves one for MSFT. The
        // prefixes are not declared, and a reader that processes namespaces would report that as
        // an error.
        QTest::newRow("declaration, comments, namespaces")
            << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- mine -->\n<x:charts defaultColor=\"#00ff00\">"
                          "<chart symbol=\"MSFT\"><!-- a line --><extension class=\"A\"/><y:extension class=\"B\"/>"
                          "</chart></x:charts>")
            << 0 << 1 << "#00ff00";
    }

    void readerToleratesOtherWriters()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, aapl);
        QFETCH(int, msft);
        QFETCH(QString, color);
        Utilities::checkSaveLocation();
        writeFile(chartsPath(), file);
        ChartController controller;
        QCOMPARE(controller.getChartDefaultToolColor().name(), color);
        QCOMPARE(controller.getExtensions(QStringLiteral("AAPL")).size(), aapl);
        QCOMPARE(controller.getExtensions(QStringLiteral("MSFT")).size(), msft);
        QVERIFY(setAsideFiles().isEmpty());
        // Saving must keep the symbols that had drawings and must not bring back the charts that
        // were skipped, so the expected list holds just the symbols with a count above 0.
        controller.saveAll(false);
        QStringList symbols;
        if (aapl)
            symbols << QStringLiteral("AAPL");
        if (msft)
            symbols << QStringLiteral("MSFT");
        QCOMPARE(symbolsInFile(), symbols);
    }

    void unparsableDefaultColorKeepsBlue()
    {
        Utilities::checkSaveLocation();
        writeFile(chartsPath(), "<charts defaultColor=\"notacolour\"/>");
        LogCapture::clear();
        ChartController controller;
        QCOMPARE(controller.getChartDefaultToolColor(), QColor(0, 0, 255));
        // The warning quotes the text that could not be read, which is also how this test finds
        // it.
        QCOMPARE(LogCapture::texts(QtWarningMsg).filter(QStringLiteral("notacolour")).size(), 1);
    }

    void defaultColorIsStoredWithTheNextSave()
    {
        ChartController controller;
        controller.setChartDefaultToolColor(QColor(0x12, 0x34, 0x56));
        QCoreApplication::processEvents();
        controller.waitForWrites();
        // Setting the colour alone queues no save. The colour stays in memory and goes into the
        // file with the next change that does.
        QCOMPARE(controller.writeCount(), 0);
        controller.addExtension(QStringLiteral("AAPL"), drawing());
        QTRY_COMPARE(controller.writeCount(), 1);
        QDomDocument doc;
        QVERIFY(doc.setContent(readFile(chartsPath())));
        QCOMPARE(doc.documentElement().attribute(QStringLiteral("defaultColor")), QStringLiteral("#123456"));
        ChartController restarted;
        QCOMPARE(restarted.getChartDefaultToolColor(), QColor(0x12, 0x34, 0x56));
    }

    void startWithItemsRewritesTheFileOnce()
    {
        Utilities::checkSaveLocation();
        // Not the writer's form: another root name, deeper nesting, comments.
        writeFile(chartsPath(), "<?xml version=\"1.0\"?><!-- kept by hand --><list>"
                                "<chart symbol=\"AAPL\"><x><extension class=\"ChartLineExtension\" spaceIndex=\"0\">"
                                "<value name=\"k\" type=\"QString\" value=\"v\"/></extension></x></chart>"
                                "<chart symbol=\"EMPTY\"/></list>");
        ChartController controller;
        // Nothing is written during construction. Having loaded items queues one save, which puts
        // the file into the writer's own form as soon as the event loop turns.
        QCOMPARE(controller.writeCount(), 0);
        QTRY_COMPARE(controller.writeCount(), 1);
        QCoreApplication::processEvents();
        controller.waitForWrites();
        QCOMPARE(controller.writeCount(), 1);
        const QByteArray written = readFile(chartsPath());
        // The written form has the root name "charts", the default colour even though the old file
        // had none, and one space of indentation for each level.
        QVERIFY(written.startsWith("<charts defaultColor=\"#0000ff\">\n <chart symbol=\"AAPL\">\n  <extension "));
        QVERIFY(!written.contains("<?xml"));
        // An entry without items is not recreated by loading.
        QCOMPARE(symbolsInFile(), QStringList{QStringLiteral("AAPL")});
    }

    void startWithoutItemsWritesNothing()
    {
        Utilities::checkSaveLocation();
        const QByteArray file("<charts defaultColor=\"#00ff00\"><chart symbol=\"AAPL\"/></charts>");
        writeFile(chartsPath(), file);
        {
            // The block ends the controller before the file is read, so that a save by the
            // destructor would show too. The file must stay as it was byte for byte, although it
            // is not laid out the way the writer does it.
            ChartController controller;
            QCoreApplication::processEvents();
            QCOMPARE(controller.writeCount(), 0);
        }
        QCOMPARE(readFile(chartsPath()), file);
    }

    void firstStartLogsAndStartsEmpty()
    {
        // ignoreMessage() is also an expectation: the test fails if the message does not arrive.
        // It has to be set before the controller is made, because the constructor does the
        // loading.
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression(QStringLiteral("^Failed to open charts file to load with error: ")));
        ChartController controller;
        QVERIFY(controller.getExtensions(QStringLiteral("AAPL")).isEmpty());
        QCOMPARE(controller.getChartDefaultToolColor(), QColor(0, 0, 255));
        // A missing file is logged like one that cannot be opened, but there is nothing to set
        // aside.
        QVERIFY(setAsideFiles().isEmpty());
    }

    void malformedFileIsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("broken");
        QTest::newRow("breaks off")
            << QByteArray("<charts><chart symbol=\"AAPL\"><extension class=\"ChartLineExtension\"");
        // No XML as it stands, though it would be with its carriage returns
        // taken out.
        QTest::newRow("carriage returns inside a name")
            << QByteArray("<charts><chart sy\r\rmbol=\"AAPL\"><extension class=\"ChartLineExtension\"/></chart></charts>");
    }
    void malformedFileIsKeptAside()
    {
        QFETCH(QByteArray, broken);
        Utilities::checkSaveLocation();
        writeFile(chartsPath(), broken);
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("charts file .* not well-formed")));
        ChartController controller;
        QVERIFY(controller.getExtensions(QStringLiteral("AAPL")).isEmpty());
        QCOMPARE(setAsideFiles().size(), 1);
        const QString aside = Utilities::getSaveLocation() + QLatin1Char('/') + setAsideFiles().constFirst();
        // The file set aside holds the old bytes unchanged, so what the trader had can still be
        // recovered by hand. The second row also shows that the text is not altered before it is
        // parsed.
        QCOMPARE(readFile(aside), broken);

        // The next save starts a new file and leaves the old one alone.
        controller.addExtension(QStringLiteral("MSFT"), drawing());
        QTRY_COMPARE(controller.writeCount(), 1);
        QCOMPARE(symbolsInFile(), QStringList{QStringLiteral("MSFT")});
        QCOMPARE(readFile(aside), broken);
    }

    void unreadableFileIsKeptAside()
    {
        // Something at the file's place that cannot be read as a file.
        QVERIFY(QDir().mkpath(chartsPath()));
        // A file inside the folder shows later that the folder was moved as a whole and not
        // emptied or replaced.
        writeFile(chartsPath() + QStringLiteral("/inside"), "kept");
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression(QStringLiteral("^Failed to open charts file to load with error: ")));
        ChartController controller;
        QCOMPARE(setAsideFiles().size(), 1);
        // The save can succeed because setting the folder aside has freed the name for a new file.
        controller.addExtension(QStringLiteral("MSFT"), drawing());
        QTRY_COMPARE(controller.writeCount(), 1);
        QCOMPARE(symbolsInFile(), QStringList{QStringLiteral("MSFT")});
        const QString aside = Utilities::getSaveLocation() + QLatin1Char('/') + setAsideFiles().constFirst();
        QCOMPARE(readFile(aside + QStringLiteral("/inside")), QByteArray("kept"));
    }

    void failedWriteKeepsMemoryAndTriesAgain()
    {
        ChartController controller;
        // The drawing is added before the folder appears, so the controller has started normally
        // and just the write meets the obstacle. The folder is therefore not set aside as it would
        // be at a start.
        controller.addExtension(QStringLiteral("AAPL"), drawing());
        // A folder where the file should go: the atomic replace cannot happen.
        QVERIFY(QDir().mkpath(chartsPath()));
        // One line says it: the controller's own.
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression(QStringLiteral("^Failed to open charts file to save with error: .+")));
        runQueuedSave();
        controller.waitForWrites();
        // The count goes up for successful writes only. The drawing stays in memory, so nothing is
        // lost as long as a later save succeeds.
        QCOMPARE(controller.writeCount(), 0);
        QCOMPARE(controller.getExtensions(QStringLiteral("AAPL")).size(), 1);
        QVERIFY(QFileInfo(chartsPath()).isDir());

        QVERIFY(QDir(chartsPath()).removeRecursively());
        // The next change starts the next attempt. That save writes the whole state, so the file
        // ends with both drawings, including the one from the failed write.
        controller.addExtension(QStringLiteral("AAPL"), drawing());
        QTRY_COMPARE(controller.writeCount(), 1);
        QDomDocument doc;
        QCOMPARE(childCount(chartElement(readFile(chartsPath()), QStringLiteral("AAPL"), doc),
                            QStringLiteral("extension")),
                 2);
    }

    void fileIsPrivateToItsOwner()
    {
        ChartController controller;
        controller.addExtension(QStringLiteral("AAPL"), drawing());
        controller.saveAll(false);
        // Nothing for group and others.
        QCOMPARE(int(QFileInfo(chartsPath()).permissions() & 0x0ff), 0);
    }

    void pendingSaveIsRunByTheDestructor()
    {
        {
            ChartController controller;
            controller.addExtension(QStringLiteral("AAPL"), drawing("ChartTextExtension", 1));
            // Still 0, so the drawing can reach the file only through the destructor at the end of
            // this block.
            QCOMPARE(controller.writeCount(), 0);
        }
        ChartController restarted;
        const QVector<ChartExtensionDataPtr> loaded = restarted.getExtensions(QStringLiteral("AAPL"));
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded.first()->getExtensionClass(), QByteArray("ChartTextExtension"));
        QCOMPARE(loaded.first()->getChartSpaceIndex(), 1);
        QCOMPARE(loaded.first()->get(QStringLiteral("ChartExtension::color")).value<QColor>(), QColor(Qt::blue));
    }

    // A drag edits its drawing on every mouse move: the file follows a few
    // times a second and ends with the last position, also when the program
    // ends right after the drag.
    void aDragIsSavedAFewTimesASecondAndEndsWithItsLastState_data()
    {
        QTest::addColumn<bool>("closeAtOnce");
        QTest::newRow("kept running") << false;
        QTest::newRow("closed right after") << true;
    }

    void aDragIsSavedAFewTimesASecondAndEndsWithItsLastState()
    {
        QFETCH(bool, closeAtOnce);
        const ChartExtensionDataPtr line = drawing();
        int written = 0;
        {
            ChartController controller;
            controller.addExtension(QStringLiteral("AAPL"), line);
            // The addition causes a write of its own. It is waited for here and subtracted below,
            // so that the count covers the drag alone.
            QTRY_COMPARE(controller.writeCount(), 1);
            QElapsedTimer drag;
            drag.start();
            int step = 0;
            while (drag.elapsed() < 600) {
                // Each step sets a colour different from the one before, and the remainder keeps
                // the blue part between 0 and 249. None of these colours is the red set at the
                // end, so red in the file means that the last state arrived.
                line->set(QStringLiteral("ChartExtension::color"), QColor::fromRgb(0, 0, ++step % 250));
                QTest::qWait(5);
            }
            line->set(QStringLiteral("ChartExtension::color"), QColor(Qt::red));
            if (!closeAtOnce) {
                // Gives the delayed save time to run by itself. In the other row the controller is
                // destroyed right away and its destructor has to save the last state.
                QTest::qWait(300);
                controller.waitForWrites();
                QCOMPARE(readColor(), QColor(Qt::red));
            }
            // Read while the controller still exists, so a save made by the destructor is not
            // counted.
            written = controller.writeCount() - 1;
            // Guards the test itself: on a very slow machine too few edits would happen to say
            // anything about how often they are saved. With a 5 ms wait, 600 ms give up to about
            // 120 steps.
            QVERIFY2(step > 40, qPrintable(QString::number(step)));
        }
        QVERIFY2(written >= 1 && written <= 5, qPrintable(QString::number(written)));
        QCOMPARE(readColor(), QColor(Qt::red));
    }

    void entriesAreMadeOnlyWhereExpected()
    {
        ChartController controller;
        // Every symbol here is named after the call made with it. Entries are saved even when they
        // are empty, so the symbols in the file tell which calls create one: undoing, redoing,
        // reading drawings and comparing with the defaults do not.
        controller.undo(QStringLiteral("UNDO"));
        controller.redo(QStringLiteral("REDO"));
        controller.getExtensions(QStringLiteral("EXT"));
        controller.getIndicators(QStringLiteral("PEEK"), false); // hands out the (empty) defaults: an entry
        controller.isEqualToDefaultIndicators(QStringLiteral("EQ"));
        controller.removeExtension(QStringLiteral("REMOVE"), drawing()); // a removal attempt makes one
        controller.saveAll(false);
        QCOMPARE(symbolsInFile(), (QStringList{QStringLiteral("PEEK"), QStringLiteral("REMOVE")}));
    }

    void undoStacksArePerSymbol()
    {
        ChartController controller;
        const ChartExtensionDataPtr a = drawing();
        const ChartExtensionDataPtr b = drawing();
        QSignalSpy added(&controller, &ChartController::extensionAdded);
        QSignalSpy removed(&controller, &ChartController::extensionRemoved);
        // The symbol appears twice because the two uses are separate: the first picks the undo
        // stack, the second is where the command adds its drawing.
        controller.executeCommand(QStringLiteral("AAPL"), new AddDrawing(&controller, QStringLiteral("AAPL"), a));
        controller.executeCommand(QStringLiteral("MSFT"), new AddDrawing(&controller, QStringLiteral("MSFT"), b));
        QCOMPARE(added.count(), 2); // pushing runs the step

        controller.undo(QStringLiteral("AAPL"));
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.at(0).at(1).value<ChartExtensionDataPtr>(), a);
        QVERIFY(controller.getExtensions(QStringLiteral("AAPL")).isEmpty());
        QCOMPARE(controller.getExtensions(QStringLiteral("MSFT")), QVector<ChartExtensionDataPtr>{b});
        // The step on MSFT is newer but lies on another stack, so this undo does nothing rather
        // than reach over to it.
        controller.undo(QStringLiteral("AAPL")); // nothing left to undo there
        QCOMPARE(removed.count(), 1);

        controller.redo(QStringLiteral("AAPL"));
        // Redo brings back the same object, not a copy, so a later undo can find it again.
        QCOMPARE(controller.getExtensions(QStringLiteral("AAPL")), QVector<ChartExtensionDataPtr>{a});
        controller.undo(QStringLiteral("MSFT"));
        QVERIFY(controller.getExtensions(QStringLiteral("MSFT")).isEmpty());
    }

    void signalsConnectByName()
    {
        ChartController controller;
        NamedReceiver receiver;
        // A connection made by name is checked at run time only, and a mismatch merely returns
        // false with a warning. The QVERIFY turns a changed signal signature into a failure here.
        QVERIFY(QObject::connect(&controller, SIGNAL(extensionAdded(const QString, ChartExtensionDataPtr)), &receiver,
                                 SLOT(addExtension(const QString, ChartExtensionDataPtr))));
        QVERIFY(QObject::connect(&controller, SIGNAL(extensionRemoved(const QString, ChartExtensionDataPtr)),
                                 &receiver, SLOT(removeExtension(const QString, ChartExtensionDataPtr))));
        QVERIFY(QObject::connect(&controller, SIGNAL(indicatorAdded(const QString, TIDataStoragePtr)), &receiver,
                                 SLOT(addIndicator(const QString, TIDataStoragePtr))));
        QVERIFY(QObject::connect(&controller, SIGNAL(indicatorRemoved(const QString, TIDataStoragePtr)), &receiver,
                                 SLOT(removeIndicator(const QString, TIDataStoragePtr))));
        const ChartExtensionDataPtr d = drawing();
        const TIDataStoragePtr i = indicator(TI::SAR, 0.02);
        controller.addExtension(QStringLiteral("AAPL"), d);
        controller.addIndicator(QStringLiteral("AAPL"), i);
        controller.removeIndicator(QStringLiteral("AAPL"), i);
        controller.removeExtension(QStringLiteral("AAPL"), d);
        QCOMPARE(receiver.calls, (QStringList{QStringLiteral("+ext AAPL"), QStringLiteral("+ind AAPL"),
                                              QStringLiteral("-ind AAPL"), QStringLiteral("-ext AAPL")}));
    }

    void everyChangeReachesTheFile_data()
    {
        // A save reuses the text of charts that did not change: each kind of
        // change, also those that emit nothing, must show in the next save
        // exactly as in a save that builds every chart anew.
        QTest::addColumn<Operation>("change");
        // The rows are built before any controller exists, so the helpers look up their drawing or
        // indicator when the change runs. The indexes refer to the order in which the test body
        // adds them.
        auto ext = [](ChartController &c, int i) { return c.getExtensions(QStringLiteral("AAPL")).at(i); };
        auto own = [](ChartController &c, int i) { return c.getIndicators(QStringLiteral("AAPL"), false).at(i); };
        QTest::newRow("drawing property") << Operation([ext](ChartController &c) {
            ext(c, 0)->set(QStringLiteral("ChartTextExtension::text"), QStringLiteral("moved"));
        });
        QTest::newRow("drawing properties") << Operation([ext](ChartController &c) {
            ext(c, 1)->set(QHash<QString, QVariant>{{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}});
        });
        // The content comes from a clone of the MSFT drawing, so MSFT's own entry stays the same
        // and just the AAPL chart has to be written anew.
        QTest::newRow("drawing swapped back") << Operation([ext](ChartController &c) {
            ext(c, 0)->swap(c.getExtensions(QStringLiteral("MSFT")).constFirst()->clone());
        });
        QTest::newRow("drawing pane") << Operation([ext](ChartController &c) { ext(c, 0)->setChartSpaceIndex(5); });
        QTest::newRow("drawing class") << Operation([ext](ChartController &c) { ext(c, 1)->m_class = "ChartOvalExtension"; });
        QTest::newRow("indicator parameter") << Operation([own](ChartController &c) { own(c, 0)->setParam0(99); });
        QTest::newRow("indicator colour") << Operation([own](ChartController &c) { own(c, 1)->setColor(2, Qt::red); });
        QTest::newRow("indicator copied over") << Operation([own](ChartController &c) {
            own(c, 0)->copyFrom(indicator(TI::PPO, 12, Qt::cyan).data());
        });
        QTest::newRow("drawing added") << Operation([](ChartController &c) {
            c.addExtension(QStringLiteral("MSFT"), drawing("ChartArrowExtension"));
        });
        QTest::newRow("drawing removed") << Operation([ext](ChartController &c) {
            c.removeExtension(QStringLiteral("AAPL"), ext(c, 1));
        });
        QTest::newRow("indicator added") << Operation([](ChartController &c) {
            c.addIndicator(QStringLiteral("MSFT"), indicator(TI::SAR, 0.02));
        });
        QTest::newRow("indicator removed") << Operation([own](ChartController &c) {
            c.removeIndicator(QStringLiteral("AAPL"), own(c, 0));
        });
        QTest::newRow("indicators reset") << Operation([](ChartController &c) {
            c.getIndicators(QStringLiteral("AAPL"), true);
        });
        QTest::newRow("indicators made the default") << Operation([](ChartController &c) {
            c.saveIndicatorsAsDefault(QStringLiteral("AAPL"));
        });
        QTest::newRow("default colour") << Operation([](ChartController &c) {
            c.setChartDefaultToolColor(QColor(1, 2, 3));
        });
        // The drawing is not a member and nothing is removed, but the attempt makes an empty entry
        // for the symbol. This changes the file without any signal being emitted.
        QTest::newRow("new entry") << Operation([](ChartController &c) {
            c.removeExtension(QStringLiteral("NEW"), drawing());
        });
    }

    void everyChangeReachesTheFile()
    {
        QFETCH(Operation, change);
        // The default set differs from the list AAPL gets below. This is needed because a list
        // equal to the defaults would be handed out as copies, and the rows that edit an indicator
        // would then change nothing the controller holds.
        setDefaultsSetting(defaultsDocument({indicator(TI::MPA, 20)}));
        ChartController controller;
        controller.addIndicator(QStringLiteral("AAPL"), indicator(TI::EMA, 9));
        controller.addIndicator(QStringLiteral("AAPL"), indicator(TI::RSI, 14));
        controller.addExtension(QStringLiteral("AAPL"), drawing("ChartTextExtension"));
        controller.addExtension(QStringLiteral("AAPL"), drawing("ChartLineExtension", 1));
        controller.addExtension(QStringLiteral("MSFT"), drawing("ChartRectangleExtension", 2));
        // The first write leaves the text of both charts ready for reuse, which is the state the
        // change has to get past.
        QTRY_COMPARE(controller.writeCount(), 1);
        const QByteArray before = readFile(chartsPath());

        change(controller);
        controller.saveAll(false);
        const QByteArray reused = readFile(chartsPath());
        // Drops the kept text, so that the following save has to build each chart from its
        // objects. Its result is what the save before it should have written.
        controller.forgetWrittenText();
        controller.saveAll(false);
        const QByteArray built = readFile(chartsPath());
        // The first comparison shows that the change reached the file at all. Without it, the
        // second one would also pass if both saves had missed the change in the same way.
        QVERIFY(reused != before);
        QCOMPARE(reused, built);
    }

    void fixtureFileRoundTrips()
    {
        const QByteArray fixture = readFile(QStringLiteral(QUORVANE_CHARTS_FIXTURE));
        QVERIFY(!fixture.isEmpty());
        Utilities::checkSaveLocation();
        writeFile(chartsPath(), fixture);
        {
            ChartController controller;
            QCOMPARE(controller.getExtensions(QStringLiteral("AAPL")).size(), 2);
            QCOMPARE(controller.getChartDefaultToolColor(), QColor(0xff, 0x88, 0x00));
            // Loading items queues one save, so waiting for it means that the file now holds the
            // writer's output and no longer the fixture.
            QTRY_COMPARE(controller.writeCount(), 1);
        }
        const QByteArray once = readFile(chartsPath());
        // Compared by content, since the order of charts and values and the layout may differ from
        // the fixture while the meaning is the same.
        QCOMPARE(canonical(once), canonical(fixture));
        // And stable: a second start writes the same content again.
        {
            ChartController controller;
            QTRY_COMPARE(controller.writeCount(), 1);
        }
        QCOMPARE(canonical(readFile(chartsPath())), canonical(fixture));
    }
};

// Written out instead of using QTEST_MAIN, because the child scenario has to be chosen before the
// test framework reads the arguments.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Four arguments are the program, the switch, the next set and the moment, as
    // newDefaultSetIsNeverHalfOnDisk() passes them. The application object is made before this,
    // because the child needs its event loop as well.
    if (argc == 4 && qstrcmp(argv[1], "--new-default-set-and-die") == 0)
        return newDefaultSetAndDie(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestChartController test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_chartcontroller.moc"
