/*
 * Checks how quotes become rows, arrival bars and visualizer calls, with time supplied by a fixed
 * clock that each test moves by hand. A quote is emitted as the provider's signal; the model
 * announces it through gotData at once but changes its rows only at a commit, which the tests
 * invoke by name. The display tests pass arrivals in directly, then tick and paint into an image
 * whose pixels are compared by exact colour. Moving the clock alone is not enough there: a tick
 * must follow before positions and scale are read. Models refer to the provider and to the
 * fixture's listing, so they are destroyed before the provider goes.
 */
#include <QtTest>

#include <booksummarymodel.h>
#include <booksummaryvisualizemodel.h>
#include <formatnumeric.h>
#include <level2datastore.h>
#include <level2displaywidget.h>
#include <marketdataprovider.h>
#include <timezone.h>

#include <QAbstractItemModelTester>
#include <QImage>
#include <QPainter>
#include <QQuickItem>
#include <QRandomGenerator>

#include <map>
#include <memory>

#include "../core/fixedclock.h"
#include "../core/serialmessagehandler.h"

// The Level II book side model, the arrival display and the visualizer
// bridge. The provider is the data layer without its start-up: the test
// plays its Level II signals and fills its book store itself.
namespace {

// An arbitrary but constant day, so that results do not depend on when the tests run; the midnight
// test steps to the day after it.
const QDate kDay(2024, 6, 12);

void standAt(const QTime &localTime, const QDate &date = kDay)
{
    // The time is static state shared by the whole run. It takes effect only once initTestCase has
    // installed the test clock, and init puts it back to 10:00 before each test.
    FixedClock::s_now = QDateTime(date, localTime, Qt::LocalTime);
}

int stampAt(const QTime &localTime)
{
    // Only the time of day enters a stamp, never the date: 09:31:02.250 gives 34,262,250 ms plus
    // the offset. Stamps therefore drop back at midnight, which the display has to cope with.
    return localTime.msecsSinceStartOfDay() + BookSummaryModel::STAMP_OFFSET_MS;
}

// The model's rows as the signals told them: a view that trusts the
// insert and remove notices holds exactly this.
class NoticedRows : public QObject
{
public:
    // Starts empty without reading the model, so it must be attached while the model has no rows;
    // otherwise the copy is wrong until the next reset.
    explicit NoticedRows(QAbstractItemModel *model)
        : model(model)
    {
        // The notice comes after the insertion, so the new rows can already be read at their final
        // positions. Going upwards from first keeps each insert position valid within the copy.
        connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
            for (int row = first; row <= last; ++row)
                rows.insert(row, mmidAt(row));
        });
        // The notice's last row is inclusive while erase takes an exclusive end, hence the + 1.
        // The model is not asked for anything, because the rows are already gone from it.
        connect(model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &, int first, int last) {
            rows.erase(rows.begin() + first, rows.begin() + last + 1);
        });
        // Inserts, removals and resets are the sole changes followed. A model that put another
        // market maker into an existing row with just dataChanged would leave this copy different,
        // and the comparison would fail.
        connect(model, &QAbstractItemModel::modelReset, this, [this] {
            rows.clear();
            for (int row = 0; row < this->model->rowCount(); ++row)
                rows.append(mmidAt(row));
        });
    }

    QStringList rows;

private:
    QString mmidAt(int row) const { return model->data(model->index(row, 0), BookSummaryModel::MmidRole).toString(); }

    // Not owned. The connections use this object as their context, so they end when either side is
    // destroyed.
    QAbstractItemModel *model;
};

// A QML-callable target for the visualizer that keeps what it was sent,
// exactly as it came.
class RecordingTarget : public QQuickItem
{
    Q_OBJECT
public:
    // Q_INVOKABLE lets the method be called by name through the meta-object. The whole list
    // arrives in one QVariant and is appended as one element, so the size of labels counts calls,
    // not labels.
    Q_INVOKABLE void setVisualizeLabels(const QVariant &labels) { this->labels.append(labels); }
    Q_INVOKABLE void addData2Visualizer(const QVariant &color, const QVariant &values)
    {
        series.append(qMakePair(color, values));
    }

    QVariantList labels;
    QList<QPair<QVariant, QVariant>> series;
};

// The arrival display at a size, ticked and painted by hand.
struct Display
{
    // The width also sets the time span shown: at 50 px a second, 500 px hold 10 s and 100 px hold
    // 2 s.
    Display(int width, int height) { widget.setSize(QSizeF(width, height)); }

    // Calls the timer slot by name, so ageing and rescaling happen exactly when a test asks. A
    // failed QVERIFY here returns from this helper only; the calling test runs on but is marked as
    // failed.
    void tick() { QVERIFY(QMetaObject::invokeMethod(&widget, "onTimer")); }

    QImage paint()
    {
        // The image starts uninitialised, so it is filled before painting; white is also what the
        // tests take to mean nothing drawn. The painter is ended before the image is handed out.
        QImage image(int(widget.width()), int(widget.height()), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        widget.paint(&painter);
        painter.end();
        return image;
    }

    Level2DisplayWidget widget;
};

// Compared exactly, so a pixel blended with its background by smoothing counts as none of these
// colours.
const QColor kAxis(132, 136, 145);
const QColor kAsk(0, 128, 0);
const QColor kBid(255, 0, 0);

bool isColor(const QImage &image, int x, int y, const QColor &color)
{
    // The bounds test comes first because pixel() must not be called with a position outside the
    // image. Alpha takes no part in the comparison that matters here, since the image is filled
    // opaque.
    return image.rect().contains(x, y) && QColor(image.pixel(x, y)).rgb() == color.rgb();
}

// The rows of a column painted in a colour, top to bottom.
QList<int> rowsIn(const QImage &image, int x, const QColor &color)
{
    // Rows are collected in ascending order, so first() is the top edge of what is painted and
    // last() the bottom. Callers that use either need a non-empty result.
    QList<int> result;
    for (int y = 0; y < image.height(); ++y) {
        if (isColor(image, x, y, color))
            result.append(y);
    }
    return result;
}

// The columns with a colour anywhere.
QList<int> columnsWith(const QImage &image, const QColor &color)
{
    // Ascending as well, so first() is the left edge of the leftmost bar in that colour.
    QList<int> result;
    for (int x = 0; x < image.width(); ++x) {
        if (!rowsIn(image, x, color).isEmpty())
            result.append(x);
    }
    return result;
}

// The height of the bar whose left edge is at x: its painted rows reach the
// bottom of the item.
int barHeightAt(const QImage &image, int x, const QColor &color)
{
    // Looks one pixel inside the bar, away from its edge. With a 100 px image and a 20 px bar,
    // rows 80 to 99 match, the last is the bottom row, and the result is 20. An ask bar whose foot
    // is covered by a bid bar yields 0, so tests of such a bar use rowsIn instead.
    const QList<int> rows = rowsIn(image, x + 1, color);
    if (rows.isEmpty() || rows.last() != image.height() - 1)
        return 0;
    return rows.size();
}

} // namespace

// QTest runs the private slots; init and cleanup surround each test function and each of its data
// rows, so every row gets its own provider and models.
class TestBookSummary : public QObject
{
    Q_OBJECT

    std::unique_ptr<MarketDataProvider> provider;
    // The tab's listing, which the models follow by reference.
    ListingId tabListing;
    // Owns the models and their testers; the pointers makeModel returns are valid until cleanup
    // empties this.
    std::vector<std::unique_ptr<QObject>> keep;

    BookSummaryModel *makeModel(bool bidSide)
    {
        // The model receives tabListing itself, not a copy, so assigning to the member changes
        // which listing the model follows. The attached tester fails the running test whenever the
        // model's structure or notices are inconsistent.
        auto *model = new BookSummaryModel(provider.get(), tabListing, bidSide);
        keep.emplace_back(model);
        keep.emplace_back(new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::QtTest));
        return model;
    }

    void quote(const QString &mmid, float price, bool bid, int size, ListingId listing = ListingId(7))
    {
        // Plays an arrival for the listing that init sets, unless another is named. Nothing is
        // written to the book store here; tests that need a stored book fill it through
        // updateData.
        emit provider->level2DataArrived(listing, mmid, price, bid, size);
    }

    // Applies pending quotes without waiting for the model's own timer. That timer cannot
    // interfere in tests that never run the event loop, so checks made before a commit are stable.
    static void commit(BookSummaryModel *model) { QVERIFY(QMetaObject::invokeMethod(model, "commitChanges")); }

    static QStringList mmids(const BookSummaryModel *model)
    {
        QStringList result;
        for (int row = 0; row < model->rowCount(); ++row)
            result << model->data(model->index(row), BookSummaryModel::MmidRole).toString();
        return result;
    }

    static QString cell(const BookSummaryModel *model, int row, int role)
    {
        return model->data(model->index(row), role).toString();
    }

private slots:
    void initTestCase()
    {
        // The clock must be installed before any model or display asks for the time. The fixed
        // locale keeps expected price texts such as "10.05" independent of the machine's settings.
        SerialMessageHandler::install();
        TimeZone::setClock(&FixedClock::testClock);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        standAt(QTime(10, 0));
    }

    void init()
    {
        // A fresh provider carries no book or connection over from the previous test, and the
        // listing and clock are restored because tests change both.
        provider = std::make_unique<MarketDataProvider>(MarketDataProvider::WithoutStartUp);
        tabListing = ListingId(7);
        standAt(QTime(10, 0));
    }

    void cleanup()
    {
        // Models go first: they were built with a raw pointer to the provider and must not outlive
        // it.
        keep.clear();
        provider.reset();
    }

    // Undoes the installation in initTestCase, so the test clock does not stay in use after the
    // last test.
    void cleanupTestCase() { TimeZone::setClock(nullptr); }

    // ---- Book side model -------------------------------------------------

    void orderAcrossPriceLevels_data()
    {
        QTest::addColumn<bool>("bidSide");
        QTest::addColumn<QStringList>("expected");
        // Bids run from the highest price down, asks from the lowest up. At the shared price of
        // 10.00, R, quoted after Q, is expected above it on both sides.
        QTest::addRow("bid") << true << QStringList{"P", "R", "Q"};
        QTest::addRow("ask") << false << QStringList{"R", "Q", "P"};
    }

    void orderAcrossPriceLevels()
    {
        QFETCH(bool, bidSide);
        QFETCH(QStringList, expected);
        BookSummaryModel *model = makeModel(bidSide);
        quote("P", 10.05f, bidSide, 100);
        quote("Q", 10.00f, bidSide, 200);
        quote("R", 10.00f, bidSide, 300);
        QCOMPARE(model->rowCount(), 0); // nothing before the commit
        commit(model);
        QCOMPARE(mmids(model), expected);

        // Two levels: the first row's colour, the equal prices share the next.
        const int firstLevelRows = bidSide ? 1 : 2;
        // For bids P stands alone on the first level at 10.05; for asks R and Q share it at 10.00
        // and P drops to the second.
        for (int row = 0; row < 3; ++row) {
            const QColor wanted = row < firstLevelRows ? QColor(91, 180, 114, 255) : QColor(248, 90, 85, 255);
            QCOMPARE(model->getRowColor(row), wanted);
        }
        // BidRole carries the price on the ask side too, despite its name.
        QCOMPARE(cell(model, 0, BookSummaryModel::BidRole), bidSide ? QStringLiteral("10.05") : QStringLiteral("10.00"));
        QCOMPARE(model->data(model->index(0), BookSummaryModel::SizeRole).toInt(), bidSide ? 100 : 300);
        // Rows just outside the three present, and a role past the last one tested, must give
        // invalid values rather than data from a neighbour.
        QVERIFY(!model->getRowColor(3).isValid());
        QVERIFY(!model->getRowColor(-1).isValid());
        QVERIFY(!model->data(model->index(0), BookSummaryModel::SizeRole + 1).isValid());
    }

    void colourAndAlphaByPriceLevel_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QColor>("colour");
        // The four colours repeat while the alpha falls with each round, the fourth colour staying
        // stronger than the other three. Level 8 is table[7 % 4], the fourth colour, with alpha
        // 170; level 9 is the first colour again with alpha 85.
        const QColor table[] = {{91, 180, 114}, {248, 90, 85}, {250, 213, 84}, {88, 179, 243}};
        const int alphas[] = {255, 255, 255, 255, 127, 127, 127, 170, 85, 85, 85, 127};
        for (int level = 1; level <= 12; ++level) {
            QColor colour = table[(level - 1) % 4];
            colour.setAlpha(alphas[level - 1]);
            QTest::addRow("L=%d", level) << level << colour;
        }
    }

    void colourAndAlphaByPriceLevel()
    {
        QFETCH(int, level);
        QFETCH(QColor, colour);
        QCOMPARE(BookSummaryModel::levelColor(level), colour);

        // Twelve levels with two market makers on each: the rows of a level
        // share its colour.
        BookSummaryModel *model = makeModel(true);
        // Level 1 is the best bid, 19.99, and each further level is a cent lower. With two rows
        // per level, level 5 occupies rows 8 and 9, which is what 2 * (level - 1) and the row
        // after it select.
        for (int l = 1; l <= 12; ++l) {
            quote(QStringLiteral("A%1").arg(l, 2, 10, QLatin1Char('0')), 20.0f - l * 0.01f, true, 100);
            quote(QStringLiteral("B%1").arg(l, 2, 10, QLatin1Char('0')), 20.0f - l * 0.01f, true, 100);
        }
        commit(model);
        QCOMPARE(model->rowCount(), 24);
        QCOMPARE(model->getRowColor(2 * (level - 1)), colour);
        QCOMPARE(model->getRowColor(2 * (level - 1) + 1), colour);
    }

    void sizeAndPriceZero_data()
    {
        QTest::addColumn<float>("price");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("announced");
        // The announcement depends on the size alone: price 0 with size 300 is still announced
        // once, while size 0 is not, whatever the price.
        QTest::addRow("size 0") << 10.02f << 0 << 0;
        QTest::addRow("price 0") << 0.0f << 300 << 1;
        QTest::addRow("both 0") << 0.0f << 0 << 0;
    }

    // The market maker leaves the side at the next commit; a size is still
    // announced to the arrival display.
    void sizeAndPriceZero()
    {
        QFETCH(float, price);
        QFETCH(int, size);
        QFETCH(int, announced);
        BookSummaryModel *model = makeModel(true);
        quote("NITE", 10.01f, true, 100);
        quote("ARCA", 10.00f, true, 200);
        commit(model);
        QCOMPARE(mmids(model), (QStringList{"NITE", "ARCA"}));

        QSignalSpy gotData(model, &BookSummaryModel::gotData);
        quote("NITE", price, true, size);
        QCOMPARE(gotData.count(), announced);
        if (announced)
            QCOMPARE(gotData.first().at(0).toInt(), size);
        QCOMPARE(mmids(model), (QStringList{"NITE", "ARCA"})); // until the commit
        commit(model);
        QCOMPARE(mmids(model), QStringList{"ARCA"});
        // With NITE gone, ARCA becomes the best level and must take the first level's colour, so
        // colours are worked out again after a removal.
        QCOMPARE(model->getRowColor(0), QColor(91, 180, 114, 255));
    }

    void gotDataStampsTheArrival()
    {
        BookSummaryModel *model = makeModel(false);
        QSignalSpy gotData(model, &BookSummaryModel::gotData);
        // The clock moves before the quote, so the stamp must come from the moment of arrival and
        // not from the model's creation at 10:00.
        standAt(QTime(9, 31, 2, 250));
        quote("EDGX", 10.10f, false, 400);
        QCOMPARE(gotData.count(), 1);
        QCOMPARE(gotData.first().at(0).toInt(), 400);
        QCOMPARE(gotData.first().at(1).toInt(), stampAt(QTime(9, 31, 2, 250)));
    }

    void twoUpdatesOfOneMakerInAPeriod()
    {
        BookSummaryModel *model = makeModel(true);
        QSignalSpy gotData(model, &BookSummaryModel::gotData);
        // Each update is announced separately, yet the commit keeps just the later one: a single
        // inserted row with 10.03 and 500, and no trace of 10.01.
        quote("NITE", 10.01f, true, 100);
        quote("NITE", 10.03f, true, 500);
        QCOMPARE(gotData.count(), 2);
        QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
        commit(model);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(cell(model, 0, BookSummaryModel::BidRole), QStringLiteral("10.03"));
        QCOMPARE(model->data(model->index(0), BookSummaryModel::SizeRole).toInt(), 500);
    }

    void lowerCaseMmidReplacesTheUpperCaseRow()
    {
        BookSummaryModel *model = makeModel(true);
        quote("NITE", 10.01f, true, 100);
        quote("ARCA", 10.00f, true, 100);
        commit(model);
        // Were the case kept, the commit would leave three rows. Instead the quote replaces
        // NITE's, and at 9.99 the row moves below ARCA's 10.00.
        quote("nite", 9.99f, true, 700);
        commit(model);
        QCOMPARE(mmids(model), (QStringList{"ARCA", "NITE"}));
        QCOMPARE(model->data(model->index(1), BookSummaryModel::SizeRole).toInt(), 700);
    }

    void updatesOfOtherListingsAndSidesAreIgnored()
    {
        BookSummaryModel *model = makeModel(true);
        QSignalSpy gotData(model, &BookSummaryModel::gotData);
        quote("NITE", 10.01f, false, 100);              // the other side
        quote("ARCA", 10.01f, true, 100, ListingId(8)); // another listing
        // Now the quote's listing equals the tab's, both being unset, so a plain comparison would
        // let it through. The listing is restored before the commit, so that a wrongly accepted
        // quote would have its chance to appear.
        tabListing = ListingId();
        quote("EDGX", 10.01f, true, 100, ListingId()); // no listing at all
        tabListing = ListingId(7);
        commit(model);
        QCOMPARE(gotData.count(), 0);
        QCOMPARE(model->rowCount(), 0);
    }

    void commitWithNothingPendingSignalsNothing()
    {
        BookSummaryModel *model = makeModel(true);
        quote("NITE", 10.01f, true, 100);
        commit(model);
        // The spies are created after the first commit, so they count only what the empty second
        // one causes.
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
        QSignalSpy colour(model, &BookSummaryModel::colorUpdateChanged);
        QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
        const bool before = model->doColorUpdate();
        commit(model);
        QCOMPARE(changed.count() + colour.count() + inserted.count() + removed.count(), 0);
        QCOMPARE(model->doColorUpdate(), before);

        // A commit that applies something flips the flag and touches every row.
        quote("ARCA", 10.00f, true, 100);
        commit(model);
        QCOMPARE(colour.count(), 1);
        QCOMPARE(model->doColorUpdate(), !before);
        // NITE was already there and ARCA is new, so two rows stand after this commit and two
        // dataChanged signals are expected.
        QCOMPARE(changed.count(), 2);
    }

    void writingColorUpdateFlipsIt()
    {
        BookSummaryModel *model = makeModel(true);
        QSignalSpy colour(model, &BookSummaryModel::colorUpdateChanged);
        QVERIFY(!model->doColorUpdate());
        // The written value is ignored: writing false turns the flag to true, and writing true
        // then turns it back to false. Each write signals the change.
        QVERIFY(model->setProperty("colorUpdate", false));
        QVERIFY(model->doColorUpdate());
        QVERIFY(model->setProperty("colorUpdate", true));
        QVERIFY(!model->doColorUpdate());
        QCOMPARE(colour.count(), 2);
    }

    void setListingIdResetsAndReloads()
    {
        Level2Datastore *books = provider->level2Datastore();
        // Two bids and two asks, with NITE on both sides, so a bid model that failed to filter by
        // side would show up in the counts and rows below.
        books->updateData(ListingId(9), "NITE", 20.10f, true, 300);
        books->updateData(ListingId(9), "NITE", 20.14f, false, 100);
        books->updateData(ListingId(9), "ARCA", 20.12f, true, 500);
        books->updateData(ListingId(9), "EDGX", 20.15f, false, 200);

        BookSummaryModel *model = makeModel(true);
        quote("CDEL", 10.01f, true, 100);
        commit(model);
        QCOMPARE(model->rowCount(), 1);
        quote("UBSS", 10.02f, true, 100); // pending for the old listing

        QSignalSpy reset(model, &QAbstractItemModel::modelReset);
        QSignalSpy layout(model, &QAbstractItemModel::layoutChanged);
        QSignalSpy gotData(model, &BookSummaryModel::gotData);
        // Switching drops the shown rows and the pending quotes as well: neither CDEL nor UBSS may
        // appear after the next commit. The new book is queued like live quotes, which is why the
        // rows stay empty until then.
        model->setListingId(ListingId(9));
        QCOMPARE(tabListing, ListingId(9)); // through the reference
        QCOMPARE(reset.count(), 1);
        QCOMPARE(layout.count(), 1);
        QCOMPARE(model->rowCount(), 0); // until the next commit
        QCOMPARE(gotData.count(), 2);   // one per bid entry of the new book
        commit(model);
        QCOMPARE(mmids(model), (QStringList{"ARCA", "NITE"}));

        // The book as it stands when the provider asks the views to reload.
        books->updateData(ListingId(9), "CDEL", 20.13f, true, 100);
        // The store was changed without a quote signal from the test, so this request is what
        // makes the model read the book again; CDEL at 20.13 then leads.
        emit provider->updateLevel2();
        commit(model);
        QCOMPARE(mmids(model), (QStringList{"CDEL", "ARCA", "NITE"}));
    }

    void setListingIdWithoutBookLeavesTheModelEmpty()
    {
        BookSummaryModel *model = makeModel(false);
        quote("NITE", 10.01f, false, 100);
        commit(model);
        QSignalSpy gotData(model, &BookSummaryModel::gotData);
        // Nothing was stored for this listing, so the old row must vanish with nothing to take its
        // place and nothing to announce.
        model->setListingId(ListingId(12));
        commit(model);
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(gotData.count(), 0);
    }

    // Random updates, many commits: after each, the rows the notices describe
    // are the model's rows, ordered by price, one per market maker that still
    // quotes the side, with the latest price and size.
    void noticesFollowEveryCommit_data()
    {
        QTest::addColumn<bool>("bidSide");
        QTest::addRow("bid") << true;
        QTest::addRow("ask") << false;
    }

    void noticesFollowEveryCommit()
    {
        QFETCH(bool, bidSide);
        BookSummaryModel *model = makeModel(bidSide);
        NoticedRows noticed(model);
        // The constant seed repeats the same sequence on every run, so a failure can be
        // reproduced.
        QRandomGenerator random(31);
        const QStringList makers{"NITE", "ARCA", "EDGX", "CDEL", "UBSS", "GSCO", "MSCO", "BATS", "SUSQ", "VIRT"};
        // The reference result, keyed by the upper-case identifier as the model's rows are; a
        // later update in the same round overwrites an earlier one.
        std::map<QString, std::pair<float, int>> expected;
        for (int round = 0; round < 60; ++round) {
            // Between 0 and 11 updates, so a round may also commit with nothing pending.
            const int updates = random.bounded(12);
            for (int u = 0; u < updates; ++u) {
                QString mmid = makers.at(random.bounded(makers.size()));
                if (random.bounded(5) == 0)
                    mmid = mmid.toLower();
                // Just six prices, 10.00 to 10.05, for ten makers, so equal prices occur often and
                // both grouping and moves between levels are exercised.
                float price = 10.0f + random.bounded(6) * 0.01f;
                int size = 100 * (1 + random.bounded(9));
                // Of ten equally likely values, one removes the maker by size 0 and one by price
                // 0; both must erase it from the reference too.
                const int odd = random.bounded(10);
                if (odd == 0)
                    size = 0;
                else if (odd == 1)
                    price = 0;
                quote(mmid, price, bidSide, size);
                if (size == 0 || price == 0)
                    expected.erase(mmid.toUpper());
                else
                    expected[mmid.toUpper()] = {price, size};
            }
            commit(model);
            // Checked first, since it shows whether the insert and remove notices alone are enough
            // to rebuild the model's current order.
            QCOMPARE(noticed.rows, mmids(model));
            QCOMPARE(model->rowCount(), int(expected.size()));
            float previous = 0;
            for (int row = 0; row < model->rowCount(); ++row) {
                const QString mmid = cell(model, row, BookSummaryModel::MmidRole);
                QVERIFY2(expected.count(mmid), qPrintable(mmid));
                const float price = expected[mmid].first;
                QCOMPARE(cell(model, row, BookSummaryModel::BidRole), FormatNumeric::movingDecimals(price, 2, 4, true, false));
                QCOMPARE(model->data(model->index(row), BookSummaryModel::SizeRole).toInt(), expected[mmid].second);
                if (row > 0) {
                    // Exact float comparison is sound here because equal prices come from the same
                    // expression. With at most six levels, neighbouring ones always differ in
                    // colour, even where the palette starts over between levels 4 and 5.
                    QVERIFY(bidSide ? price <= previous : price >= previous);
                    // A new price level changes the colour, an equal price keeps it.
                    QCOMPARE(model->getRowColor(row) == model->getRowColor(row - 1), price == previous);
                }
                previous = price;
            }
        }
    }

    void timerCommitsOnceASecond()
    {
        BookSummaryModel *model = makeModel(true);
        quote("NITE", 10.01f, true, 100);
        QSignalSpy colour(model, &BookSummaryModel::colorUpdateChanged);
        // Runs the event loop, so the model's own timer can fire; no commit is invoked by hand. It
        // returns as soon as the signal arrives, and the 3 s are only an upper limit.
        QVERIFY(colour.wait(3000));
        QCOMPARE(model->rowCount(), 1);
    }

    // ---- Arrival display -----------------------------------------------

    void axisTicks_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<int>>("ticks");
        // The rows pin the boundary: the tick at 50 appears once 15 px are left from it to the
        // right edge, so at 65 px and not at 64. In the same way 215 px just admit the tick at
        // 200.
        QTest::addRow("64 px") << 64 << QList<int>{};
        QTest::addRow("65 px") << 65 << QList<int>{50};
        QTest::addRow("215 px") << 215 << QList<int>{50, 100, 150, 200};
    }

    void axisTicks()
    {
        QFETCH(int, width);
        QFETCH(QList<int>, ticks);
        Display display(width, 41);
        const QImage image = display.paint();
        // A tick runs 7 px up from the bottom edge.
        QList<int> found;
        // A tick must fill rows 34 to 40, the bottom 7 of 41. Columns without one may not show the
        // axis colour even in the bottom row, so there is no line joining the ticks.
        for (int x = 0; x < width; ++x) {
            bool tick = true;
            for (int y = 34; y <= 40; ++y)
                tick = tick && isColor(image, x, y, kAxis);
            if (tick)
                found.append(x);
            else
                QVERIFY(!isColor(image, x, 40, kAxis));
        }
        QCOMPARE(found, ticks);
        // A label above each tick ("1s", "2s", ...), nothing anywhere else.
        for (int x = 0; x < width; ++x) {
            for (int y = 0; y < 28; ++y) {
                const bool inked = QColor(image.pixel(x, y)).rgb() != QColor(Qt::white).rgb();
                // Ink is allowed from the tick's column up to 19 px to its right; text outside
                // that band counts as misplaced.
                const bool underLabel = std::any_of(ticks.begin(), ticks.end(),
                                                    [x](int tick) { return x >= tick && x < tick + 20; });
                if (inked && !underLabel)
                    QFAIL(qPrintable(QStringLiteral("ink at %1,%2").arg(x).arg(y)));
            }
        }
        // The check above would pass with no labels at all, so each tick must also have some ink.
        // The bound on x matters at 65 px, where the band of the tick at 50 is cut off at column
        // 64.
        for (int tick : ticks) {
            bool inked = false;
            for (int x = tick; x < tick + 20 && x < width; ++x)
                for (int y = 10; y < 29; ++y)
                    inked = inked || QColor(image.pixel(x, y)).rgb() != QColor(Qt::white).rgb();
            QVERIFY2(inked, qPrintable(QStringLiteral("no label at %1").arg(tick)));
        }
    }

    void barsMoveAtFiftyPixelsASecond()
    {
        Display display(500, 100);
        standAt(QTime(10, 0));
        display.widget.askDataArrived(100, BookSummaryModel::currentStamp());
        // A new bar is 4 px wide and starts at the left edge; its age times 50 px a second then
        // moves it, so 2.5 s put its left edge at 125.
        QCOMPARE(columnsWith(display.paint(), kAsk), (QList<int>{0, 1, 2, 3}));
        standAt(QTime(10, 0, 1));
        display.tick();
        QCOMPARE(columnsWith(display.paint(), kAsk), (QList<int>{50, 51, 52, 53}));
        standAt(QTime(10, 0, 2, 500));
        display.tick();
        QCOMPARE(columnsWith(display.paint(), kAsk), (QList<int>{125, 126, 127, 128}));
    }

    // Bid bars are red and lie over ask bars.
    void firstRescaleFromTheInitialScale()
    {
        Display display(300, 100);
        display.widget.askDataArrived(250, BookSummaryModel::currentStamp());
        display.widget.bidDataArrived(50, BookSummaryModel::currentStamp());
        // 2 px and 1 px: the bid bar covers the bottom row of the ask bar.
        QImage image = display.paint();
        QCOMPARE(rowsIn(image, 1, kAsk), QList<int>{98});
        QCOMPARE(rowsIn(image, 1, kBid), QList<int>{99});

        display.tick();
        image = display.paint();
        // The ask bar's visible part is the 80 rows above the bid bar. Its height is read with
        // rowsIn because its bottom rows are red.
        QCOMPARE(barHeightAt(image, 0, kBid), 20);             // 50 of 250 of 100 px
        QCOMPARE(rowsIn(image, 1, kAsk).first(), 0);           // the largest fills the height
        QCOMPARE(rowsIn(image, 1, kAsk).size(), 100 - 20);
    }

    void windowOfTenSecondsAt500Pixels()
    {
        Display display(500, 100);
        standAt(QTime(10, 0));
        display.widget.askDataArrived(100, BookSummaryModel::currentStamp());
        standAt(QTime(10, 0, 5));
        display.widget.bidDataArrived(50, BookSummaryModel::currentStamp());
        standAt(QTime(10, 0, 10));
        display.tick();
        // The older, larger arrival is exactly 10 s old: still held, so the
        // bid bar is half its height.
        QCOMPARE(barHeightAt(display.paint(), 250, kBid), 50);
        standAt(QTime(10, 0, 10, 1));
        display.tick();
        // Older than the window: gone, and the bid bar fills the height.
        QCOMPARE(barHeightAt(display.paint(), 250, kBid), 100);
    }

    void remainingBarsGrowWhenTheLargestExpires()
    {
        Display display(100, 80); // a window of 2 s
        standAt(QTime(10, 0));
        display.widget.askDataArrived(200, BookSummaryModel::currentStamp());
        standAt(QTime(10, 0, 1));
        display.widget.askDataArrived(100, BookSummaryModel::currentStamp());
        display.widget.bidDataArrived(50, BookSummaryModel::currentStamp());
        display.tick();
        QImage image = display.paint();
        // Before the expiry 200 is the largest size and fills the 80 px; the bid of 50 gets 50 /
        // 200 of them, which is 20.
        QCOMPARE(barHeightAt(image, 50, kAsk), 80);
        QCOMPARE(barHeightAt(image, 0, kBid), 20);

        standAt(QTime(10, 0, 2, 100));
        display.tick();
        image = display.paint();
        // The first arrival is 2.1 s old and beyond the 2 s window. The other two are 1.1 s old,
        // so their left edge is at 55 and column 56 lies inside them.
        QCOMPARE(rowsIn(image, 56, kAsk).first(), 0); // 100 of 100: the full height
        QCOMPARE(barHeightAt(image, 55, kBid), 40);    // 50 of 100

        // All gone: the next arrival is one pixel tall until a tick scales it.
        standAt(QTime(10, 0, 5));
        display.tick();
        QVERIFY(columnsWith(display.paint(), kAsk).isEmpty());
        QVERIFY(columnsWith(display.paint(), kBid).isEmpty());
        display.widget.bidDataArrived(30, BookSummaryModel::currentStamp());
        QCOMPARE(barHeightAt(display.paint(), 0, kBid), 1);
        display.tick();
        QCOMPARE(barHeightAt(display.paint(), 0, kBid), 80);
    }

    void stampFromBeforeMidnightAgesAndExpires()
    {
        Display display(500, 60);
        standAt(QTime(23, 59, 59));
        display.widget.bidDataArrived(10, BookSummaryModel::currentStamp());
        display.tick();
        QCOMPARE(columnsWith(display.paint(), kBid).first(), 0);

        // The plain difference of the two stamps is -86,398,000 ms; only with a day added does it
        // become the 2,000 ms that place the bar at 100.
        standAt(QTime(0, 0, 1), kDay.addDays(1));
        display.tick();
        QCOMPARE(columnsWith(display.paint(), kBid).first(), 100); // 2 s old

        standAt(QTime(0, 0, 9, 1), kDay.addDays(1));
        display.tick();
        QVERIFY(columnsWith(display.paint(), kBid).isEmpty()); // 10.001 s old
    }

    void stampAheadOfTheClockStaysAtTheLeftEdge()
    {
        Display display(500, 60);
        standAt(QTime(10, 0));
        // The counterpart to the midnight case: a stamp 3 s ahead must not be taken for one almost
        // a day old and expire. It waits at 0, and at 10:00:04 its age is 1 s, giving 50.
        display.widget.askDataArrived(10, stampAt(QTime(10, 0, 3)));
        display.tick();
        QCOMPARE(columnsWith(display.paint(), kAsk).first(), 0);
        standAt(QTime(10, 0, 4));
        display.tick();
        QCOMPARE(columnsWith(display.paint(), kAsk).first(), 50);
    }

    // ---- Visualizer ------------------------------------------------------

    void visualizerSendsTheSample()
    {
        // Declared before the visualizer, so it is destroyed after it; the check below confirms
        // that the visualizer does not become its child.
        RecordingTarget target;
        BookSummaryVisualizeModel visualizer(&target);
        QVERIFY(visualizer.parent() == nullptr);
        visualizer.dummy();

        QCOMPARE(target.labels.size(), 1);
        QStringList labels;
        for (const QVariant &label : target.labels.first().toList())
            labels << label.toString();
        QCOMPARE(labels, (QStringList{"1s", "2s", "3s", "4s", "5s", "6s", "7s", "8s", "9s", "10s", "11s", "12s"}));

        const QList<QPair<QColor, QList<int>>> expected{
            {QColor(124, 199, 76, 255), {65, 59, 90, 81, 56, 55, 40, 0, 0, 0, 0, 10}},
            {QColor(252, 34, 48, 255), {28, 48, 40, 19, 96, 27, 100, 0, 0, 0, 0, 10}},
        };
        QCOMPARE(target.series.size(), expected.size());
        for (int s = 0; s < expected.size(); ++s) {
            // The type is checked before the value because QVariant converts freely: a colour sent
            // as a string, or a number sent as a double, would otherwise pass the value
            // comparisons.
            QCOMPARE(target.series.at(s).first.userType(), int(QMetaType::QColor));
            QCOMPARE(target.series.at(s).first.value<QColor>(), expected.at(s).first);
            const QVariantList values = target.series.at(s).second.toList();
            QList<int> numbers;
            for (const QVariant &value : values) {
                QCOMPARE(value.userType(), int(QMetaType::Int));
                numbers << value.toInt();
            }
            QCOMPARE(numbers, expected.at(s).second);
        }
    }

    void visualizerWithoutTargetDoesNotCrash()
    {
        BookSummaryVisualizeModel withoutItem(nullptr);
        withoutItem.dummy();

        // Deleted below while the visualizer still refers to it, so the visualizer has to notice
        // that its target is gone. Nothing is compared; reaching the end of the test is the
        // result.
        auto *target = new RecordingTarget;
        BookSummaryVisualizeModel afterDeletion(target);
        delete target;
        afterDeletion.dummy();
        afterDeletion.addData(QColor(Qt::red), QVariantList{1});
    }
};

// Supplies main() and the application object, which the timer test needs for its event loop. The
// moc output is included afterwards because classes with Q_OBJECT are defined in this source file
// itself.
QTEST_MAIN(TestBookSummary)
#include "tst_booksummary.moc"
