#pragma once

class QObject;
class QString;

// What the left panel asks of whoever owns the lists its watchlist rows
// show (the watchlist controller, which the window hands the panel). Titles
// need not be unique, a user list may be titled like a top list, so a row
// keeps the list it shows; a row known only by its title (read from the
// state document, added by title) finds its list here.
class LeftPanelLists
{
public:
    virtual ~LeftPanelLists() = default;

    // The list a row of this title shows. With a rank of 0 or more, the
    // list of that rank among those of the title, when there is one; else
    // the first of them that no row shows yet, else the first of them. Null
    // when no list has the title.
    virtual QObject *panelList(const QString &title, int rank) const = 0;
    // The list's rank among the lists of its title, from 0; -1 for an object
    // that is no list.
    virtual int panelListRank(const QObject *list) const = 0;
};
