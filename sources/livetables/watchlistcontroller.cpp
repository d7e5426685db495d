/*
 * Keeps the window's watchlists as rows of one WatchlistsModel: four top lists built in code, then
 * the user's own. The constructor adds the top lists and loads the user's XML file, which restores
 * settings of the top lists by title and adds a model for each user list; saveAll writes the rows
 * back in their order. The other methods find rows by title, by object or by rank, add and remove
 * user lists, and keep the shown flags and the selected day in step with the window.
 */
#include "watchlistcontroller.h"

#include "livedatamodel.h"
#include "predefinedwatchlistmodel.h"
#include "watchlistsmodel.h"

#include <mainwindowbase.h>
#include <marketdataprovider.h>
#include <peruserfile.h>
#include <profile.h>
#include <simplelistingfieldenum.h>
#include <storedxml.h>
#include <utilities.h>

#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QDomNodeList>
#include <QThread>
#include <QXmlStreamWriter>

using F = SimpleListingFieldEnum;

// Static and set by the constructor: filePath names the user's file only once a controller has
// been built.
QString WatchlistController::m_fileName;
// These names are the stored file's format. Changing one makes existing files lose what was saved
// under it; only the root's name is not checked on loading.
const QString WatchlistController::WATCHLISTS_ELEMENT = QStringLiteral("watchlists");
const QString WatchlistController::WATCHLIST_ELEMENT = QStringLiteral("watchlist");
const QString WatchlistController::COLUMN_ELEMENT = QStringLiteral("column");
const QString WatchlistController::SERIALIZED_ATTRIBUTE = QStringLiteral("serialized");
const QString WatchlistController::PREDEFINED_ATTRIBUTE = QStringLiteral("predefined");
const QString WatchlistController::WIDGET_HEIGHT_ATTRIBUTE = QStringLiteral("widgetHeight");
const QString WatchlistController::ROLE_ATTRIBUTE = QStringLiteral("role");
const QString WatchlistController::SORT_COLUMN_ATTRIBUTE = QStringLiteral("sortColumn");
const QString WatchlistController::SORT_ORDER_ATTRIBUTE = QStringLiteral("sortOrder");
const QString WatchlistController::LIST_COLOR_ATTRIBUTE = QStringLiteral("listColor");
const QString WatchlistController::SORT_INDICATOR_ATTRIBUTE = QStringLiteral("sortIndicator");
const QString WatchlistController::WIDTH_ATTRIBUTE = QStringLiteral("width");

namespace {

// Must equal the number of entries in the constructor's table. Signals give a user list's position
// as its row less these four, so row 4 is sent as 0.
constexpr int PREDEFINED_ROWS = 4;
// The last role a column of a listing field may have: 256 + 169.
constexpr int LAST_FIELD_ROLE = LiveDataModel::FIELD_ROLE_BASE + F::eCount - 1;

bool lessAsFloat(const QVariant &candidate, const QVariant &incoming)
{
    // Comparisons with NaN are false, as they must be.
    return candidate.toFloat() < incoming.toFloat();
}

// Strict like lessAsFloat: for two equal values both return false.
bool greaterAsFloat(const QVariant &candidate, const QVariant &incoming)
{
    return candidate.toFloat() > incoming.toFloat();
}

// Ignores both values. It is no ordering and must not be handed to a standard sort, which needs an
// element never to come before itself.
bool latestFirst(const QVariant &, const QVariant &)
{
    return true;
}

} // namespace

// The order counts: the top lists go in before the file is read, because loadAll finds them by
// title and PREDEFINED_ROWS takes them to be the first rows.
WatchlistController::WatchlistController(MarketDataProvider *provider, QObject *parent)
    : QObject(parent)
    , m_marketDataProvider(provider)
    , m_watchlistsModel(new WatchlistsModel(this))
{
    // Lets the two pointer types be used by name, as in properties and queued signal connections.
    qRegisterMetaType<WatchlistsModel *>("WatchlistsModel*");
    qRegisterMetaType<LiveDataModel *>("LiveDataModel*");

    ListingDatastore *store = m_marketDataProvider->listingDatastore();
    const struct
    {
        // Also the key of the list's settings in the file: a changed title no longer matches what
        // was saved under the old one.
        const char *title;
        PredefinedWatchlistModel::Compare compare;
        int field;
        int sortOrder;
        bool minValueFilter;
        PredefinedWatchlistModel::Order order;
    } lists[] = {
        {"Top % Gainers", lessAsFloat, F::ePercChange, LiveDataModel::Descending, true,
         PredefinedWatchlistModel::Order::HighestFirst},
        {"Top % Losers", greaterAsFloat, F::ePercChange, LiveDataModel::Ascending, false,
         PredefinedWatchlistModel::Order::LowestFirst},
        {"New Highs", latestFirst, F::eHigh, LiveDataModel::Descending, false,
         PredefinedWatchlistModel::Order::ByCompare},
        {"New Lows", latestFirst, F::eLow, LiveDataModel::Descending, false,
         PredefinedWatchlistModel::Order::ByCompare},
    };
    for (const auto &list : lists) {
        auto *model = new PredefinedWatchlistModel(QString::fromLatin1(list.title), store, list.compare, list.field,
                                                   list.sortOrder, list.minValueFilter, this, list.order);
        // The two -1 stand for sort column and sort order, the same values loadAll passes when a
        // file lacks those attributes.
        m_watchlistsModel->addWatchlistModel(model, QStringList(), -1, -1);
    }

    // The name has to come first: both the move and the filePath() that loadAll reads depend on
    // it.
    m_fileName = Profile::instance()->getProfileUsername() + QStringLiteral("_watchlists.xml");
    Utilities::moveToNewLocation(m_fileName);
    loadAll();
}

// The watchlists model has this object as its parent, so QObject deletes it along with the
// controller.
WatchlistController::~WatchlistController() = default;

QString WatchlistController::filePath()
{
    return QDir(Utilities::getSaveLocation()).filePath(m_fileName);
}

// --- The file ------------------------------------------------------------------

void WatchlistController::loadAll()
{
    Utilities::checkSaveLocation();
    const QString path = filePath();
    // A file from before per-user names is taken only by a user who has none
    // of their own: whoever signs in first must not replace another's lists.
    PerUserFile::adoptLegacy(QDir(Utilities::getSaveLocation()).filePath(QStringLiteral("_watchlists.xml")), path);

    QDomDocument document;
    QString keptAs;
    const PerUserFile::ReadStatus status = PerUserFile::readXml(path, &document, &keptAs);
    // Only Read goes on to the stored lists. The other results leave the top lists alone in the
    // model, and the file guard is told which result it was.
    switch (status) {
    case PerUserFile::ReadStatus::Read:
        break;
    case PerUserFile::ReadStatus::Unreadable:
        qDebug().noquote() << QStringLiteral("Failed to open watchlists file for loading: ") + path;
        Q_FALLTHROUGH();
    case PerUserFile::ReadStatus::Missing:
    case PerUserFile::ReadStatus::SetAside:
        // The top lists still show the day the window shows.
        verifyModelsSelectedDay();
        // The lists it started with are not worth the user's file.
        m_fileGuard.loaded(status, keptAs, status == PerUserFile::ReadStatus::Unreadable ? serialize() : QByteArray());
        return;
    }
    m_fileGuard.loaded(status);

    ListingDatastore *store = m_marketDataProvider->listingDatastore();
    // The first element, whatever its name.
    const QDomElement root = document.documentElement();
    // Searches all levels below the root, in document order, so user lists are added in the order
    // the file has them.
    const QDomNodeList watchlists = root.elementsByTagName(WATCHLIST_ELEMENT);
    for (int i = 0; i < watchlists.size(); ++i) {
        const QDomElement watchlist = watchlists.at(i).toElement();
        // A missing attribute gives -1, but text that is not a number gives 0, as toInt does on
        // failure. The same goes for sort column and sort order.
        const int height = watchlist.attribute(WIDGET_HEIGHT_ATTRIBUTE, QStringLiteral("-1")).toInt();
        QList<int> columnWidths;
        const QStringList columnRoles = getColumnRoles(watchlist, &columnWidths);
        const int sortColumn = watchlist.attribute(SORT_COLUMN_ATTRIBUTE, QStringLiteral("-1")).toInt();
        const int sortOrder = watchlist.attribute(SORT_ORDER_ATTRIBUTE, QStringLiteral("-1")).toInt();
        const QString listColor = watchlist.attribute(LIST_COLOR_ATTRIBUTE, QStringLiteral("unlinked"));
        const QString sortIndicator = watchlist.attribute(SORT_INDICATOR_ATTRIBUTE);

        // The attribute's presence marks a top list; its value is the title that finds the model
        // built by the constructor.
        if (watchlist.hasAttribute(PREDEFINED_ATTRIBUTE)) {
            const QString title = watchlist.attribute(PREDEFINED_ATTRIBUTE);
            // Height and colour are set on the model itself and need the cast to succeed; the
            // calls below pass the title, or the row found for it, to the WatchlistsModel.
            if (auto *model = qobject_cast<LiveDataModel *>(m_watchlistsModel->getModelByName(title))) {
                model->saveHeight(height);
                model->setListColor(listColor);
            }
            m_watchlistsModel->setColumnRoles(title, columnRoles);
            m_watchlistsModel->setColumnWidths(m_watchlistsModel->getModelIndexByName(title), columnWidths);
            m_watchlistsModel->setSortColumn(title, sortColumn);
            m_watchlistsModel->setSortOrder(title, sortOrder);
            // serialize leaves out an empty indicator, so an absent one leaves the model's
            // indicator as it is.
            if (!sortIndicator.isEmpty())
                m_watchlistsModel->setSortIndicator(m_watchlistsModel->getModelIndexByName(title), sortIndicator);
            continue;
        }
        // The free name is what the model is constructed with; the stored text read next has the
        // list's title before its "|".
        auto *model = new LiveDataModel(m_watchlistsModel->getFreeWatchlistName(), store, this, true);
        model->deserialize(watchlist.attribute(SERIALIZED_ATTRIBUTE));
        model->saveHeight(height);
        model->setListColor(listColor);
        // Added only after its content, height and colour are set, so the list is complete when it
        // becomes a row.
        m_watchlistsModel->addWatchlistModel(model, columnRoles, sortColumn, sortOrder);
        // The new list is the last row. Going by row instead of by title keeps the widths away
        // from another list of the same title.
        m_watchlistsModel->setColumnWidths(m_watchlistsModel->rowCount() - 1, columnWidths);
        if (!sortIndicator.isEmpty())
            m_watchlistsModel->setSortIndicator(m_watchlistsModel->rowCount() - 1, sortIndicator);
    }
    // Comes last, so that the user lists just added are brought to the window's day too.
    verifyModelsSelectedDay();
}

// Reads the stored columns as role texts. With `widths` given, each role kept also gets one width,
// 0 for the default, and a dropped column adds to neither list: the two stay aligned by position.
// `widths` may be null.
QStringList WatchlistController::getColumnRoles(const QDomElement &watchlist, QList<int> *widths)
{
    QStringList roles;
    const QDomNodeList columns = watchlist.elementsByTagName(COLUMN_ELEMENT);
    for (int i = 0; i < columns.size(); ++i) {
        const QDomElement column = columns.at(i).toElement();
        const QString role = column.attribute(ROLE_ATTRIBUTE);
        if (role.isEmpty())
            continue;
        QString kept;
        // A role holding "|" is neither a number nor a field name; it is kept as it stands, just
        // as serialize writes it.
        if (role.contains(QLatin1Char('|'))) {
            kept = role;
        } else {
            // serialize writes field names; a plain number is read as well.
            bool number = false;
            const int value = role.toInt(&number);
            if (number) {
                // A number up to 425 stays as written, while 426 and above is dropped.
                if (value <= LAST_FIELD_ROLE)
                    kept = role;
            } else {
                // An unknown name reads as the first indicator field and is
                // dropped.
                const int byName = int(F::getFieldType(role).first) + LiveDataModel::FIELD_ROLE_BASE;
                // Field 169 gives 169 + 256 = 425 and is kept; field 170 gives 426 and is dropped.
                // What is kept is the number as text, the form serialize expects back.
                if (byName <= LAST_FIELD_ROLE)
                    kept = QString::number(byName);
            }
        }
        if (kept.isEmpty())
            continue;
        roles.append(kept);
        if (widths) {
            // Not a width (absent, text, zero or less): the column's default.
            const int width = column.attribute(WIDTH_ATTRIBUTE).toInt();
            widths->append(qMax(0, width));
        }
    }
    return roles;
}

// Must run on the controller's own thread. The whole text is made in memory first, so the file is
// not touched until it is known to be complete.
void WatchlistController::saveAll()
{
    Q_ASSERT(QThread::currentThread() == thread());
    QString error;
    const QByteArray bytes = serialize(&error);
    // A text the writer could not make is not written: the file stays as it
    // was, and the user is told as for a full disk.
    if (!error.isEmpty())
        m_fileGuard.finished(false, error);
    // After a writer error the left side is already true and write() is not called; otherwise
    // write() runs and supplies the error text if it fails.
    if (!error.isEmpty() || !m_fileGuard.write(filePath(), bytes, &error))
        qCritical().noquote() << QStringLiteral("Failed to open watchlists file for saving: ") + error;
}

// Writes the lists in row order. As loadAll appends user lists in file order, their order survives
// saving and loading.
QByteArray WatchlistController::serialize(QString *error) const
{
    QByteArray bytes;
    // Names are the user's text: what XML cannot hold is replaced.
    QXmlStreamWriter writer(&bytes);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(WATCHLISTS_ELEMENT);
    for (int row = 0; row < m_watchlistsModel->rowCount(); ++row) {
        const LiveDataModel *model = m_watchlistsModel->modelAt(row);
        writer.writeStartElement(WATCHLIST_ELEMENT);
        // A top list stores just its title and settings, not its listings; a user list stores its
        // serialized content. Which attribute is there tells loadAll the kind.
        if (model->predefined())
            writer.writeAttribute(PREDEFINED_ATTRIBUTE, StoredXml::writable(model->title()));
        else
            writer.writeAttribute(SERIALIZED_ATTRIBUTE, StoredXml::writable(model->serialize()));
        writer.writeAttribute(WIDGET_HEIGHT_ATTRIBUTE, QString::number(model->getSavedHeight()));
        writer.writeAttribute(SORT_COLUMN_ATTRIBUTE, QString::number(m_watchlistsModel->getSortColumn(row)));
        writer.writeAttribute(SORT_ORDER_ATTRIBUTE, QString::number(m_watchlistsModel->getSortOrder(row)));
        writer.writeAttribute(LIST_COLOR_ATTRIBUTE, StoredXml::writable(model->listColor()));
        const QString sortIndicator = m_watchlistsModel->getSortIndicator(row);
        if (!sortIndicator.isEmpty())
            writer.writeAttribute(SORT_INDICATOR_ATTRIBUTE, StoredXml::writable(sortIndicator));
        const QStringList roles = m_watchlistsModel->getColumnRoles(row);
        const QList<int> widths = m_watchlistsModel->getColumnWidths(row);
        for (int column = 0; column < roles.size(); ++column) {
            const QString &role = roles.at(column);
            if (role.isEmpty())
                continue;
            writer.writeStartElement(COLUMN_ELEMENT);
            if (role.contains(QLatin1Char('|'))) {
                writer.writeAttribute(ROLE_ATTRIBUTE, StoredXml::writable(role));
            } else {
                bool number = false;
                const int value = role.toInt(&number);
                // Role 300 is written as the name of field 300 - 256 = 44. A column whose role is
                // outside 256 to 425 gets no role attribute, and getColumnRoles passes over it on
                // loading.
                if (number && value >= LiveDataModel::FIELD_ROLE_BASE && value <= LAST_FIELD_ROLE)
                    writer.writeAttribute(ROLE_ATTRIBUTE,
                                          F::getFieldName(value - LiveDataModel::FIELD_ROLE_BASE, 0));
            }
            // value() gives 0 for a column beyond the end of the widths. No attribute is written
            // then, which loads as 0 again, the default width.
            if (widths.value(column) > 0)
                writer.writeAttribute(WIDTH_ATTRIBUTE, QString::number(widths.value(column)));
            writer.writeEndElement();
        }
        writer.writeEndElement();
    }
    writer.writeEndElement();
    writer.writeEndDocument();
    // Comes after the document is closed, so that it covers all of the writing; saveAll checks
    // `error` before it lets the file be written.
    StoredXml::finished(writer, error);
    return bytes;
}

// --- Lists ---------------------------------------------------------------------

LiveDataModel *WatchlistController::createNew(const QString &name)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // The files keep a list's title before "|" (the watchlists file) and
    // join a scan's list titles with ";" (the news-scans file): a title
    // holding either would come back as another list.
    if (name.contains(QLatin1Char('|')) || name.contains(QLatin1Char(';'))) {
        qWarning().noquote() << QStringLiteral("A watchlist cannot be named \"%1\": \"|\" and \";\" are kept out of names")
                                    .arg(name);
        // Null tells the caller that the name was refused: no row was added and no signal sent.
        return nullptr;
    }
    auto *model = new LiveDataModel(name, m_marketDataProvider->listingDatastore(), this, true);
    m_watchlistsModel->addWatchlistModel(model, QStringList(), -1, -1);
    // Comes before the signal, so that receivers of watchlistAdded find the list already on the
    // window's day.
    verifySelectedDay(model);
    // The position among the user lists, counted from 0: with six rows the new one is 6 - 4 - 1 =
    // 1, the second user list.
    emit watchlistAdded(m_watchlistsModel->rowCount() - PREDEFINED_ROWS - 1);
    return model;
}

void WatchlistController::remove(const QString &name)
{
    // A user list may share a top list's title (a stored file can hold one):
    // the top list is passed over, never removed.
    bool predefinedOnly = false;
    for (int row = 0; row < m_watchlistsModel->rowCount(); ++row) {
        const LiveDataModel *model = m_watchlistsModel->modelAt(row);
        if (model->title() != name)
            continue;
        if (!model->predefined()) {
            // Only the first user list of that title goes. The loop must end here, since the
            // removal shifts the rows it is counting.
            removeRow(row);
            return;
        }
        predefinedOnly = true;
    }
    if (predefinedOnly)
        qWarning().noquote() << QStringLiteral("The predefined list \"%1\" cannot be removed").arg(name);
}

// Goes by the object and not the title, so among lists sharing a title exactly the one meant is
// removed. An object that is not in the model is ignored.
void WatchlistController::removeModel(QObject *model)
{
    const int row = m_watchlistsModel->getModelIndexByModel(model);
    if (row < 0)
        return;
    if (m_watchlistsModel->modelAt(row)->predefined()) {
        qWarning().noquote() << QStringLiteral("The predefined list \"%1\" cannot be removed")
                                    .arg(m_watchlistsModel->modelAt(row)->title());
        return;
    }
    removeRow(row);
}

// Takes a valid row of a user list; remove and removeModel have ruled out the top lists before
// they call it.
void WatchlistController::removeRow(int row)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // Fetched while the row is still there: after the removal the same row number would stand for
    // the next list.
    LiveDataModel *model = m_watchlistsModel->modelAt(row);
    const QString name = model->title();
    m_watchlistsModel->removeWatchlistModel(row);
    // The signals go out when the row is gone but the model still exists, so receivers see the new
    // rows and can still read the removed list. Row 5 is sent as 1.
    emit watchlistDeletedIndex(row - PREDEFINED_ROWS);
    emit watchlistDeleted(name);
    emit watchlistModelRemoved(model);
    // Deleted later: the view that asked for the removal may still be in a
    // handler that reads it.
    model->deleteLater();
}

int WatchlistController::count() const
{
    return m_watchlistsModel->rowCount();
}

int WatchlistController::countNotPredefinedWatchlists() const
{
    int n = 0;
    for (int row = 0; row < m_watchlistsModel->rowCount(); ++row)
        n += m_watchlistsModel->modelAt(row)->predefined() ? 0 : 1;
    return n;
}

int WatchlistController::countShownNotPredefinedWatchlists() const
{
    int n = 0;
    // Both conditions belong to the test of "?:", because && binds tighter: a list counts when it
    // is a user list and shown.
    for (int row = 0; row < m_watchlistsModel->rowCount(); ++row)
        n += !m_watchlistsModel->modelAt(row)->predefined() && m_watchlistsModel->getShown(row) ? 1 : 0;
    return n;
}

// Walks the rows in a circle from the list called `name`, forwards with step 1 and backwards with
// -1, to the nearest hidden user list. Returns `name` itself when it is unknown or no other row
// qualifies.
QString WatchlistController::getHiddenWatchlistName(const QString &name, int step) const
{
    const int from = m_watchlistsModel->getModelIndexByName(name);
    const int n = m_watchlistsModel->rowCount();
    if (from < 0 || n <= 1)
        return name;
    for (int k = 1; k < n; ++k) {
        // A C++ remainder takes the sign of the dividend, hence the added n. From row 0 of 6 with
        // step -1: -1 % 6 is -1, plus 6 is 5, the last row.
        const int row = ((from + step * k) % n + n) % n;
        const LiveDataModel *model = m_watchlistsModel->modelAt(row);
        if (!m_watchlistsModel->getShown(row) && !model->predefined())
            return model->title();
    }
    return name;
}

QList<QObject *> WatchlistController::hiddenWatchlists() const
{
    // A top list whose section was closed is offered too: nothing else
    // opens it again.
    QList<QObject *> lists;
    for (int row = 0; row < m_watchlistsModel->rowCount(); ++row) {
        if (!m_watchlistsModel->getShown(row))
            lists << m_watchlistsModel->modelAt(row);
    }
    // The models stay the controller's: a pointer from this list must not be used after its
    // watchlist was removed and deleted.
    return lists;
}

// Finds the list a title and a rank from panelListRank stand for, as titles may repeat. If the
// title has no list of that rank, its first hidden list is taken, or else its first one.
QObject *WatchlistController::panelList(const QString &title, int rank) const
{
    int seen = 0;
    int first = -1;
    int firstHidden = -1;
    for (int row = 0; row < m_watchlistsModel->rowCount(); ++row) {
        LiveDataModel *model = m_watchlistsModel->modelAt(row);
        if (model->title() != title)
            continue;
        // Compares the count before raising it: with rank 1 the first match (0) is passed over and
        // the second (1) returned. A negative rank matches none and leaves the choice to the
        // fallback.
        if (seen++ == rank)
            return model;
        if (first < 0)
            first = row;
        if (firstHidden < 0 && !m_watchlistsModel->getShown(row))
            firstHidden = row;
    }
    // With no list of that title both are still -1, so modelAt has to cope with -1.
    return m_watchlistsModel->modelAt(firstHidden >= 0 ? firstHidden : first);
}

// The counterpart of panelList: counts the rows above that have the same title. Lists titled A, B,
// A have the ranks 0, 0 and 1; an object that is not in the model gets -1.
int WatchlistController::panelListRank(const QObject *list) const
{
    const int row = m_watchlistsModel->getModelIndexByModel(list);
    if (row < 0)
        return -1;
    const QString title = m_watchlistsModel->modelAt(row)->title();
    int rank = 0;
    for (int before = 0; before < row; ++before)
        rank += m_watchlistsModel->modelAt(before)->title() == title ? 1 : 0;
    return rank;
}

QString WatchlistController::getNextHiddenWatchlistName(const QString &name) const
{
    return getHiddenWatchlistName(name, 1);
}

QString WatchlistController::getPreviousHiddenWatchlistName(const QString &name) const
{
    return getHiddenWatchlistName(name, -1);
}

void WatchlistController::appendWatchlist(const QString &name, const QString &symbol)
{
    appendToWatchlist(m_watchlistsModel->getModelByName(name), symbol);
}

void WatchlistController::appendToWatchlist(QObject *list, const QString &symbol)
{
    auto *model = qobject_cast<LiveDataModel *>(list);
    // Passes over null, objects of another class, and a list already taken out of the model that
    // still awaits its deletion.
    if (!model || m_watchlistsModel->getModelIndexByModel(model) < 0)
        return;
    model->runLocked([model, symbol] { model->addListing(symbol); });
}

// Goes by title and so cannot tell two lists of the same title apart; onLeftPanelListAdded takes
// the list itself. Widgets of other types are ignored.
void WatchlistController::onLeftPanelWidgetAdded(const QString &title, int type)
{
    if (type == LeftPanelWidgetType::WatchlistWidget)
        m_watchlistsModel->setWatchlistModelShown(title, true);
}

void WatchlistController::onLeftPanelWidgetRemoved(const QString &title, int type)
{
    if (type == LeftPanelWidgetType::WatchlistWidget)
        m_watchlistsModel->setWatchlistModelShown(title, false);
}

// Marks exactly the list given, whatever other lists share its title.
void WatchlistController::onLeftPanelListAdded(QObject *list)
{
    m_watchlistsModel->setModelShown(list, true);
}

void WatchlistController::onLeftPanelListRemoved(QObject *list)
{
    m_watchlistsModel->setModelShown(list, false);
}

// --- Days ----------------------------------------------------------------------

void WatchlistController::switchDayWatclists()
{
    // "New Highs" and "New Lows" ignore it: they always show today.
    for (int row = 0; row < m_watchlistsModel->rowCount(); ++row)
        m_watchlistsModel->modelAt(row)->switchDay();
}

// switchDay changes to the other day instead of setting one, so it may be called only when list
// and window differ; an unconditional call would move a list that is already right.
void WatchlistController::verifySelectedDay(LiveDataModel *model)
{
    auto *window = qobject_cast<MainWindowBase *>(parent());
    // Without a main window as the controller's parent there is no day to follow, and the list
    // keeps its own.
    if (!window || !model)
        return;
    const bool previousShown = model->getSelectedDay() == ListingDatastore::PreviousDay;
    // Window on the previous day and list on today: false != true, so the list switches. With both
    // on the previous day nothing happens.
    if (previousShown != window->isPrevDayChecked())
        model->switchDay();
}

// Can be repeated: lists already on the window's day are left alone. loadAll ends with it whether
// or not a file could be read.
void WatchlistController::verifyModelsSelectedDay()
{
    for (int row = 0; row < m_watchlistsModel->rowCount(); ++row)
        verifySelectedDay(m_watchlistsModel->modelAt(row));
}
