#pragma once

#include <QByteArray>
#include <QHash>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include "livedatamodel.h"

// The live table of the listings related to a tab's listing: those of the
// same sector and industry today, and optionally the same sub-industry.
// Which listings are rows is decided only at a rebuild (setLIsting,
// setUseSubIndustry, a day switch); their values stay live through the base.
// The tab publishes it as "relatedModel" and stores its column and sort
// state in the application-state document as the text serialize() writes.
//
// GUI thread only.
class RelatedStocksModel : public LiveDataModel
{
    Q_OBJECT
    Q_PROPERTY(bool useSubIndustry READ useSubIndustry WRITE setUseSubIndustry NOTIFY useSubIndustryChanged)
    Q_PROPERTY(QString sector READ sector WRITE setSector NOTIFY sectorChanged)
    Q_PROPERTY(QString industry READ industry WRITE setIndustry NOTIFY industryChanged)
    Q_PROPERTY(QString subIndustry READ subIndustry WRITE setSubIndustry NOTIFY subIndustryChanged)
    // False while the view of the rows is out of sight (scrolled away in the
    // basics): a rebuild then only drops the rows, and the rows are built
    // when the view comes into sight. True by default.
    Q_PROPERTY(bool inSight READ isInSight WRITE setInSight NOTIFY inSightChanged)
public:
    RelatedStocksModel(ListingDatastore *datastore, QObject *parent);

    QHash<int, QByteArray> roleNames() const override;
    // The listings of the shown day that match the model's texts today,
    // without the tab's listing.
    void resetModel() override;
    bool predefined() const override;

    // Takes the tab's listing: its sector, industry and sub-industry, the
    // sub-industry switch off, and the rows rebuilt. (The name is the one
    // the workspace calls.)
    void setLIsting(const ListingId &listing);
    ListingId listing() const { return m_listing; }

    // "names|...*sortColumn*sortOrder", and once the user has sized a
    // column "*widths|..." after it, parallel to the names; these hide the
    // base's watchlist text.
    QString serialize() const;
    // An empty text or one with fewer than two "*" changes nothing; the rows
    // and the sort key are left as they are. A text without widths leaves
    // every column at the view's width.
    void deserialize(const QString &text);

    bool useSubIndustry() const { return m_useSubIndustry; }
    // Rebuilds the rows.
    void setUseSubIndustry(bool useSubIndustry);
    QString sector() const { return m_sector; }
    QString industry() const { return m_industry; }
    QString subIndustry() const { return m_subIndustry; }
    // These only assign and notify; the next rebuild matches against them.
    void setSector(const QString &sector);
    void setIndustry(const QString &industry);
    void setSubIndustry(const QString &subIndustry);
    bool isInSight() const { return m_inSight; }
    void setInSight(bool inSight);

    Q_INVOKABLE QStringList getDefaultColumns() const;
    Q_INVOKABLE QStringList getAddedColumnNames() const;
    Q_INVOKABLE QStringList getColumnRoles() const { return m_columnRoles; }
    Q_INVOKABLE void setColumnRoles(const QStringList &colRoles) { m_columnRoles = colRoles; }
    // The widths the user gave the columns, parallel to the column roles
    // (0: the view's width).
    Q_INVOKABLE QVariantList getColumnWidths() const;
    Q_INVOKABLE void setColumnWidths(const QVariantList &widths);
    Q_INVOKABLE int getSortColumn() const { return m_sortColumn; }
    // Stores the index; a column the table knows also becomes the sort key
    // (no signal, no sort).
    Q_INVOKABLE void setSortColumn(int index);
    Q_INVOKABLE int getSortOrder() const { return m_sortOrder; }
    Q_INVOKABLE void setSortOrder(int order) { m_sortOrder = order; }

signals:
    void inSightChanged();
    void useSubIndustryChanged();
    void sectorChanged();
    void industryChanged();
    void subIndustryChanged();

private:
    // One of today's listings with its sub-industry, as the grouping read it.
    struct Relative
    {
        ListingId listing;
        QString subIndustry;
    };
    using GroupKey = QPair<QString, QString>;

    QString todayText(const ListingId &listing, int field) const;
    // Today's listings that read this sector and industry, in the order of
    // a walk over today's listings; null for none.
    const QVector<Relative> *todayGroup(const QString &sector, const QString &industry);
    // The rows of the previous day: its listings, matched by today's texts.
    void appendPreviousDayRows();

    ListingId m_listing;
    QString m_sector;
    QString m_industry;
    QString m_subIndustry;
    bool m_useSubIndustry = false;
    QStringList m_columnRoles;
    QList<int> m_columnWidths;
    int m_sortColumn = -1;
    int m_sortOrder = -1;
    bool m_inSight = true;
    // A rebuild was asked for while out of sight.
    bool m_rebuildWaiting = false;

    // Today's listings grouped by sector and industry, made by one walk over
    // them and kept while the store's classification revision stays: a
    // switch of the tab's listing then reads one group, not every listing.
    QHash<GroupKey, QVector<Relative>> m_todayGroups;
    quint64 m_todayGroupsRevision = 0;
    bool m_todayGroupsBuilt = false;
};
