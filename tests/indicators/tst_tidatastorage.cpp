/*
 * Exercises the TIDataStorage settings record: its setters and their change signal, copying,
 * comparison, and saving and loading. The helpers supply the input: record() fills a record,
 * saved() writes one into a DOM element, and parsed() turns XML text into an element to load.
 * Round trips go from record() through saved() to TIDataStorage::load() and compare the result
 * with the original. Loading is also fed hand-written XML with missing or unreadable attributes,
 * and the stream loader is held to the answers of the tree loader. The test slots share no state,
 * so they do not depend on their order.
 */
#include <QtTest>

#include <ti.h>
#include <tidatastorage.h>

#include <QDomDocument>
#include <QMetaEnum>
#include <QXmlStreamReader>

#include <cmath>
#include <functional>
#include <limits>

// QTest keeps table cells in QVariant form, so the type of a column must be declared to the
// metatype system at global scope before its first use. The type is spelled out because the alias
// Setter, which names the same type, comes later.
Q_DECLARE_METATYPE(std::function<void(TIDataStorage &)>)

namespace {

using Setter = std::function<void(TIDataStorage &)>;

// NaN is unequal to itself, so a check of old against new value sees a change even when the same
// NaN is set twice.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A record as the indicator model makes one: every setting away from the default.
TIDataStoragePtr record(QVector<QColor> colors = {QColor(119, 85, 17)})
{
    // Two calls with the same colours give separate records with equal settings, which the
    // comparison tests rely on. With an empty vector the loop never calls setColor, so the record
    // keeps an empty colour list.
    TIDataStoragePtr r(new TIDataStorage);
    r->setType(TI::BB);
    r->setName(QStringLiteral("BB(20,2,2)"));
    r->setActive(true);
    r->setDisplayTag(true);
    r->setParam0(20);
    // Neither 0.1 nor 1/3 has an exact binary form, so writing them with too few digits would read
    // back as a different number.
    r->setParam1(0.1);
    r->setParam2(1.0 / 3);
    for (int i = 0; i < colors.size(); ++i)
        r->setColor(i, colors.at(i));
    return r;
}

// Attaches the element to the document before filling it, so that the document can be serialised
// with the record inside. The callers pass an empty document, which makes the element its root.
QDomElement saved(const TIDataStorage &r, QDomDocument &doc)
{
    QDomElement element = doc.createElement(QStringLiteral("indicator"));
    doc.appendChild(element);
    r.save(doc, element);
    return element;
}

// The caller supplies the document so that the tree stays alive while the returned root element is
// being read.
QDomElement parsed(const QString &xml, QDomDocument &doc)
{
    // The parse stands outside the assertion because Q_ASSERT drops its whole expression in a
    // release build.
    const bool ok = doc.setContent(xml);
    Q_ASSERT(ok);
    Q_UNUSED(ok)
    return doc.documentElement();
}

} // namespace

// QTest runs the private slots as tests. A slot ending in _data fills the table for the slot it is
// named after, which then runs once per row.
class TestTIDataStorage : public QObject
{
    Q_OBJECT

private slots:
    void shortNamesFollowTheKinds()
    {
        // The table is indexed by the enumeration: a kind added to one and
        // not the other would label indicators with another kind's name.
        const QMetaEnum kinds = QMetaEnum::fromType<TI::Type>();
        // Pinning the count makes an added kind fail here, before the loop, whose bound follows
        // the enumeration, could index past a shorter name table.
        QCOMPARE(kinds.keyCount(), 16);
        for (int i = 0; i < kinds.keyCount(); ++i) {
            // The values must run from 0 without gaps, since the position of a key and the value
            // of a kind are both used as the same table index.
            QCOMPARE(kinds.value(i), i);
            QCOMPARE(QByteArray(TI_TYPE_TO_STR[i]), QByteArray(kinds.key(i)));
        }
        QCOMPARE(QByteArray(QMetaType::typeName(qMetaTypeId<TI::Type>())), QByteArray("TI::Type"));
    }

    void newRecordHasNeutralSettings()
    {
        const TIDataStorage r;
        QCOMPARE(int(r.getType()), 0);
        QCOMPARE(r.isActive(), false);
        QCOMPARE(r.displayTag(), false);
        QCOMPARE(r.getName(), QString());
        // A new record has no colours at all, unlike a loaded one, which gets one invalid colour
        // when the XML names none.
        QCOMPARE(r.getColors().size(), 0);
        QCOMPARE(r.getParam0(), 0.0);
        QCOMPARE(r.getParam1(), 0.0);
        QCOMPARE(r.getParam2(), 0.0);
    }

    // The layout depends on the number of colours: a single one is an attribute of the element
    // itself, several become child elements.
    void colorsAreStoredByCount_data()
    {
        QTest::addColumn<QVector<QColor>>("colors");
        QTest::addColumn<bool>("asAttribute");
        QTest::newRow("one") << QVector<QColor>{QColor(238, 170, 34)} << true;
        QTest::newRow("two") << QVector<QColor>{Qt::red, Qt::green} << false;
        // Red and green occur twice, so dropping duplicates or changing the order would show.
        QTest::newRow("five (Ichimoku)")
            << QVector<QColor>{Qt::blue, Qt::red, Qt::green, Qt::red, Qt::green} << false;
    }

    void colorsAreStoredByCount()
    {
        QFETCH(QVector<QColor>, colors);
        QFETCH(bool, asAttribute);
        QDomDocument doc;
        const QDomElement element = saved(*record(colors), doc);

        const QDomNodeList children = element.elementsByTagName(QStringLiteral("color"));
        QCOMPARE(element.hasAttribute(QStringLiteral("color")), asAttribute);
        // For the single colour this means the attribute "#eeaa22" and no children; for two
        // colours, no attribute and two children.
        QCOMPARE(children.size(), asAttribute ? 0 : colors.size());
        if (asAttribute)
            QCOMPARE(element.attribute(QStringLiteral("color")), colors.constFirst().name());
        for (int i = 0; i < children.size(); ++i)
            QCOMPARE(children.at(i).toElement().attribute(QStringLiteral("color")), colors.at(i).name());

        const TIDataStoragePtr back = TIDataStorage::load(element);
        QCOMPARE(back->getColors(), colors);
        QVERIFY(back->isEqualTo(record(colors).data()));
    }

    void everySettingSurvivesSaveAndLoad()
    {
        const TIDataStoragePtr original = record();
        // Quotes, angle brackets and the ampersand must be escaped in an XML attribute, so this
        // name fails if the text is written raw.
        original->setName(QStringLiteral("MACD(12,26,9) \"<&>\""));
        // The sum is 0.30000000000000004 as a double, which needs 17 significant digits to be told
        // apart from 0.3.
        original->setParam0(0.1 + 0.2);
        QDomDocument doc;
        const QDomElement element = saved(*original, doc);
        // What goes through a file: serialised and parsed again.
        QDomDocument reread;
        QVERIFY(reread.setContent(doc.toByteArray(1)));
        const TIDataStoragePtr back = TIDataStorage::load(reread.documentElement());
        QCOMPARE(back->getName(), original->getName());
        // QCOMPARE lets doubles differ by about one part in 10^12. Six-digit text, which turns 1/3
        // into 0.333333, is still far outside that.
        QCOMPARE(back->getParam0(), original->getParam0());
        QCOMPARE(back->getParam1(), original->getParam1());
        QCOMPARE(back->getParam2(), original->getParam2());
        QVERIFY(back->isEqualTo(original.data()));
        // Without a QObject parent the returned pointer is the only owner; a parent would delete
        // the record as well.
        QVERIFY(back->parent() == nullptr);
    }

    void childrenWinOverTheAttribute()
    {
        // Children at any depth, in document order.
        QDomDocument doc;
        // The white attribute must give way as soon as there are colour children, so the result
        // has two entries and not three.
        const QDomElement element = parsed(QStringLiteral("<indicator type=\"0\" color=\"#ffffff\">"
                                                          "<color color=\"#010203\"/><color color=\"#040506\"/>"
                                                          "</indicator>"),
                                           doc);
        const TIDataStoragePtr r = TIDataStorage::load(element);
        QCOMPARE(r->getColors(), (QVector<QColor>{QColor(1, 2, 3), QColor(4, 5, 6)}));
    }

    void noColourAtAllReadsAsOneInvalidColour()
    {
        QDomDocument doc;
        const TIDataStoragePtr r = TIDataStorage::load(parsed(QStringLiteral("<indicator type=\"3\"/>"), doc));
        // With neither attribute nor child, loading still appends one entry, so the list is never
        // empty after this path.
        QCOMPARE(r->getColors().size(), 1);
        QVERIFY(!r->getColor(0).isValid());
        // QColor::name() gives "#000000" for an invalid colour, so the names alone cannot tell a
        // missing colour from black.
        QCOMPARE(r->getColorNames(), QStringList{QStringLiteral("#000000")});

        // A record saved without colours therefore does not come back equal.
        const TIDataStoragePtr none = record({});
        QDomDocument doc2;
        const TIDataStoragePtr back = TIDataStorage::load(saved(*none, doc2));
        QCOMPARE(back->getColors().size(), 1);
        QVERIFY(!back->isEqualTo(none.data()));
    }

    void malformedAttributesFallBack_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("tag");
        QTest::addColumn<double>("param0");
        QTest::addColumn<bool>("colorValid");
        // The flags are read as numbers, so the text "true" counts as 0 and gives false.
        QTest::newRow("active true is not a number")
            << "<i type=\"3\" active=\"true\" displayTag=\"true\" param0=\"14\" color=\"#102030\"/>" << 3 << false
            << false << 14.0 << true;
        // Any non-zero flag such as 2 is true, and 17, beyond the 16 kinds numbered 0 to 15, is
        // not reset to a known type.
        QTest::newRow("type 17 is kept") << "<i type=\"17\" active=\"1\" displayTag=\"2\"/>" << 17 << true << true
                                         << 0.0 << false;
        QTest::newRow("nothing") << "<i/>" << 0 << false << false << 0.0 << false;
        QTest::newRow("garbage") << "<i type=\"x\" active=\"\" param0=\"1,5\" color=\"notacolour\"/>" << 0 << false
                                 << false << 0.0 << false;
        QTest::newRow("colour keyword") << "<i color=\"teal\"/>" << 0 << false << false << 0.0 << true;
    }

    void malformedAttributesFallBack()
    {
        QFETCH(QString, xml);
        QDomDocument doc;
        const TIDataStoragePtr r = TIDataStorage::load(parsed(xml, doc));
        QTEST(int(r->getType()), "type");
        QTEST(r->isActive(), "active");
        QTEST(r->displayTag(), "tag");
        QTEST(r->getParam0(), "param0");
        // getColor also returns an invalid colour for an index outside the list, so this checks
        // validity only, not that an entry exists.
        QTEST(r->getColor(0).isValid(), "colorValid");
    }

    void streamAndTreeReadTheSame_data()
    {
        QTest::addColumn<QString>("xml");
        QTest::newRow("written") << "<indicator type=\"6\" name=\"BB(20,2,2)\" active=\"1\" param0=\"20\" "
                                    "param1=\"0.10000000000000001\" param2=\"2\" displayTag=\"1\" color=\"#775511\"/>";
        // Colour elements sit at two depths and one lacks its attribute, while the parent has an
        // attribute to override. Both loaders must find the same entries in the same order.
        QTest::newRow("children") << "<indicator type=\"13\" color=\"#ffffff\"><color color=\"#0000ff\"/>"
                                     "<x><color color=\"#ff0000\"/></x><color/></indicator>";
        QTest::newRow("nothing") << "<indicator/>";
        QTest::newRow("garbage") << "<indicator type=\"x\" active=\"true\" param1=\"1,5\" color=\"nope\">text</indicator>";
    }

    void streamAndTreeReadTheSame()
    {
        // The charts file is read as a stream, the default set as a tree.
        QFETCH(QString, xml);
        // Both %1 markers take the same text, giving two identical neighbours. A stream load that
        // ran past its own end tag would swallow the second one and leave only one record.
        const QString twice = QStringLiteral("<list>%1%1</list>").arg(xml);
        QDomDocument doc;
        QVERIFY(doc.setContent(twice));
        const TIDataStoragePtr fromTree = TIDataStorage::load(doc.documentElement().firstChildElement());

        QXmlStreamReader reader(twice);
        QVector<TIDataStoragePtr> fromStream;
        while (!reader.atEnd()) {
            // The reader is handed over standing on the start tag of the record.
            if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("indicator"))
                fromStream << TIDataStorage::load(reader);
        }
        // atEnd() also turns true after a parse error, so the loop ending does not by itself mean
        // the whole text was read.
        QVERIFY(!reader.hasError());
        QCOMPARE(fromStream.size(), 2); // the first read stops at its own end
        for (const TIDataStoragePtr &r : fromStream) {
            QCOMPARE(int(r->getType()), int(fromTree->getType()));
            QCOMPARE(r->getName(), fromTree->getName());
            QCOMPARE(r->isActive(), fromTree->isActive());
            QCOMPARE(r->displayTag(), fromTree->displayTag());
            QCOMPARE(r->getParam0(), fromTree->getParam0());
            QCOMPARE(r->getParam1(), fromTree->getParam1());
            QCOMPARE(r->getParam2(), fromTree->getParam2());
            QCOMPARE(r->getColors(), fromTree->getColors());
        }
    }

    void unknownTypeIsWrittenBackUnchanged()
    {
        QDomDocument doc;
        const TIDataStoragePtr r = TIDataStorage::load(parsed(QStringLiteral("<i type=\"17\"/>"), doc));
        QDomDocument out;
        QCOMPARE(saved(*r, out).attribute(QStringLiteral("type")), QStringLiteral("17"));
    }

    void settersEmitOnlyForAChange_data()
    {
        // The second setter repeats the value through a separate call, so a setter must compare
        // contents before it emits.
        QTest::addColumn<Setter>("set");
        QTest::addColumn<Setter>("setSame");
        QTest::newRow("type") << Setter([](TIDataStorage &r) { r.setType(TI::RSI); })
                              << Setter([](TIDataStorage &r) { r.setType(TI::RSI); });
        QTest::newRow("name") << Setter([](TIDataStorage &r) { r.setName(QStringLiteral("RSI(14)")); })
                              << Setter([](TIDataStorage &r) { r.setName(QStringLiteral("RSI(14)")); });
        QTest::newRow("active") << Setter([](TIDataStorage &r) { r.setActive(true); })
                                << Setter([](TIDataStorage &r) { r.setActive(true); });
        QTest::newRow("tag") << Setter([](TIDataStorage &r) { r.setDisplayTag(true); })
                             << Setter([](TIDataStorage &r) { r.setDisplayTag(true); });
        QTest::newRow("param0") << Setter([](TIDataStorage &r) { r.setParam0(14); })
                                << Setter([](TIDataStorage &r) { r.setParam0(14); });
        QTest::newRow("param1") << Setter([](TIDataStorage &r) { r.setParam1(0.02); })
                                << Setter([](TIDataStorage &r) { r.setParam1(0.02); });
        QTest::newRow("param2") << Setter([](TIDataStorage &r) { r.setParam2(-3); })
                                << Setter([](TIDataStorage &r) { r.setParam2(-3); });
        QTest::newRow("colour") << Setter([](TIDataStorage &r) { r.setColor(0, Qt::red); })
                                << Setter([](TIDataStorage &r) { r.setColor(0, Qt::red); });
    }

    void settersEmitOnlyForAChange()
    {
        QFETCH(Setter, set);
        QFETCH(Setter, setSame);
        TIDataStorage r;
        QSignalSpy updated(&r, &TIDataStorage::updated);
        set(r);
        QCOMPARE(updated.count(), 1);
        setSame(r);
        QCOMPARE(updated.count(), 1);
    }

    // The other side of the rule that only a change emits: NaN differs from the stored NaN, so two
    // identical calls give two signals.
    void aNaNParameterAlwaysEmits_data()
    {
        QTest::addColumn<Setter>("set");
        QTest::newRow("param0") << Setter([](TIDataStorage &r) { r.setParam0(kNaN); });
        QTest::newRow("param1") << Setter([](TIDataStorage &r) { r.setParam1(kNaN); });
        QTest::newRow("param2") << Setter([](TIDataStorage &r) { r.setParam2(kNaN); });
    }

    void aNaNParameterAlwaysEmits()
    {
        QFETCH(Setter, set);
        TIDataStorage r;
        QSignalSpy updated(&r, &TIDataStorage::updated);
        set(r);
        set(r);
        QCOMPARE(updated.count(), 2);
    }

    void setColorGrowsTheListAndEmitsOnce_data()
    {
        QTest::addColumn<QColor>("color");
        QTest::newRow("valid") << QColor(Qt::magenta);
        // The new entry equals the invalid colours used as filling, yet the list has grown, so the
        // signal is still due.
        QTest::newRow("invalid") << QColor();
    }

    void setColorGrowsTheListAndEmitsOnce()
    {
        QFETCH(QColor, color);
        TIDataStorage r;
        r.setColor(0, Qt::blue);
        QSignalSpy updated(&r, &TIDataStorage::updated);
        // From [blue], setting index 3 gives [blue, invalid, invalid, color]: three entries are
        // added but only one signal is sent.
        r.setColor(3, color);
        QCOMPARE(updated.count(), 1);
        QCOMPARE(r.getColors().size(), 4);
        QCOMPARE(r.getColor(0), QColor(Qt::blue));
        QVERIFY(!r.getColor(1).isValid());
        QVERIFY(!r.getColor(2).isValid());
        QCOMPARE(r.getColor(3), color);

        // A negative index is ignored: no signal and no change in size.
        r.setColor(-1, Qt::red);
        QCOMPARE(updated.count(), 1);
        QCOMPARE(r.getColors().size(), 4);
    }

    void colourOutsideTheListIsInvalid()
    {
        const TIDataStoragePtr r = record({Qt::red, Qt::green});
        // -1 and 2 are the first indexes outside a list of two, one on each side.
        QVERIFY(!r->getColor(-1).isValid());
        QVERIFY(!r->getColor(2).isValid());
        QCOMPARE(r->getColor(1), QColor(Qt::green));
        QCOMPARE(r->getColorNames(), (QStringList{QStringLiteral("#ff0000"), QStringLiteral("#00ff00")}));
    }

    void copyFromMakesAnEqualRecordSilently()
    {
        const TIDataStoragePtr original = record({Qt::blue, Qt::red, Qt::green, Qt::red, Qt::green});
        TIDataStorage copy;
        QSignalSpy updated(&copy, &TIDataStorage::updated);
        copy.copyFrom(original.data());
        // copyFrom bypasses the change signal, so whoever listens to updated() hears nothing of a
        // copy.
        QCOMPARE(updated.count(), 0);
        QVERIFY(copy.isEqualTo(original.data()));
        QVERIFY(original->isEqualTo(&copy));

        // Independent afterwards.
        copy.setColor(1, Qt::yellow);
        QCOMPARE(original->getColor(1), QColor(Qt::red));
        QVERIFY(!copy.isEqualTo(original.data()));
    }

    void isEqualToComparesEverySetting_data()
    {
        // Every row changes one setting of an otherwise equal pair, so a setting left out of the
        // comparison fails its own row.
        QTest::addColumn<Setter>("change");
        QTest::newRow("type") << Setter([](TIDataStorage &r) { r.setType(TI::EMA); });
        QTest::newRow("name") << Setter([](TIDataStorage &r) { r.setName(QStringLiteral("BB(20,2,3)")); });
        QTest::newRow("active") << Setter([](TIDataStorage &r) { r.setActive(false); });
        QTest::newRow("tag") << Setter([](TIDataStorage &r) { r.setDisplayTag(false); });
        QTest::newRow("colour") << Setter([](TIDataStorage &r) { r.setColor(0, Qt::black); });
        // Appends a second copy of the first colour. The lists then agree at index 0 and differ
        // only in length, 2 against 1, which a comparison stopping at the shorter list would miss.
        QTest::newRow("colour count") << Setter([](TIDataStorage &r) { r.setColor(1, r.getColor(0)); });
        QTest::newRow("param0") << Setter([](TIDataStorage &r) { r.setParam0(21); });
        QTest::newRow("param1") << Setter([](TIDataStorage &r) { r.setParam1(0.2); });
        QTest::newRow("param2") << Setter([](TIDataStorage &r) { r.setParam2(1); });
        QTest::newRow("NaN parameter") << Setter([](TIDataStorage &r) { r.setParam2(kNaN); });
    }

    void isEqualToComparesEverySetting()
    {
        QFETCH(Setter, change);
        const TIDataStoragePtr a = record();
        const TIDataStoragePtr b = record();
        // The pair must start out equal, or the inequality below would prove nothing about the
        // changed setting.
        QVERIFY(a->isEqualTo(b.data()));
        change(*b);
        QVERIFY(!a->isEqualTo(b.data()));
        QVERIFY(!b->isEqualTo(a.data()));
    }

    void aNaNRecordIsNotEqualToItsCopy()
    {
        const TIDataStoragePtr a = record();
        a->setParam1(kNaN);
        TIDataStorage copy;
        copy.copyFrom(a.data());
        // Shows that the NaN did arrive in the copy, so the inequality comes from comparing NaN
        // and not from a lost value.
        QVERIFY(std::isnan(copy.getParam1()));
        QVERIFY(!copy.isEqualTo(a.data()));
    }
};

// Runs with a QCoreApplication only; QColor needs no GUI application.
QTEST_GUILESS_MAIN(TestTIDataStorage)
#include "tst_tidatastorage.moc"
