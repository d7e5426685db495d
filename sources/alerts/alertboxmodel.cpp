/*
 * Keeps a flat list of alerts as a Qt model and decides when they fire, re-arm and expire. Adding
 * and removing rows keeps m_listings in step with m_items, so a known listing stays there as long
 * as some row holds it, and the owner is told when one comes or goes. Values come in through
 * checkForAlert, the clock through checkToReactivate. Edits and firings save through the owner,
 * while checkToReactivate itself does not save. Writing works on a snapshot, apart from the live
 * rows.
 */
#include "alertboxmodel.h"

#include "alertcontroller.h"

#include <formatnumeric.h>
#include <storedxml.h>

#include <QDebug>
#include <QLocale>
#include <QXmlStreamWriter>

// The owner is also the QObject parent and deletes the box with itself. It must not be null:
// m_owner is used without a check.
AlertBoxModel::AlertBoxModel(const QString &title, AlertController *owner)
    : QAbstractListModel(owner), m_title(title), m_owner(owner)
{
}

int AlertBoxModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is one of its rows, and rows have no children.
    return parent.isValid() ? 0 : m_items.size();
}

QVariant AlertBoxModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_items.size())
        return QVariant();
    const AlertItem &item = m_items.at(index.row());
    switch (role) {
    case TypeRole:
        return item.getTypeName();
    case CompareRole:
        return item.getCompare();
    case TargetRole:
        // Six significant digits in the default locale, for display: 1234.567 is rounded to
        // 1234.57.
        return QLocale().toString(item.getTarget(), 'g', 6);
    case SymbolRole:
        return item.getSymbol();
    case TriggerRole:
        return item.isTrigerred();
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> AlertBoxModel::roleNames() const
{
    return {{TypeRole, "type"},
            {CompareRole, "compare"},
            {TargetRole, "target"},
            {SymbolRole, "symbol"},
            {TriggerRole, "trigger"}};
}

void AlertBoxModel::setTitle(const QString &title)
{
    m_title = title;
    m_owner->saveAll();
    emit titleChanged();
}

void AlertBoxModel::addItem(const QString &type_name, const QString &compare, const QString &symbol, float target,
                            int rearm_minutes, const QString &delete_date, const QString &message, bool show_popup,
                            bool play_sound, bool trgrd, const QDateTime &creation_time)
{
    insertItem(type_name, compare, symbol, target, rearm_minutes, delete_date, message, show_popup, play_sound, trgrd,
               creation_time, false);
}

void AlertBoxModel::addChartItem(const QString &type_name, const QString &compare, const QString &symbol,
                                 float target, int rearm_minutes, const QString &delete_date, const QString &message,
                                 bool show_popup, bool play_sound, bool trgrd, const QDateTime &creation_time)
{
    insertItem(type_name, compare, symbol, target, rearm_minutes, delete_date, message, show_popup, play_sound, trgrd,
               creation_time, true);
}

void AlertBoxModel::insertItem(const QString &type_name, const QString &compare, const QString &symbol, float target,
                               int rearm_minutes, const QString &delete_date, const QString &message, bool show_popup,
                               bool play_sound, bool trgrd, const QDateTime &creation_time, bool allowDuplicate)
{
    // Symbols are typed by users and stored upper case: " aapl" and "AAPL" are
    // one symbol for the duplicate test and for the listing store.
    const QString upper = symbol.trimmed().toUpper();
    // Targets must be equal as floats, so 10 and 10.01 are two alerts. A duplicate is dropped
    // without a signal or a save.
    if (!allowDuplicate) {
        for (const AlertItem &item : qAsConst(m_items)) {
            if (item.getSymbol() == upper && item.getTypeName() == type_name && item.getCompare() == compare
                && item.getTarget() == target)
                return;
        }
    }
    if (AlertItem::comparisonFor(compare) == AlertItem::Comparison::None)
        qWarning().noquote() << QStringLiteral("The alert on %1 in \"%2\" compares with \"%3\", which is none of "
                                               "=, <=, <, >=, >: it is kept but never fires")
                                    .arg(upper, m_title, compare);

    // A symbol the store does not know has no listing: the alert is kept but
    // no batch can reach it.
    const ListingId listingId = m_owner->getListingId(upper);
    // The owner hears of a listing at its first row only: of three AAPL rows, the second and third
    // add nothing here. It is told before the new row is in m_items.
    if (!listingId.isNull() && !m_listings.contains(listingId)) {
        m_listings.append(listingId);
        m_owner->listingWatched(this, listingId);
    }

    const int row = m_items.size();
    beginInsertRows(QModelIndex(), row, row);
    m_items.append(AlertItem(listingId, type_name, compare, upper, target, rearm_minutes, delete_date, message,
                             show_popup, play_sound, trgrd, creation_time));
    endInsertRows();
    emit rowCountChanged();
    // Saved last, so that the new row is part of what the owner can write.
    m_owner->saveAll();
}

void AlertBoxModel::takeRow(int row)
{
    // The row must exist, as nothing is checked here. Its listing is read before the row goes, to
    // be looked for among the rows that stay.
    const ListingId listingId = m_items.at(row).getListingId();
    beginRemoveRows(QModelIndex(), row, row);
    m_items.removeAt(row);
    bool held = false;
    for (const AlertItem &item : qAsConst(m_items)) {
        if (item.getListingId() == listingId) {
            held = true;
            break;
        }
    }
    // A null listing never enters m_listings, so removeAll gives 0 and the owner is not told. The
    // call comes while the removal is still open, so it must not change the rows of this model.
    if (!held && m_listings.removeAll(listingId) > 0)
        m_owner->listingDropped(this, listingId);
    endRemoveRows();
    emit rowCountChanged();
}

void AlertBoxModel::removeItem(int row)
{
    // A row out of range is ignored, without a save.
    if (row < 0 || row >= m_items.size())
        return;
    takeRow(row);
    m_owner->saveAll();
}

QColor AlertBoxModel::getRowColor(int r, const QColor &c) const
{
    if (r % 2 != 0)
        return c;
    // White cannot get lighter and comes back equal, so it is darkened instead, to about 243 per
    // channel. Black stays black either way.
    const QColor lighter = c.lighter(150);
    return lighter == c ? c.darker(105) : lighter;
}

void AlertBoxModel::saveHeight(int h)
{
    m_savedHeight = h;
    m_owner->saveAll();
}

bool AlertBoxModel::checkForAlert(const ListingId &listingId, const QString &type, float value)
{
    if (!m_listings.contains(listingId))
        return false;
    bool fired = false;
    for (int row = 0; row < m_items.size(); ++row) {
        AlertItem &item = m_items[row];
        // A fired alert is passed over until it is re-armed, so a value that stays beyond the
        // target fires it once.
        if (item.isTrigerred() || item.getListingId() != listingId || item.getTypeName() != type
            || !item.checkValue(value))
            continue;
        emit alert(item.getTypeName(), item.getCompare(), item.getSymbol(), item.getTarget(), value,
                   item.getMessage(), item.showPopup(), item.playSound());
        // The signal's receivers may have changed the rows.
        if (row >= m_items.size())
            break;
        // Fetched again by its row: the reference taken before the signal may dangle if a receiver
        // changed the list.
        m_items[row].trigger();
        const QModelIndex changed = index(row);
        emit dataChanged(changed, changed);
        fired = true;
    }
    // One save covers all the alerts this value fired.
    if (fired)
        m_owner->saveAll();
    return fired;
}

bool AlertBoxModel::checkToReactivate(const QDateTime &now)
{
    bool rearmed = false;
    // The row advances only at the end of the body: after a removal the next alert has moved into
    // this row and must be looked at too.
    for (int row = 0; row < m_items.size();) {
        AlertItem &item = m_items[row];
        // Negative only once the delete date lies a whole second or more in
        // the past; an invalid date gives 0 and never expires.
        if (now.secsTo(item.getDeleteDate()) < 0) {
            takeRow(row);
            // item refers to the removed row by now and must not be touched again.
            continue;
        }
        // A period of -1 means never re-armed. Minutes run from the creation time and are cut to
        // whole ones: with a period of 5, 299 seconds give 4 and wait, 300 give 5 and re-arm.
        if (item.getRearmMinutes() != -1 && item.isTrigerred()
            && item.getCreationTime().secsTo(now) / 60 >= item.getRearmMinutes()) {
            item.rearm(now);
            const QModelIndex changed = index(row);
            emit dataChanged(changed, changed);
            rearmed = true;
        }
        ++row;
    }
    return rearmed;
}

AlertBoxModel::Snapshot AlertBoxModel::snapshot() const
{
    Snapshot taken{m_title, m_savedHeight, m_items};
    // Copying a QList only shares its data; detach makes the separate copy here, before the
    // snapshot leaves this thread.
    taken.items.detach();
    return taken;
}

void AlertBoxModel::save(QXmlStreamWriter &writer, const QStringList &columns) const
{
    save(writer, snapshot(), columns);
}

void AlertBoxModel::save(QXmlStreamWriter &writer, const Snapshot &model, const QStringList &columns)
{
    // Typed or pasted text may hold what XML cannot: replaced, so that one
    // character does not empty the rest of the file.
    writer.writeStartElement(QStringLiteral("alert"));
    writer.writeAttribute(QStringLiteral("title"), StoredXml::writable(model.title));
    writer.writeAttribute(QStringLiteral("widgetHeight"), QString::number(model.savedHeight));
    // Without columns the element is left out, not written empty.
    if (!columns.isEmpty()) {
        writer.writeStartElement(QStringLiteral("columns"));
        for (const QString &column : columns) {
            writer.writeStartElement(QStringLiteral("column"));
            writer.writeAttribute(QStringLiteral("role"), StoredXml::writable(column));
            writer.writeEndElement();
        }
        writer.writeEndElement();
    }
    const QString yes = QStringLiteral("true");
    const QString no = QStringLiteral("false");
    for (const AlertItem &item : model.items) {
        writer.writeStartElement(QStringLiteral("item"));
        writer.writeAttribute(QStringLiteral("type"), StoredXml::writable(item.getTypeName()));
        writer.writeAttribute(QStringLiteral("compare"), StoredXml::writable(item.getCompare()));
        writer.writeAttribute(QStringLiteral("symbol"), StoredXml::writable(item.getSymbol()));
        writer.writeAttribute(QStringLiteral("target"), FormatNumeric::storedFloat(item.getTarget()));
        writer.writeAttribute(QStringLiteral("rearm_minutes"), QString::number(item.getRearmMinutes()));
        const QDateTime deleteDate = item.getDeleteDate();
        // The C locale keeps the text the same whatever locale the user runs under. An invalid
        // date gives an empty attribute, not a missing one.
        writer.writeAttribute(QStringLiteral("delete_date"),
                              deleteDate.isValid() ? QLocale::c().toString(deleteDate, AlertItem::DeleteDateFormat)
                                                    : QString());
        writer.writeAttribute(QStringLiteral("message"), StoredXml::writable(item.getMessage()));
        writer.writeAttribute(QStringLiteral("show_popup"), item.showPopup() ? yes : no);
        writer.writeAttribute(QStringLiteral("play_sound"), item.playSound() ? yes : no);
        writer.writeAttribute(QStringLiteral("triggered"), item.isTrigerred() ? yes : no);
        writer.writeAttribute(QStringLiteral("creation_time"), AlertItem::creationTimeText(item.getCreationTime()));
        writer.writeEndElement();
    }
    // Closes "alert". Only this element is written, so the caller opens and closes the document
    // around it.
    writer.writeEndElement();
}
