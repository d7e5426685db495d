/*
 * Turns a key statistics reply into the flat rows of one column: section headings, subsection
 * headings and values. Setting a listing stores the id and symbol in each column, connects all of
 * them to one shared request, sends it and clears their rows; each column then picks its own
 * sections from the reply. A value row is either fixed text or bound to a listing field, and bound
 * rows go on following the store's change batches. Listing and generation together decide whether
 * a reply still belongs to the column.
 */
#include "keystatisticsmodel.h"

#include "keystatisticsviewitem.h"

#include <datetimeformat.h>
#include <fieldinfo.h>
#include <keystatisticsrequest.h>
#include <listingchangefanout.h>
#include <listingdatastore.h>
#include <requestdispatcher.h>
#include <simplelistingfieldenum.h>

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace {

// The reply's value as text, as the vendor wrote it.
QString valueText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        // Seventeen significant digits are enough to read any double back as the same number.
        return QString::number(value.toDouble(), 'g', 17);
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Nested values are shown as compact JSON text instead of being lost.
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    // Null, and a key the object does not have, give empty text.
    default:
        return QString();
    }
}

} // namespace

KeyStatisticsModel::KeyStatisticsModel(RequestDispatcher *provider, ListingId id, int column, QObject *parent)
    : QAbstractListModel(parent)
    , m_provider(provider)
    , m_store(provider ? provider->listingDatastore() : nullptr)
    , m_column(column)
{
    qRegisterMetaType<MarketDataRequest::ErrorCode>("MarketDataRequest::ErrorCode");
    // Without a store the column still shows the reply's fixed texts, but bound rows get no
    // values.
    if (m_store)
        ListingChangeFanOut::of(m_store)->add(this, &KeyStatisticsModel::datastoreValuesChanged);
    // Constructing a column already sends its first request, if it has a dispatcher and a listing.
    setListingId(id);
}

KeyStatisticsModel::~KeyStatisticsModel()
{
    // The model owns its rows; they are plain pointers with no parent to delete them.
    qDeleteAll(m_rows);
}

int KeyStatisticsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

QVariant KeyStatisticsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return QVariant();
    const KeyStatisticsViewItem *item = m_rows.at(index.row());
    switch (role) {
    case NameRole:
        return item->getName();
    case ValueRole:
        return item->getValue();
    case DecorationRole:
        return item->getDecoration();
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> KeyStatisticsModel::roleNames() const
{
    return {{NameRole, "name"}, {ValueRole, "value"}, {DecorationRole, "decoration"}};
}

bool KeyStatisticsModel::isSection(int i) const
{
    return i >= 0 && i < m_rows.size() && m_rows.at(i)->isSection();
}

bool KeyStatisticsModel::isSubSection(int i) const
{
    return i >= 0 && i < m_rows.size() && m_rows.at(i)->isSubSection();
}

int KeyStatisticsModel::rowKind(int i) const
{
    // An index outside the rows counts as an ordinary value row, so a caller needs no range check
    // of its own.
    if (i < 0 || i >= m_rows.size())
        return RowKindValue;
    return m_rows.at(i)->isSection() ? RowKindSection : m_rows.at(i)->isSubSection() ? RowKindSubSection : RowKindValue;
}

bool KeyStatisticsModel::isRowData(int i) const
{
    return i >= 0 && i < m_rows.size() && m_rows.at(i)->isRowData();
}

// A result of -1 means either that there is no such row or that the row follows no listing field.
int KeyStatisticsModel::fieldIdAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row)->getFieldId() : -1;
}

void KeyStatisticsModel::setListingId(const ListingId &id)
{
    setListingIdOfColumns(id, {this});
}

// The columns must share one dispatcher, since the first one's store and dispatcher serve them
// all. Every column has its listing before the request is made, because each reply handler copies
// the listing it waits for.
void KeyStatisticsModel::setListingIdOfColumns(const ListingId &id, const QList<KeyStatisticsModel *> &columns)
{
    if (columns.isEmpty())
        return;
    const ListingDatastore *store = columns.first()->m_store;
    const QString symbol =
        store ? store->getValue(id, SimpleListingFieldEnum::eSymbol, ListingDatastore::Today).toString() : QString();
    for (KeyStatisticsModel *column : columns) {
        Q_ASSERT(column->m_provider == columns.first()->m_provider);
        column->m_listing = id;
        column->m_symbol = symbol;
    }
    sendRequestFor(columns);
}

void KeyStatisticsModel::removeAllRows()
{
    // One removal for the lot: the view lets go of its rows in one pass.
    if (!m_rows.isEmpty()) {
        beginRemoveRows(QModelIndex(), 0, m_rows.size() - 1);
        // Deleted inside the announced removal, so the view has been told before the items go.
        qDeleteAll(m_rows);
        m_rows.clear();
        endRemoveRows();
    }
    // The counts describe the rows shown.
    m_sectionCount = 0;
    m_subSectionCount = 0;
    m_rowDataCount = 0;
}

void KeyStatisticsModel::sendRequest()
{
    sendRequestFor({this});
}

void KeyStatisticsModel::sendRequestFor(const QList<KeyStatisticsModel *> &columns)
{
    // A reply for an earlier request is no longer awaited.
    for (KeyStatisticsModel *column : columns) {
        // Raised even if no request follows below, so that a reply to an earlier one is dropped in
        // that case too.
        ++column->m_generation;
        column->m_awaitingReply = false;
    }
    const KeyStatisticsModel *first = columns.value(0);
    if (!first || first->m_listing.isNull() || !first->m_provider)
        return;
    // The reply is parsed once, by the request, and its sections handed to
    // every column: the two columns of a tab cost one round trip.
    auto *request = new KeyStatisticsRequest(first->m_symbol, nullptr);
    // Connected before the request is sent, so no column can miss the reply. Only the first column
    // logs a failure, which would otherwise appear once per column.
    for (KeyStatisticsModel *column : columns)
        column->awaitReplyTo(request, column == first);
    first->m_provider->sendRequest(request);
    // The old rows go once the request has been sent, without waiting for its reply.
    for (KeyStatisticsModel *column : columns)
        column->removeAllRows();
}

// Ties this column to one request in two ways: the reply fills the rows, and the request's
// destruction ends the wait if no reply came. Both handlers carry the listing and generation of
// this moment and do nothing once either has changed. The model is the context of both
// connections, so they end with it.
void KeyStatisticsModel::awaitReplyTo(KeyStatisticsRequest *request, bool logFailure)
{
    const ListingId listing = m_listing;
    const quint64 generation = m_generation;
    connect(request, &KeyStatisticsRequest::keyStatisticsData, this,
            [this, listing, generation](QJsonArray data, MarketDataRequest::ErrorCode errorCode) {
                if (listing != m_listing || generation != m_generation) {
                    qDebug() << "Key statistics for a listing no longer shown were dropped.";
                    return;
                }
                // Must be cleared on a reply, because the request's later destruction would
                // otherwise be taken for a failure.
                m_awaitingReply = false;
                onKeyStatisticData(data, errorCode);
            });
    // A request that fails says nothing; it is only deleted. Without this the
    // tab's frame would wait on the column for its whole hold.
    connect(request, &QObject::destroyed, this, [this, listing, generation, logFailure] {
        // A flag already cleared means the reply was handled, and the request is merely being
        // cleaned up.
        if (listing != m_listing || generation != m_generation || !m_awaitingReply)
            return;
        if (logFailure)
            qDebug() << "A key statistics request ended without statistics.";
        m_awaitingReply = false;
    });
    m_awaitingReply = true;
}

// The model takes over the items and deletes them later. The announced range is inclusive: with 5
// rows held and 3 new ones it runs from 5 to 7.
void KeyStatisticsModel::appendRows(const QList<KeyStatisticsViewItem *> &items)
{
    if (items.isEmpty())
        return;
    // A reply's rows go in as one insertion: the view makes its rows in one
    // pass rather than reacting to each of them.
    const int first = m_rows.size();
    beginInsertRows(QModelIndex(), first, first + items.size() - 1);
    m_rows += items;
    endInsertRows();
}

// Makes the row for one value of the reply. Text without "FieldID" is shown as it stands and never
// changes; otherwise the code is translated to a listing field, whose value the row shows and
// follows.
KeyStatisticsViewItem *KeyStatisticsModel::valueRow(const QJsonObject &value, const QString &dateFormat) const
{
    const QString name = value.value(QLatin1String("name")).toString();
    const QString text = valueText(value.value(QLatin1String("value")));
    const QString type = value.value(QLatin1String("type")).toString();
    const QString decoration = value.value(QLatin1String("decoration")).toString();

    if (!text.contains(QLatin1String("FieldID")))
        return new KeyStatisticsViewItem(name, text, decoration, KeyStatisticsViewItem::RowData, type, -1, dateFormat);
    // "FieldID:<code>", the code being the vendor's (Level I) field code. A
    // code without a listing field has no value: the row is not bound.
    const QStringList pieces = text.split(QLatin1Char(':'));
    const QHash<int, FieldInfo> *codes = m_provider ? m_provider->getQMFieldTranslationMap() : nullptr;
    int fieldId = -1;
    // "FieldID: 12" splits into two pieces, and the second is trimmed to the code 12. A
    // translation outside the listing fields, below 0 or from eCount upwards, is treated like an
    // unknown code.
    if (pieces.size() >= 2 && codes) {
        const auto found = codes->constFind(pieces.at(1).trimmed().toInt());
        if (found != codes->constEnd() && found->field >= 0 && found->field < SimpleListingFieldEnum::eCount)
            fieldId = found->field;
    }
    if (fieldId < 0) {
        qDebug().noquote() << QStringLiteral("Key statistics: \"%1\" names no known field.").arg(text);
        // The row is still added with its name and an empty value, so the section keeps its line.
        return new KeyStatisticsViewItem(name, QVariant(), decoration, KeyStatisticsViewItem::RowData, type, -1,
                                         dateFormat);
    }
    // Filled from the store now, since the change batches only bring later changes.
    const QVariant current = m_store ? m_store->getValue(m_listing, fieldId, ListingDatastore::Today) : QVariant();
    return new KeyStatisticsViewItem(name, current, decoration, KeyStatisticsViewItem::RowData, type, fieldId,
                                     dateFormat);
}

// Builds this column's rows from the sections in reply order. The error code is not looked at: an
// empty array simply adds no rows. Rows are appended, so the column relies on its old ones having
// been removed when the request was sent.
void KeyStatisticsModel::onKeyStatisticData(QJsonArray data, MarketDataRequest::ErrorCode)
{
    // The setting is read once for all the rows of the reply.
    const QString dateFormat = DateTimeFormat::current().date;
    QList<KeyStatisticsViewItem *> rows;
    auto addValues = [this, &rows, &dateFormat](const QJsonArray &values) {
        for (const QJsonValue &value : values)
            rows.append(valueRow(value.toObject(), dateFormat));
        // Counts value rows only; headings have their own counters.
        m_rowDataCount += values.size();
    };
    for (const QJsonValue &element : data) {
        const QJsonObject section = element.toObject();
        const bool left = section.value(QLatin1String("position")).toString() == QLatin1String("left");
        // Column 0 takes the sections marked "left", and any other column takes all the rest,
        // including those with no position. For "right", left is false: column 0 skips the section
        // and column 1 keeps it.
        if (left != (m_column == 0))
            continue;
        rows.append(new KeyStatisticsViewItem(section.value(QLatin1String("sname")).toString(), 0, QString(),
                                              KeyStatisticsViewItem::Section, QString(), -1, dateFormat));
        ++m_sectionCount;
        // A section's own values come before its subsections, so they stand directly under its
        // heading.
        addValues(section.value(QLatin1String("values")).toArray());
        for (const QJsonValue &element : section.value(QLatin1String("subsections")).toArray()) {
            const QJsonObject subsection = element.toObject();
            rows.append(new KeyStatisticsViewItem(subsection.value(QLatin1String("ssname")).toString(), 0, QString(),
                                                  KeyStatisticsViewItem::SubSection, QString(), -1, dateFormat));
            ++m_subSectionCount;
            addValues(subsection.value(QLatin1String("values")).toArray());
        }
    }
    appendRows(rows);
}

// Fields and values are parallel lists: with fields 7 and 9, a row bound to 9 takes the second
// value. The search runs per row, so several rows bound to the same field are all updated.
void KeyStatisticsModel::datastoreValuesChanged(const ListingId &id, const QList<int> &fields,
                                                const QList<QVariant> &values)
{
    if (id != m_listing)
        return;
    for (int row = 0; row < m_rows.size(); ++row) {
        KeyStatisticsViewItem *item = m_rows.at(row);
        // Headings and fixed texts have no field to follow.
        if (item->getFieldId() < 0)
            continue;
        const int position = fields.indexOf(item->getFieldId());
        // A field missing from the batch has not changed, and one without a matching value is
        // skipped rather than read past the end.
        if (position < 0 || position >= values.size())
            continue;
        item->setValue(values.at(position));
        emit dataChanged(index(row), index(row));
    }
}

// Rows keep the date format they were made with, so after a change of the setting each date row is
// told to check it. The rows stay in place and no new request is sent.
void KeyStatisticsModel::onDayTimeFormatChanged()
{
    for (int row = 0; row < m_rows.size(); ++row) {
        KeyStatisticsViewItem *item = m_rows.at(row);
        if (item->getValueType() != KeyStatisticsViewItem::Date)
            continue;
        item->checkDayTimeFormat();
        emit dataChanged(index(row), index(row));
    }
}
