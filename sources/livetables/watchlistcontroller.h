#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <leftpanellists.h>
#include <leftpanelwidgettype.h>
#include <peruserfileguard.h>

class LiveDataModel;
class MarketDataProvider;
class QDomElement;
class WatchlistsModel;

// Every watchlist of the signed-in user with the four predefined top lists,
// kept in one WatchlistsModel (rows 0 to 3 the top lists, the user's lists
// after them), read from and written to the user's watchlists file, and
// switched between today and the previous trading day with the main window's
// previous-day toggle.
//
// The file is written only when saveAll is called: the views call it after
// each change they make. A file that cannot be parsed is set aside, never
// overwritten; a legacy "_watchlists.xml" becomes the user's file only when
// the user has none.
//
// The main window is its parent (a MainWindowBase; any other parent leaves
// the lists on the day they show). GUI thread only. The only lock it takes is
// a list's own, around adding symbols.
//
// The left panel's watchlist rows each show one list, kept by the list
// itself (LeftPanelLists): a list is shown while a row shows it. A list
// removed goes with its rows, and is deleted once control returns to the
// event loop.
class WatchlistController : public QObject, public LeftPanelLists
{
    Q_OBJECT
public:
    WatchlistController(MarketDataProvider *provider, QObject *parent);
    ~WatchlistController() override;

    Q_INVOKABLE WatchlistsModel *getModel() const { return m_watchlistsModel; }
    // Makes a watchlist of that name (not checked for repeats: see
    // WatchlistsModel's isUnique and getFreeWatchlistName) on the day the
    // window shows. A name holding "|" or ";", which the files cannot keep,
    // is refused: no list, and nullptr.
    Q_INVOKABLE LiveDataModel *createNew(const QString &name);
    // Takes the first user watchlist of that name out of the list and
    // deletes it; the predefined lists stay, also when a user list shares
    // their title.
    Q_INVOKABLE void remove(const QString &name);
    // Takes the row of that list model out of the list, whatever its title,
    // and deletes the model; nothing for a predefined list or a model no row
    // has.
    Q_INVOKABLE void removeModel(QObject *model);
    Q_INVOKABLE int count() const;
    Q_INVOKABLE int countNotPredefinedWatchlists() const;
    Q_INVOKABLE int countShownNotPredefinedWatchlists() const;
    // The next (previous) user watchlist after `name`, cyclically, that the
    // left panel does not show; `name` itself when there is none.
    Q_INVOKABLE QString getNextHiddenWatchlistName(const QString &name) const;
    Q_INVOKABLE QString getPreviousHiddenWatchlistName(const QString &name) const;
    // The lists that no row of the left panel shows, in order: the top
    // lists whose sections were closed, then the user's.
    Q_INVOKABLE QList<QObject *> hiddenWatchlists() const;
    Q_INVOKABLE void saveAll();

    // Connected to the main window's daySwitched().
    void switchDayWatclists();

    // The file's name in the save folder: the user prefix + "_watchlists.xml".
    static QString fileName() { return m_fileName; }
    // The file's full path.
    static QString filePath();

    // LeftPanelLists: the lists by title and rank among those of a title.
    QObject *panelList(const QString &title, int rank) const override;
    int panelListRank(const QObject *list) const override;

    static const QString WATCHLISTS_ELEMENT;
    static const QString WATCHLIST_ELEMENT;
    static const QString COLUMN_ELEMENT;
    static const QString SERIALIZED_ATTRIBUTE;
    static const QString PREDEFINED_ATTRIBUTE;
    static const QString WIDGET_HEIGHT_ATTRIBUTE;
    static const QString ROLE_ATTRIBUTE;
    static const QString SORT_COLUMN_ATTRIBUTE;
    static const QString SORT_ORDER_ATTRIBUTE;
    static const QString LIST_COLOR_ATTRIBUTE;
    // The indicator column a list is sorted by, as its column element
    // stores it; "sortColumn" is then -1, which older copies read as no sort.
    static const QString SORT_INDICATOR_ATTRIBUTE;
    // A column's width in pixels, when the user gave it one; older copies
    // ignore it.
    static const QString WIDTH_ATTRIBUTE;

    // Adds a symbol to that list, whatever other list shares its title.
    Q_INVOKABLE void appendToWatchlist(QObject *list, const QString &symbol);

public slots:
    // Adds a symbol to the first list of that title.
    void appendWatchlist(const QString &name, const QString &symbol);
    void onLeftPanelWidgetAdded(const QString &title, int type);
    void onLeftPanelWidgetRemoved(const QString &title, int type);
    // A row of the left panel came or went for this list: the list is shown
    // or not, whatever other list shares its title.
    void onLeftPanelListAdded(QObject *list);
    void onLeftPanelListRemoved(QObject *list);

signals:
    void watchlistAdded(int index);
    void watchlistDeletedIndex(int index);
    void watchlistDeleted(const QString &name);
    // After watchlistDeleted: the model that left the list, still alive
    // until control returns to the event loop.
    void watchlistModelRemoved(QObject *model);
    void addWidgetToLeftPanel(const QString &name,
                              LeftPanelWidgetType::Type type = LeftPanelWidgetType::WatchlistWidget);

private:
    void loadAll();
    // error (if given) is set when the writer could not make the text.
    QByteArray serialize(QString *error = nullptr) const;
    // The column roles kept for a watchlist element: field roles (at most
    // 425, field names read as their roles) and indicator column
    // specifications; with `widths`, each kept column's width (0 for none).
    static QStringList getColumnRoles(const QDomElement &watchlist, QList<int> *widths = nullptr);
    void verifySelectedDay(LiveDataModel *model);
    void verifyModelsSelectedDay();
    QString getHiddenWatchlistName(const QString &name, int step) const;
    void removeRow(int row);

    MarketDataProvider *m_marketDataProvider;
    WatchlistsModel *m_watchlistsModel;
    PerUserFileGuard m_fileGuard{QStringLiteral("Watchlists")};

    static QString m_fileName;
};
