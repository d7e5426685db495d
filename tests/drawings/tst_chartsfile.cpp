#include <QtTest>

#include <chartalertextension.h>
#include <chartchannelextension.h>
#include <chartcontroller.h>
#include <chartextension.h>
#include <chartextensiondata.h>
#include <chartlineextension.h>
#include <chartsfiletext.h>
#include <charttextextension.h>
#include <profile.h>
#include <settings.h>
#include <tidatastorage.h>
#include <utilities.h>

#include <QDomDocument>
#include <QFile>
#include <QRegularExpression>
#include <QTextCodec>

#include <cmath>
#include <functional>
#include <limits>

// The charts file as the chart controller writes it, text built off the GUI
// thread without a document tree: the same text that the document tree of
// the drawings' and indicators' own save() gives, for every drawing kind.
namespace {

const QString kEmail = QStringLiteral("charts.file@example.com");

// What a case puts into the controller; own indicators are noted per symbol
// for the reference document.
struct Fill {
    ChartController *controller;
    QHash<QString, QVector<TIDataStoragePtr>> indicators;

    void drawing(const QString &symbol, const QByteArray &className, int pane, const QHash<QString, QVariant> &values)
    {
        ChartExtensionDataPtr d(new ChartExtensionData);
        d->m_class = className;
        d->setChartSpaceIndex(pane);
        d->set(values);
        controller->addExtension(symbol, d);
    }
    void indicator(const QString &symbol, TIDataStoragePtr record)
    {
        indicators[symbol].append(record);
        controller->addIndicator(symbol, record);
    }
};
using Operation = std::function<void(Fill &)>;

QVariant point(qint64 time, float price)
{
    return QVariant::fromValue(ChartExtension::Point(time, price));
}

// The properties every drawing has, and the two points of a line.
QHash<QString, QVariant> line(qint64 start, float low, float high)
{
    return {{ChartExtension::M_COLOR, QColor(12, 34, 56)},
            {ChartExtension::M_SELECTION_STATE, QVariant::fromValue(ChartExtension::NotSelected)},
            {ChartExtension::M_LAYER, QVariant::fromValue(FrontLayer)},
            {ChartLineExtension::M_START_POINT, point(start, low)},
            {ChartLineExtension::M_END_POINT, point(start + 3600000, high)}};
}

TIDataStoragePtr record(TI::Type type, const QString &name, double param0, int colors)
{
    TIDataStoragePtr r(new TIDataStorage);
    r->setType(type);
    r->setName(name);
    r->setActive(true);
    r->setDisplayTag(type % 2 == 0);
    r->setParam0(param0);
    r->setParam1(0.1);
    r->setParam2(1.0 / 3);
    for (int i = 0; i < colors; ++i)
        r->setColor(i, QColor::fromRgb(QRgb(0x102030 * (i + 1))));
    return r;
}

// Text that a user can type or paste into a drawing: markup characters,
// line ends, tabs, non-ASCII and characters outside the basic plane.
const QString kAwkwardText = QString::fromUtf8("Gap \xE2\x89\xA5 5 \xE2\x82\xAC \xE2\x80\x94 \xE6\x97\xA5\xE6\x9C\xAC "
                                               "\xF0\x9F\x9A\x80 <&\"'> ]]> a\tb\nc\r\nd  e");

// The file as the document tree writes it: the Part's writer, charts in the
// order the file under test has them (a hash's order, which is not fixed).
QByteArray treeText(ChartController &controller, const Fill &fill, const QStringList &order)
{
    QDomDocument document;
    QDomElement root = document.createElement(QStringLiteral("charts"));
    root.setAttribute(QStringLiteral("defaultColor"), controller.getChartDefaultToolColor().name());
    document.appendChild(root);
    for (const QString &symbol : order) {
        QDomElement chart = document.createElement(QStringLiteral("chart"));
        chart.setAttribute(QStringLiteral("symbol"), symbol);
        if (!controller.isEqualToDefaultIndicators(symbol)) {
            for (const TIDataStoragePtr &item : fill.indicators.value(symbol)) {
                QDomElement element = document.createElement(QStringLiteral("indicator"));
                item->save(document, element);
                chart.appendChild(element);
            }
        }
        for (const ChartExtensionDataPtr &item : controller.getExtensions(symbol)) {
            QDomElement element = document.createElement(QStringLiteral("extension"));
            item->save(document, element);
            chart.appendChild(element);
        }
        root.appendChild(chart);
    }
    return document.toByteArray(1);
}

QStringList symbolsOf(const QByteArray &bytes)
{
    QStringList symbols;
    QDomDocument document;
    document.setContent(bytes);
    const QDomNodeList charts = document.elementsByTagName(QStringLiteral("chart"));
    for (int i = 0; i < charts.size(); ++i)
        symbols << charts.at(i).toElement().attribute(QStringLiteral("symbol"));
    return symbols;
}

// The text with the attributes of each start tag in name order, everything
// else byte for byte: the tree writes attributes in its hash's order. Every
// start tag stands on a line of its own and no value holds a raw quote.
QByteArray attributesSorted(const QByteArray &bytes)
{
    static const QRegularExpression tag(QStringLiteral("^( *<[A-Za-z]+)((?: [A-Za-z][A-Za-z0-9]*=\"[^\"]*\")*)(/?>)$"));
    static const QRegularExpression attribute(QStringLiteral(" [A-Za-z][A-Za-z0-9]*=\"[^\"]*\""));
    QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    for (QString &text : lines) {
        const QRegularExpressionMatch match = tag.match(text);
        if (!match.hasMatch())
            continue;
        QStringList attributes;
        auto it = attribute.globalMatch(match.captured(2));
        while (it.hasNext())
            attributes << it.next().captured(0);
        attributes.sort();
        text = match.captured(1) + attributes.join(QString()) + match.captured(3);
    }
    return lines.join(QLatin1Char('\n')).toUtf8();
}

QString chartsPath()
{
    return Utilities::getSaveLocation() + QLatin1Char('/') + Profile::instance()->getProfileUsername()
        + QStringLiteral("_charts.xml");
}

QByteArray readFile()
{
    QFile file(chartsPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the save the changes queued, as the event loop does, and waits for
// the writer.
void saveQueued(ChartController &controller)
{
    QCoreApplication::sendPostedEvents(&controller, QEvent::MetaCall);
    controller.runHeldSave();
    controller.waitForWrites();
}

} // namespace

Q_DECLARE_METATYPE(Operation)

class TestChartsFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Profile::instance()->setEmail(kEmail);
        ChartExtension::registerMetaTypes();
    }

    void init()
    {
        QFile::remove(chartsPath());
        Settings(Utilities::getMainSettingsFilePath()).remove(Profile::instance()->getProfileUsername()
                                                              + QStringLiteral("/indicators"));
    }

    void textIsTheDocumentTreesText_data()
    {
        QTest::addColumn<Operation>("fill");
        const QString s = QStringLiteral("AAPL");
        QTest::newRow("no charts") << Operation([](Fill &) {});
        QTest::newRow("entry without items") << Operation([](Fill &f) {
            f.controller->removeExtension(QStringLiteral("EMPTY"), ChartExtensionDataPtr(new ChartExtensionData));
        });
        const QList<QByteArray> lines{"ChartLineExtension", "ChartArrowExtension", "ChartHLineExtension",
                                      "ChartVLineExtension", "ChartRectangleExtension", "ChartOvalExtension"};
        for (const QByteArray &kind : lines) {
            QTest::newRow(kind.constData()) << Operation([s, kind](Fill &f) {
                f.drawing(s, kind, 0, line(1718000000000LL, 123.457f, 131.25f));
            });
        }
        QTest::newRow("ChartTextExtension") << Operation([s](Fill &f) {
            QHash<QString, QVariant> values = line(1718000000000LL, 99.5f, 101.0f);
            values.insert(ChartTextExtension::M_TEXT, kAwkwardText);
            f.drawing(s, "ChartTextExtension", 1, values);
        });
        QTest::newRow("ChartChannelExtension") << Operation([s](Fill &f) {
            QHash<QString, QVariant> values = line(1718000000000LL, 10.0f, 12.0f);
            values.insert(ChartChannelExtension::M_START_POINT_1, point(1718000000000LL, 9.0f));
            values.insert(ChartChannelExtension::M_END_POINT_1, point(1718003600000LL, 11.0f));
            values.insert(ChartChannelExtension::M_START_POINT_2, point(1718000000000LL, 8.0f));
            values.insert(ChartChannelExtension::M_END_POINT_2, point(1718003600000LL, 10.0f));
            values.insert(ChartChannelExtension::M_STAGE, QVariant::fromValue(Constructed)); // no text form
            f.drawing(s, "ChartChannelExtension", 0, values);
        });
        QTest::newRow("ChartAlertExtension") << Operation([s](Fill &f) {
            f.drawing(s, "ChartAlertExtension", 0,
                      {{ChartExtension::M_COLOR, QColor(Qt::red)},
                       {ChartAlertExtension::M_POS, point(1718000000000LL, 42.5f)},
                       {ChartAlertExtension::M_END_POS, point(1718000000000LL, 42.5f)},
                       {ChartAlertExtension::M_MSG, QString::fromUtf8("Last < 42.5 \xC3\xA9t\xC3\xA9 & co")}});
        });
        QTest::newRow("odd values") << Operation([s](Fill &f) {
            f.drawing(s, "ChartTextExtension", -1,
                      {{QStringLiteral("empty"), QString()},
                       {QStringLiteral("number"), 0.1},
                       {QStringLiteral("integer"), -7},
                       {QStringLiteral("flag"), true},
                       {QStringLiteral("byte"), QVariant::fromValue<signed char>(5)},
                       {QStringLiteral("control"), QStringLiteral("a\x01" "b")}});
        });
        QTest::newRow("indicators") << Operation([s](Fill &f) {
            f.indicator(s, record(TI::EMA, QStringLiteral("EMA(9)"), 9, 1));
            f.indicator(s, record(TI::ICH, QString::fromUtf8("Ichimoku \xE2\x80\x94 \"9\" & <26>"), 9, 5));
            f.indicator(s, record(TI::RSI, QStringLiteral("RSI"), std::numeric_limits<double>::quiet_NaN(), 0));
            f.indicator(s, record(TI::MACD, QStringLiteral("MACD"), 1e-7, 2));
            f.indicator(s, record(TI::MM, QStringLiteral("MM"), -123456789.125, 1));
            f.drawing(s, "ChartLineExtension", 2, line(1718000000000LL, 1.0f, 2.0f));
        });
        QTest::newRow("several charts, one following the defaults") << Operation([](Fill &f) {
            f.controller->setChartDefaultToolColor(QColor(0xff, 0x88, 0x00));
            for (int n = 0; n < 6; ++n) {
                const QString symbol = QStringLiteral("SYM%1").arg(n);
                f.indicator(symbol, record(TI::Type(n % 16), QStringLiteral("I%1").arg(n), n, 1));
                for (int d = 0; d < n; ++d)
                    f.drawing(symbol, "ChartRectangleExtension", d % 3, line(1718000000000LL + d, d, d + 1));
            }
            // Equal to the (empty) default set: stored without indicators.
            f.controller->removeIndicator(QStringLiteral("SYM3"), f.indicators.value(QStringLiteral("SYM3")).first());
        });
    }

    void textIsTheDocumentTreesText()
    {
        QFETCH(Operation, fill);
        ChartController controller;
        Fill filling{&controller, {}};
        fill(filling);
        controller.saveAll(); // queued, built and written on the writer's thread
        saveQueued(controller);
        const QByteArray written = readFile();
        QVERIFY(!written.isEmpty());

        const QByteArray tree = treeText(controller, filling, symbolsOf(written));
        // UTF-8, no declaration, one space of indentation per level.
        QVERIFY(written.startsWith("<charts "));
        QTextCodec::ConverterState state;
        QTextCodec::codecForName("UTF-8")->toUnicode(written.constData(), written.size(), &state);
        QCOMPARE(state.invalidChars, 0);
        QCOMPARE(attributesSorted(written), attributesSorted(tree));
        QCOMPARE(written.size(), tree.size());

        // And read back to the same stores.
        ChartController restarted;
        for (const QString &symbol : symbolsOf(written)) {
            const QVector<ChartExtensionDataPtr> before = controller.getExtensions(symbol);
            const QVector<ChartExtensionDataPtr> after = restarted.getExtensions(symbol);
            QCOMPARE(after.size(), before.size());
            for (int i = 0; i < before.size(); ++i) {
                QCOMPARE(after.at(i)->getExtensionClass(), before.at(i)->getExtensionClass());
                const QVariant text = before.at(i)->get(ChartTextExtension::M_TEXT);
                QCOMPARE(after.at(i)->get(ChartTextExtension::M_TEXT).toString(), text.toString());
            }
        }
    }

    // A save that waits for the writer is built from the state of the moment
    // it was asked for, not from what the drawing holds when it is built.
    void aBuildWritesTheStateItWasGiven()
    {
        ChartExtensionDataPtr d(new ChartExtensionData);
        d->m_class = "ChartTextExtension";
        d->set(ChartTextExtension::M_TEXT, QStringLiteral("first"));
        TIDataStoragePtr indicator = record(TI::EMA, QStringLiteral("EMA"), 9, 1);
        ChartsFileText::Chart chart;
        chart.symbol = QStringLiteral("AAPL");
        chart.indicators << ChartsFileText::Indicator(*indicator);
        chart.extensions << d->snapshot();
        const ChartsFileText::Snapshot state{QStringLiteral("#0000ff"), {chart}};

        d->set(ChartTextExtension::M_TEXT, QStringLiteral("second"));
        d->setChartSpaceIndex(3);
        d->m_class = "ChartOvalExtension";
        indicator->setParam0(50);
        ChartsFileText text;
        const QByteArray built = text.build(state);
        QVERIFY(built.contains("value=\"first\""));
        QVERIFY(!built.contains("second"));
        QVERIFY(built.contains("class=\"ChartTextExtension\""));
        QVERIFY(built.contains("spaceIndex=\"-1\""));
        QVERIFY(built.contains("param0=\"9\""));
    }

    // Saves that follow one another faster than the writer: the file ends
    // with the newest state, whatever was dropped or written between.
    void theNewestStateIsWrittenLast_data()
    {
        QTest::addColumn<int>("saves");
        QTest::newRow("two") << 2;
        QTest::newRow("fifty") << 50;
    }

    void theNewestStateIsWrittenLast()
    {
        QFETCH(int, saves);
        ChartController controller;
        // A large file, so that a build is still running when the next save comes.
        for (int n = 0; n < 2000; ++n) {
            ChartExtensionDataPtr d(new ChartExtensionData);
            d->m_class = "ChartLineExtension";
            d->set(line(1718000000000LL + n, n, n + 1));
            controller.addExtension(QStringLiteral("S%1").arg(n % 100), d);
        }
        ChartExtensionDataPtr dragged(new ChartExtensionData);
        dragged->m_class = "ChartTextExtension";
        controller.addExtension(QStringLiteral("AAPL"), dragged);
        saveQueued(controller);
        for (int step = 1; step <= saves; ++step) {
            dragged->set(ChartTextExtension::M_TEXT, QStringLiteral("step %1.").arg(step));
            QCOMPARE(controller.runHeldSave(), true);
        }
        controller.waitForWrites();
        QVERIFY(readFile().contains(QStringLiteral("value=\"step %1.\"").arg(saves).toUtf8()));
        ChartController restarted;
        QCOMPARE(restarted.getExtensions(QStringLiteral("AAPL")).constFirst()->get(ChartTextExtension::M_TEXT).toString(),
                 QStringLiteral("step %1.").arg(saves));
    }
};

QTEST_MAIN(TestChartsFile)
#include "tst_chartsfile.moc"
