/*
 * Joins the QML screener views of one tab to their models: the builder view edits m_builderModel,
 * the result view shows m_resultModel. A run goes from runFilter, which keeps the condition and
 * parks the request, to runFilterNow, which fills the result model under its lock and then names
 * and shows the window. Saved filters are handed to the builder, snapshotted in m_handedFilters
 * and compared with that snapshot on save. writeResult and restoreResult carry the result to and
 * from a stored layout. Windows are looked up by object name at each use, since the user may close
 * them between calls.
 */
#include "tabscreener.h"

#include "savedscreenerfilters.h"
#include "screenerfiltersfile.h"
#include "screenerpresets.h"
#include "tabmdiarea.h"
#include "workspaceconstants.h"

#include <filterlogmodel.h>
#include <listingdatastore.h>
#include <mainwindowbase.h>
#include <marketdataprovider.h>
#include <messagepresenter.h>
#include <simplelistingfieldenum.h>
#include <storelockers.h>
#include <utilities.h>
#include <watchlistcontroller.h>

#include <QAction>
#include <QIcon>
#include <QJSValue>
#include <QMenu>
#include <QQuickItem>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <memory>

namespace {
const QString FILTER_BUILDER_FILE = QStringLiteral("FilterBuilder.qml");
const QString FILTER_RESULT_FILE = QStringLiteral("FilterResult.qml");
const QString BUILDER_OBJECT = QStringLiteral("builder");
// Names the view inside the result window, not the model: the QML functions for columns, sorting
// and colouring are invoked on the object found under it.
const QString RESULT_VIEW_OBJECT = QStringLiteral("liveDataModel");

// The result of a QML function as a list of texts, whether the engine
// handed it over as a list or as a script value.
QStringList stringsOf(const QVariant &value)
{
    // A QJSValue wraps the script's array, so it is unwrapped into a plain variant before the list
    // conversion can see the elements.
    if (value.userType() == qMetaTypeId<QJSValue>())
        return value.value<QJSValue>().toVariant().toStringList();
    return value.toStringList();
}

// The builder's saved filters, "name|XML" each.
QStringList builderFilters(QObject *builder)
{
    QVariant strings;
    // The builder lives in this thread, so the call is direct and `strings` is filled on return.
    // If the call fails, it stays an invalid variant and the caller gets an empty list.
    QMetaObject::invokeMethod(builder, "getFilterStrings", Q_RETURN_ARG(QVariant, strings));
    return stringsOf(strings);
}
}

// QObject(tab) runs before m_resultModel gets the same parent, so this object stands ahead of its
// own member in the tab's child list. The member must go with this object; a parent that reached
// it first would call delete on something not allocated on its own.
TabScreener::TabScreener(MarketDataProvider *provider, MainWindowBase *window, const TabMdiArea *area, QWidget *tab)
    : QObject(tab)
    , m_provider(provider)
    , m_window(window)
    , m_area(area)
    , m_tab(tab)
    , m_resultModel(provider->listingDatastore(), tab)
{
    // The builder model is built without a provider and gets it here, before the presets menu asks
    // it for sectors and stock types or a builder loads filters through it.
    m_builderModel.setMarketDataProvider(provider);
    m_logModel = new FilterLogModel(provider->listingDatastore(), this);

    connect(&m_resultModel, &FilterResultWidgetModel::reRunFilterFromFilterResult, this, &TabScreener::reRun);
    connect(&m_resultModel, &FilterResultWidgetModel::restoreDefaultViewSignal, this,
            &TabScreener::restoreDefaultView);
    connect(&m_resultModel, &FilterResultWidgetModel::showSavedColumnsMessagebox, this, [this] {
        MessagePresenter::information(m_tab, QStringLiteral("Scans"),
                                      QStringLiteral("Current column set and sorting order saved as default.\n"));
    });
    connect(&m_resultModel, &FilterResultWidgetModel::showRestoredToDefaultsMessagebox, this, [this] {
        MessagePresenter::information(m_tab, QStringLiteral("Scans"),
                                      QStringLiteral("Successfully restored default column set and sorting order.\n"));
    });
    connect(provider->listingDatastore(), &ListingDatastore::tradingStarted, this, &TabScreener::onTradingStarted);
    // Tabs of one window share this object, so a save in one tab reaches showSavedFilters in each
    // of them, the saving tab included. Without it saveFilters calls showSavedFilters directly.
    if (SavedScreenerFilters *shared = SavedScreenerFilters::of(window))
        connect(shared, &SavedScreenerFilters::saved, this, &TabScreener::showSavedFilters);
}

TabScreener::~TabScreener()
{
    // Deleted in the destructor body, while the models held as members still exist. Left to the
    // QObject parent, it would go after them.
    delete m_logModel;
}

void TabScreener::syncDay(bool previousDayChecked)
{
    // switchDay takes no target day, so it is called only on a mismatch: Today with the choice
    // checked switches, Today with it unchecked stays, and the reverse holds for PreviousDay.
    const ListingDatastore::Day day = m_resultModel.getSelectedDay();
    if ((day == ListingDatastore::Today && previousDayChecked)
        || (day == ListingDatastore::PreviousDay && !previousDayChecked))
        m_resultModel.switchDay();
}

void TabScreener::switchDay()
{
    m_resultModel.switchDay();
}

QString TabScreener::hint() const
{
    QQuickItem *results = m_area->findItem(WorkspaceConstants::FILTER_RESULT_WIDGET);
    return results && results->isVisible() ? m_resultModel.getFilterResultName() : QString();
}

void TabScreener::restoreDefaultView()
{
    // The view may be missing. The model takes its default sorting either way, and only the part
    // that talks to the view is skipped.
    auto *view = m_area->findItem(RESULT_VIEW_OBJECT);
    const QString sortingColumnKey = m_resultModel.getDefaultSortingColumn();
    const int order = m_resultModel.getDefaultSortingOrder();
    m_resultModel.setSortingColumnKey(sortingColumnKey);
    m_resultModel.setSortingOrder(static_cast<LiveDataModel::SortingOrder>(order));
    if (!view)
        return;
    // The columns are those the model shows at this moment. Only the sorting defaults are fetched
    // here, so the model's field list must be right before the signal arrives.
    const QVector<QString> shownFields = m_resultModel.getShownFields();
    for (const QString &field : shownFields)
        QMetaObject::invokeMethod(view, "restoreFilterResultColumns", Q_ARG(QVariant, QVariant(field)));
    // Sorting keys are numbers kept as text and lie 256 above the field numbers: key "260" names
    // field 4. Text that is no number counts as 0 and asks for field -256.
    const QString columnName = SimpleListingFieldEnum::getFieldName(sortingColumnKey.toInt() - 256);
    QMetaObject::invokeMethod(view, "setSortingColumn", Q_ARG(QVariant, QVariant(columnName)));
    QMetaObject::invokeMethod(view, "setSortingOrder", Q_ARG(QVariant, QVariant(order)));
}

void TabScreener::reRun()
{
    // The geometry matters only when no result window is open; an open one is raised where it
    // stands. m_condition goes in by reference and is assigned to itself in runFilter, which
    // QString allows.
    runFilter(m_resultModel.getFilterResultName(), m_condition, 90, 10, 860, 460);
}

void TabScreener::onTradingStarted()
{
    QObject *area = m_area->surface();
    // Without this check the start of trading would open a result window in a tab that has none,
    // because a run opens the window it does not find.
    if (area && area->findChild<QObject *>(WorkspaceConstants::FILTER_RESULT_WIDGET))
        reRun();
}

void TabScreener::resultClosed()
{
    // The rows go on the next turn; the filter stops now, so no worker
    // refills them in between.
    QMetaObject::invokeMethod(&m_resultModel, "clearLiveDataModel", Qt::QueuedConnection);
    m_resultModel.removeFilter();
}

void TabScreener::builderClosed()
{
    // The model outlives the builder window, so the conditions of the closed window would
    // otherwise stay in it and still be returned by builderCondition.
    m_builderModel.clearFilters();
}

void TabScreener::addFilterResult(bool load, int posX, int posY, int width, int height)
{
    using WorkspaceConstants::FILTER_RESULT_WIDGET;
    // A fresh result gets the defaults before its window opens, because showResultSettings below
    // copies whatever the model holds onto the view. With `load` true the caller has already set
    // the model up.
    if (!load) {
        m_resultModel.setSortingColumnKey(m_resultModel.getDefaultSortingColumn());
        m_resultModel.setSortingOrder(static_cast<LiveDataModel::SortingOrder>(m_resultModel.getDefaultSortingOrder()));
        m_resultModel.setFieldsToShow(m_resultModel.getDefaultFields());
        m_secondaryFilter.setFieldValuesFromDefault();
        // The model works from the string built here, not from m_secondaryFilter itself, so each
        // change of the bounds has to be followed by this call.
        m_resultModel.setSecondaryFilterCondition(m_secondaryFilter.createFilterString());
    }
    // 775 by 200 is the smallest size of the window; the wanted width and height come after it.
    if (QQuickItem *item = m_area->open(FILTER_RESULT_WIDGET, FILTER_RESULT_FILE, posX, posY, 775, 200, width, height)) {
        for (const char *line : {"resizeLine", "resizeLineMA"}) {
            if (auto *handle = item->findChild<QQuickItem *>(QLatin1String(line)))
                handle->setCursor(Qt::SizeVerCursor);
        }
        if (QObject *view = m_area->find(RESULT_VIEW_OBJECT)) {
            showResultSettings(view);
            // Turned on last. Set earlier, it would already be on while the stored columns and
            // sorting are still being put onto the view.
            view->setProperty("savingAllowed", true);
        }
    }
    emit subWindowAdded(load);
}

void TabScreener::showResultSettings(QObject *view)
{
    // The sort order is read first: naming the column may turn it.
    const QString sortColumn = SimpleListingFieldEnum::getFieldName(m_resultModel.sortingColumnKey().toInt() - 256, 0);
    const bool ascending = m_resultModel.sortingOrder() == LiveDataModel::Ascending;
    // Held as a list of its own, so a change the view makes to the model's fields while columns
    // are being restored does not disturb the loop.
    const QVector<QString> fields = m_resultModel.getShownFields();
    for (const QString &field : fields)
        QMetaObject::invokeMethod(view, "restoreFilterResultColumns", Q_ARG(QVariant, field));
    QMetaObject::invokeMethod(view, "setSortingColumn", Q_ARG(QVariant, sortColumn));
    // Sent after the column and from the value read above: if naming the column turned the order,
    // this turns it back.
    QMetaObject::invokeMethod(view, "setSortingOrder", Q_ARG(QVariant, ascending));
}

QObject *TabScreener::builderObject() const
{
    QObject *item = m_area->find(WorkspaceConstants::FILTER_BUILDER_WIDGET);
    // The window is found first and the builder object inside it, so null can also mean an open
    // window without a child of that name.
    return item ? item->findChild<QObject *>(BUILDER_OBJECT) : nullptr;
}

void TabScreener::addFilterBuilder(bool load, int posX, int posY, int width, int height, const QString &condition)
{
    using WorkspaceConstants::FILTER_BUILDER_WIDGET;
    // Returning here also keeps the connections below single. A second set would apply each edit
    // in the builder to the model twice.
    if (m_area->find(FILTER_BUILDER_WIDGET))
        return;
    m_area->open(FILTER_BUILDER_WIDGET, FILTER_BUILDER_FILE, posX, posY, 960, 570, width, height);
    emit subWindowAdded(load);

    QObject *builder = builderObject();
    if (builder) {
        FilterBuilderModel *model = &m_builderModel;
        // The builder's signals are declared in QML and have no C++ class, so these connections
        // are matched by text at run time. A signature that differs on either side still compiles;
        // Qt prints a warning and that edit does not reach the model.
        connect(builder, SIGNAL(removeCondition(int)), model, SLOT(removeFilterCondition(int)));
        connect(builder, SIGNAL(addCondition(QString)), model, SLOT(addFilterCondition(QString)));
        connect(builder, SIGNAL(addPropertyCondition(QString, QString)), model,
                SLOT(addFilterConditionProperty(QString, QString)));
        connect(builder, SIGNAL(changeOperator(int, int)), model, SLOT(changeFilterConditionOperator(int, int)));
        connect(builder, SIGNAL(changeValue(int, double)), model, SLOT(changeFilterConditionValue(int, double)));
        connect(builder, SIGNAL(changeCompareType(int, bool)), model,
                SLOT(changeFilterConditionCompareType(int, bool)));
        connect(builder, SIGNAL(changeNextOperation(int, int)), model, SLOT(changeFilterNextOperation(int, int)));
        connect(builder, SIGNAL(addComparativeAnalytic(int, QString)), model,
                SLOT(addComparativeAnalytic(int, QString)));
        connect(builder, SIGNAL(clearComparativeAnalyticProperties(int)), model, SLOT(clearAnalyticProperties(int)));
        connect(builder, SIGNAL(addComparativeAnalyticProperty(int, QString, QString)), model,
                SLOT(addComparativeAnalyticProperty(int, QString, QString)));
        connect(builder, SIGNAL(changeAnalyticByValueOf(int, double)), model,
                SLOT(changeAnalyticByValueOf(int, double)));
        connect(builder, SIGNAL(changeAnalyticMultiplier(int, QString)), model,
                SLOT(changeAnalyticMultiplier(int, QString)));
        connect(builder, SIGNAL(changeAnalyticMoreLess(int, QString)), model,
                SLOT(changeAnalyticMoreLess(int, QString)));
        connect(builder, SIGNAL(changeAnalyticGroup(int, int)), model, SLOT(changeAnalyticGroup(int, int)));
        connect(builder, SIGNAL(enableByValueOf(int, bool)), model, SLOT(enableAnalyticByValueOf(int, bool)));
        // The builder's requests to the tab itself.
        connect(builder, SIGNAL(exportFilter(QUrl)), m_tab, SLOT(exportFilter(QUrl)));
        connect(builder, SIGNAL(importFilter(QUrl)), m_tab, SLOT(importFilter(QUrl)));
        // The tab's slot takes name and filter only, while runFilter of this class needs a
        // geometry as well, so the request goes by way of the tab.
        connect(builder, SIGNAL(runFilter(QString, QString)), m_tab, SLOT(runFilter(QString, QString)));
        connect(builder, SIGNAL(saveFilters()), m_tab, SLOT(saveFilters()));
        connect(builder, SIGNAL(closed()), m_tab, SLOT(onFilterBuilderClosed()));
    }

    emit screenerTitleWanted(true);

    if (builder) {
        // Both calls come before the load below, so that a filters.xml they move is in place when
        // the file is read.
        Utilities::checkSaveLocation();
        Utilities::moveToNewLocation(QStringLiteral("filters.xml"));
        const QList<ScreenerFiltersFile::Entry> saved =
            ScreenerFiltersFile::load(ScreenerFiltersFile::path(), m_builderModel);
        for (const ScreenerFiltersFile::Entry &entry : saved) {
            QMetaObject::invokeMethod(builder, "addFilter", Q_ARG(QVariant, entry.title), Q_ARG(QVariant, entry.xml),
                                      Q_ARG(QVariant, false));
        }
        // Read back from the builder rather than taken from `saved`, so that a later save compares
        // two lists written by the same QML function. It has to follow the addFilter calls and
        // come before the user can edit.
        m_handedFilters = builderFilters(builder);
        QMetaObject::invokeMethod(builder, "loadFilter", Q_ARG(QVariant, condition));
    }
}

void TabScreener::onBuilderClosed()
{
    if (m_closing)
        return;
    emit screenerTitleWanted(false);
}

void TabScreener::saveFilters()
{
    QObject *builder = builderObject();
    if (!builder)
        return;
    QList<ScreenerFiltersFile::Entry> saved;
    // What this builder changed is the difference between the two lists. Handed "A|1" and "B|2"
    // and now holding "A|1" and "C|3", it removed B and added C. On failure m_handedFilters keeps
    // its old value, so the next attempt still finds the same changes.
    if (!ScreenerFiltersFile::saveChanges(ScreenerFiltersFile::path(), m_handedFilters, builderFilters(builder),
                                          m_builderModel, &saved))
        return;
    if (SavedScreenerFilters *shared = SavedScreenerFilters::of(m_window))
        emit shared->saved(saved);
    else
        showSavedFilters(saved);
}

void TabScreener::showSavedFilters(const QList<ScreenerFiltersFile::Entry> &filters)
{
    QObject *builder = builderObject();
    // A tab without a builder needs nothing here: it reads the file when it opens one.
    if (!builder)
        return;
    QVariantList list;
    for (const ScreenerFiltersFile::Entry &filter : filters)
        list.append(QVariantMap{{QStringLiteral("title"), filter.title}, {QStringLiteral("xml"), filter.xml}});
    QMetaObject::invokeMethod(builder, "setFilters", Q_ARG(QVariant, list));
    // The snapshot moves on with the list. If another tab added D and the old snapshot stayed, the
    // next save here would take D for a change made in this builder.
    m_handedFilters = builderFilters(builder);
}

void TabScreener::exportFilter(const QUrl &fileUrl)
{
    // Exports the conditions as they stand in the builder, which may differ from m_condition, the
    // filter last run. toLocalFile gives an empty path for a URL that is not a local file.
    ScreenerFiltersFile::exportFilter(fileUrl.toLocalFile(), m_builderModel.getFilterConditionXML());
}

void TabScreener::importFilter(const QUrl &fileUrl)
{
    QString xml;
    // The conditions are replaced only after a successful read; a failed import leaves the
    // builder's model as it was.
    if (ScreenerFiltersFile::importFilter(fileUrl.toLocalFile(), &xml))
        m_builderModel.loadConditionsFromXML(xml);
}

void TabScreener::runFilter(const QString &filterName, const QString &filter, int posX, int posY, int width,
                            int height)
{
    m_condition = filter;
    // A run still waiting for the result's lock is replaced by this one.
    const bool waiting = m_waitingFilterRun.has_value();
    // `waiting` has to be read before this line fills the slot; the other way round it would be
    // true each time and no run would start. If A waits and B and then C are asked for, one
    // runFilterNow is pending and it finds C; A and B are not run.
    m_waitingFilterRun = FilterRun{filterName, filter, posX, posY, width, height};
    if (!waiting)
        runFilterNow();
}

void TabScreener::runFilterNow()
{
    // The run goes under the result's lock, at once or once the worker lets
    // it go; no event loop runs while it waits, and a tab closed meanwhile
    // takes the waiting run with it.
    auto accepted = std::make_shared<std::optional<FilterRun>>();
    // The first callback fills the model, the second shows it. `accepted` is shared between them
    // because both may run after this method has returned, and it stays empty when the filter is
    // refused.
    m_resultModel.runLocked(
        [this, accepted] {
            // Taken from the slot here, not when the run was asked for, so the newest request is
            // used. Emptying the slot lets a request made from now on start its own runLocked.
            const FilterRun run = *m_waitingFilterRun;
            m_waitingFilterRun.reset();
            // Rows and log go before the condition is tried, so a refused filter leaves an empty
            // result rather than the rows of the scan before it.
            m_resultModel.clearLiveDataModel();
            emit m_resultModel.clearLog();
            if (!m_resultModel.setFilterCondition(run.filter,
                                                  m_window ? m_window->getWatchlistController() : nullptr))
                return;
            ListingDatastore *store = m_provider->listingDatastore();
            // Listings are offered by symbol, one at a time, each read under its own lock instead
            // of one lock around the whole walk.
            for (auto it = store->begin(ListingDatastore::Today); it != store->end(ListingDatastore::Today); ++it) {
                QString symbol;
                {
                    // Released before the offer, which reads the same listing
                    // again while the processor may be waiting to write it.
                    StoreReadLocker locker(it->getLock());
                    symbol = it->getSimpleField(SimpleListingFieldEnum::eSymbol).toString();
                }
                m_resultModel.addListing(symbol);
            }
            *accepted = run;
        },
        [this, accepted] {
            // After a refusal no window opens or comes to the front, and the result keeps its
            // earlier name.
            if (!*accepted)
                return;
            const FilterRun &run = **accepted;
            // Named before the window opens or comes to the front, so that
            // the save that follows writes the name the window shows.
            m_resultModel.setFilterResultName(run.name);
            QObject *area = m_area->surface();
            if (QObject *results =
                    area ? area->findChild<QObject *>(WorkspaceConstants::FILTER_RESULT_WIDGET) : nullptr) {
                QMetaObject::invokeMethod(results, "bringToFront");
                // The open window shows another scan now.
                emit resultChanged();
            } else {
                // Passing false loads the default columns, sorting and secondary filter.
                // restoreResult relies on knowing this and applies the stored ones again
                // afterwards.
                addFilterResult(false, run.posX, run.posY, run.width, run.height);
            }

            if (QObject *view = m_area->find(RESULT_VIEW_OBJECT)) {
                // A fresh run fills the whole table at once: no flashes for it.
                QMetaObject::invokeMethod(view, "coloringDisabled");
                // The view is looked up again after half a second because its window may have
                // closed meanwhile. With `this` as context the timer does nothing once the tab's
                // screener is gone.
                QTimer::singleShot(500, this, [this] {
                    if (QObject *later = m_area->find(RESULT_VIEW_OBJECT))
                        QMetaObject::invokeMethod(later, "coloringEnabled");
                });
            }
            emit hintChanged();
        });
}

void TabScreener::buildPresetsMenu(QToolButton *scansButton)
{
    // setMenu does not take ownership, so the tab owns the root menu, and the root owns its
    // submenus and actions.
    auto *root = new QMenu(ScreenerPresets::ROOT_TITLE, m_tab);
    const QList<ScreenerPresets::Group> groups =
        ScreenerPresets::build(m_builderModel.getAllSectors(), m_builderModel.getAllStockTypes());
    for (const ScreenerPresets::Group &group : groups) {
        auto *menu = new QMenu(group.title, root);
        menu->setIcon(QIcon(group.iconFile));
        root->addMenu(menu);
        for (const ScreenerPresets::Entry &entry : group.entries) {
            auto *action = new QAction(entry.text, root);
            menu->addAction(action);
            // The entry is captured by value: `groups` is local and gone long before an action is
            // clicked.
            connect(action, &QAction::triggered, this,
                    [this, entry] { runFilter(entry.resultName(), entry.xml, 90, 10, 860, 460); });
        }
    }
    root->setStyleSheet(ScreenerPresets::MENU_STYLE_SHEET);
    scansButton->setMenu(root);
}

// --- The result in the workspace element -------------------------------------------

void TabScreener::writeResult(TabLayout::SubWindow &window)
{
    window.name = m_resultModel.getFilterResultName();
    window.condition = m_condition;
    QStringList fields;
    for (const QString &field : m_resultModel.getShownFields())
        fields << field;
    window.hasColumns = true;
    // The columns are stored as one text: fields "a" and "b" become "a|b", and
    // applyStoredResultModel hands that text back to setFieldsToShow unsplit.
    window.fields = fields.join(QLatin1Char('|'));
    window.sortingColumn = m_resultModel.sortingColumnKey();
    window.sortingOrder = static_cast<int>(m_resultModel.sortingOrder());
    const SecondaryFilterData &b = m_secondaryFilter;
    window.hasBounds = true;
    // The position in this list is the stored format, and restoreBounds reads it back by index. A
    // new bound belongs at the end, with the same index there; inserting one in the middle would
    // shift the values in layouts already saved.
    window.bounds = QStringList{
        b.getPriceFrom(),    b.getPriceTo(),      b.getVolumeFrom(),  b.getVolumeTo(),  b.getTradesFrom(),
        b.getTradesTo(),     b.getDVolumeFrom(),  b.getDVolumeTo(),   b.getDayRangeFrom(), b.getDayRangeTo(),
        b.getEPSFrom(),      b.getEPSTo(),        b.getPeRatioFrom(), b.getPeRatioTo(), b.getSmaFrom(),
        b.getSmaTo(),        b.getAdvFrom(),      b.getAdvTo(),       b.getAdrFrom(),   b.getAdrTo(),
        b.getSmaDays(),      b.getAdvDays(),      b.getAdrDays(),     b.getPercChgFrom(), b.getPercChgTo(),
    };
}

void TabScreener::restoreResult(const TabLayout::SubWindow &window)
{
    // Applied before the run as well, so that the listings are offered under the stored secondary
    // filter and not under the one the model held before.
    applyStoredResultModel(window);
    runFilter(window.name, window.condition, window.x, window.y, window.width, window.height);
    // A run that opens the window resets the result to the user's defaults;
    // the stored view is what the user left, so it goes on again over them.
    applyStoredResultModel(window);
    if (!window.hasColumns)
        return;
    // The run may have put the defaults onto the view, and the call above changed the model alone,
    // so columns and sorting are sent to the view again.
    if (QObject *view = m_area->find(RESULT_VIEW_OBJECT))
        showResultSettings(view);
}

void TabScreener::applyStoredResultModel(const TabLayout::SubWindow &window)
{
    if (window.hasColumns) {
        m_resultModel.setFieldsToShow(window.fields);
        m_resultModel.setSortingColumnKey(window.sortingColumn);
        // Matches the number written by writeResult: 0 is ascending, and every other value is read
        // as descending.
        m_resultModel.setSortingOrder(window.sortingOrder == 0 ? LiveDataModel::Ascending : LiveDataModel::Descending);
    }
    if (window.hasBounds) {
        restoreBounds(window.bounds);
        m_resultModel.setSecondaryFilterCondition(m_secondaryFilter.createFilterString());
    }
}

void TabScreener::restoreBounds(const QStringList &b)
{
    // A shorter list is ignored as a whole, so stored and current bounds do not mix and at(24)
    // below stays in range. Entries past the 25th are not read.
    if (b.size() < 25)
        return;
    SecondaryFilterData &data = m_secondaryFilter;
    data.setPriceFrom(b.at(0));
    data.setPriceTo(b.at(1));
    data.setVolumeFrom(b.at(2));
    data.setVolumeTo(b.at(3));
    data.setTradesFrom(b.at(4));
    data.setTradesTo(b.at(5));
    data.setDVolumeFrom(b.at(6));
    data.setDVolumeTo(b.at(7));
    data.setDayRangeFrom(b.at(8));
    data.setDayRangeTo(b.at(9));
    data.setEPSFrom(b.at(10));
    data.setEPSTo(b.at(11));
    data.setPeRatioFrom(b.at(12));
    data.setPeRatioTo(b.at(13));
    data.setSmaFrom(b.at(14));
    data.setSmaTo(b.at(15));
    data.setAdvFrom(b.at(16));
    data.setAdvTo(b.at(17));
    data.setAdrFrom(b.at(18));
    data.setAdrTo(b.at(19));
    // The pairs of even "from" and odd "to" end at index 19. Three day counts follow, which is why
    // the percentage change has its "from" at 23 and its "to" at 24.
    data.setSmaDays(b.at(20));
    data.setAdvDays(b.at(21));
    data.setAdrDays(b.at(22));
    data.setPercChgFrom(b.at(23));
    data.setPercChgTo(b.at(24));
}
