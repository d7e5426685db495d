#pragma once

#include "leftpanelwidgettype.h"

#include <QAbstractListModel>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QVariant>
#include <QVector>

class LeftPanelLists;
class MainWindowBase;
class QDomDocument;
class QDomElement;
class UndockedWidget;

// The left panel's list of (title, kind) rows, in panel order, shown and
// edited by the panel's QML view. A row is found by title and kind
// together; titles alone need not be unique and nothing forbids two equal
// rows. Shared by the left-panel view and the controllers that put their
// lists into the panel (watchlists, alerts, news scans).
//
// A watchlist row also keeps the list it shows: two watchlists may share a
// title (a user list titled like a top list), and each has its own section.
// A row added by title takes the first list of that title that no row shows
// yet (setLists); the lists' owner hears which lists the rows show through
// listAdded and listRemoved.
//
// A news scan or the halts list can also leave the panel for a window of its
// own (detachWidget) and come back (dockWidget). The controller keeps those
// windows, in the order they were opened, and the ones the state document
// asks for until the window has loaded its components. GUI thread only.
class LeftPanelController : public QAbstractListModel
{
    Q_OBJECT
    // The number of rows; no change signal (views count their delegates).
    Q_PROPERTY(int rowCount READ rowCount)

public:
    enum Role { TitleRole = 257, TypeRole = 258, CollapsedRole = 259, SectionHeightRole = 260, ListRole = 261 };
    // What a row keeps as its section's height before the user gave one.
    static constexpr int NO_SECTION_HEIGHT = -1;

    explicit LeftPanelController(MainWindowBase *window);
    // Windows let go and not yet deleted go now: their views read the
    // window's models, which go after this controller.
    ~LeftPanelController() override;

    Q_INVOKABLE int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The owner of the lists watchlist rows show; not owned. Without one,
    // watchlist rows keep no list.
    void setLists(LeftPanelLists *lists) { m_lists = lists; }

    // Appends (title, t) as the last row, then emits widgetAdded (and, for a
    // watchlist row, listAdded).
    Q_INVOKABLE void addWidget(const QString &title, int t);
    // Appends a watchlist row that shows this list, under its title.
    Q_INVOKABLE void addWatchlist(QObject *list, const QString &title);
    // Removes the first row of this title and kind, then emits widgetRemoved.
    Q_INVOKABLE void removeWidget(const QString &title, const QVariant &type);
    // Removes that row, then emits widgetRemoved (and listRemoved); a row
    // outside the rows: nothing.
    Q_INVOKABLE void removeWidgetAt(int row);
    // The first row that shows this list, or -1.
    Q_INVOKABLE int rowOfList(QObject *list) const;
    // Every row that shows this list takes the title, announced.
    Q_INVOKABLE void renameList(QObject *list, const QString &title);
    // WatchlistWidget when a watchlist row of this title exists, else InvalidType.
    Q_INVOKABLE int getWidgetType(const QString &title) const;
    // Retitles the first row of this title and kind, silently: the view that
    // asks has already shown the new title.
    Q_INVOKABLE void changeTitle(const QString &o, const QString &n, const QVariant &type);
    Q_INVOKABLE bool widgetExists(const QString &title, const QVariant &type) const;
    // A watchlist renamed: the first watchlist row titled currName takes
    // newName; widgetAdded(newName) comes before widgetRemoved(currName).
    Q_INVOKABLE void exchangeWatchlists(const QString &currName, const QString &newName);
    // The two rows exchange places. Announced as moves, so that a view's
    // section goes with its row, with everything it shows; a row swapped
    // with itself is announced as changed, which views take as a refresh.
    Q_INVOKABLE void swapRows(int srcIndex, int dstIndex, bool notify = true);
    // A section's folded state and the height the user dragged its body to
    // belong to its row: they move with it and are saved with it.
    Q_INVOKABLE void setCollapsed(int row, bool collapsed);
    Q_INVOKABLE void setSectionHeight(int row, int height);
    // Announces every row as removed and inserted again, so that views
    // rebuild every delegate; the rows stay as they are.
    Q_INVOKABLE void triggerRefresh();

    // Has the window build an undocked window of this title and kind and
    // keeps it; the rows are not touched. Kinds without a window build none.
    Q_INVOKABLE void detachWidget(const QString &title, LeftPanelWidgetType::Type type);
    // Closes every undocked window of this title and kind, then appends the
    // row (title, type) whether or not a window was found.
    Q_INVOKABLE void dockWidget(const QString &title, LeftPanelWidgetType::Type type);
    // The first undocked window of this title and kind leaves the list, is
    // hidden and then deleted; the view's "hideWidget" is told.
    Q_INVOKABLE void hideWidget(const QString &title, LeftPanelWidgetType::Type type);
    // As hideWidget, but the view's "deleteWidget" is told.
    Q_INVOKABLE void deleteWidget(const QString &title, LeftPanelWidgetType::Type type);
    // Top-left of the client area, in global coordinates, of the first
    // undocked window of this title (any kind), else of the main window.
    Q_INVOKABLE QPoint getWidgetPosition(const QString &name) const;
    // Left and bottom edge of the screen that holds the first undocked
    // window of this title (any kind), else the main window.
    Q_INVOKABLE QPoint getScreenBottom(const QString &name) const;
    // The left edge and the last row of pixels of a screen.
    static QPoint screenBottom(const QRect &screenGeometry);

    // The first undocked window of this title and kind, or null.
    UndockedWidget *getDetachedWidget(const QString &title, LeftPanelWidgetType::Type type) const;
    // Every undocked window is hidden, let go and deleted.
    void hideAll();
    // Every undocked window of this kind is hidden, let go and deleted;
    // others stay.
    void hideAll(LeftPanelWidgetType::Type type);

    int findIndexByTitle(const QString &title,
                         LeftPanelWidgetType::Type type = LeftPanelWidgetType::WatchlistWidget) const;
    // The kind written in the application-state document under this name;
    // any other text (compared case-sensitively) is InvalidType.
    static LeftPanelWidgetType::Type typeByName(const QString &name);
    // The document's name of a kind; empty for a kind without a name.
    static QString nameOfType(int type);

    // The panel's part of the application-state document: one
    // "leftPanelWidget" child of parent per row, in row order, then one
    // "undockedWidget" per open undocked window, in list order. A folded
    // section adds "collapsed", one with a dragged height adds "height", a
    // watchlist row that shows another list of its title than the first
    // adds that list's rank as "listIndex".
    void saveAll(QDomDocument &doc, QDomElement &parent) const;
    // Appends the rows read from parent (at any depth) and keeps the
    // undocked windows it names until componentCreated(); then emits
    // loaded(). A null parent reads nothing and still emits loaded().
    void loadAll(const QDomElement &parent);

public slots:
    // Asks for a full view of the listing, in a tab of its own.
    void createFullView(const QVariant &symbol);
    // A list is gone (removed by its owner): every row that shows it goes.
    void removeListRows(QObject *list);
    // A list was renamed. Undocked windows titled oldTitle show newTitle;
    // those of this kind are also found and saved under it from now on.
    // The view's "changeWidgetTitle" is told.
    void titleChanged(const QString &oldTitle, const QString &newTitle, LeftPanelWidgetType::Type type);

signals:
    // The rows are in place, restored or the first start's defaults.
    void loaded();
    void widgetAdded(const QString &title, int type);
    void widgetRemoved(const QString &title, int type);
    // A row that shows this list came or went, after widgetAdded or
    // widgetRemoved.
    void listAdded(QObject *list);
    void listRemoved(QObject *list);

private slots:
    void onWidgetClosed(const QString &title, LeftPanelWidgetType::Type type);
    // Opens the windows the state document asked for; on componentCreated().
    void loadDetachedWidgets();
    // Hides every undocked window and lets it go; on appClosing(), after
    // the window has written them into its state.
    void onClose();

private:
    struct Row {
        QString title;
        int type = LeftPanelWidgetType::InvalidType;
        bool collapsed = false;
        int sectionHeight = NO_SECTION_HEIGHT;
        // The list a watchlist row shows.
        QPointer<QObject> list;
    };
    // Appends the row; a watchlist row without a list takes the list of
    // its title of that rank (-1: the first no row shows).
    void appendRow(Row row, int listRank = -1);
    void takeRow(int row);
    // An undocked window read from the state document, not opened yet.
    struct PendingWindow {
        QString title;
        int type = LeftPanelWidgetType::InvalidType;
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };
    int indexOf(const QString &title, int type) const;
    int windowIndex(const QString &title, int type) const;
    UndockedWidget *firstWindowTitled(const QString &title) const;
    // Builds and keeps the window; null when none can be built.
    UndockedWidget *openWindow(const QString &title, LeftPanelWidgetType::Type type);
    UndockedWidget *takeWindow(int index);
    // A window taken out of the list: hidden now, deleted on the next turn
    // of the event loop, or by the destructor if none comes first.
    void retire(UndockedWidget *window);
    // Calls a function of the left-panel view's root object, if it has one.
    void callView(const char *function, const QVariantList &arguments) const;

    MainWindowBase *m_window;
    LeftPanelLists *m_lists = nullptr;
    QVector<Row> m_rows;
    QVector<PendingWindow> m_pending;
    // The windows are top-level and may be deleted by Qt on close.
    QVector<QPointer<UndockedWidget>> m_windows;
    // Windows hidden and let go, until they are deleted.
    QVector<QPointer<UndockedWidget>> m_retired;
    // True between the two announcements of triggerRefresh: the rows are
    // announced as gone, so the model counts none.
    bool m_refreshing = false;
};
