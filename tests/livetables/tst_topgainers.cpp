/*
 * Runs checks on TopGainerModel through its public item-model interface, with signal spies
 * counting notifications. Each test builds its own model, so no state passes between tests. Most
 * of the work is in the data-driven test, which switches from a populated list to another index
 * and compares the rows, result count and signals; the others cover role names, notification on
 * writes, and the sample rows.
 */
#include <QtTest>

#include <topgainermodel.h>

#include <QAbstractItemModelTester>

// The placeholder top-gainers list: rows per selected list, the result count,
// and the ten-row sample.
class TestTopGainers : public QObject
{
    Q_OBJECT

    static QVariant cell(const TopGainerModel &model, int row, int role)
    {
        return model.data(model.index(row), role);
    }

private slots:
    // Qt Test runs the slot of the same name without the _data suffix once per row here. Indexes 3
    // and -1 lie outside the populated lists and must give an empty model, not leave the old rows.
    void rowsFollowTheSelectedList_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("rows");
        QTest::addRow("0") << 0 << 13;
        QTest::addRow("1") << 1 << 6;
        QTest::addRow("2") << 2 << 5;
        QTest::addRow("3") << 3 << 0;
        QTest::addRow("-1") << -1 << 0;
    }

    void rowsFollowTheSelectedList()
    {
        QFETCH(int, index);
        QFETCH(int, rows);
        TopGainerModel model;
        // Checks the model's consistency whenever it signals a change, and reports violations as
        // test failures.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setSelectedIndex(1); // something to replace
        // The spies are created after the first selection, so its signals are not counted below.
        QSignalSpy selected(&model, &TopGainerModel::selectedIndexChanged);
        QSignalSpy found(&model, &TopGainerModel::resultFoundChanged);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

        model.setSelectedIndex(index);
        QCOMPARE(model.rowCount(), rows);
        QCOMPARE(model.resultFound(), rows);
        QCOMPARE(model.selectedIndex(), index);
        // This holds for index 1 too, so selecting the current list again still notifies.
        QCOMPARE(selected.count(), 1);
        QCOMPARE(found.count(), 1);
        QCOMPARE(removed.count(), 1); // the six rows of list 1 at once
        // Rows are inserted one at a time: list 0 gives 13 signals, and an empty list gives none.
        QCOMPARE(inserted.count(), rows);
        for (int row = 0; row < rows; ++row) {
            QCOMPARE(cell(model, row, TopGainerModel::TimeRole).toString(), QStringLiteral("12:00"));
            QCOMPARE(cell(model, row, TopGainerModel::SymbolRole).toString(), QStringLiteral("CYTX"));
            QCOMPARE(cell(model, row, TopGainerModel::CoNameRole).toString(), QStringLiteral("Google"));
            QCOMPARE(cell(model, row, TopGainerModel::NetChangeRole).toString(), QStringLiteral("+2.01"));
            for (int role : {TopGainerModel::BidRole, TopGainerModel::AskRole, TopGainerModel::LastRole}) {
                QCOMPARE(cell(model, row, role).userType(), int(QMetaType::Double));
                QCOMPARE(cell(model, row, role).toDouble(), 529.78);
            }
            QCOMPARE(cell(model, row, TopGainerModel::ChangeRole).toString(), QStringLiteral("+2.01"));
            QCOMPARE(cell(model, row, TopGainerModel::VolumeRole).toDouble(), 52.978);
            QCOMPARE(cell(model, row, TopGainerModel::TradesRole).toDouble(), 52.978);
        }
        // Valid rows end at rows - 1, so this asks one past the end.
        QVERIFY(!cell(model, rows, TopGainerModel::TimeRole).isValid());
        // Custom roles start at Qt::UserRole + 1 and end at TradesRole; the neighbours on both
        // sides must yield an invalid QVariant.
        QVERIFY(!cell(model, 0, Qt::UserRole).isValid());
        QVERIFY(!cell(model, 0, TopGainerModel::TradesRole + 1).isValid());

        // The same list again: the same rows, rebuilt.
        model.setSelectedIndex(index);
        QCOMPARE(model.rowCount(), rows);
        // The spy still holds the signal from the first switch, so 2 means one more.
        QCOMPARE(found.count(), 2);
    }

    void roleNames()
    {
        TopGainerModel model;
        const QHash<int, QByteArray> names = model.roleNames();
        const QList<QByteArray> expected{"time", "symbol", "coName", "netChange", "bid",
                                         "ask",  "last",   "change", "volume",    "trades"};
        QCOMPARE(names.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(names.value(Qt::UserRole + 1 + i), expected.at(i));
    }

    void resultFoundAlwaysNotifies()
    {
        TopGainerModel model;
        QSignalSpy found(&model, &TopGainerModel::resultFoundChanged);
        // setProperty() returns true only for a declared property that accepts the value, so a
        // misspelt name would fail here.
        QVERIFY(model.setProperty("resultFound", 0));
        QVERIFY(model.setProperty("resultFound", 0));
        QCOMPARE(found.count(), 2);
    }

    void dummyKeepsTheResultCount()
    {
        TopGainerModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setSelectedIndex(2);
        QSignalSpy found(&model, &TopGainerModel::resultFoundChanged);
        QSignalSpy selected(&model, &TopGainerModel::selectedIndexChanged);
        model.dummy();
        QCOMPARE(model.rowCount(), 10);
        // The count stays at the 5 of list 2 although ten rows are now present.
        QCOMPARE(model.resultFound(), 5);
        QCOMPARE(model.selectedIndex(), 2);
        QCOMPARE(found.count() + selected.count(), 0);

        const QList<QPair<double, double>> sample{
            {560.32, 520.978},  {521.978, 52.978},  {152.978, 552.978}, {720.978, 252.978},   {500, 652.978},
            {500.1, 852.978},   {499.999, 522.978}, {600, 52.5978},     {600.00001, 152.978}, {599.9999, 1252.978},
        };
        for (int row = 0; row < 10; ++row) {
            QCOMPARE(cell(model, row, TopGainerModel::SymbolRole).toString(), QStringLiteral("CYTX"));
            // QCOMPARE compares doubles with a relative tolerance of about one in 10^12, so 600
            // and 600.00001 still count as different.
            QCOMPARE(cell(model, row, TopGainerModel::VolumeRole).toDouble(), sample.at(row).first);
            QCOMPARE(cell(model, row, TopGainerModel::TradesRole).toDouble(), sample.at(row).second);
        }
    }
};

QTEST_MAIN(TestTopGainers)
#include "tst_topgainers.moc"
