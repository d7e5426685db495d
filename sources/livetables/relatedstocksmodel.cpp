#include "relatedstocksmodel.h"

#include "columnwidths.h"

#include <simplelistingfieldenum.h>
#include <storelockers.h>

#include <QThread>

using F = SimpleListingFieldEnum;

namespace {

// The last role of the listing fields (256 + 169).
constexpr int LAST_FIELD_ROLE = LiveDataModel::FIELD_ROLE_BASE + F::eCount - 1;

const int DEFAULT_FIELDS[] = {F::eSymbol,  F::eCompanyName,          F::eLast,   F::eNetChange,
                              F::ePercChange, F::eMarketCapitalization, F::eVolume, F::eFloat};

} // namespace

RelatedStocksModel::RelatedStocksModel(ListingDatastore *datastore, QObject *parent)
    : LiveDataModel(QStringLiteral("RelatedStocks"), datastore, parent, true)
{
}

QHash<int, QByteArray> RelatedStocksModel::roleNames() const
{
    // The same for every model, and asked for at every save of the tab.
    static const QHash<int, QByteArray> names = [] {
        QHash<int, QByteArray> made;
        made.reserve(F::eCount);
        for (int role = FIELD_ROLE_BASE; role <= LAST_FIELD_ROLE; ++role)
            made.insert(role, QByteArray::number(role));
        return made;
    }();
    return names;
}

bool RelatedStocksModel::predefined() const
{
    return true;
}

QString RelatedStocksModel::todayText(const ListingId &listing, int field) const
{
    return m_datastore ? m_datastore->getValue(listing, field, ListingDatastore::Today).toString() : QString();
}

void RelatedStocksModel::setLIsting(const ListingId &listing)
{
    Q_ASSERT(QThread::currentThread() == thread());
    m_listing = listing;
    m_sector = todayText(listing, F::eSectorName);
    emit sectorChanged();
    m_industry = todayText(listing, F::eIndustry);
    emit industryChanged();
    m_subIndustry = todayText(listing, F::eSubIndustry);
    emit subIndustryChanged();
    m_useSubIndustry = false;
    emit useSubIndustryChanged();
    resetModel();
}

const QVector<RelatedStocksModel::Relative> *RelatedStocksModel::todayGroup(const QString &sector,
                                                                           const QString &industry)
{
    // Read before the walk: a change during it moves the revision past the
    // one kept, and the next rebuild groups again.
    const quint64 revision = m_datastore->classificationRevision();
    if (!m_todayGroupsBuilt || revision != m_todayGroupsRevision) {
        m_todayGroups.clear();
        const ListingDatastore::const_iterator end = m_datastore->end(ListingDatastore::Today);
        for (ListingDatastore::const_iterator it = m_datastore->begin(ListingDatastore::Today); it != end; ++it) {
            StoreReadLocker locker(it->getLock());
            m_todayGroups[GroupKey(it->getSimpleFieldString(F::eSectorName), it->getSimpleFieldString(F::eIndustry))]
                .append(Relative{it.key(), it->getSimpleFieldString(F::eSubIndustry)});
        }
        m_todayGroupsRevision = revision;
        m_todayGroupsBuilt = true;
    }
    const auto group = m_todayGroups.constFind(GroupKey(sector, industry));
    return group == m_todayGroups.cend() ? nullptr : &group.value();
}

void RelatedStocksModel::appendPreviousDayRows()
{
    // A listing's texts are compared under one hold of its today's record's
    // lock, released before the next listing. A listing missing today reads
    // with empty texts.
    const auto related = [this](const ListingData &record) {
        return record.getSimpleFieldString(F::eSectorName) == m_sector
            && record.getSimpleFieldString(F::eIndustry) == m_industry
            && (!m_useSubIndustry || record.getSimpleFieldString(F::eSubIndustry) == m_subIndustry);
    };
    const ListingDatastore::const_iterator end = m_datastore->end(ListingDatastore::PreviousDay);
    for (ListingDatastore::const_iterator it = m_datastore->begin(ListingDatastore::PreviousDay); it != end; ++it) {
        const ListingId listing = it.key();
        if (listing == m_listing)
            continue;
        bool matches = false;
        if (!m_datastore->readTodayRecord(listing, [&](const ListingData &record) { matches = related(record); }))
            matches = m_sector.isEmpty() && m_industry.isEmpty() && (!m_useSubIndustry || m_subIndustry.isEmpty());
        if (!matches)
            continue;
        m_items.append(QSharedPointer<LiveDataItem>::create(m_datastore, listing));
        m_listingIds.insert(listing);
    }
}

void RelatedStocksModel::resetModel()
{
    Q_ASSERT(QThread::currentThread() == thread());
    // Out of sight a listing switch would build hundreds of rows nobody
    // sees: the old rows go, the new ones wait for the view.
    m_rebuildWaiting = !m_inSight;
    if (m_rebuildWaiting && m_items.isEmpty())
        return;
    beginResetModel();
    m_items.clear();
    m_listingIds.clear();
    if (!m_rebuildWaiting && !m_listing.isNull() && m_datastore) {
        // The rows come from the shown day's listings in the order of a walk
        // over them, the texts from today; they compare exactly, and two
        // empty texts match.
        if (getSelectedDay() != ListingDatastore::Today) {
            appendPreviousDayRows();
        } else if (const QVector<Relative> *group = todayGroup(m_sector, m_industry)) {
            // Sized once for the group instead of growing row by row.
            m_items.reserve(group->size());
            m_listingIds.reserve(group->size());
            for (const Relative &relative : *group) {
                if (relative.listing == m_listing || (m_useSubIndustry && relative.subIndustry != m_subIndustry))
                    continue;
                m_items.append(QSharedPointer<LiveDataItem>::create(m_datastore, relative.listing));
                m_listingIds.insert(relative.listing);
            }
        }
    }
    rebuildRowIndex();
    endResetModel();
    emit rowCountChanged();
}

void RelatedStocksModel::setUseSubIndustry(bool useSubIndustry)
{
    m_useSubIndustry = useSubIndustry;
    emit useSubIndustryChanged();
    resetModel();
}

void RelatedStocksModel::setInSight(bool inSight)
{
    if (inSight == m_inSight)
        return;
    m_inSight = inSight;
    emit inSightChanged();
    if (m_inSight && m_rebuildWaiting)
        resetModel();
}

void RelatedStocksModel::setSector(const QString &sector)
{
    m_sector = sector;
    emit sectorChanged();
}

void RelatedStocksModel::setIndustry(const QString &industry)
{
    m_industry = industry;
    emit industryChanged();
}

void RelatedStocksModel::setSubIndustry(const QString &subIndustry)
{
    m_subIndustry = subIndustry;
    emit subIndustryChanged();
}

QStringList RelatedStocksModel::getDefaultColumns() const
{
    QStringList roles;
    for (int field : DEFAULT_FIELDS)
        roles << QString::number(field + FIELD_ROLE_BASE);
    return roles;
}

QStringList RelatedStocksModel::getAddedColumnNames() const
{
    QStringList names;
    for (int field : DEFAULT_FIELDS)
        names << SimpleListingFieldEnum::getFieldName(field, 0);
    return names;
}

void RelatedStocksModel::setSortColumn(int index)
{
    m_sortColumn = index;
    if (index < 0 || index >= m_columnRoles.size())
        return;
    const QHash<int, QByteArray> names = roleNames();
    const auto name = names.constFind(m_columnRoles.at(index).toInt());
    if (name != names.cend())
        setSortingColumnKey(QString::fromLatin1(name.value()));
}

QVariantList RelatedStocksModel::getColumnWidths() const
{
    return ColumnWidths::toVariants(m_columnWidths);
}

void RelatedStocksModel::setColumnWidths(const QVariantList &widths)
{
    m_columnWidths = ColumnWidths::fromVariants(widths);
}

QString RelatedStocksModel::serialize() const
{
    const QHash<int, QByteArray> names = roleNames();
    QString text;
    QList<int> widths;
    for (int i = 0; i < m_columnRoles.size(); ++i) {
        const int role = m_columnRoles.at(i).toInt();
        if (!names.contains(role))
            continue;
        text += SimpleListingFieldEnum::getFieldName(role - FIELD_ROLE_BASE, 0);
        widths.append(m_columnWidths.value(i));
        // A skipped last role leaves the separator before it in place.
        if (i != m_columnRoles.size() - 1)
            text += QLatin1Char('|');
    }
    text += QStringLiteral("*%1*%2").arg(m_sortColumn).arg(m_sortOrder);
    // A part after the sort order is passed over by readers that know only
    // three, so a layout written here still opens in them.
    if (ColumnWidths::anyKept(widths))
        text += QLatin1Char('*') + ColumnWidths::toText(widths, QLatin1Char('|'));
    return text;
}

void RelatedStocksModel::deserialize(const QString &text)
{
    if (text.isEmpty())
        return;
    const QStringList parts = text.split(QLatin1Char('*'));
    if (parts.size() < 3)
        return;
    m_columnRoles.clear();
    const QStringList names = parts.at(0).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    for (const QString &name : names) {
        // A name the field table does not know (a number too) reads as the
        // first indicator role, which this table has not: it drops out at
        // the next serialize().
        m_columnRoles << QString::number(SimpleListingFieldEnum::getFieldType(name).first + FIELD_ROLE_BASE);
    }
    m_sortColumn = parts.at(1).toInt();
    m_sortOrder = parts.at(2).toInt();
    m_columnWidths = parts.size() > 3 ? ColumnWidths::fromText(parts.at(3), QLatin1Char('|')) : QList<int>();
}
