#pragma once

#include "screenerfiltersfile.h"
#include "tablayout.h"

#include <filterbuildermodel.h>
#include <filterresultwidgetmodel.h>
#include <secondaryfilterdata.h>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class FilterLogModel;
class MainWindowBase;
class MarketDataProvider;
class QToolButton;
class QWidget;
class TabMdiArea;

// The screener in a tab: its result and builder sub-windows with their
// models and secondary filter, the saved filters file read into every
// builder and written from it, export and import of one filter, filter runs
// over today's listings, the "QRV Filter" presets, and the result's part of
// the tab's workspace element. GUI thread only.
class TabScreener : public QObject
{
    Q_OBJECT
public:
    // `tab` parents the result model (its position is the tab's) and the
    // presets menu.
    TabScreener(MarketDataProvider *provider, MainWindowBase *window, const TabMdiArea *area, QWidget *tab);
    ~TabScreener() override;

    FilterResultWidgetModel *resultModel() { return &m_resultModel; }
    FilterLogModel *logModel() const { return m_logModel; }
    FilterBuilderModel *builderModel() { return &m_builderModel; }
    SecondaryFilterData *secondaryFilter() { return &m_secondaryFilter; }
    // The filter XML of the last run, refused or not; empty before any.
    QString condition() const { return m_condition; }

    // Set once the tab is being closed: the builder closing with it leaves
    // the title alone.
    void setClosing() { m_closing = true; }

    // `load` true: from a saved layout whose caller announces the change,
    // and the result keeps its columns, sorting and secondary filter.
    void addFilterResult(bool load, int posX, int posY, int width, int height);
    // At most one builder: a second call changes nothing.
    void addFilterBuilder(bool load, int posX, int posY, int width, int height, const QString &condition);
    // Makes `filter` the tab's condition, fills the result from today's
    // listings and opens (at the geometry given) or raises the result. A
    // run asked for while another waits for the result's lock runs after it,
    // the newest such request winning.
    void runFilter(const QString &filterName, const QString &filter, int posX, int posY, int width, int height);
    // Runs the tab's current condition again.
    void reRun();
    // Saves what the builder changed onto the file as it now is, and every
    // open builder of the window shows the result.
    void saveFilters();
    void exportFilter(const QUrl &fileUrl);
    void importFilter(const QUrl &fileUrl);
    void onBuilderClosed();
    // The sub-windows closed: the result's rows go on the next turn and its
    // filter stops now; the builder's conditions go.
    void resultClosed();
    void builderClosed();

    // The result's day follows the window's previous-day choice.
    void syncDay(bool previousDayChecked);
    void switchDay();
    // The result's name while its view is shown, else empty.
    QString hint() const;

    // The builder's "builder" object, or null without a builder.
    QObject *builderObject() const;
    // The "QRV Filter" menu of the scans button.
    void buildPresetsMenu(QToolButton *scansButton);

    // The result's part of the tab's workspace element, and its rebuild.
    void writeResult(TabLayout::SubWindow &window);
    QString builderCondition() const { return m_builderModel.getFilterConditionXML(); }
    void restoreResult(const TabLayout::SubWindow &window);
    // The 25 stored bounds, price first, the percentage change last.
    void restoreBounds(const QStringList &bounds);


signals:
    // A sub-window was added: announce it unless `load`, then refresh the
    // geometry store.
    void subWindowAdded(bool load);
    // The tab's title while the builder is open, and after.
    void screenerTitleWanted(bool builderOpen);
    // The hint line may have to change.
    void hintChanged();
    // An open result window took another run's name and condition.
    void resultChanged();

private:
    struct FilterRun
    {
        QString name;
        QString filter;
        int posX;
        int posY;
        int width;
        int height;
    };
    // Runs m_waitingFilterRun under the result's lock, once it is free.
    void runFilterNow();
    // Puts the result model's columns and sort onto the result view.
    void showResultSettings(QObject *view);
    void restoreDefaultView();
    void onTradingStarted();
    // The saved filters as the file now holds them, into an open builder.
    void showSavedFilters(const QList<ScreenerFiltersFile::Entry> &filters);
    // The stored columns, sorting and secondary filter onto the result model.
    void applyStoredResultModel(const TabLayout::SubWindow &window);

    MarketDataProvider *m_provider;
    MainWindowBase *m_window;
    const TabMdiArea *m_area;
    QWidget *m_tab;
    FilterResultWidgetModel m_resultModel;
    FilterLogModel *m_logModel = nullptr;
    FilterBuilderModel m_builderModel;
    SecondaryFilterData m_secondaryFilter;
    QString m_condition;
    // The saved filters the builder was last handed ("name|XML"): what a save
    // compares with to find what this builder changed.
    QStringList m_handedFilters;
    bool m_closing = false;
    // The newest run asked for while the result's worker holds its lock.
    std::optional<FilterRun> m_waitingFilterRun;

    // --- Test hooks ----------------------------------------------------------
    // Reached only through TabScreenerTestAccess (tests/workspace/
    // centralwidgettestaccess.h).
    friend class TabScreenerTestAccess;
};
