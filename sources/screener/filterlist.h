#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include "filterresultitem.h"
#include "newsoperatorfilterhelper.h"

// A screener filter as the builder edits it: the conditions in the order the
// user built them, the news catalysts by name, and the selected markets
// (SimpleListingFieldEnum::Markets), sectors, stock types
// (SimpleListingFieldEnum::StockTypes) and watchlists.
class FilterList
{
public:
    QList<FilterResultItem> conditions;
    QHash<QString, NewsOperatorFilterHelper> news;
    QSet<int> markets;
    QSet<int> sectors;
    QSet<int> stocks;
    QSet<QString> watchlists;

    void clear();

    bool operator==(const FilterList &other) const;
    bool operator!=(const FilterList &other) const { return !(*this == other); }
};

// The filter XML: one line, no declaration, root "filter" holding the six
// containers (each present, also when empty). Set members are written in
// ascending order and catalysts by ascending name, so equal filters give
// equal texts.
QString getXMLFromFilterList(const FilterList &list);
// Reads the filter XML. Reading stops at the end of the root, at the end of
// an unknown element among the containers, or at a fault; what was read
// until then is returned. An empty text gives an empty list.
FilterList getFilterListFromXML(const QString &xml);
// The conditions of a legacy condition text such as
// "(Last >= 1) AND (Volume >= 100000)"; the other fields stay empty. GUI
// thread only.
FilterList getFilterListFromString_v0(const QString &text);
// The conditions' display text joined by " AND " / " OR "; unfinished
// analytic conditions (no right operand) are left out.
QString getUIStringFromFilterList(const FilterList &list);
