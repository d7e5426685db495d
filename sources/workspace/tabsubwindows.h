#pragma once

#include "tablayout.h"

#include <QJsonObject>
#include <QObject>
#include <QPoint>
#include <QString>

class ChartCompanions;
class QDomDocument;
class QDomElement;
class QSettings;
class QWidget;
class Settings;
class TabListingModels;
class TabMdiArea;
class TabScreener;
class Ui_CentralWidget;

// The kinds of sub-window a tab opens, each with its view file, its least
// size and what it prepares: the creators, the header's toggle buttons that
// open and close them, the table of what closing a kind does, the Full View
// with its stored layout and "Layout" menu, the default page of a new tab,
// and the sub-windows' elements in the tab's workspace element. The chart and
// the screener are set up by their own pieces; this opens and closes them
// like the others. GUI thread only.
class TabSubWindows : public QObject
{
    Q_OBJECT
public:
    TabSubWindows(Ui_CentralWidget &form, const TabMdiArea *area, TabListingModels *models, ChartCompanions *chart,
                  TabScreener *screener, Settings *settings, QSettings *defaultPage, QWidget *tab);

    // The header's toggle buttons: a click opens the kind or closes it.
    void connectButtons();

    // `load` true: from a saved layout whose caller announces the change.
    void addChatRoom(bool load, int posX, int posY, int width, int height);
    void addLiveNews(bool load, int posX, int posY, int width, int height);
    void addCalendar(bool load, int posX, int posY, int width, int height);
    void addTimeSale(bool load, int posX, int posY, int width, int height);
    void addBookSummary(bool load, int posX, int posY, int width, int height);
    void addCharts(bool load, int posX, int posY, int width, int height, int resolutionId, int timeFrameId,
                   int showExtHours);
    void addBasics(bool load, int posX, int posY, int width, int height);
    void addAugur(bool load, int posX, int posY, int width, int height);
    // Closes the sub-window of a kind id as the kind wants (the chart is
    // only hidden; the scan result's run stops), unchecks its buttons, and
    // reports closed(). A sub-window that goes is out of every look-up
    // before closed() is reported, so the save that follows writes the tab
    // without it.
    void close(const QString &kind);
    // The sub-windows of every kind that exist and are visible.
    int openedCount() const;

    // With skipCheck false an unchecked fullViewButton closes the five.
    // Either way one arranged() reports all it changed.
    void addFullView(bool skipCheck);
    QJsonObject collectGeometry() const;
    void showLayoutMenu(const QPoint &pos);
    // Checks fullViewButton when every sub-window the Full View would open
    // is open, and unchecks it otherwise: for a tab rebuilt from the stored
    // state, whose sub-windows did not open through the button.
    void updateFullViewButton();

    // One element per open sub-window, from the one at the back to the one
    // in front, so that re-opening them in document order stacks them as
    // they were; a closed chart is not part of the layout.
    void writeElements(QDomDocument &document, QDomElement &tab) const;
    void writeGeometry(const QString &kind, QDomElement &element) const;
    void writeSpecific(const QString &kind, QDomElement &element) const;
    // Re-opens the stored sub-windows in document order without announcing
    // them or retitling the tab, then checks their buttons, the Full View's
    // included.
    void restore(const QVector<TabLayout::SubWindow> &windows);

    void createDefaultPage();
    void loadDefaultPage();
    void saveDefaultPage();

public slots:
    // Applies "userSettings/hideLevel2BookEntryBar" to the Level II sub-window.
    void showHideLevel2BookEntryBar();

signals:
    // A sub-window was added: announce it unless `load`, then refresh the
    // geometry store.
    void added(bool load);
    // The prediction-levels view opened in a tab without a listing, other
    // than by a restore.
    void augurOpenedWithoutListing();
    // A sub-window was closed (or a name that is none was asked to close).
    void closed();
    // The Full View opened or closed its sub-windows: one announcement for
    // all it changed.
    void arranged();
    void connectToChatRoom();
    void chatRoomClosed();
    // The hint line may have to change.
    void hintChanged();

private:
    QString fullViewLayoutKey() const;
    // added(), unless the Full View is laying the sub-windows out.
    void announceAdded(bool load);
    // The Full View is done with the sub-windows: arranged() once, when
    // anything changed.
    void finishArranging();

    Ui_CentralWidget &m_form;
    const TabMdiArea *m_area;
    TabListingModels *m_models;
    ChartCompanions *m_chart;
    TabScreener *m_screener;
    Settings *m_settings;
    QSettings *m_defaultPage;
    QWidget *m_tab;
    // While the Full View works, the changes it makes wait to be announced
    // together.
    int m_arranging = 0;
    bool m_changedWhileArranging = false;
    // While restore() re-opens the stored sub-windows.
    bool m_restoring = false;
};
