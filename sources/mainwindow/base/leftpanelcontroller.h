#pragma once

#include "leftpanelwidgettype.h"

#include <QAbstractListModel>
#include <QString>
#include <QVariant>
#include <QVector>

class MainWindowBase;
class QDomDocument;
class QDomElement;

// The left panel's list of (title, kind) rows, in panel order, shown and
// edited by the panel's QML view. A row is found by title and kind
// together; titles alone need not be unique and nothing forbids two equal
// rows. Shared by the left-panel view and the controllers that put their
// lists into the panel (watchlists, alerts, news scans). GUI thread only.
class LeftPanelController : public QAbstractListModel
{
    Q_OBJECT
    // The number of rows; no change signal (views count their delegates).
    Q_PROPERTY(int rowCount READ rowCount)

public:
    enum Role { TitleRole = 257, TypeRole = 258 };

    explicit LeftPanelController(MainWindowBase *window);

    Q_INVOKABLE int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Appends (title, t) as the last row, then emits widgetAdded.
    Q_INVOKABLE void addWidget(const QString &title, int t);
    // Removes the first row of this title and kind, then emits widgetRemoved.
    Q_INVOKABLE void removeWidget(const QString &title, const QVariant &type);
    // WatchlistWidget when a watchlist row of this title exists, else InvalidType.
    Q_INVOKABLE int getWidgetType(const QString &title) const;
    // Retitles the first row of this title and kind, silently: the view that
    // asks has already shown the new title.
    Q_INVOKABLE void changeTitle(const QString &o, const QString &n, const QVariant &type);
    Q_INVOKABLE bool widgetExists(const QString &title, const QVariant &type) const;
    // A watchlist renamed: the first watchlist row titled currName takes
    // newName; widgetAdded(newName) comes before widgetRemoved(currName).
    Q_INVOKABLE void exchangeWatchlists(const QString &currName, const QString &newName);
    Q_INVOKABLE void swapRows(int srcIndex, int dstIndex, bool notify = true);
    // Announces every row as removed and inserted again, so that views
    // rebuild every delegate; the rows stay as they are.
    Q_INVOKABLE void triggerRefresh();

    int findIndexByTitle(const QString &title,
                         LeftPanelWidgetType::Type type = LeftPanelWidgetType::WatchlistWidget) const;
    // The kind written in the application-state document under this name;
    // any other text (compared case-sensitively) is InvalidType.
    static LeftPanelWidgetType::Type typeByName(const QString &name);
    // The document's name of a kind; empty for a kind without a name.
    static QString nameOfType(int type);

    // The panel's part of the application-state document: one
    // "leftPanelWidget" child of parent per row, in row order.
    void saveAll(QDomDocument &doc, QDomElement &parent) const;
    // Appends the rows read from parent (at any depth), then emits loaded().
    // A null parent reads nothing and still emits loaded().
    void loadAll(const QDomElement &parent);

public slots:
    // Asks for a full view of the listing, in a tab of its own.
    void createFullView(const QVariant &symbol);

signals:
    // The rows are in place, restored or the first start's defaults.
    void loaded();
    void widgetAdded(const QString &title, int type);
    void widgetRemoved(const QString &title, int type);

private:
    struct Row {
        QString title;
        int type = LeftPanelWidgetType::InvalidType;
    };
    int indexOf(const QString &title, int type) const;

    MainWindowBase *m_window;
    QVector<Row> m_rows;
    // True between the two announcements of triggerRefresh: the rows are
    // announced as gone, so the model counts none.
    bool m_refreshing = false;
};
