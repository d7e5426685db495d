#pragma once

#include <QList>
#include <QString>

// The ready-made screener filters of a tab's "QRV Filter" menu: ten groups
// (gainers by price cap, over several days, by exchange, after earnings),
// 42 entries in all. Each entry carries its filter XML, built once when the
// tab is built, so choosing an entry only runs it. GUI thread only.
class ScreenerPresets
{
public:
    struct Entry
    {
        // The group's title, e.g. "Biggest $ Gainers".
        QString title;
        // The entry's own text, e.g. "$5 and under".
        QString text;
        QString xml;

        // What the result window calls the run: the title, a blank and the
        // entry's text.
        QString resultName() const { return title + QLatin1Char(' ') + text; }
    };

    struct Group
    {
        QString title;
        // Relative to the working directory, as every bundle icon is.
        QString iconFile;
        QList<Entry> entries;
    };

    // Every group in menu order. `sectors` and `stockTypes` are all the ids
    // the screener knows; every preset holds all of them.
    static QList<Group> build(const QList<int> &sectors, const QList<int> &stockTypes);

    // The price caps of the cap entries, in menu order.
    static const QList<int> &priceCaps();
    // The six market ids, in the order of the per-market entries.
    static const QList<int> &marketIds();

    static const QString ROOT_TITLE;
    static const QString MENU_STYLE_SHEET;
};
