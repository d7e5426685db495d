// News and market-event markers: one marker's geometry, numbering, details
// box and painting, and the manager that builds them from the news and events
// lists, merges neighbours, follows the lists and live trades, and handles the
// pointer.

#include "../webrequests/historytestsupport.h"

#include <chartindicator.h>
#include <chartindicatormanager.h>
#include <chartspace.h>
#include <chartwidget.h>
#include <eventsmodel.h>
#include <newsmodel.h>
#include <profile.h>
#include <settings.h>
#include <stylemanager.h>
#include <timeline.h>
#include <transforminfo.h>

#include <QDesktopServices>
#include <QFontMetricsF>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QPainter>

#include "../core/serialmessagehandler.h"

#include <memory>

#include "chartwidgettestaccess.h"

using namespace HistoryTest;

namespace {

// The bars run from 09:30 to 10:30 New York time on this day; init() sets the clock to noon, so
// they all lie in the past.
const QDate kTuesday(2017, 3, 21);
const QTime kFirstBar(9, 30);
constexpr int kBars = 60;

// Records the links the system browser would open.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // Handlers are registered for the whole process and by slot name, so open() has to stay a
    // slot. While a recorder exists, a double click that opens a story ends up in opened instead
    // of starting a browser.
    UrlRecorder()
    {
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
    }
    ~UrlRecorder() override
    {
        // Without this QDesktopServices would still call an object that no longer exists when a
        // later test opens a link.
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

// The open time of minute bar i of the test day.
qint64 barTime(int i)
{
    return nyMs(kTuesday, kFirstBar.addSecs(60 * i));
}

// A moment inside bar i.
QDateTime inBar(int i, int seconds = 30)
{
    // seconds has to stay below 60, or the moment falls into the next bar. Bar 20 with the default
    // is 09:50:30.
    return QDateTime::fromMSecsSinceEpoch(barTime(i) + seconds * 1000);
}

// A filing, so that opening it goes to the system browser.
NewsItem headline(unsigned long long id, int bar, const QString &text = QString())
{
    // The id also makes the link, in the same form as link(id), and becomes the key under which
    // the manager files a marker started by this headline.
    return NewsItem(inBar(bar), QStringLiteral("SEC Filings"), text.isEmpty() ? QStringLiteral("Story %1").arg(id) : text,
                    QStringLiteral("http://news.example.com/story/%1").arg(id), id, true);
}

QString link(unsigned long long id)
{
    return QStringLiteral("http://news.example.com/story/%1").arg(id);
}

// Counts the pixels of area that match colour to within 6 levels a channel, which allows for
// slight blending but leaves out plain white for the colours used here. The area is widened to
// whole pixels and cut to the image, so pixel() is not asked for a point outside; an area off the
// image gives 0.
int colourCount(const QImage &image, const QRectF &area, const QColor &colour)
{
    int count = 0;
    const QRect r = area.toAlignedRect().intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c(image.pixel(x, y));
            count += std::abs(c.red() - colour.red()) <= 6 && std::abs(c.green() - colour.green()) <= 6
                    && std::abs(c.blue() - colour.blue()) <= 6
                ? 1
                : 0;
        }
    }
    return count;
}

} // namespace

// Fixture with a real ChartWidget holding sixty known bars, real news and events lists and, where
// a test asks for it, a ChartIndicatorManager joining them. The first group of tests builds
// markers by hand through marker() and asks them for geometry and text or paints them into an
// image, without a manager. The second group calls manager(), feeds the lists and checks what the
// manager has filed and what the pane holds. init() builds the objects anew for each test function
// and data row, and cleanup() also puts the static font factor back.
class TestChartMarkers : public QObject
{
    Q_OBJECT

    std::unique_ptr<Dispatcher> m_dispatcher;
    std::unique_ptr<ChartWidget> m_chart;
    std::unique_ptr<NewsModel> m_news;
    std::unique_ptr<EventsModel> m_events;
    std::unique_ptr<ChartIndicatorManager> m_manager;

    // Sixty one-minute bars from 09:30, bar i opening at 10 + i and closing
    // at 10.5 + i, all of them shown.
    ChartWidget &chart()
    {
        // Bar 0 opens at 10 and closes at 10.5, bar 59 at 69 and 69.5. High and low lie half a
        // unit outside the body, so a marker that took them instead of open and close would show
        // other values.
        HistoricalPriceData data;
        for (int i = 0; i < kBars; ++i) {
            data.time.append(barTime(i));
            data.open.append(10.0f + float(i));
            data.close.append(10.5f + float(i));
            data.high.append(11.0f + float(i));
            data.low.append(9.5f + float(i));
            data.volume.append(100);
        }
        m_chart = std::make_unique<ChartWidget>();
        m_chart->setSize(QSizeF(800, 600));
        m_chart->setMarketDataProvider(m_dispatcher.get());
        m_chart->setListingId(ListingId(1), true);
        m_chart->setResolutionID(ChartWidget::OneMinute, true);
        m_chart->setShowExtendedHours(false);
        ChartWidgetTestAccess::deliver(*m_chart, data, 0, MarketDataRequest::NoError);
        m_chart->setBounds(0, kBars, false);
        return *m_chart;
    }

    ChartSpace *pane() { return m_chart->getChartSpace(0); }
    // Points at the pane's own mapping: tests that write a scale or offset through it move the
    // markers without going through the chart.
    TransformInfo *transform() { return pane()->getTransformInfo(); }

    // Values map to whole pixels: value v at pane bottom − v.
    void plainValueScale()
    {
        transform()->scaleY = -1;
        transform()->offsetY = pane()->y() + pane()->height();
    }

    // Zooms so that neighbouring bars stand `pixels` apart.
    void barSpacing(float pixels)
    {
        // In a pane 680 wide, 10 pixels a bar need a window of 68 bars. The check catches a chart
        // that altered the window; as QVERIFY returns from this helper alone, the calling test
        // runs on after a failure.
        const float bars = pane()->width() / pixels;
        m_chart->setBounds(0, bars, false);
        QVERIFY(std::fabs(transform()->scaleX - pixels) < 0.01f);
    }

    // Bar i covers i to i + 1 on the x scale, hence the half: bar 12 has its centre at 12.5.
    float barCentre(int i) { return (float(i) + 0.5f) * transform()->scaleX + transform()->offsetX; }

    // Builds a marker tied to the pane and chart but does not add it to the pane; tests that need
    // the pane to reach it call addIndicator() themselves. open and close are free values, not
    // those of the bar, which lets a test put the body at any height. id is the number shown on
    // the badge.
    QSharedPointer<ChartIndicator> marker(IndicatorType type, int bar, float open, float close, int id,
                                          const QString &text = QStringLiteral("item"),
                                          EventType eventType = EventType(0))
    {
        return QSharedPointer<ChartIndicator>::create(type, pane(), m_chart.get(), barTime(bar), open, close, text, id,
                                                      eventType);
    }

    // Rows already in the lists are placed when the chart is set; rows added later reach the
    // manager as live changes. Tests choose between the two by where they call this. The manager
    // gets plain pointers to the store and the lists, which is why cleanup() drops it first.
    ChartIndicatorManager &manager()
    {
        m_manager = std::make_unique<ChartIndicatorManager>(&m_dispatcher->store, m_news.get(), m_events.get());
        m_manager->setChart(m_chart.get());
        return *m_manager;
    }

    // Asks the chart rather than the manager, so a marker that the manager has dropped but left on
    // the pane still shows up in the count.
    QVector<QSharedPointer<ChartIndicator>> onPane(IndicatorType type)
    {
        QVector<QSharedPointer<ChartIndicator>> out;
        m_chart->getIndicators(out, type);
        return out;
    }

    // sendEvent() returns after the event has been handled, so the selection can be checked on the
    // next line.
    void hover(const QPointF &p)
    {
        QHoverEvent event(QEvent::HoverMove, p, p);
        QCoreApplication::sendEvent(m_chart.get(), &event);
    }

    void doubleClick(const QPointF &p)
    {
        QMouseEvent event(QEvent::MouseButtonDblClick, p, p, p, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_chart.get(), &event);
    }

    // Number and text go into one string, so that one comparison covers the order, the numbering
    // and the wording.
    static QStringList texts(const QList<ChartIndicatorEvent> &items)
    {
        QStringList out;
        for (const ChartIndicatorEvent &item : items)
            out << QStringLiteral("%1 %2").arg(item.id).arg(item.text);
        return out;
    }

private slots:
    void initTestCase()
    {
        SerialMessageHandler::install();
        LogCapture::install();
        Profile::instance()->setEmail(QStringLiteral("chart.markers@example.com"));
        StyleManager::setFontFactor(1.0f);
    }

    void init()
    {
        Clock::setNewYork(kTuesday, QTime(12, 0));
        Settings(Utilities::getMainSettingsFilePath()).setValue(chartShowEmptyCandles, false);
        // The order matters: chart() at the end passes m_dispatcher on as its data provider, and
        // listing 1 is the one it shows.
        m_dispatcher = std::make_unique<Dispatcher>();
        m_dispatcher->addListing(1, QStringLiteral("ABC"));
        m_news = std::make_unique<NewsModel>(nullptr, nullptr, nullptr);
        m_events = std::make_unique<EventsModel>();
        chart();
    }

    // Takes things down from user to used: the manager points at the lists and the store, the
    // chart at the dispatcher. The font factor is static and some tests end with it at 1.5, so it
    // would carry over to the next one.
    void cleanup()
    {
        m_manager.reset();
        m_chart.reset();
        m_news.reset();
        m_events.reset();
        m_dispatcher.reset();
        StyleManager::setFontFactor(1.0f);
    }

    void cleanupTestCase() { Clock::reset(); }

    // ---- One marker

    void badgeSitsOnTheSideWithMoreRoom_data()
    {
        // The two numbers are the free pixels above and below the bar's body. The badge goes above
        // only with strictly more room there: 101 against 100 goes above, 100 against 100 below.
        QTest::addColumn<int>("highFromTop");
        QTest::addColumn<int>("lowFromBottom");
        QTest::addColumn<bool>("up");
        QTest::newRow("equal room goes below") << 100 << 100 << false;
        QTest::newRow("near the top goes below") << 20 << 200 << false;
        QTest::newRow("near the bottom goes above") << 200 << 20 << true;
        QTest::newRow("one pixel more above goes above") << 101 << 100 << true;
    }

    void badgeSitsOnTheSideWithMoreRoom()
    {
        QFETCH(int, highFromTop);
        QFETCH(int, lowFromBottom);
        QFETCH(bool, up);
        plainValueScale();
        const float top = pane()->y();
        const float h = pane()->height();
        const float high = h - float(highFromTop);
        const float low = float(lowFromBottom);
        auto m = marker(IndicatorNews, 12, high, low, 1);
        QCOMPARE(m->isUpOrientation(), up);

        // The pointer's tip 10 px off the body, the badge 5 px further.
        const QRectF badge = m->badgeRectForTest();
        // Screen y grows downwards. With 200 free pixels above the body, the tip is 190 below the
        // pane's top and the badge ends at 185; on the lower side the same 10 and 5 are added
        // instead.
        if (up) {
            QCOMPARE(m->stemEndForTest(), top + float(highFromTop) - 10);
            QCOMPARE(badge.bottom(), double(m->stemEndForTest()) - 5);
        } else {
            QCOMPARE(m->stemEndForTest(), top + h - float(lowFromBottom) + 10);
            QCOMPARE(badge.top(), double(m->stemEndForTest()) + 5);
        }
        QVERIFY(std::fabs(badge.center().x() - barCentre(12)) < 0.01);
        QPointF mapped;
        m->mapPointToScreenCoord(mapped, low);
        QVERIFY(std::fabs(mapped.x() - barCentre(12)) < 0.01);
        QCOMPARE(mapped.y(), double(top + h - low));

        // Hit testing covers the badge with its edges, not the pointer.
        QVERIFY(m->containsPoint(badge.topLeft()));
        QVERIFY(m->containsPoint(badge.bottomRight()));
        QVERIFY(!m->containsPoint(badge.bottomRight() + QPointF(0.5, 0)));
        QVERIFY(!m->containsPoint(QPointF(badge.center().x(), m->stemEndForTest())));
    }

    // An item added at the back does not use the number passed in: after 7 it gets 6, not 3. One
    // added at the front keeps its 9, and the item behind it is renumbered from 7 to 8. Both ways
    // the numbers fall by one from front to back.
    void secondItemTurnsTheNumberIntoPlus_data()
    {
        QTest::addColumn<int>("added");
        QTest::addColumn<bool>("prepend");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("at the back") << 3 << false << QStringList{QStringLiteral("7 first"), QStringLiteral("6 second")};
        QTest::newRow("at the front") << 9 << true << QStringList{QStringLiteral("9 second"), QStringLiteral("8 first")};
    }

    void secondItemTurnsTheNumberIntoPlus()
    {
        QFETCH(int, added);
        QFETCH(bool, prepend);
        QFETCH(QStringList, items);
        auto m = marker(IndicatorNews, 5, 15, 16, 7, QStringLiteral("first"));
        QCOMPARE(m->badgeTextForTest(), QStringLiteral("7"));
        QCOMPARE(m->getEventCount(), 1);
        m->addEvent(added, QStringLiteral("second"), EventType(0), prepend);
        QCOMPARE(m->badgeTextForTest(), QStringLiteral("+"));
        QCOMPARE(m->getEventCount(), 2);
        QCOMPARE(texts(m->eventsForTest()), items);
    }

    // Two items of the same kind are both kept, so the badge turns to +, but the visible list and
    // getEventCount() take just the newer. A kind not yet listed, eLowDay, raises the count to 2.
    void eventMarkerListsOnlyTheNewerEventOfAKind()
    {
        auto m = marker(IndicatorEvents, 5, 15, 16, 1, QStringLiteral("Crossed above Day High"), eHighDay);
        m->addEvent(2, QStringLiteral("Crossed above Day High again"), eHighDay, true);
        QCOMPARE(m->eventsForTest().size(), 2);
        QCOMPARE(m->badgeTextForTest(), QStringLiteral("+"));
        QCOMPARE(texts(m->visibleEventsForTest()), QStringList{QStringLiteral("2 Crossed above Day High again")});
        QCOMPARE(m->getEventCount(), 1);
        // Another kind is listed beside it; news markers list every item.
        m->addEvent(3, QStringLiteral("Crossed below Day Low"), eLowDay, true);
        QCOMPARE(m->getEventCount(), 2);
        auto news = marker(IndicatorNews, 5, 15, 16, 1, QStringLiteral("a"));
        news->addEvent(2, QStringLiteral("b"), EventType(0), true);
        QCOMPARE(news->getEventCount(), 2);
    }

    // A line may have 50 characters; a longer one keeps 47 and gets three dots. With two items the
    // number, the dash and their spaces use 4 of the 47, which leaves 43 of the text.
    void longLinesAreCut_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("twoItems");
        QTest::addColumn<QString>("line");
        const QString sixty = QString(60, QLatin1Char('x'));
        QTest::newRow("60-character item of two") << 60 << true << QStringLiteral("7 - ") + QString(43, QLatin1Char('x')) + QStringLiteral("...");
        QTest::newRow("60-character single item") << 60 << false << QString(47, QLatin1Char('x')) + QStringLiteral("...");
        QTest::newRow("51 characters are cut") << 51 << false << QString(47, QLatin1Char('x')) + QStringLiteral("...");
        QTest::newRow("50 characters stay") << 50 << false << QString(50, QLatin1Char('x'));
    }

    void longLinesAreCut()
    {
        QFETCH(int, length);
        QFETCH(bool, twoItems);
        QFETCH(QString, line);
        plainValueScale();
        // Open and close are equal, so the body has no height and the box has room for both lines.
        auto m = marker(IndicatorNews, 20, 100, 100, 7, QString(length, QLatin1Char('x')));
        if (twoItems)
            m->addEvent(1, QStringLiteral("older"), EventType(0), false);
        m->setSelected(true);
        const QStringList lines = m->detailLinesForTest();
        QCOMPARE(lines.value(0), line);
        QCOMPARE(lines.size(), twoItems ? 2 : 1);
        // The box is as wide as the widest line's first 50 characters.
        const QFontMetricsF metrics(m->fontForTest());
        // The width comes from the uncut line, so it covers characters 48 to 50 rather than the
        // dots that replace them, plus 10 pixels. The 60-character item of two is measured as its
        // prefix and 46 x.
        const QString measured = (twoItems ? QStringLiteral("7 - ") + QString(length, QLatin1Char('x'))
                                           : QString(length, QLatin1Char('x')))
                                     .left(50);
        QVERIFY(std::fabs(m->detailsRectForTest().width() - (metrics.horizontalAdvance(measured) + 10)) < 0.01);
    }

    // How many lines are listed depends on the room beside the body, but the first item stays even
    // with just 2 pixels left on each side.
    void detailsBoxKeepsOneLineWithoutRoom()
    {
        plainValueScale();
        const float h = pane()->height();
        // A bar body filling the pane: no room for any line on either side.
        auto m = marker(IndicatorNews, 20, 2, h - 2, 3, QStringLiteral("a"));
        m->addEvent(2, QStringLiteral("b"), EventType(0), false);
        m->addEvent(1, QStringLiteral("c"), EventType(0), false);
        QCOMPARE(m->detailLinesForTest(), QStringList{QStringLiteral("3 - a")});
        // With room, every item.
        auto roomy = marker(IndicatorNews, 20, h / 2, h / 2, 3, QStringLiteral("a"));
        roomy->addEvent(2, QStringLiteral("b"), EventType(0), false);
        roomy->addEvent(1, QStringLiteral("c"), EventType(0), false);
        QCOMPARE(roomy->detailLinesForTest(),
                 (QStringList{QStringLiteral("3 - a"), QStringLiteral("2 - b"), QStringLiteral("1 - c")}));
    }

    // The show flags take effect while painting, so the same two markers disappear and come back
    // without being rebuilt. They stand on bars 10 and 40, far enough apart that neither badge
    // falls into the area counted for the other.
    void showNewsHidesOnlyNewsBadges()
    {
        plainValueScale();
        auto news = marker(IndicatorNews, 10, 100, 110, 1);
        auto event = marker(IndicatorEvents, 40, 100, 110, 1, QStringLiteral("e"), eHighDay);
        QCOMPARE(news->colorForTest(), QColor(35, 199, 35));
        QCOMPARE(event->colorForTest(), QColor(132, 199, 255));
        const auto paintBoth = [&] {
            QImage image(800, 600, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            for (const auto &m : {news, event}) {
                painter.save();
                m->paint(&painter, *transform(), IndicatorBadge);
                painter.restore();
            }
            return image;
        };
        const auto area = [](const QSharedPointer<ChartIndicator> &m) { return m->badgeRectForTest(); };
        QImage image = paintBoth();
        const int newsPixels = colourCount(image, area(news), QColor(35, 199, 35));
        // The number and the rounded corners take part of the badge's rectangle, so more than a
        // third of it in the badge colour is enough to count as painted.
        QVERIFY2(newsPixels > area(news).width() * area(news).height() / 3, qPrintable(QString::number(newsPixels)));
        QVERIFY(colourCount(image, area(event), QColor(132, 199, 255)) > area(event).width() * area(event).height() / 3);

        m_chart->setShowNews(false);
        image = paintBoth();
        QCOMPARE(colourCount(image, area(news), QColor(35, 199, 35)), 0);
        QVERIFY(colourCount(image, area(event), QColor(132, 199, 255)) > area(event).width() * area(event).height() / 3);

        m_chart->setShowNews(true);
        m_chart->setShowEvents(false);
        image = paintBoth();
        QVERIFY(colourCount(image, area(news), QColor(35, 199, 35)) > 0);
        QCOMPARE(colourCount(image, area(event), QColor(132, 199, 255)), 0);
    }

    void detailsBoxIsPaintedOnlyWhileSelected()
    {
        plainValueScale();
        auto m = marker(IndicatorNews, 20, 100, 110, 1, QStringLiteral("Quarterly results beat estimates"));
        const QColor pale(255, 255, 206);
        const auto paint = [&] {
            QImage image(800, 600, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            m->paint(&painter, *transform(), IndicatorDetails);
            return image;
        };
        const QRectF box = m->detailsRectForTest();
        QVERIFY(box.height() > 5);
        QCOMPARE(colourCount(paint(), box, pale.darker(100)), 0);
        m->setSelected(true);
        const QImage image = paint();
        // Pale yellow over white at alpha 215, with dark text inside.
        int pixels = 0;
        const QRect r = box.toAlignedRect();
        int dark = 0;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c(image.pixel(x, y));
                // Blue 206 at alpha 215 over white gives 206 * 215 / 255 + 40, about 214, which is
                // within 8 of 212. White itself, with 255, does not match.
                pixels += c.red() == 255 && c.green() == 255 && std::abs(c.blue() - 212) <= 8 ? 1 : 0;
                dark += c.red() < 100 ? 1 : 0;
            }
        }
        QVERIFY2(pixels > r.width() * r.height() / 2, qPrintable(QString::number(pixels)));
        QVERIFY(dark > 10);
    }

    // A badge is kept as an image between paints; painted from it, anywhere
    // within a pixel and after moving, it shows what painting its outline and
    // text afresh gives. Only the smoothing of edge pixels may round apart,
    // by at most 2 levels a channel: the image is blended in one step where
    // fresh painting blends the fill and the outline one after the other.
    void badgeImageEqualsFreshPainting_data()
    {
        // At a share of 0.8 the bar has about 0.2 of the pane above it and 0.8 below, so the badge
        // goes below; at 0.2 and 0.31 it goes above. The uneven spacings put the bar's centre
        // between pixels, where an image kept for another fraction would not fit.
        QTest::addColumn<float>("spacing");
        QTest::addColumn<float>("height"); // of the bar in the pane, as a share of the pane's height
        QTest::addColumn<int>("items");
        QTest::newRow("whole pixels, below the bar") << 10.0f << 0.8f << 1;
        QTest::newRow("a third of a pixel, below") << 10.3333f << 0.73f << 1;
        QTest::newRow("above the bar, +") << 7.77f << 0.2f << 2;
        QTest::newRow("two fifths of a pixel, above") << 0.42f << 0.31f << 1;
    }
    void badgeImageEqualsFreshPainting()
    {
        QFETCH(float, spacing);
        QFETCH(float, height);
        QFETCH(int, items);
        barSpacing(spacing);
        plainValueScale();
        transform()->offsetY += 0.37f;
        const float open = float(pane()->height()) * height;
        auto m = marker(IndicatorNews, 30, open, open + 5.5f, 1048);
        if (items > 1)
            m->addEvent(1047, QStringLiteral("second"), EventType(0), false);

        // A background of stripes, so that every edge pixel blends with something.
        QImage background(800, 600, QImage::Format_RGB32);
        for (int y = 0; y < background.height(); ++y) {
            for (int x = 0; x < background.width(); ++x)
                background.setPixel(x, y, qRgb((x * 37) % 256, (y * 53) % 256, ((x + y) * 17) % 256));
        }
        // Paints on a new copy of the stripes at each call but with the same marker, so from the
        // second call on it can draw from the image it kept.
        const auto viaMarker = [&] {
            QImage image = background;
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing, true);
            m->paint(&painter, *transform(), IndicatorBadge);
            return image;
        };
        // Draws the expected badge from the marker's own rectangle, tip, colour and font. A wrong
        // position would therefore show up in both pictures and is left to the geometry test; what
        // is compared here is the painting alone.
        const auto fresh = [&] {
            const QRectF badge = m->badgeRectForTest();
            const QPointF tip(badge.center().x(), double(m->stemEndForTest()));
            const bool up = badge.bottom() < tip.y();
            const QColor colour = m->colorForTest();
            QFont font = m->fontForTest();
            const QFontMetricsF metrics(font);
            QPainterPath path;
            path.setFillRule(Qt::WindingFill);
            path.addRoundedRect(badge, 25, 25, Qt::RelativeSize);
            const double edge = up ? badge.bottom() : badge.top();
            // The pointer is a triangle with a base 10 pixels wide on the badge edge nearest the
            // bar, ending in the tip 5 pixels away.
            path.moveTo(tip.x() - 5, edge);
            path.lineTo(tip);
            path.lineTo(tip.x() + 5, edge);
            path.closeSubpath();
            QImage image = background;
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setClipRect(transform()->getBoundingRect());
            painter.setBrush(colour);
            QPen pen(QBrush(colour), 0.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
            pen.setCosmetic(true);
            painter.setPen(pen);
            painter.drawPath(path);
            const QString text = m->badgeTextForTest();
            painter.setFont(font);
            painter.setPen(QPen(Qt::white, 1));
            // The text starts on whole pixels although the badge may not, as trunc() drops the
            // fraction: 100.7 becomes 100.
            painter.drawText(QPointF(std::trunc(tip.x() - metrics.horizontalAdvance(text) / 2),
                                     std::trunc(badge.top() + badge.height() / 2 + metrics.height() / 2)),
                             text);
            return image;
        };
        const auto compare = [&](const QImage &painted, const QImage &expected) {
            int differing = 0;
            int worst = 0;
            for (int y = 0; y < expected.height(); ++y) {
                for (int x = 0; x < expected.width(); ++x) {
                    const QRgb a = painted.pixel(x, y);
                    const QRgb b = expected.pixel(x, y);
                    const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                            std::abs(qBlue(a) - qBlue(b))});
                    differing += d > 0 ? 1 : 0;
                    worst = std::max(worst, d);
                }
            }
            // A failure here leaves just the lambda, so the later steps of the test still run.
            QVERIFY2(worst <= 2, qPrintable(QStringLiteral("%1 pixels differ, by up to %2").arg(differing).arg(worst)));
        };
        const QImage first = viaMarker();
        QVERIFY(first != background);
        compare(first, fresh());
        compare(viaMarker(), fresh()); // from the kept image
        // Moved by a fraction of a pixel on the same side, then to the other side of its bar.
        transform()->offsetX += 0.25f;
        compare(viaMarker(), fresh());
        transform()->offsetY += 0.25f;
        compare(viaMarker(), fresh());
        const bool wasUp = m->badgeRectForTest().bottom() < m->stemEndForTest();
        transform()->offsetX += 0.61f;
        // Half the pane's height towards the badge takes away the room on that side: a bar at 0.2
        // moves up to about 0.7, and its badge flips from above to below.
        transform()->offsetY += float(pane()->height()) * (wasUp ? -0.5f : 0.5f) + 0.29f;
        QVERIFY((m->badgeRectForTest().bottom() < m->stemEndForTest()) != wasUp);
        compare(viaMarker(), fresh());
    }

    // The badge's text is laid out once and kept: after a change of text or
    // font the badge looks as one painted afresh in the new state.
    void badgeTextFollowsTextAndFontChanges_data()
    {
        QTest::addColumn<int>("change");
        QTest::newRow("a second item turns the number into +") << 0;
        QTest::newRow("a new number") << 1;
        QTest::newRow("a larger font") << 2;
    }
    void badgeTextFollowsTextAndFontChanges()
    {
        QFETCH(int, change);
        plainValueScale();
        const auto apply = [change](const QSharedPointer<ChartIndicator> &m) {
            switch (change) {
            case 0:
                m->addEvent(3, QStringLiteral("second"), EventType(0), false);
                break;
            case 1:
                m->setId(1048);
                break;
            default:
                // The factor is global while the font belongs to the marker; updateFontSize()
                // makes this marker take up the new factor.
                StyleManager::setFontFactor(1.5f);
                m->updateFontSize();
                break;
            }
        };
        const auto paint = [this](const QSharedPointer<ChartIndicator> &m) {
            QImage image(800, 600, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            m->paint(&painter, *transform(), IndicatorBadge);
            return image;
        };
        // kept is painted once before the change, so its text is already laid out; fresh below
        // gets the same change before its first paint. Equal pictures mean that nothing of the old
        // layout is left in kept.
        auto kept = marker(IndicatorNews, 20, 100, 110, 7, QStringLiteral("first"));
        const QImage before = paint(kept);
        apply(kept);
        const QImage after = paint(kept);
        QVERIFY(after != before);

        // The font row has left the factor at 1.5; fresh has to start from the same size as kept
        // did.
        StyleManager::setFontFactor(1.0f);
        auto fresh = marker(IndicatorNews, 20, 100, 110, 7, QStringLiteral("first"));
        apply(fresh);
        QCOMPARE(paint(fresh), after);
    }

    // With two items the badge shows +, and its width is first that of the + plus 12. After
    // updateTheme() the text is still + but the width is measured from the number, 77, in the new
    // font.
    void themeChangeMeasuresTheNumber()
    {
        auto m = marker(IndicatorNews, 5, 15, 16, 77);
        m->addEvent(3, QStringLiteral("second"), EventType(0), false);
        QCOMPARE(m->badgeTextForTest(), QStringLiteral("+"));
        QFontMetricsF metrics(m->fontForTest());
        QCOMPARE(m->badgeWidthForTest(), metrics.horizontalAdvance(QStringLiteral("+")) + 12);
        // updateTheme() is called on the pane, so the marker has to be on the pane to be reached.
        pane()->addIndicator(m);

        StyleManager::setFontFactor(1.5f);
        pane()->updateTheme();
        QCOMPARE(m->fontForTest().pixelSize(), 15);
        metrics = QFontMetricsF(m->fontForTest());
        QCOMPARE(m->badgeTextForTest(), QStringLiteral("+"));
        QCOMPARE(m->badgeWidthForTest(), metrics.horizontalAdvance(QStringLiteral("77")) + 12);
        QCOMPARE(m->badgeRectForTest().height(), metrics.height() + 8);
        QCOMPARE(m->fontForTest().weight(), 75);
        QCOMPARE(m->fontForTest().family(), QStringLiteral("Helvetica Neue"));
    }

    // The box's width is kept between paints; a new item, another id or a
    // new font size measures it anew.
    void detailsBoxFollowsItsLinesAndFont()
    {
        plainValueScale();
        auto m = marker(IndicatorNews, 20, 100, 100, 7, QStringLiteral("short"));
        pane()->addIndicator(m);
        m->setSelected(true);
        // Worked out anew from the current lines and font at each call. The lines stay within 50
        // characters: the longest has 37 of text and, once the number has seven digits, 10 of
        // prefix, 47 in all.
        const auto expectedWidth = [&] {
            const QFontMetricsF metrics(m->fontForTest());
            double widest = 0;
            for (const QString &line : m->detailLinesForTest())
                widest = std::max(widest, metrics.horizontalAdvance(line.left(50)));
            return widest + 10;
        };
        const double first = m->detailsRectForTest().width();
        QCOMPARE(first, expectedWidth());
        m->addEvent(3, QStringLiteral("a much longer headline than the first"), EventType(0), false);
        QVERIFY(m->detailsRectForTest().width() > first);
        QCOMPARE(m->detailsRectForTest().width(), expectedWidth());
        // Both numbers move, to 1234567 and 1234566, so the prefix of either line grows and the
        // widest line must be measured again.
        m->setId(1234567);
        QCOMPARE(m->detailsRectForTest().width(), expectedWidth());
        const double before = m->detailsRectForTest().width();
        StyleManager::setFontFactor(1.5f);
        pane()->updateTheme();
        QVERIFY(m->detailsRectForTest().width() > before);
        QCOMPARE(m->detailsRectForTest().width(), expectedWidth());
        StyleManager::setFontFactor(1.0f);
        pane()->updateTheme();
        QCOMPARE(m->detailsRectForTest().width(), before);
    }

    // setId() gives the front item the new number and moves the one behind it by the same step: 7
    // and 6 become 10 and 9, 3 more each.
    void setIdShiftsEveryNumber()
    {
        auto m = marker(IndicatorNews, 5, 15, 16, 7, QStringLiteral("a"));
        m->addEvent(1, QStringLiteral("b"), EventType(0), false);
        QCOMPARE(texts(m->eventsForTest()), (QStringList{QStringLiteral("7 a"), QStringLiteral("6 b")}));
        m->setId(10);
        QCOMPARE(texts(m->eventsForTest()), (QStringList{QStringLiteral("10 a"), QStringLiteral("9 b")}));
        QCOMPARE(m->badgeTextForTest(), QStringLiteral("+"));
    }

    // ---- The manager

    void headlinesOfOneBarShareAMarker()
    {
        // The three headlines get the numbers 3, 2 and 1 from the newest down. 501 and 500 fall
        // into bar 12 and share the marker started by 501, which stays its key; hence the keys 400
        // and 501.
        m_news->addNews(headline(501, 12, QStringLiteral("newer")));
        m_news->addNews(headline(500, 12, QStringLiteral("older")));
        m_news->addNews(headline(400, 30));
        UrlRecorder browser;
        ChartIndicatorManager &m = manager();
        QCOMPARE(m.newsMarkersForTest().keys(), (QList<qint64>{400, 501}));
        const auto shared = m.newsMarkersForTest().value(501);
        QCOMPARE(texts(shared->eventsForTest()), (QStringList{QStringLiteral("3 newer"), QStringLiteral("2 older")}));
        QCOMPARE(shared->getTime(), barTime(12));
        QCOMPARE(onPane(IndicatorNews).size(), 2);

        doubleClick(shared->badgeRectForTest().center());
        QVERIFY(browser.opened.isEmpty());
        // A marker of one headline opens it.
        doubleClick(m.newsMarkersForTest().value(400)->badgeRectForTest().center());
        QCOMPARE(browser.opened, (QList<QUrl>{QUrl(link(400))}));
    }

    // The offset is in bars: -2 at 5 pixels a bar is 10 pixels to the left, which is no longer
    // near enough, while 9 pixels still is. A headline to the right starts its own marker even at
    // 5 pixels.
    void neighboursMergeOnlyFromTheLeft_data()
    {
        QTest::addColumn<float>("spacing");
        QTest::addColumn<int>("offset");
        QTest::addColumn<bool>("merges");
        QTest::newRow("5 px left") << 5.0f << -1 << true;
        QTest::newRow("5 px right") << 5.0f << 1 << false;
        QTest::newRow("same bar") << 5.0f << 0 << true;
        QTest::newRow("10 px left") << 5.0f << -2 << false;
        QTest::newRow("9 px left") << 9.0f << -1 << true;
    }

    void neighboursMergeOnlyFromTheLeft()
    {
        QFETCH(float, spacing);
        QFETCH(int, offset);
        QFETCH(bool, merges);
        // The spacing is set before the manager places anything, since the distance in pixels
        // decides whether a headline merges.
        barSpacing(spacing);
        m_news->addNews(headline(10, 20));
        ChartIndicatorManager &m = manager();
        QCOMPARE(m.newsMarkersForTest().size(), 1);
        // Added after manager(), so it meets the marker of headline 10 already in place. If it
        // merges, that marker keeps the key 10 and holds two items.
        m_news->addNews(headline(11, 20 + offset));
        QCOMPARE(m.newsMarkersForTest().size(), merges ? 1 : 2);
        QCOMPARE(m.newsMarkersForTest().value(10)->eventsForTest().size(), merges ? 2 : 1);
        QCOMPARE(onPane(IndicatorNews).size(), merges ? 1 : 2);
    }

    // A marker's key is that of the event which started it, counted from 0 in order of arrival,
    // one less than the event's number. The first rebuild starts with event 1; the key stays 1
    // when the live event joins, and the rebuild at two minutes starts with event 2.
    void liveEventGoesFirstWhileARebuildAppends()
    {
        m_events->addEvent(inBar(30, 10), QStringLiteral("old"), eHighDay);
        m_events->addEvent(inBar(30, 20), QStringLiteral("new"), eLowDay);
        ChartIndicatorManager &m = manager();
        QCOMPARE(m.eventMarkersForTest().keys(), QList<qint64>{1});
        // The rebuild walks the rows newest first, each added at the end.
        QCOMPARE(texts(m.eventMarkersForTest().value(1)->eventsForTest()),
                 (QStringList{QStringLiteral("2 new"), QStringLiteral("1 old")}));

        m_events->addEvent(inBar(30, 40), QStringLiteral("live"), eTrending);
        QCOMPARE(m.eventMarkersForTest().size(), 1);
        QCOMPARE(texts(m.eventMarkersForTest().value(1)->eventsForTest()),
                 (QStringList{QStringLiteral("3 live"), QStringLiteral("2 new"), QStringLiteral("1 old")}));

        // The same rows rebuilt on another resolution: at the end again.
        m_chart->setResolutionID(ChartWidget::TwoMinutes, true);
        QCOMPARE(m.eventMarkersForTest().keys(), QList<qint64>{2});
        QCOMPARE(texts(m.eventMarkersForTest().value(2)->eventsForTest()),
                 (QStringList{QStringLiteral("3 live"), QStringLiteral("2 new"), QStringLiteral("1 old")}));
        QCOMPARE(onPane(IndicatorEvents).size(), 1);
    }

    void rebuildsOnResolutionAndTimeframeButNotOnNewBars()
    {
        m_news->addNews(headline(7, 20));
        m_events->addEvent(inBar(40), QStringLiteral("event"), eHighDay);
        ChartIndicatorManager &m = manager();
        // Holding the old markers in shared pointers keeps their memory in use, so a rebuilt
        // marker cannot get the same address and the pointer comparisons below mean something.
        const QSharedPointer<ChartIndicator> news = m.newsMarkersForTest().value(7);
        const QSharedPointer<ChartIndicator> event = m.eventMarkersForTest().value(0);
        QVERIFY(news && event);

        // A trade opening a new bar changes the data but not the ids.
        QSignalSpy data(m_chart.get(), &ChartWidget::dataChanged);
        // barTime(60) plus 5 seconds is 10:30:05, after the last bar's minute, so the trade starts
        // bar 60.
        m_chart->onTradeOccured(ListingId(1), 70, 100, barTime(kBars) + 5000);
        QCOMPARE(data.count(), 1);
        QCOMPARE(m.newsMarkersForTest().value(7), news);
        QCOMPARE(m.eventMarkersForTest().value(0), event);

        m_chart->setResolutionID(ChartWidget::FiveMinutes, true);
        QVERIFY(m.newsMarkersForTest().value(7) != news);
        QVERIFY(m.eventMarkersForTest().value(0) != event);
        QCOMPARE(onPane(IndicatorNews).size(), 1);
        QCOMPARE(onPane(IndicatorEvents).size(), 1);
        // Placed again on the bar that opened before it.
        QCOMPARE(m.newsMarkersForTest().value(7)->getTime(), barTime(20));

        const QSharedPointer<ChartIndicator> again = m.newsMarkersForTest().value(7);
        // Picks a timeframe other than the current one, so that the call does change something.
        m_chart->setTimeframeID(m_chart->getTimeframeID() == 1 ? 2 : 1, true);
        QVERIFY(m.newsMarkersForTest().value(7) != again);
    }

    // Goes through three states without a place for a marker: no chart yet, a chart without bars,
    // and the chart taken away again. bare is declared before m and so is destroyed after it.
    void noMarkersWithoutBarsOrChart()
    {
        m_news->addNews(headline(7, 20));
        auto bare = std::make_unique<ChartWidget>();
        bare->setSize(QSizeF(800, 600));
        ChartIndicatorManager m(&m_dispatcher->store, m_news.get(), m_events.get());
        m_news->addNews(headline(8, 21));
        QVERIFY(m.newsMarkersForTest().isEmpty());
        m.setChart(bare.get());
        QVERIFY(m.newsMarkersForTest().isEmpty());
        m.setChart(nullptr);
        m.processTrade(ListingId(1), 10, 1, barTime(3));
        QVERIFY(m.newsMarkersForTest().isEmpty());
    }

    // The chart goes while the manager still has it set. A headline, an event, a trade and a
    // clearing of the list would each change markers otherwise; without a chart the old marker
    // stays filed and the event gets none.
    void deletedChartIsLeftAloneWithoutCrash()
    {
        m_news->addNews(headline(7, 20));
        ChartIndicatorManager &m = manager();
        QCOMPARE(m.newsMarkersForTest().size(), 1);
        m_chart.reset();
        m_news->addNews(headline(8, 40));
        m_events->addEvent(inBar(30), QStringLiteral("event"), eHighDay);
        m.processTrade(ListingId(1), 10, 1, barTime(30));
        m_news->clearData();
        QCOMPARE(m.newsMarkersForTest().size(), 1);
        QVERIFY(m.eventMarkersForTest().isEmpty());
    }

    // clearData() takes the news markers away both from the manager and from the pane, and leaves
    // the event marker, although it stands on the same bar as headline 7.
    void removedNewsRowsDropEveryNewsMarker()
    {
        m_news->addNews(headline(7, 20));
        m_news->addNews(headline(8, 40));
        m_events->addEvent(inBar(20), QStringLiteral("event"), eHighDay);
        ChartIndicatorManager &m = manager();
        QCOMPARE(onPane(IndicatorNews).size(), 2);
        m_news->clearData();
        QVERIFY(m.newsMarkersForTest().isEmpty());
        QCOMPARE(onPane(IndicatorNews).size(), 0);
        QCOMPARE(m.eventMarkersForTest().size(), 1);
        QCOMPARE(onPane(IndicatorEvents).size(), 1);
        // Rows that come later are placed again.
        m_news->addNews(headline(9, 10));
        QCOMPARE(m.newsMarkersForTest().keys(), QList<qint64>{9});
    }

    void markersCarryTheListNumbers()
    {
        m_events->addEvent(inBar(10), QStringLiteral("first"), eHighDay);
        ChartIndicatorManager &m = manager();
        // Newer events take the higher numbers; the older markers keep theirs
        // through the list's renumbering after each insert.
        m_events->addEvent(inBar(30), QStringLiteral("second"), eHighDay);
        m_events->addEvent(inBar(50), QStringLiteral("third"), eHighDay);
        QCOMPARE(texts(m.eventMarkersForTest().value(0)->eventsForTest()), QStringList{QStringLiteral("1 first")});
        QCOMPARE(texts(m.eventMarkersForTest().value(1)->eventsForTest()), QStringList{QStringLiteral("2 second")});
        QCOMPARE(texts(m.eventMarkersForTest().value(2)->eventsForTest()), QStringList{QStringLiteral("3 third")});
        QCOMPARE(m.eventMarkersForTest().value(2)->badgeTextForTest(), QStringLiteral("3"));
        // A live event joining a marker goes first and numbers it anew.
        m_events->addEvent(inBar(10, 50), QStringLiteral("fourth"), eLowDay);
        // Both events lie in bar 10. The new one keeps its number 4 and the item behind it becomes
        // 3, one less, although that event was number 1 until then.
        QCOMPARE(texts(m.eventMarkersForTest().value(0)->eventsForTest()),
                 (QStringList{QStringLiteral("4 fourth"), QStringLiteral("3 first")}));
        QCOMPARE(m.eventMarkersForTest().value(0)->badgeTextForTest(), QStringLiteral("+"));
    }

    // The marker's low and high are those of the bar's body: bar 59 opens at 69 and closes at
    // 69.5, while its lowest price is 68.5. After the trade at 80 the close is 80 and the open
    // unchanged, so the body is 69 to 80.
    void tradeMovesOnlyTheNewestEventMarkerInItsBar()
    {
        m_events->addEvent(inBar(kBars - 5), QStringLiteral("older"), eHighDay);
        m_events->addEvent(inBar(kBars - 1), QStringLiteral("newest"), eHighDay);
        ChartIndicatorManager &m = manager();
        const auto older = m.eventMarkersForTest().value(0);
        const auto newest = m.eventMarkersForTest().value(1);
        QCOMPARE(newest->lowForTest(), 10.0f + kBars - 1);
        QCOMPARE(newest->highForTest(), 10.5f + kBars - 1);

        // A trade in the newest marker's bar: it follows the bar.
        const qint64 inLast = barTime(kBars - 1) + 45000;
        // The chart comes first: it has to take the trade into the bar before processTrade()
        // brings the marker into line with that bar.
        m_chart->onTradeOccured(ListingId(1), 80, 100, inLast);
        m.processTrade(ListingId(1), 80, 100, inLast);
        QCOMPARE(newest->lowForTest(), 10.0f + kBars - 1);
        QCOMPARE(newest->highForTest(), 80.0f);
        QCOMPARE(older->highForTest(), 10.5f + kBars - 5);

        // A trade in a later bar leaves it where it was.
        const qint64 later = barTime(kBars) + 5000;
        m_chart->onTradeOccured(ListingId(1), 5, 100, later);
        m.processTrade(ListingId(1), 5, 100, later);
        QCOMPARE(newest->lowForTest(), 10.0f + kBars - 1);
        QCOMPARE(newest->highForTest(), 80.0f);
    }

    void hoverSelectsTheNewsMarkerOverAnEventMarker()
    {
        m_news->addNews(headline(7, 20));
        m_events->addEvent(inBar(20), QStringLiteral("event"), eHighDay);
        m_events->addEvent(inBar(45), QStringLiteral("alone"), eLowDay);
        ChartIndicatorManager &m = manager();
        const auto news = m.newsMarkersForTest().value(7);
        const auto event = m.eventMarkersForTest().value(0);
        const auto alone = m.eventMarkersForTest().value(1);
        // Makes sure that the two badges do overlap; otherwise the hover below would not show
        // which one wins.
        QVERIFY(event->containsPoint(news->badgeRectForTest().center()));

        hover(news->badgeRectForTest().center() + QPointF(0.3, -0.2));
        QVERIFY(news->isSelected());
        QVERIFY(!event->isSelected());
        hover(alone->badgeRectForTest().center());
        QVERIFY(alone->isSelected());
        QVERIFY(!news->isSelected());
        hover(QPointF(2, 2));
        QVERIFY(!alone->isSelected() && !news->isSelected() && !event->isSelected());
    }

    void doubleClickOpensTheMarkersOwnStoryAfterLiveHeadlines()
    {
        m_news->addNews(headline(100, 10));
        ChartIndicatorManager &m = manager();
        QCOMPARE(m.newsMarkersForTest().value(100)->getIndex(), 0);
        // addNewNews() puts the headline in front, so 100 moves from row 0 to row 2 while 102 ends
        // up in row 0. The double click has to follow that move, or it would open another story.
        m_news->addNewNews(headline(101, 30));
        m_news->addNewNews(headline(102, 50));
        QCOMPARE(m.newsMarkersForTest().size(), 3);
        UrlRecorder browser;
        doubleClick(m.newsMarkersForTest().value(100)->badgeRectForTest().center());
        QCOMPARE(browser.opened, (QList<QUrl>{QUrl(link(100))}));
        doubleClick(m.newsMarkersForTest().value(102)->badgeRectForTest().center());
        QCOMPARE(browser.opened.value(1), QUrl(link(102)));

        // A headline that has left the list opens nothing.
        const QPointF oldBadge = m.newsMarkersForTest().value(100)->badgeRectForTest().center();
        // This pointer keeps the marker alive after clearData() has dropped it from the manager
        // and the pane. It is put back by hand with index 0, the row where headline 200 now is, so
        // a lookup by row alone would open 200.
        const auto kept = m.newsMarkersForTest().value(100);
        m_news->clearData();
        m_news->addNews(headline(200, 50));
        kept->setIndex(0);
        pane()->addIndicator(kept);
        QVERIFY(!m.newsMarkersForTest().contains(100));
        doubleClick(oldBadge);
        QCOMPARE(browser.opened.size(), 2);
    }

    // A headline is in the list as well, so there is a story that could be opened by mistake for
    // the event.
    void doubleClickOnAnEventMarkerOpensNothing()
    {
        m_news->addNews(headline(7, 20));
        m_events->addEvent(inBar(45), QStringLiteral("event"), eHighDay);
        ChartIndicatorManager &m = manager();
        UrlRecorder browser;
        doubleClick(m.eventMarkersForTest().value(0)->badgeRectForTest().center());
        QVERIFY(browser.opened.isEmpty());
    }

    // The double click falls on an empty spot and still clears the selected news marker. An event
    // marker keeps its selection through the same click.
    void doubleClickDeselectsEveryNewsMarker()
    {
        m_news->addNews(headline(7, 20));
        m_events->addEvent(inBar(45), QStringLiteral("event"), eHighDay);
        ChartIndicatorManager &m = manager();
        const auto news = m.newsMarkersForTest().value(7);
        const auto event = m.eventMarkersForTest().value(0);
        hover(news->badgeRectForTest().center());
        QVERIFY(news->isSelected());
        doubleClick(QPointF(3, 3));
        QVERIFY(!news->isSelected());
        // Event markers are not looked at.
        hover(event->badgeRectForTest().center());
        QVERIFY(event->isSelected());
        doubleClick(QPointF(3, 3));
        QVERIFY(event->isSelected());
    }
};

// The .moc include after it is needed because the Q_OBJECT classes, UrlRecorder among them, are
// defined in a .cpp file.
QTEST_MAIN(TestChartMarkers)
#include "tst_chartmarkers.moc"
