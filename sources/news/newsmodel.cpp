/*
 * Turns headline replies for one listing into rows, newest on top, and builds the text of each
 * role only when a view asks for it. A listing switch, the news store's cacheReceived or a view
 * leads to sendRequest, and a changed news count to sendNewNewsRequest; both go through send,
 * whose reply ends in onNewsDataReceived, where repeats are skipped and the rest goes above or
 * below the rows shown. m_generation ties a reply to the listing and period it was asked for, and
 * m_loads holds the requests behind the loading state. A handled reply also detaches the model
 * from the listing store's changes until the hold-off timer attaches it again.
 */
#include "newsmodel.h"

#include "newsdatastore.h"
#include "newsparser.h"
#include "newsstorylink.h"
#include "storywindow.h"
#include "webviewloader.h"

#include <datetimeformat.h>
#include <listingdatastore.h>
#include <mainwindowbase.h>
#include <marketdata.h>
#include <newsrequest.h>
#include <uiconstants.h>
#include <requestdispatcher.h>
#include <simplelistingfieldenum.h>
#include <timezone.h>

#include <QDebug>
#include <QDesktopServices>
#include <QLocale>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <memory>

const QString NewsModel::DEFAULT_DAY = QStringLiteral("Last 2 Weeks");

namespace {

// Headlines are dated in New York time, and the views show them so. The list
// reaches back two weeks: a headline from before a daylight-saving change in
// either zone needs the offset of its own instant, not today's.
QDateTime marketWallTime(const QDateTime &dateTime)
{
    // An invalid time has no meaningful milliseconds to convert; data() shows the invalid result
    // as a dash.
    if (!dateTime.isValid())
        return QDateTime();
    return MarketData::marketDateTime(dateTime.toMSecsSinceEpoch());
}

// Today by New York's calendar, which can be another date than the user's own. Periods and the
// test for today's headlines both count from it.
QDate marketToday()
{
    return TimeZone::currentMarketWallTime().date();
}

// Keeps day and month names English whatever the system's locale; built once, at first use.
const QLocale &english()
{
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

} // namespace

NewsModel::NewsModel(RequestDispatcher *provider, NewsDatastore *newsStore, MainWindowBase *window, QObject *parent)
    : QAbstractListModel(parent)
    , m_provider(provider)
    , m_newsStore(newsStore)
    , m_day(DEFAULT_DAY)
    , m_window(window)
{
    qRegisterMetaType<NewsData>("NewsData");
    qRegisterMetaType<MarketDataRequest::ErrorCode>("MarketDataRequest::ErrorCode");
    // The count follows the row signals, so a change bracketed by begin and end calls reports
    // itself, once for each row inserted singly.
    connect(this, &QAbstractItemModel::rowsInserted, this, &NewsModel::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &NewsModel::countChanged);
    // The store may be null: then a listing switch loads no period by itself, and today's
    // headlines are left out of replies.
    if (m_newsStore)
        connect(m_newsStore, SIGNAL(cacheReceived()), this, SLOT(sendInitialRequest()));
    checkDayTimeFormat();
    m_checkForMore = true;

    m_holdOff.setSingleShot(true);
    m_holdOff.setInterval(HOLD_OFF_MS);
    connect(&m_holdOff, &QTimer::timeout, this, &NewsModel::hook);
}

NewsModel::~NewsModel()
{
    m_holdOff.stop();
}

int NewsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

// Found in any letter case but removed only in the exact spelling, so a credit in capitals stays.
// The space before it stays too: "Wire " plus the credit gives "Wire ".
QString NewsModel::cleanSource(const QString &source)
{
    const QString credit = QStringLiteral("via QuoteMedia");
    if (!source.contains(credit, Qt::CaseInsensitive))
        return source;
    QString cleaned = source;
    return cleaned.remove(credit, Qt::CaseSensitive);
}

QString NewsModel::dateText(const QDateTime &wallTime) const
{
    return english().toString(wallTime.date(), m_dateFormat);
}

// Only a filing at exactly midnight in New York gets the dash; one at 09:30, or an ordinary
// headline at midnight, shows its time.
QString NewsModel::timeText(const NewsItem &item, const QDateTime &wallTime) const
{
    // Filings are dated by the day only.
    if (item.isSecFiling() && wallTime.time() == QTime(0, 0))
        return QStringLiteral("-");
    return english().toString(wallTime.time(), m_timeFormat);
}

QVariant NewsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return QVariant();
    const NewsItem &item = m_rows.at(index.row());
    const QDateTime wallTime = marketWallTime(item.getDateTime());
    switch (role) {
    case DateRole:
        return wallTime.isValid() ? dateText(wallTime) : QStringLiteral("-");
    case TimeRole:
        return wallTime.isValid() ? timeText(item, wallTime) : QStringLiteral("-");
    case SourceRole:
        return item.getSource().isEmpty() ? QStringLiteral("-") : cleanSource(item.getSource());
    case DateTimeRole: {
        if (!wallTime.isValid())
            return QStringLiteral("-");
        const QString time = timeText(item, wallTime);
        // The dash of a filing without a time is left out here, so the text ends in the date and a
        // space; the role with the source keeps the dash.
        return dateText(wallTime) + QLatin1Char(' ') + (time == QLatin1String("-") ? QString() : time);
    }
    case DateTimeSourceRole:
        if (!wallTime.isValid())
            return QStringLiteral("-");
        return dateText(wallTime) + QLatin1Char(' ') + timeText(item, wallTime) + QLatin1Char(' ')
            + cleanSource(item.getSource());
    case HeadlineRole:
        return item.getHeadline().isEmpty() ? QStringLiteral("-") : item.getHeadline();
    case NumRole:
        // Numbers count up from the oldest row: of three rows the top shows 3 and the last 1.
        // Appending a fourth at the bottom turns these into 4 and 2.
        return m_rows.size() - index.row();
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> NewsModel::roleNames() const
{
    return {
        {DateRole, "date"},
        {TimeRole, "time"},
        {SourceRole, "source"},
        {DateTimeRole, "datetime"},
        {DateTimeSourceRole, "datetimesource"},
        {HeadlineRole, "headline"},
        {NumRole, "num"},
    };
}

void NewsModel::setDay(const QString &day)
{
    m_day = day;
    emit dayChanged();
}

void NewsModel::setCheckForMore(bool checkForMore)
{
    m_checkForMore = checkForMore;
    emit checkForMoreChanged();
}

void NewsModel::checkDayTimeFormat()
{
    const DateTimeFormat format = DateTimeFormat::current();
    m_dateFormat = format.date;
    m_timeFormat = format.time;
}

// No row moves: the layout signals make the views read every row again, and since rows hold times
// rather than text, the new formats are all that has to change in between.
void NewsModel::dayTimeFormatChanged()
{
    emit layoutAboutToBeChanged();
    checkDayTimeFormat();
    emit layoutChanged();
}

// The day periods count today in, the week periods step back whole weeks. With today the 20th,
// "Last 2 Days" starts on the 19th, "Last Week" on the 13th and "Last 2 Weeks" on the 6th.
QDate NewsModel::firstDayOf(const QString &period, const QDate &today)
{
    if (period == QLatin1String("Last 2 Days"))
        return today.addDays(-1);
    if (period == QLatin1String("Last 3 Days"))
        return today.addDays(-2);
    if (period == QLatin1String("Last 4 Days"))
        return today.addDays(-3);
    if (period == QLatin1String("Last Week"))
        return today.addDays(-7);
    if (period == QLatin1String("Last 2 Weeks"))
        return today.addDays(-14);
    return today;
}

// Runs both from setListingId and from the hold-off timer, so it may find the model attached
// already. Without the m_hooked test a second connection would call getNewNews twice for each
// change.
void NewsModel::hook()
{
    ListingDatastore *store = m_provider ? m_provider->listingDatastore() : nullptr;
    if (!store || m_hooked)
        return;
    connect(store, &ListingDatastore::valuesChanged, this, &NewsModel::getNewNews);
    m_hooked = true;
}

void NewsModel::unhook()
{
    ListingDatastore *store = m_provider ? m_provider->listingDatastore() : nullptr;
    if (!store || !m_hooked)
        return;
    disconnect(store, &ListingDatastore::valuesChanged, this, &NewsModel::getNewNews);
    m_hooked = false;
}

// The symbol is looked up before any request, because send() asks by symbol. If the news store has
// no cache yet, the period load waits for cacheReceived.
void NewsModel::setListingId(const ListingId &listingId)
{
    if (listingId == m_listingId)
        return;
    unhook();
    m_listingId = listingId;
    ListingDatastore *store = m_provider ? m_provider->listingDatastore() : nullptr;
    m_symbol = store ? store->getValue(listingId, SimpleListingFieldEnum::eSymbol, ListingDatastore::Today).toString()
                     : QString();
    // What is still out belongs to the listing left.
    ++m_generation;
    setLoads({});
    if (m_newsStore && m_newsStore->isCacheReceived())
        sendRequest(0);
    // Attaches at once, even while a hold-off begun for the listing left is still running; its
    // timeout then finds m_hooked set and does nothing.
    hook();
}

void NewsModel::sendInitialRequest()
{
    sendRequest(0);
}

void NewsModel::removeAllRows()
{
    // With no rows the last index would be -1, which is not a range beginRemoveRows accepts.
    if (m_rows.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, m_rows.size() - 1);
    m_rows.clear();
    endRemoveRows();
}

// Signals only when the set turns from empty to filled or back: a second request beside the first
// changes nothing for the views.
void NewsModel::setLoads(const QSet<QObject *> &loads)
{
    const bool wasLoading = isLoading();
    m_loads = loads;
    if (wasLoading != isLoading())
        emit loadingChanged();
}

void NewsModel::sendRequest(int numOfHeadlines)
{
    if (m_listingId.isNull() || m_symbol == NEW_TAB_TITLE)
        return;
    setCheckForMore(false);
    // A period load starts from an empty list. The generation must rise before send(), which
    // captures it; raised afterwards, it would make this request's own reply look outdated.
    if (numOfHeadlines < 1) {
        removeAllRows();
        // A new period: the replies of the one before are not for it.
        ++m_generation;
        setLoads({});
        send(firstDayOf(m_day, marketToday()), QDate(), 0, 0, Kind::Period);
        return;
    }
    // Older headlines end the day before the oldest row's New York date: a last row of the 5th
    // asks up to the 4th. With no rows the end is tomorrow, so that today is included. The
    // generation stays, since the rows shown remain valid.
    const QDate end = m_rows.isEmpty() ? marketToday().addDays(1)
                                       : marketWallTime(m_rows.last().getDateTime()).date().addDays(-1);
    send(QDate(), end, numOfHeadlines, 0, Kind::Older);
}

void NewsModel::sendNewNewsRequest()
{
    if (m_listingId.isNull() || m_symbol == NEW_TAB_TITLE)
        return;
    // With rows, the top row's id marks where the new headlines begin; an empty list has no such
    // mark and asks for today from its start.
    if (m_rows.isEmpty())
        send(marketToday(), QDate(), 0, 0, Kind::Newer);
    else
        send(QDate(), QDate(), 0, m_rows.first().getNewsId(), Kind::Newer);
}

// Sends one request and follows it to its end, either a reply or its destruction. Listing and
// generation are copied into both handlers, so they compare what was asked with what is shown by
// then. A Newer request stays out of the loading state and raises no requestFailed.
void NewsModel::send(const QDate &start, const QDate &end, int perTopic, unsigned long long lastId, Kind kind)
{
    if (!m_provider)
        return;
    auto *request = new NewsRequest(m_symbol, start, end, perTopic, lastId, nullptr);
    const ListingId listing = m_listingId;
    const quint64 generation = m_generation;
    const bool load = kind != Kind::Newer;
    // Shared by both handlers: destroyed comes for answered requests too, and only this flag tells
    // the two endings apart.
    auto answered = std::make_shared<bool>(false);
    // Entered before sending, so that even an immediate reply finds its request in the set. The
    // set is edited as a copy because setLoads compares the loading state before and after the
    // exchange.
    if (load) {
        QSet<QObject *> loads = m_loads;
        loads.insert(request);
        setLoads(loads);
    }
    connect(request, &NewsRequest::newsDataReceived, this,
            [this, request, listing, generation, load, answered](const NewsData &data,
                                                                  MarketDataRequest::ErrorCode errorCode) {
                *answered = true;
                if (listing != m_listingId || generation != m_generation) {
                    qDebug() << "A headline reply for a listing or period no longer shown was dropped.";
                    return;
                }
                // The rows go in first, so a view told that loading has ended already finds them.
                onNewsDataReceived(data, errorCode);
                if (!load)
                    return;
                QSet<QObject *> loads = m_loads;
                loads.remove(request);
                setLoads(loads);
                if (errorCode != MarketDataRequest::NoError)
                    emit requestFailed();
            });
    // By now the request is past its own destructor: its address serves as a key for the set and
    // must not be used to call it.
    connect(request, &QObject::destroyed, this, [this, request, listing, generation, load, answered] {
        if (*answered || listing != m_listingId || generation != m_generation)
            return;
        qWarning() << "A headline request ended without a reply.";
        if (load) {
            QSet<QObject *> loads = m_loads;
            loads.remove(request);
            setLoads(loads);
            emit requestFailed();
        }
    });
    m_provider->sendRequest(request);
}

// The store reports changes of other listings and fields as well; only this listing's news count
// leads to a request.
void NewsModel::getNewNews(const ListingId &listingId, const QList<int> &fields, const QList<QVariant> &)
{
    if (listingId == m_listingId && fields.contains(SimpleListingFieldEnum::eNewsCount))
        sendNewNewsRequest();
}

void NewsModel::onNewsDataReceived(const NewsData &data, MarketDataRequest::ErrorCode errorCode)
{
    // This model's own write of the news count, and any change right after a
    // reply, asks nothing for a while.
    unhook();
    m_holdOff.start();

    // The five lists are read by one index, so the shortest sets the limit: four headlines with
    // three ids give three rows.
    const int count = std::min({data.sourceNames.size(), data.headlines.size(), data.storyUrls.size(),
                                data.dateTimes.size(), data.newsIds.size()});
    if (errorCode == MarketDataRequest::NoError && count > 0) {
        // Taken once, so that a reply handled across midnight is judged by a single day.
        const QDate today = marketToday();
        int storedToday = 0;
        // The headline as a row; today's only when the news store has it, and
        // then with the store's time.
        auto itemAt = [&](int i, NewsItem *item) {
            QDateTime dateTime = data.dateTimes.at(i);
            const long long vendorId = data.newsIds.at(i);
            if (marketWallTime(dateTime).date() == today) {
                if (!m_newsStore || !m_newsStore->containsNews(vendorId))
                    return false;
                // The containsNews test above has to come first: for an unknown id the store can
                // return a null pointer, which would be dereferenced here.
                dateTime = m_newsStore->getItemWithQMId(vendorId)->getDateTime();
                ++storedToday;
            }
            const QString &source = data.sourceNames.at(i);
            const bool secFiling = NewsStoryLink::isSecFilingSource(source);
            *item = NewsItem(dateTime, source, data.headlines.at(i), NewsStoryLink::make(vendorId, secFiling),
                             static_cast<unsigned long long>(vendorId), secFiling);
            return true;
        };

        // Asks may cross on the wire (two news-count changes before the first
        // answer, "more" pressed twice): a later reply then repeats rows an
        // earlier one added, and no headline may be listed twice.
        QSet<unsigned long long> listed;
        listed.reserve(m_rows.size());
        for (const NewsItem &row : qAsConst(m_rows))
            listed.insert(row.getNewsId());
        auto isListed = [&](int i) { return listed.contains(static_cast<unsigned long long>(data.newsIds.at(i))); };

        // The reply ends with a row already shown: what comes before it is
        // newer, newest first. Usually that row is the top one; after a
        // crossing answer the top may already be one of the newer ones.
        const bool update = !m_rows.isEmpty() && isListed(count - 1);
        if (update) {
            // Walks from oldest to newest because each row goes on top. With 5, 4 shown, a reply
            // of 9, 8, 7, 5 inserts 7, then 8, then 9 and gives 9, 8, 7, 5, 4.
            for (int i = count - 2; i >= 0; --i) {
                NewsItem item;
                if (isListed(i) || !itemAt(i, &item))
                    continue;
                listed.insert(item.getNewsId());
                addNewNews(item);
            }
        } else {
            for (int i = 0; i < count; ++i) {
                NewsItem item;
                // The order of the tests matters: itemAt also counts today's headlines, and a row
                // already listed must not be counted again.
                if (isListed(i) || !itemAt(i, &item))
                    continue;
                listed.insert(item.getNewsId());
                addNews(item);
            }
            setCheckForMore(false);
            ListingDatastore *store = m_provider ? m_provider->listingDatastore() : nullptr;
            // The count written is that of today's headlines this reply added; with none the
            // listing's value is left alone.
            if (store && !m_listingId.isNull() && storedToday > 0)
                store->setLiveValues(FieldValueMap{{SimpleListingFieldEnum::eNewsCount, storedToday}}, m_listingId, 0);
        }
    }

    // Appended rows change the number of every row above them, so each row is announced as
    // changed.
    for (int row = 0; row < m_rows.size(); ++row)
        emit dataChanged(index(row), index(row));
}

void NewsModel::addNews(const NewsItem &item)
{
    beginInsertRows(QModelIndex(), m_rows.size(), m_rows.size());
    m_rows.append(item);
    endInsertRows();
}

void NewsModel::addNewNews(const NewsItem &item)
{
    beginInsertRows(QModelIndex(), 0, 0);
    m_rows.prepend(item);
    endInsertRows();
}

bool NewsModel::newNews(unsigned long long id) const
{
    return !m_rows.isEmpty() && m_rows.first().getNewsId() == id;
}

void NewsModel::clearData()
{
    removeAllRows();
}

bool NewsModel::checkIfRowIsSEC(int index) const
{
    return index >= 0 && index < m_rows.size() && m_rows.at(index).isSecFiling();
}

// Hands the address to the desktop's own browser.
void NewsModel::openExternalLinkFromNews(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}

void NewsModel::openNewsAt(int index)
{
    if (index < 0 || index >= m_rows.size())
        return;
    const QString link = m_rows.at(index).getNewsSource();
    // Tolerant parsing mends small mistakes in a link, such as unescaped spaces; what is still
    // invalid opens nothing.
    const QUrl url(link, QUrl::TolerantMode);
    if (!url.isValid())
        return;
    if (m_rows.at(index).isSecFiling()) {
        QDesktopServices::openUrl(url);
        return;
    }

    StoryWindow *window = WebViewLoader::createStoryWindow();
    if (!window)
        return;
    window->setAttribute(Qt::WA_DeleteOnClose);
    // The parser belongs to the window and goes with it. It starts fetching in its constructor,
    // and the window stays hidden until content arrives; a failed fetch delivers a message as
    // content, so the window appears then too.
    auto *parser = new NewsParser(link, window);
    connect(parser, &NewsParser::HTMLcontentChanged, window, [window, parser] {
        window->setHtml(parser->getHTMLcontent());
        window->show();
    });
    // Hidden when the main window closes, and let go with it: a story's web
    // page still alive when the application object goes outlives the web
    // engine's profile (a log-out or a restart ends the program without
    // closing the main window).
    if (m_window) {
        connect(m_window, &MainWindowBase::closeNewsBoxes, window, &QWidget::hide);
        // The window is also the connection's context: if the user closed it earlier, the
        // connection went with it and nothing is deleted twice.
        connect(m_window, &QObject::destroyed, window, [window] { delete window; });
    }
}
