/*
 * Keeps one row per indicator of a chart, pairing its settings with a renderer and a pane.
 * Requests from the view do not touch the rows: they become undo commands on the chart, and the
 * rows change when the controller's signals reach the slots that take a symbol and a storage.
 * applyIndicators() takes the same way back but calls the controller directly, and
 * clearIndicators() calls the removal slot itself, leaving the controller's list alone. Settings
 * changes arrive through TIDataStorage::updated, new bars through the chart's dataChanged. Nearly
 * all of this needs the chart, so it must be set first and let go last.
 */
#include "tidatamodel.h"

#include "addindicatorcommand.h"
#include "deleteindicatorcommand.h"
#include "deleteindicatorscommand.h"
#include "setindicatorscommand.h"

#include <chartcontroller.h>
#include <chartspace.h>
#include <chartwidget.h>
#include <ichimokurenderer.h>
#include <linerenderer.h>

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcChartIndicators, "quorvane.charts.indicators")

struct TIDataModel::Impl
{
    QVector<Row> rows;
    // Only goes up, so a removed indicator's colour is not handed to the next one.
    int colorCounter = 0;
    // Guarded: a tab may drop its chart before the model.
    QPointer<ChartWidget> chart;
};

namespace {

bool isKnownType(int type)
{
    // Relies on the order of the enum: a type outside MPA..SAR is refused by addIndicator(), which
    // uses the type as an index into TI_TYPE_TO_STR.
    return type >= TI::MPA && type <= TI::SAR;
}

// Asked only for types without a pane of their own; those not listed here go to the volume pane.
bool onPricePane(int type)
{
    switch (type) {
    case TI::MPA:
    case TI::EMA:
    case TI::BB:
    case TI::VWAP:
    case TI::PP:
    case TI::PDC:
    case TI::FR:
    case TI::SAR:
    case TI::ICH:
        return true;
    default:
        return false;
    }
}

} // namespace

TIDataModel::TIDataModel(QObject *parent)
    : QAbstractListModel(parent)
    , d(std::make_unique<Impl>())
{
    // Both types appear in signals, slots and invokable methods, and Qt needs them registered to
    // carry them in queued calls.
    qRegisterMetaType<TI::Type>("TI::Type");
    qRegisterMetaType<TIDataStoragePtr>("TIDataStoragePtr");
}

TIDataModel::~TIDataModel()
{
    ChartWidget *chart = d->chart;
    for (Row &row : d->rows) {
        // The settings object is shared and may outlive the model, so its link to this model is
        // cut here.
        if (row.storage)
            disconnect(row.storage.data(), nullptr, this, nullptr);
        if (chart) {
            dropRow(row);
        } else {
            // The chart and its panes are gone; only the renderers are ours.
            delete row.renderer;
            row.renderer = nullptr;
        }
    }
    if (chart)
        chart->update();
}

int TIDataModel::rowCount(const QModelIndex &) const
{
    return d->rows.size();
}

QVariant TIDataModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= d->rows.size())
        return QVariant(false);
    const TIDataStoragePtr &storage = d->rows.at(index.row()).storage;
    switch (role) {
    case NameRole:
        return storage->getName();
    case ColorRole:
        return storage->getColorNames();
    case ActiveRole:
        return storage->isActive();
    case DisplayTagRole:
        // A type that cannot have a tag reports false, whatever its storage holds.
        return isDisplayTagAvailable(storage->getType()) ? storage->displayTag() : false;
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> TIDataModel::roleNames() const
{
    return {{NameRole, "name"}, {ColorRole, "color"}, {ActiveRole, "active"}, {DisplayTagRole, "displayTag"}};
}

// The pointer does not own the chart. releaseChart() cuts this connection, so call that before the
// model moves to another chart.
void TIDataModel::setChart(ChartWidget *chart)
{
    d->chart = chart;
    if (chart)
        connect(chart, &ChartWidget::dataChanged, this, &TIDataModel::updateData);
}

ChartWidget *TIDataModel::getChart() const
{
    return d->chart;
}

// Hides QObject::setParent() for callers that hold a TIDataModel; the QObject parent does not
// change.
void TIDataModel::setParent(ChartWidget *chart)
{
    if (chart)
        connect(chart, &ChartWidget::dataChanged, this, &TIDataModel::updateData);
}

void TIDataModel::updateData()
{
    // Inactive rows are recomputed too, so their renderers are current when they are shown again.
    for (int row = 0; row < d->rows.size(); ++row)
        updateRenderer(row);
}

QColor TIDataModel::defaultColor(unsigned int n)
{
    const unsigned int k = n % 14;
    // Multiplying by k + 1 keeps the first colour from being black, and the mask drops what
    // overflows 24 bits. n = 0 gives 0x775511, n = 1 gives 0xeeaa22, n = 2 gives 0x65ff33, and n =
    // 14 starts over.
    const QRgb rgb = ((k + 1) * 7820561u) & 0xffffffu;
    return QColor::fromRgb(rgb | 0xff000000u);
}

// ---------------------------------------------------------------- requests

void TIDataModel::addIndicator(TI::Type type, int numParams, double param0, double param1, double param2)
{
    if (!isKnownType(type)) {
        qCWarning(lcChartIndicators) << "Refusing indicator type" << int(type);
        return;
    }
    for (const Row &row : qAsConst(d->rows)) {
        if (row.storage->getType() != type)
            continue;
        // Only the first numParams parameters are compared. With a count outside 1 to 3 the type
        // alone decides, so a second indicator of that type is refused.
        bool duplicate = true;
        if (numParams >= 1 && numParams <= 3) {
            duplicate = row.storage->getParam0() == param0;
            if (numParams >= 2)
                duplicate = duplicate && row.storage->getParam1() == param1;
            if (numParams >= 3)
                duplicate = duplicate && row.storage->getParam2() == param2;
        }
        if (duplicate)
            return;
    }

    TIDataStoragePtr storage(new TIDataStorage);
    const QString s = QString::fromLatin1(TI_TYPE_TO_STR[type]);
    // The parameters become part of the name: a type string S with 12 and 26 is named S(12,26).
    QString name = s;
    if (numParams == 1)
        name = QStringLiteral("%1(%2)").arg(s).arg(param0);
    else if (numParams == 2)
        name = QStringLiteral("%1(%2,%3)").arg(s).arg(param0).arg(param1);
    else if (numParams == 3)
        name = QStringLiteral("%1(%2,%3,%4)").arg(s).arg(param0).arg(param1).arg(param2);
    storage->setName(name);
    storage->setType(type);
    storage->setParam0(param0);
    storage->setParam1(param1);
    storage->setParam2(param2);
    storage->setActive(true);
    if (type == TI::MPA || type == TI::EMA || type == TI::VWAP || type == TI::PDC)
        storage->setDisplayTag(true);
    // Ichimoku has five lines and takes fixed colours, without using up a number of the default
    // sequence.
    if (type == TI::ICH) {
        const QColor colors[] = {Qt::blue, Qt::red, Qt::green, Qt::red, Qt::green};
        for (int i = 0; i < 5; ++i)
            storage->setColor(i, colors[i]);
    } else {
        storage->setColor(0, defaultColor(unsigned(d->colorCounter++)));
    }
    // No row is added here; it appears once the controller reports the indicator. Without a chart
    // the new storage is simply released.
    if (d->chart)
        d->chart->executeCommand(new AddIndicatorCommand(d->chart, storage));
}

void TIDataModel::removeIndicator(int row)
{
    if (row < 0 || row >= d->rows.size() || !d->chart)
        return;
    // The command gets the settings object, not the row number, which may mean another indicator
    // by the time of an undo.
    d->chart->executeCommand(new DeleteIndicatorCommand(d->chart, d->rows.at(row).storage));
}

void TIDataModel::removeLastIndicator()
{
    if (!d->rows.isEmpty())
        removeIndicator(d->rows.size() - 1);
}

void TIDataModel::removeOneIndicator(TI::Type type)
{
    if (!d->chart)
        return;
    for (int row = 0; row < d->rows.size(); ++row) {
        if (d->rows.at(row).storage->getType() == type) {
            // Leaves the loop at once, as the command can change the rows being walked.
            removeIndicator(row);
            return;
        }
    }
}

void TIDataModel::clear()
{
    // An empty list returns early, so that no undo step is pushed that changes nothing.
    if (d->rows.isEmpty() || !d->chart)
        return;
    d->chart->executeCommand(new DeleteIndicatorsCommand(this));
}

void TIDataModel::setIndicators(const QVector<TIDataStoragePtr> &list)
{
    if (!d->chart)
        return;
    d->chart->executeCommand(new SetIndicatorsCommand(this, list));
}

void TIDataModel::applyIndicators(const QVector<TIDataStoragePtr> &list)
{
    ChartController *controller = d->chart ? d->chart->getChartController() : nullptr;
    const QString symbol = d->chart ? d->chart->getSymbolName() : QString();
    if (!controller || symbol.isEmpty())
        return;
    // Walks a copy of the list, because each removal can come back through the controller's signal
    // and shorten d->rows. Old indicators go before new ones come, so one present in both lists
    // ends up in its new position.
    for (const TIDataStoragePtr &indicator : getAllIndicators())
        controller->removeIndicator(symbol, indicator);
    for (const TIDataStoragePtr &indicator : list)
        controller->addIndicator(symbol, indicator);
}

void TIDataModel::followController(ChartController *controller)
{
    if (!controller)
        return;
    // The overload must be named, since the view's request has the same method name. Call this
    // once per controller: a second connection would insert two rows for each added indicator.
    connect(controller, &ChartController::indicatorAdded, this,
            qOverload<QString, TIDataStoragePtr>(&TIDataModel::addIndicator));
    connect(controller, &ChartController::indicatorRemoved, this,
            qOverload<QString, TIDataStoragePtr>(&TIDataModel::removeIndicator));
}

void TIDataModel::showSymbolIndicators()
{
    ChartController *controller = d->chart ? d->chart->getChartController() : nullptr;
    const QString symbol = d->chart ? d->chart->getSymbolName() : QString();
    if (!controller || symbol.isEmpty())
        return;
    applyIndicators(controller->getIndicators(symbol, true));
}

void TIDataModel::clearIndicators()
{
    if (!d->chart)
        return;
    const QString symbol = d->chart->getSymbolName();
    // A copy is needed here as well, since the slot called below removes rows. Calling it directly
    // bypasses the controller, which is why the symbol's list is not changed.
    const QVector<TIDataStoragePtr> all = getAllIndicators();
    for (const TIDataStoragePtr &storage : all)
        removeIndicator(symbol, storage);
}

void TIDataModel::releaseChart()
{
    // Has to come before d->chart is cleared: without a chart the removal slot returns early and
    // the rows would stay.
    clearIndicators();
    if (d->chart)
        disconnect(d->chart, nullptr, this, nullptr);
    d->chart = nullptr;
}

QVector<TIDataStoragePtr> TIDataModel::getAllIndicators() const
{
    QVector<TIDataStoragePtr> out;
    out.reserve(d->rows.size());
    for (const Row &row : qAsConst(d->rows))
        out.append(row.storage);
    return out;
}

bool TIDataModel::hasOwnPane(int type)
{
    return TI::hasOwnPane(type);
}

// ---------------------------------------------------------------- row edits

void TIDataModel::setActive(int row, bool active)
{
    // Writes only the settings; the renderer and pane follow in onTiDataUpdated() when the storage
    // emits updated.
    if (row >= 0 && row < d->rows.size())
        d->rows.at(row).storage->setActive(active);
}

void TIDataModel::setColor(int row, int index, QColor color)
{
    if (row < 0 || row >= d->rows.size())
        return;
    // A storage has colours 0 to 4, one for each Ichimoku line; the other types draw with colour
    // 0.
    if (index < 0 || index > 4) {
        qCWarning(lcChartIndicators) << "Refusing indicator colour index" << index;
        return;
    }
    d->rows.at(row).storage->setColor(index, color);
}

void TIDataModel::setDisplayTag(int row, bool display)
{
    if (row < 0 || row >= d->rows.size())
        return;
    const TIDataStoragePtr &storage = d->rows.at(row).storage;
    if (isDisplayTagAvailable(storage->getType()))
        storage->setDisplayTag(display);
}

bool TIDataModel::isEmpty() const
{
    return d->rows.isEmpty();
}

bool TIDataModel::containsIndicator(TI::Type type) const
{
    // Without a chart the answer is false even if rows remain.
    if (!d->chart)
        return false;
    for (const Row &row : qAsConst(d->rows)) {
        if (row.storage->getType() == type)
            return true;
    }
    return false;
}

bool TIDataModel::isTypeOf(int row, TI::Type type) const
{
    return row >= 0 && row < d->rows.size() && d->rows.at(row).storage->getType() == type;
}

bool TIDataModel::isDisplayTagAvailable(TI::Type type) const
{
    // These are the price pane types except ICH, whose renderer is given no tag.
    switch (type) {
    case TI::MPA:
    case TI::EMA:
    case TI::BB:
    case TI::VWAP:
    case TI::PP:
    case TI::PDC:
    case TI::FR:
    case TI::SAR:
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- rows from the controller

void TIDataModel::applyActive(const Row &row)
{
    // Also runs after each settings change, so an active row's renderer may be registered while
    // already on its pane. Shared panes are passed to showSpace() and hideSpace() just like a
    // row's own.
    if (!row.pane || !d->chart)
        return;
    if (row.storage->isActive()) {
        row.pane->registerRenderer(row.renderer);
        d->chart->showSpace(row.pane);
    } else {
        row.pane->unregisterRenderer(row.renderer);
        d->chart->hideSpace(row.pane);
    }
}

void TIDataModel::addIndicator(QString symbol, TIDataStoragePtr indicator)
{
    // The controller signals changes for whatever symbol they concern, so those of other symbols
    // are dropped here.
    if (!d->chart || !indicator || symbol != d->chart->getSymbolName())
        return;
    ChartWidget *chart = d->chart;
    const int n = d->rows.size();
    beginInsertRows(QModelIndex(), n, n);
    Row row;
    row.storage = indicator;
    connect(indicator.data(), &TIDataStorage::updated, this, &TIDataModel::onTiDataUpdated);

    const int type = indicator->getType();
    if (!hasOwnPane(type)) {
        // Moving averages of volume go on the volume pane.
        row.pane = chart->getChartSpace(onPricePane(type) ? 0 : 1);
    } else {
        row.pane = chart->createSpace();
        row.ownPane = true;
        if (type == TI::RSI) {
            // RSI moves between 0 and 100, so its pane gets fixed bounds without margins instead
            // of following the data.
            row.pane->setRangeMargins(0, 0);
            row.pane->fixYBounds(0, 100);
        } else {
            row.pane->setRangeMargins(0.07f, 0.07f);
        }
        row.pane->setName(indicator->getName());
    }

    if (type == TI::ICH) {
        auto *renderer = new IchimokuRenderer;
        renderer->setColors(indicator->getColors());
        row.renderer = renderer;
    } else {
        auto *renderer = new LineRenderer;
        renderer->setColor(indicator->getColor(0));
        renderer->setDisplayTag(indicator->displayTag());
        if (type == TI::FR)
            renderer->setLinesColor(indicator->getColor(0));
        row.renderer = renderer;
    }
    // The row must be in the list before endInsertRows(), when views may ask for its data, and
    // before updateRenderer(n), which finds it by index.
    d->rows.append(row);
    applyActive(row);
    endInsertRows();
    updateRenderer(n);
    emit notifyEmpty();
}

void TIDataModel::dropRow(Row &row)
{
    if (row.pane) {
        // The pane must forget the renderer before it is deleted, or it would keep a dangling
        // pointer.
        row.pane->unregisterRenderer(row.renderer);
        // The price and volume panes belong to the chart and stay. A pane made for this row is
        // first taken off the chart, then deleted.
        if (row.ownPane && d->chart) {
            d->chart->deleteSpace(row.pane);
            delete row.pane;
        }
        row.pane = nullptr;
    }
    delete row.renderer;
    row.renderer = nullptr;
}

void TIDataModel::removeIndicator(QString symbol, TIDataStoragePtr indicator)
{
    if (!d->chart || symbol != d->chart->getSymbolName())
        return;
    // Goes backwards so that removing row i does not shift the rows still to be checked, and does
    // not stop at the first match.
    for (int i = d->rows.size() - 1; i >= 0; --i) {
        if (d->rows.at(i).storage != indicator)
            continue;
        beginRemoveRows(QModelIndex(), i, i);
        Row row = d->rows.at(i);
        // The storage can live on in the symbol's list or in an undo command, and must no longer
        // call this model for a dropped row.
        disconnect(row.storage.data(), &TIDataStorage::updated, this, &TIDataModel::onTiDataUpdated);
        dropRow(row);
        d->rows.removeAt(i);
        endRemoveRows();
        emit notifyEmpty();
    }
    d->chart->update();
}

void TIDataModel::onTiDataUpdated()
{
    // sender() is set only while a signal is being delivered, so a direct call of this slot does
    // nothing.
    auto *storage = qobject_cast<TIDataStorage *>(sender());
    if (!storage)
        return;
    for (int i = 0; i < d->rows.size(); ++i) {
        const Row &row = d->rows.at(i);
        if (row.storage.data() != storage)
            continue;
        // The renderer's class decides which settings it takes: Ichimoku gets its whole colour
        // set, a line just colour 0 and the tag.
        if (auto *line = qobject_cast<LineRenderer *>(row.renderer)) {
            line->setColor(storage->getColor(0));
            line->setDisplayTag(storage->displayTag());
            if (storage->getType() == TI::FR)
                line->setLinesColor(storage->getColor(0));
        } else if (auto *ichimoku = qobject_cast<IchimokuRenderer *>(row.renderer)) {
            ichimoku->setColors(storage->getColors());
        }
        applyActive(row);
        if (d->chart)
            d->chart->updateLayout();
        // The empty role list tells views that any role may have changed.
        emit dataChanged(index(i, 0), index(i, 0), {});
    }
}

void TIDataModel::updateRenderer(int row)
{
    if (row < 0 || row >= d->rows.size())
        return;
    computeRow(d->rows.at(row));
}

// Null for a row out of range. The model keeps ownership, so the pointer is good only as long as
// the row.
Renderer *TIDataModel::rendererForTest(int row) const
{
    return row >= 0 && row < d->rows.size() ? d->rows.at(row).renderer : nullptr;
}

ChartSpace *TIDataModel::paneForTest(int row) const
{
    return row >= 0 && row < d->rows.size() ? d->rows.at(row).pane : nullptr;
}
