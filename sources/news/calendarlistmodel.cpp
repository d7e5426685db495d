/*
 * Builds a strip of weekday rows around a chosen date and fills in the counts as answers arrive.
 * Each new strip goes through selectedDate, which drops the old rows, raises the generation, works
 * out the window, inserts the weekday rows and then asks for their counts; nextWeek and prevWeek
 * only compute a date and hand it on. The row list and the list of row dates run in parallel and
 * must change together, because an answer finds its row by date. The window list also keeps the
 * weekend days, which get no row.
 */
#include "calendarlistmodel.h"

#include <calendaritem.h>
#include <calendarrequest.h>

#include <QDebug>
#include <QLocale>

CalendarListModel::CalendarListModel(RequestDispatcher *provider, QObject *parent)
    : QAbstractListModel(parent)
    , m_provider(provider)
{
    // Lets the item be carried by a queued signal connection, which needs the type registered.
    qRegisterMetaType<CalendarItem>("CalendarItem");
}

CalendarListModel::~CalendarListModel() = default;

int CalendarListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

QVariant CalendarListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return QVariant();
    const CalendarListItem &item = m_rows.at(index.row());
    switch (role) {
    case EarningsRole:
        return item.getEarnings();
    case GuidanceRole:
        return item.getGuidance();
    case RevisionsRole:
        return item.getRevisions();
    case DividendsRole:
        return item.getDividends();
    case SplitsRole:
        return item.getSplits();
    case WebcastsRole:
        return item.getWebcasts();
    case DateRole:
        return item.getDate();
    case DayRole:
        return item.getDay();
    case SelectedRole:
        return item.isSelected();
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> CalendarListModel::roleNames() const
{
    return {
        {EarningsRole, "earnings"}, {GuidanceRole, "guidance"}, {RevisionsRole, "revisions"},
        {DividendsRole, "dividends"}, {SplitsRole, "splits"},   {WebcastsRole, "webcasts"},
        {DateRole, "date"},         {DayRole, "day"},           {SelectedRole, "selected"},
    };
}

bool CalendarListModel::isSelected(int index) const
{
    return index >= 0 && index < m_rows.size() && m_rows.at(index).isSelected();
}

QDate CalendarListModel::dateOfRow(int row) const
{
    return row >= 0 && row < m_rowDates.size() ? m_rowDates.at(row) : QDate();
}

// Moves the date in place and appends to the list without clearing it, so the caller empties the
// list first. For any weekday the window has eight dates, Friday to Friday: Wednesday the 12th
// goes back 5 and on 2, giving the 7th to the 14th.
void CalendarListModel::getDatesOfWeek(QDate &date, QList<QDate> &dates)
{
    if (date.dayOfWeek() == Qt::Saturday)
        date = date.addDays(-1);
    else if (date.dayOfWeek() == Qt::Sunday)
        date = date.addDays(1);

    int before = 0;
    int after = 0;
    switch (date.dayOfWeek()) {
    case Qt::Monday:
        before = 3;
        after = 4;
        break;
    case Qt::Tuesday:
        before = 4;
        after = 3;
        break;
    case Qt::Wednesday:
        before = 5;
        after = 2;
        break;
    case Qt::Thursday:
        before = 6;
        after = 1;
        break;
    // A Friday opens its own strip rather than closing the one before.
    case Qt::Friday:
        before = 0;
        after = 7;
        break;
    default: // an invalid date: the window is the date alone
        break;
    }
    for (int offset = -before; offset <= after; ++offset)
        dates.append(date.addDays(offset));
}

void CalendarListModel::clearData()
{
    // An empty model must not announce a removal: the last row would be -1, which is not a valid
    // range.
    if (m_rows.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, m_rows.size() - 1);
    m_rows.clear();
    m_rowDates.clear();
    endRemoveRows();
}

void CalendarListModel::addData(const CalendarListItem &item)
{
    beginInsertRows(QModelIndex(), m_rows.size(), m_rows.size());
    m_rows.append(item);
    // An invalid date keeps the two lists the same length; no answer is matched to such a row.
    m_rowDates.append(QDate());
    endInsertRows();
}

void CalendarListModel::selectedDate(QVariant date)
{
    clearData();
    m_windowDates.clear();
    // Raised before any new request is made, so answers still under way for the old strip no
    // longer match.
    ++m_generation;
    m_selectedDate = date.toDate();
    getDatesOfWeek(m_selectedDate, m_windowDates);

    // Day names are English whatever the user's locale.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    for (const QDate &day : qAsConst(m_windowDates)) {
        if (day.dayOfWeek() == Qt::Saturday || day.dayOfWeek() == Qt::Sunday)
            continue;
        const int row = m_rows.size();
        beginInsertRows(QModelIndex(), row, row);
        m_rows.append(CalendarListItem(UNKNOWN_COUNT, UNKNOWN_COUNT, UNKNOWN_COUNT, UNKNOWN_COUNT, UNKNOWN_COUNT, 0,
                                       day.day(), english.dayName(day.dayOfWeek(), QLocale::LongFormat).toUpper(),
                                       day == m_selectedDate));
        m_rowDates.append(day);
        endInsertRows();
    }
    // Asked only after all rows exist, so an answer finds its row however early it comes. A chosen
    // value that is no date still leaves one row, with nothing to ask for.
    for (const QDate &day : qAsConst(m_rowDates)) {
        if (day.isValid())
            requestCounts(day);
    }
}

void CalendarListModel::requestCounts(const QDate &date)
{
    if (!m_provider)
        return;
    QDate asked = date;
    auto *request = new CalendarRequest(asked, m_provider, nullptr);
    // Copied into the handler, so the answer is compared with the strip that asked, not with the
    // current one.
    const quint64 generation = m_generation;
    connect(request, &CalendarRequest::calendarDataReceived, this,
            [this, date, generation](const CalendarItem &item) {
                if (generation != m_generation) {
                    qDebug() << "Calendar counts for a week no longer shown were dropped.";
                    return;
                }
                onCounts(date, item);
            });
    request->sendRequest();
}

void CalendarListModel::onCounts(const QDate &date, const CalendarItem &item)
{
    const int row = m_rowDates.indexOf(date);
    if (row < 0)
        return;
    // Text holding a number counts as that number, "7" as 7; an absent value or other text becomes
    // -1, which keeps it apart from a true 0.
    auto count = [](const QVariant &value) {
        bool isNumber = false;
        const int number = value.toInt(&isNumber);
        return value.isValid() && isNumber ? number : UNKNOWN_COUNT;
    };
    m_rows[row].setCounts(count(item.getEarnings()), count(item.getGuidance()), count(item.getRevisions()),
                          count(item.getDividends()), count(item.getSplits()));
    emit dataChanged(index(row), index(row));
}

void CalendarListModel::nextWeek()
{
    if (m_windowDates.isEmpty())
        return;
    // The day after the closing Friday is a Saturday, which moves back to that Friday. From the
    // strip of the 7th to the 14th the next one is the 14th to the 21st, with the 14th selected.
    selectedDate(m_windowDates.last().addDays(1));
}

void CalendarListModel::prevWeek()
{
    if (m_windowDates.isEmpty())
        return;
    // The day before the opening Friday is a Thursday: from the 7th to the 14th this selects the
    // 6th, whose strip ends on the 7th.
    selectedDate(m_windowDates.first().addDays(-1));
}

bool CalendarListModel::isFirstDateSelected() const
{
    // The weekday is enough, since a selected Friday is the first row of its strip.
    return m_selectedDate.dayOfWeek() == Qt::Friday;
}

QVariant CalendarListModel::getSelectedDate() const
{
    return m_selectedDate;
}
