#include "chartcontroller.h"

#include "indicatorlistcommand.h"

#include <boundedxmlreader.h>
#include <peruserfile.h>
#include <profile.h>
#include <settings.h>
#include <ti.h>
#include <utilities.h>

#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QDomNodeList>
#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>
#include <QThread>
#include <QTimer>
#include <QUndoCommand>
#include <QUndoStack>

QString kChartFilename;

namespace {

const QString kDefaultColor = QStringLiteral("defaultColor");
const QString kChartElement = QStringLiteral("chart");
const QString kSymbol = QStringLiteral("symbol");
const QString kIndicatorElement = QStringLiteral("indicator");
const QString kExtensionElement = QStringLiteral("extension");
const QString kDefaultsRoot = QStringLiteral("indicators");

// Removes the first entry that is this very object; false when there is none.
template<class T>
bool removeSame(QVector<QSharedPointer<T>> &list, const QSharedPointer<T> &item)
{
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i) == item) {
            list.remove(i);
            return true;
        }
    }
    return false;
}

// Indicators are told apart by kind and parameters: the default set gives a
// symbol copies of its items, and a name or a colour is no reason for a
// drawing to lose its indicator.
bool sameKind(const TIDataStoragePtr &a, const TIDataStoragePtr &b)
{
    return a && b && a->getType() == b->getType() && a->getParam0() == b->getParam0()
        && a->getParam1() == b->getParam1() && a->getParam2() == b->getParam2();
}

bool sameKinds(const QVector<TIDataStoragePtr> &a, const QVector<TIDataStoragePtr> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (!sameKind(a.at(i), b.at(i)))
            return false;
    }
    return true;
}

using Data = ChartController::Data;

// The item's place among the symbol's indicators of its kind and parameters
// (1 for the first); 0 when it never was in the symbol's list.
int occurrenceOf(const Data &data, const TIDataStoragePtr &item)
{
    for (const auto &known : data.occurrences) {
        if (!known.first.isNull() && known.first == item)
            return known.second;
    }
    return 0;
}

void setOccurrence(Data &data, const TIDataStoragePtr &item, int occurrence)
{
    for (auto &known : data.occurrences) {
        if (!known.first.isNull() && known.first == item) {
            known.second = occurrence;
            return;
        }
    }
    data.occurrences.append({item.toWeakRef(), occurrence});
}

// The entry of `list` that is `item`: that very item, else the one of its
// kind and parameters that has its occurrence (a copy that took its place);
// -1 when the list has neither. Another item of its kind is another
// indicator, even when it is an equal copy.
int indexOfSame(const Data &data, const QVector<TIDataStoragePtr> &list, const TIDataStoragePtr &item)
{
    const int at = list.indexOf(item);
    if (at >= 0 || !item)
        return at;
    const int occurrence = occurrenceOf(data, item);
    if (occurrence <= 0)
        return -1;
    for (int i = 0; i < list.size(); ++i) {
        if (sameKind(list.at(i), item) && occurrenceOf(data, list.at(i)) == occurrence)
            return i;
    }
    return -1;
}

// The pane number each item of a symbol's list has in its charts, -1 for
// those drawn on the price or the volume pane.
QVector<int> paneNumbers(const QVector<TIDataStoragePtr> &list)
{
    QVector<int> out;
    out.reserve(list.size());
    int next = 2;
    for (const TIDataStoragePtr &item : list)
        out.append(item && TI::hasOwnPane(item->getType()) ? next++ : -1);
    return out;
}

// Where each item of `from` lives on in `to`, -1 for none; each item of `to`
// taken once. An item lives on as itself, else as the item that is it by
// kind, parameters and occurrence, else, when it leaves, as the first item
// of its kind that `to` brings new (one without an occurrence yet), which
// takes its place and its occurrence; the k-th of a kind that leaves goes to
// the k-th of that kind that comes.
QVector<int> successors(const Data &data, const QVector<TIDataStoragePtr> &from, const QVector<TIDataStoragePtr> &to)
{
    QVector<int> out(from.size(), -1);
    QVector<bool> claimed(to.size(), false);
    for (int i = 0; i < from.size(); ++i) {
        const int at = from.at(i) ? to.indexOf(from.at(i)) : -1;
        if (at >= 0 && !claimed.at(at)) {
            claimed[at] = true;
            out[i] = at;
        }
    }
    for (int i = 0; i < from.size(); ++i) {
        const int occurrence = out.at(i) < 0 ? occurrenceOf(data, from.at(i)) : 0;
        for (int k = 0; occurrence > 0 && k < to.size(); ++k) {
            if (!claimed.at(k) && sameKind(from.at(i), to.at(k)) && occurrenceOf(data, to.at(k)) == occurrence) {
                claimed[k] = true;
                out[i] = k;
                break;
            }
        }
    }
    for (int i = 0; i < from.size(); ++i) {
        for (int k = 0; out.at(i) < 0 && k < to.size(); ++k) {
            if (!claimed.at(k) && sameKind(from.at(i), to.at(k)) && occurrenceOf(data, to.at(k)) == 0) {
                claimed[k] = true;
                out[i] = k;
            }
        }
    }
    return out;
}

// Gives every item of `next`, the symbol's new list, its occurrence: the
// items that stay keep theirs, an item that comes back has its own, a new
// item that takes the place of one that leaves (`next` maps `before` to it)
// takes that one's, and the others the smallest free among their kind.
void numberIndicators(Data &data, const QVector<TIDataStoragePtr> &before, const QVector<TIDataStoragePtr> &next,
                      const QVector<int> &successor)
{
    QVector<int> wanted(next.size(), 0);
    QVector<int> rank(next.size(), 2); // 0: stays, 1: brings its occurrence, 2: gets one
    for (int k = 0; k < next.size(); ++k) {
        wanted[k] = occurrenceOf(data, next.at(k));
        if (before.contains(next.at(k)))
            rank[k] = 0;
        else if (wanted.at(k) > 0)
            rank[k] = 1;
    }
    for (int i = 0; i < before.size(); ++i) {
        const int k = successor.at(i);
        if (k >= 0 && rank.at(k) == 2 && occurrenceOf(data, before.at(i)) > 0) {
            wanted[k] = occurrenceOf(data, before.at(i));
            rank[k] = 1;
        }
    }
    QVector<int> given(next.size(), 0);
    const auto taken = [&](int k, int occurrence) {
        for (int j = 0; j < next.size(); ++j) {
            if (j != k && given.at(j) == occurrence && sameKind(next.at(j), next.at(k)))
                return true;
        }
        return false;
    };
    for (int pass = 0; pass < 2; ++pass) {
        for (int k = 0; k < next.size(); ++k) {
            if (rank.at(k) == pass && wanted.at(k) > 0 && !taken(k, wanted.at(k)))
                given[k] = wanted.at(k);
        }
    }
    for (int k = 0; k < next.size(); ++k) {
        if (given.at(k) > 0)
            continue;
        int occurrence = 1;
        while (taken(k, occurrence))
            ++occurrence;
        given[k] = occurrence;
    }
    for (int k = 0; k < next.size(); ++k) {
        if (next.at(k))
            setOccurrence(data, next.at(k), given.at(k));
    }
    // What nothing holds any more can never come back.
    data.occurrences.erase(std::remove_if(data.occurrences.begin(), data.occurrences.end(),
                                          [](const auto &known) { return known.first.isNull(); }),
                           data.occurrences.end());
}

// The drawings on the indicator panes of `before` take the numbers their
// indicators' panes have in `after` (`successor` maps one list to the
// other); those whose indicator has no pane there are returned with it,
// still stored. Drawings of the price and volume panes, of every pane, and
// those naming a pane that `before` does not have are no indicator's and
// stay as they are.
ChartController::HeldDrawings renumber(const QVector<ChartExtensionDataPtr> &drawings,
                                       const QVector<TIDataStoragePtr> &before,
                                       const QVector<TIDataStoragePtr> &after, const QVector<int> &successor,
                                       bool &renumbered)
{
    ChartController::HeldDrawings homeless;
    const QVector<int> from = paneNumbers(before);
    const QVector<int> to = paneNumbers(after);
    QHash<int, int> onPane; // pane number -> its item in `before`
    for (int i = 0; i < before.size(); ++i) {
        if (from.at(i) >= 2)
            onPane.insert(from.at(i), i);
    }
    if (onPane.isEmpty())
        return homeless;
    for (const ChartExtensionDataPtr &drawing : drawings) {
        const auto own = drawing ? onPane.constFind(drawing->getChartSpaceIndex()) : onPane.constEnd();
        if (own == onPane.constEnd())
            continue;
        const int at = successor.at(own.value());
        const int pane = at >= 0 ? to.at(at) : -1;
        if (pane < 2) {
            homeless.append({drawing, before.at(own.value())});
        } else if (pane != drawing->getChartSpaceIndex()) {
            drawing->setChartSpaceIndex(pane);
            renumbered = true;
        }
    }
    return homeless;
}

// A stored item's updated() reaches saveAll(); by meta-method, as loading
// makes thousands of these connections.
QMetaMethod updatedSignal(const QObject *item)
{
    const QMetaObject *meta = item->metaObject();
    return meta->method(meta->indexOfSignal("updated()"));
}

QMetaMethod saveAllSlot()
{
    // saveAll(bool) with its argument left out.
    static const QMetaMethod slot =
        ChartController::staticMetaObject.method(ChartController::staticMetaObject.indexOfSlot("saveAll()"));
    return slot;
}

} // namespace

ChartController::Data::Data()
    : undoStack(new QUndoStack)
{
}

ChartController::ChartController(QObject *parent)
    : QObject(parent)
    , m_defaultToolColor(QStringLiteral("#0000ff"))
{
    m_saveTimer.setSingleShot(true);
    connect(&m_saveTimer, &QTimer::timeout, this, &ChartController::save);
    kChartFilename = Profile::instance()->getProfileUsername() + QStringLiteral("_charts.xml");
    Utilities::moveToNewLocation(kChartFilename);
    // The defaults first: loading the file compares each symbol's indicators with them.
    loadDefaultIndicators();
    loadAll();
}

ChartController::~ChartController()
{
    // The last changes before the event loop stopped are not dropped.
    if (m_savePending)
        save();
}

ChartController::Data &ChartController::entry(const QString &symbol)
{
    auto it = m_data.find(symbol);
    if (it == m_data.end())
        it = m_data.insert(symbol, Data());
    return it.value();
}

void ChartController::connectItem(QObject *item)
{
    connect(item, updatedSignal(item), this, saveAllSlot(), Qt::UniqueConnection);
}

void ChartController::disconnectItem(QObject *item)
{
    disconnect(item, updatedSignal(item), this, saveAllSlot());
}

void ChartController::addExtension(const QString &symbol, ChartExtensionDataPtr ext)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (symbol.isEmpty() || !ext)
        return;
    Data &data = entry(symbol);
    for (int i = 0; i < data.departed.size(); ++i) {
        if (data.departed.at(i).first != ext)
            continue;
        const TIDataStoragePtr indicator = data.departed.takeAt(i).second;
        const int at = indexOfSame(data, data.indicators, indicator);
        const int pane = at >= 0 ? paneNumbers(data.indicators).at(at) : -1;
        if (pane >= 2 && pane != ext->getChartSpaceIndex())
            ext->setChartSpaceIndex(pane);
        break;
    }
    putExtension(symbol, ext);
}

void ChartController::removeExtension(const QString &symbol, ChartExtensionDataPtr ext)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (symbol.isEmpty() || !ext)
        return;
    Data &data = entry(symbol);
    if (!data.extensions.contains(ext))
        return;
    const int pane = ext->getChartSpaceIndex();
    const int at = pane >= 2 ? paneNumbers(data.indicators).indexOf(pane) : -1;
    if (at >= 0) {
        data.departed.erase(std::remove_if(data.departed.begin(), data.departed.end(),
                                           [](const auto &left) { return left.first.isNull(); }),
                            data.departed.end());
        data.departed.append({ext.toWeakRef(), data.indicators.at(at)});
    }
    takeExtension(symbol, ext);
}

void ChartController::putExtension(const QString &symbol, const ChartExtensionDataPtr &ext)
{
    entry(symbol).extensions.append(ext);
    queueSave();
    connectItem(ext.data());
    emit extensionAdded(symbol, ext);
}

bool ChartController::takeExtension(const QString &symbol, const ChartExtensionDataPtr &ext)
{
    if (!removeSame(entry(symbol).extensions, ext))
        return false;
    queueSave();
    disconnectItem(ext.data());
    emit extensionRemoved(symbol, ext);
    return true;
}

QVector<ChartExtensionDataPtr> ChartController::getExtensions(const QString &symbol) const
{
    const auto it = m_data.constFind(symbol);
    return it == m_data.constEnd() ? QVector<ChartExtensionDataPtr>() : it->extensions;
}

void ChartController::addIndicator(const QString &symbol, TIDataStoragePtr indicator)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (symbol.isEmpty() || !indicator)
        return;
    applyIndicatorList(symbol, entry(symbol).indicators + QVector<TIDataStoragePtr>{indicator}, nullptr);
}

void ChartController::removeIndicator(const QString &symbol, TIDataStoragePtr indicator)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (symbol.isEmpty() || !indicator)
        return;
    QVector<TIDataStoragePtr> next = entry(symbol).indicators;
    if (!removeSame(next, indicator))
        return;
    HeldDrawings gone;
    applyIndicatorList(symbol, next, &gone);
    if (!gone.isEmpty())
        qWarning().noquote() << QStringLiteral("%1 drawing(s) of %2 went with the indicator %3, outside an undo step")
                                    .arg(gone.size())
                                    .arg(symbol, indicator->getName());
}

void ChartController::changeIndicators(const QString &symbol, const QVector<TIDataStoragePtr> &leaving,
                                       const QVector<TIDataStoragePtr> &coming, HeldDrawings &held)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (symbol.isEmpty())
        return;
    QVector<TIDataStoragePtr> next = entry(symbol).indicators;
    // The very items first: a copy that took an item's place is taken only
    // when the item itself is not there.
    QVector<TIDataStoragePtr> unresolved;
    for (const TIDataStoragePtr &item : leaving) {
        if (item && !removeSame(next, item))
            unresolved.append(item);
    }
    for (const TIDataStoragePtr &item : qAsConst(unresolved)) {
        const int at = indexOfSame(entry(symbol), next, item);
        if (at >= 0)
            next.remove(at);
    }
    for (const TIDataStoragePtr &item : coming) {
        if (item && indexOfSame(entry(symbol), next, item) < 0)
            next.append(item);
    }

    HeldDrawings taken;
    applyIndicatorList(symbol, next, &taken);

    HeldDrawings still;
    for (const HeldDrawing &item : qAsConst(held)) {
        const Data &data = entry(symbol);
        if (!item.drawing || data.extensions.contains(item.drawing))
            continue;
        const int at = indexOfSame(data, data.indicators, item.indicator);
        const int pane = at >= 0 ? paneNumbers(data.indicators).at(at) : -1;
        if (pane < 2) {
            still.append(item);
            continue;
        }
        item.drawing->setChartSpaceIndex(pane);
        putExtension(symbol, item.drawing);
    }
    held = taken + still;
}

void ChartController::applyIndicatorList(const QString &symbol, const QVector<TIDataStoragePtr> &next,
                                         HeldDrawings *taken)
{
    const QVector<TIDataStoragePtr> before = entry(symbol).indicators;
    const QVector<int> successor = successors(entry(symbol), before, next);
    numberIndicators(entry(symbol), before, next, successor);
    bool changed = false;
    const HeldDrawings homeless = renumber(entry(symbol).extensions, before, next, successor, changed);
    for (const HeldDrawing &item : homeless) {
        if (takeExtension(symbol, item.drawing) && taken)
            taken->append(item);
    }

    // Which items each chart drops and which it appends, in order.
    QVector<TIDataStoragePtr> stay;
    for (const TIDataStoragePtr &item : before) {
        if (next.contains(item))
            stay.append(item);
    }
    QVector<TIDataStoragePtr> leave;
    QVector<TIDataStoragePtr> come;
    if (next.mid(0, stay.size()) == stay) {
        for (const TIDataStoragePtr &item : before) {
            if (!stay.contains(item))
                leave.append(item);
        }
        come = next.mid(stay.size());
    } else {
        int shared = 0;
        while (shared < before.size() && shared < next.size() && before.at(shared) == next.at(shared))
            ++shared;
        leave = before.mid(shared);
        come = next.mid(shared);
    }

    Data &data = entry(symbol);
    data.indicators = next;
    data.followsDefaults = isEqualToDefaultIndicators(symbol);
    for (const TIDataStoragePtr &item : qAsConst(leave)) {
        if (!next.contains(item))
            disconnectItem(item.data());
    }
    for (const TIDataStoragePtr &item : qAsConst(come))
        connectItem(item.data());
    if (changed || !leave.isEmpty() || !come.isEmpty())
        queueSave();
    for (const TIDataStoragePtr &item : qAsConst(leave))
        emit indicatorRemoved(symbol, item);
    for (const TIDataStoragePtr &item : qAsConst(come))
        emit indicatorAdded(symbol, item);
}

QVector<TIDataStoragePtr> ChartController::symbolIndicators(const QString &symbol) const
{
    const auto it = m_data.constFind(symbol);
    return it == m_data.constEnd() ? QVector<TIDataStoragePtr>() : it->indicators;
}

QVector<TIDataStoragePtr> ChartController::getIndicators(const QString &symbol, bool reset)
{
    Q_ASSERT(QThread::currentThread() == thread());
    auto it = m_data.constFind(symbol);
    const QVector<TIDataStoragePtr> own = it == m_data.constEnd() ? QVector<TIDataStoragePtr>() : it->indicators;
    QVector<TIDataStoragePtr> result = own;
    if (own.isEmpty() || it == m_data.constEnd() || it->followsDefaults) {
        entry(symbol).followsDefaults = true;
        result = defaultCopies();
    }

    if (reset) {
        // The caller builds the list again from the result: the drawings are
        // numbered for it now. A symbol that follows the default set holds
        // copies of it, so only a list that went out of step would move any.
        // Copies that take the place of the items they copy take their
        // occurrences, so that an undo finds its indicators in them.
        Data &known = entry(symbol);
        const QVector<int> successor = successors(known, own, result);
        for (int i = 0; i < own.size(); ++i) {
            const int k = successor.at(i);
            if (k >= 0 && result.at(k) != own.at(i) && occurrenceOf(known, own.at(i)) > 0)
                setOccurrence(known, result.at(k), occurrenceOf(known, own.at(i)));
        }
        bool renumbered = false;
        const HeldDrawings homeless = renumber(known.extensions, own, result, successor, renumbered);
        for (const HeldDrawing &item : homeless)
            takeExtension(symbol, item.drawing);
        if (!homeless.isEmpty())
            qWarning().noquote() << QStringLiteral("%1 drawing(s) of %2 had no indicator left to go with")
                                        .arg(homeless.size())
                                        .arg(symbol);
        if (renumbered)
            queueSave();
        // Announced before the list is emptied, from a copy: a receiver may
        // call back into the controller.
        for (const TIDataStoragePtr &item : own)
            emit indicatorRemoved(symbol, item);
        Data &data = entry(symbol);
        for (const TIDataStoragePtr &item : qAsConst(data.indicators))
            disconnectItem(item.data());
        data.indicators.clear();
    }
    return result;
}

QVector<TIDataStoragePtr> ChartController::defaultCopies() const
{
    QVector<TIDataStoragePtr> copies;
    copies.reserve(m_defaultIndicators.size());
    for (const TIDataStoragePtr &item : m_defaultIndicators) {
        TIDataStoragePtr copy(new TIDataStorage);
        copy->copyFrom(item.data());
        copies.append(copy);
    }
    return copies;
}

bool ChartController::isEqualToDefaultIndicators(const QString &symbol) const
{
    const auto it = m_data.constFind(symbol);
    const QVector<TIDataStoragePtr> own = it == m_data.constEnd() ? QVector<TIDataStoragePtr>() : it->indicators;
    if (own.size() != m_defaultIndicators.size())
        return false;
    // Entry by entry and in order: a list that only matches the defaults in
    // some other arrangement ([A, A] against [A, B]) would come back as the
    // defaults after a restart, since a symbol that follows them stores none.
    for (int i = 0; i < own.size(); ++i) {
        if (!own.at(i)->isEqualTo(m_defaultIndicators.at(i).data()))
            return false;
    }
    return true;
}

void ChartController::executeCommand(const QString &symbol, QUndoCommand *command)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (!command)
        return;
    if (symbol.isEmpty()) {
        delete command;
        return;
    }
    entry(symbol).undoStack->push(command);
}

void ChartController::undo(const QString &symbol)
{
    Q_ASSERT(QThread::currentThread() == thread());
    const auto it = m_data.constFind(symbol);
    if (!symbol.isEmpty() && it != m_data.constEnd())
        it->undoStack->undo();
}

void ChartController::redo(const QString &symbol)
{
    Q_ASSERT(QThread::currentThread() == thread());
    const auto it = m_data.constFind(symbol);
    if (!symbol.isEmpty() && it != m_data.constEnd())
        it->undoStack->redo();
}

QString ChartController::defaultIndicatorsKey() const
{
    return Profile::instance()->getProfileUsername() + QStringLiteral("/indicators");
}

void ChartController::saveIndicatorsAsDefault(const QString &symbol)
{
    Q_ASSERT(QThread::currentThread() == thread());
    m_defaultIndicators.clear();

    const QVector<TIDataStoragePtr> own = entry(symbol).indicators;
    QString text = QStringLiteral(""); // an empty set is stored as an empty text
    if (!own.isEmpty()) {
        QDomDocument document;
        QDomElement root = document.createElement(kDefaultsRoot);
        document.appendChild(root);
        for (const TIDataStoragePtr &item : own) {
            QDomElement element = document.createElement(kIndicatorElement);
            item->save(document, element);
            root.appendChild(element);
            // Read back, so the default set shares nothing with the symbol's list.
            m_defaultIndicators.append(TIDataStorage::load(element));
        }
        text = document.toString(-1);
    }

    entry(symbol).followsDefaults = true;
    // Every symbol that follows the set gets the new one here, whether a
    // chart shows it or not: its drawings must follow their indicators now,
    // as the file keeps no list for it to go by later.
    const QStringList symbols = m_data.keys();
    for (const QString &other : symbols) {
        const Data &data = m_data[other];
        if (!data.followsDefaults && !data.indicators.isEmpty())
            continue;
        if (other != symbol && sameKinds(data.indicators, m_defaultIndicators))
            continue;
        QSharedPointer<QUndoStack> stack = data.undoStack;
        stack->push(new IndicatorListCommand(this, other, data.indicators, defaultCopies()));
    }

    // The charts file numbers the drawings of a symbol that follows the
    // default set by the set the settings hold: no moment on disk may pair
    // the new set with the old numbering, nor the old set with the new. The
    // charts file goes first, with every list written out so that it leans
    // on no default set; then the new set; then the charts file in its usual
    // form. A kill between any two leaves files that agree.
    m_defaultsToStore = text;
    if (m_savePending) {
        writeFileThenDefaults();
    } else {
        // The step changed no chart: the charts file on disk is numbered for
        // the new set as well (a following symbol whose kinds change would
        // have been changed), once the write in flight has landed.
        m_writer.flush();
        storeDefaultIndicators();
    }
    emit reloadIndicators();
}

void ChartController::writeFileThenDefaults()
{
    if (writeFile(false) && storeDefaultIndicators())
        queueSave();
}

bool ChartController::storeDefaultIndicators()
{
    if (!m_defaultsToStore)
        return true;
    Settings settings(Utilities::getMainSettingsFilePath());
    settings.setValue(defaultIndicatorsKey(), *m_defaultsToStore);
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        // Until the set is stored, every save writes out every list and
        // tries again; the log hears of it once.
        if (!m_defaultsFailing)
            qCritical().noquote() << QStringLiteral("The default chart indicators could not be saved to %1; the "
                                                    "charts file keeps the indicators of every chart until they are")
                                         .arg(settings.fileName());
        m_defaultsFailing = true;
        return false;
    }
    if (m_defaultsFailing)
        qInfo().noquote() << QStringLiteral("The default chart indicators are saved");
    m_defaultsFailing = false;
    m_defaultsToStore.reset();
    return true;
}

void ChartController::setChartDefaultToolColor(const QColor &color)
{
    m_defaultToolColor = color;
}

void ChartController::saveAll(bool queue)
{
    if (queue) {
        queueSave();
    } else {
        m_savePending = false;
        m_saveTimer.stop();
        if (m_defaultsToStore)
            writeFileThenDefaults();
        else
            writeFile(false);
    }
}

void ChartController::queueSave()
{
    if (m_savePending)
        return;
    m_savePending = true;
    // A drag changes its drawing on every mouse move; the file follows at
    // most every kMinSaveInterval, the newest state always last.
    const qint64 wait = m_lastSave.isValid() ? kMinSaveInterval - m_lastSave.elapsed() : 0;
    if (wait <= 0) {
        QMetaObject::invokeMethod(this, "save", Qt::QueuedConnection);
    } else {
        m_saveTimer.start(int(wait));
    }
}

QString ChartController::chartsFilePath() const
{
    return Utilities::getSaveLocation() + QDir::separator() + kChartFilename;
}

void ChartController::loadDefaultIndicators()
{
    const Settings settings(Utilities::getMainSettingsFilePath());
    const QString text = settings.value(defaultIndicatorsKey(), QVariant()).toString();
    if (text.isEmpty())
        return;
    QDomDocument document;
    QString why;
    if (!BoundedXmlReader::parse(text, &document, &why)) {
        qWarning().noquote() << QStringLiteral("The default chart indicators (setting %1) cannot be read (%2); "
                                               "charts start without default indicators")
                                    .arg(defaultIndicatorsKey(), why);
        return;
    }
    const QDomNodeList elements = document.elementsByTagName(kIndicatorElement);
    m_defaultIndicators.reserve(elements.size());
    for (int i = 0; i < elements.size(); ++i)
        m_defaultIndicators.append(TIDataStorage::load(elements.at(i).toElement()));
}

void ChartController::loadAll()
{
    Utilities::checkSaveLocation();
    const QString path = chartsFilePath();
    PerUserFile::removeLeftoverTemporaries(QFileInfo(path).absolutePath(), {QFileInfo(path).fileName()});
    QFile file(path);
    // Read as the bytes stand: XML ends its lines on its own, and text mode
    // would drop every carriage return, making a file that is no XML read
    // as one and be written over by the next save instead of set aside.
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical().noquote() << QStringLiteral("Failed to open charts file to load with error: ") + file.errorString();
        // A file that is there but cannot be read would be replaced by the
        // next save: it is kept aside instead, or, when even that fails, not
        // written over in this run.
        if (file.exists())
            m_fileGuard.setAsideByOwner(PerUserFile::setAside(path, file.errorString()),
                                        m_fileText.build(snapshot()));
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();

    // Read as a stream rather than as a document tree, which costs several
    // times more for a file of thousands of drawings. The root is the first
    // element whatever its name; "chart" elements count at any depth below
    // it, and items at any depth below their "chart" (an item belongs to
    // every chart it is inside), not inside other items. Nothing is applied
    // before the whole file has been read as well-formed.
    struct Chart {
        QString symbol;
        QVector<TIDataStoragePtr> indicators;
        QVector<ChartExtensionDataPtr> extensions;
    };
    QVector<Chart> charts;
    QVector<int> open; // charts whose element is open, outermost first
    QString colorName;
    bool inRoot = false;
    // Items read their own elements; the nesting around them is bounded as
    // every stored file's is (each open chart gets a copy of every item).
    BoundedXmlReader reader(bytes);
    QXmlStreamReader &stream = reader.stream();
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement) {
            if (!open.isEmpty() && stream.qualifiedName() == kChartElement)
                open.removeLast();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (!inRoot) {
            inRoot = true;
            colorName = stream.attributes().value(kDefaultColor).toString();
        } else if (stream.qualifiedName() == kChartElement) {
            charts.append({stream.attributes().value(kSymbol).toString(), {}, {}});
            open.append(charts.size() - 1);
        } else if (!open.isEmpty() && stream.qualifiedName() == kIndicatorElement) {
            const TIDataStoragePtr item = TIDataStorage::load(stream);
            reader.elementReadWhole();
            charts[open.constFirst()].indicators.append(item);
            for (int i = 1; i < open.size(); ++i) {
                TIDataStoragePtr copy(new TIDataStorage);
                copy->copyFrom(item.data());
                charts[open.at(i)].indicators.append(copy);
            }
        } else if (!open.isEmpty() && stream.qualifiedName() == kExtensionElement) {
            const ChartExtensionDataPtr item = ChartExtensionData::load(stream);
            reader.elementReadWhole();
            charts[open.constFirst()].extensions.append(item);
            for (int i = 1; i < open.size(); ++i)
                charts[open.at(i)].extensions.append(item->clone());
        }
    }
    if (reader.hasError()) {
        const QString why = reader.errorText();
        // Kept aside: the next save would otherwise replace every drawing in it.
        const QString keptAs = PerUserFile::setAside(path, why);
        qCritical().noquote() << QStringLiteral("The charts file %1 is %2; %3, and charts start empty")
                                     .arg(path, why,
                                          keptAs.isEmpty() ? QStringLiteral("it could not be set aside")
                                                           : QStringLiteral("it was kept as %1").arg(keptAs));
        m_fileGuard.setAsideByOwner(keptAs, m_fileText.build(snapshot()));
        return;
    }

    if (!colorName.isEmpty()) {
        const QColor color(colorName);
        if (color.isValid())
            m_defaultToolColor = color;
        else
            qWarning().noquote() << QStringLiteral("The charts file's default drawing colour \"%1\" is not a colour; "
                                                   "%2 is used")
                                        .arg(colorName, m_defaultToolColor.name());
    }
    for (const Chart &chart : qAsConst(charts)) {
        if (chart.symbol.isEmpty())
            continue;
        for (const TIDataStoragePtr &item : chart.indicators)
            addIndicator(chart.symbol, item);
        // A symbol stored without indicators shows the default set, and its
        // drawings are numbered for it: it holds copies from the start, so
        // that a new default set takes its drawings along.
        if (chart.indicators.isEmpty() && !chart.extensions.isEmpty() && symbolIndicators(chart.symbol).isEmpty()) {
            for (const TIDataStoragePtr &copy : defaultCopies())
                addIndicator(chart.symbol, copy);
            entry(chart.symbol).followsDefaults = true;
        }
        for (const ChartExtensionDataPtr &item : chart.extensions)
            addExtension(chart.symbol, item);
    }
}

void ChartController::save()
{
    Q_ASSERT(QThread::currentThread() == thread());
    m_savePending = false;
    // A default set that could not be stored yet follows the first charts
    // file that is on disk without leaning on it.
    if (m_defaultsToStore) {
        writeFileThenDefaults();
        return;
    }
    writeFile(true);
}

bool ChartController::writeFile(bool inBackground)
{
    Q_ASSERT(QThread::currentThread() == thread());
    m_lastSave.start();
    const QString path = chartsFilePath();
    Utilities::checkSaveLocation();
    // Runs on the writer's thread for a background write.
    auto written = [this](bool ok, const QString &error) { saveFinished(ok, error); };

    if (inBackground && !m_fileGuard.isHeldBack()) {
        m_writer.post(
            path, [text = &m_fileText, state = snapshot()](QString *) { return text->build(state); }, written);
        return false;
    }

    // Built here: the guard of a file that could not be read at start
    // compares the text with what the start held. A write still in flight
    // must not land after this one, and its build must be done.
    m_writer.flush();
    const QByteArray bytes = m_fileText.build(snapshot());
    switch (m_fileGuard.prepare(path, bytes)) {
    case PerUserFileGuard::Decision::Write:
        break;
    case PerUserFileGuard::Decision::Skip:
        return true;
    case PerUserFileGuard::Decision::Refuse:
        // The guard has told the user; the log hears of it once.
        if (!m_saveFailing.fetchAndStoreOrdered(1))
            qCritical().noquote() << QStringLiteral("Failed to open charts file to save with error: ")
                    + QStringLiteral("the file could not be read at start and could not be set aside");
        return false;
    }
    if (inBackground) {
        m_writer.post(path, bytes, written);
        return false;
    }
    QString error;
    const bool ok = PerUserFile::write(path, bytes, &error, PerUserFile::FailureLog::ByCaller);
    written(ok, error);
    return ok;
}

void ChartController::saveFinished(bool ok, const QString &error)
{
    m_fileGuard.finished(ok, error);
    if (!ok) {
        // Every change while the file cannot be written is another failed
        // save of the same trouble (a drawn line alone is saved several
        // times): the first says it, until a save succeeds again.
        if (!m_saveFailing.fetchAndStoreOrdered(1))
            qCritical().noquote() << QStringLiteral("Failed to open charts file to save with error: ") + error;
        return;
    }
    if (m_saveFailing.fetchAndStoreOrdered(0))
        qInfo().noquote() << QStringLiteral("The charts file is saved again");
    m_writeCount.fetchAndAddOrdered(1);
}

ChartsFileText::Snapshot ChartController::snapshot() const
{
    ChartsFileText::Snapshot state;
    state.defaultColor = m_defaultToolColor.name();
    state.charts.reserve(m_data.size());
    for (auto it = m_data.constBegin(); it != m_data.constEnd(); ++it) {
        ChartsFileText::Chart chart;
        chart.symbol = it.key();
        // While a new default set is not stored, a chart that follows it is
        // written with its list.
        chart.followsDefaults = it->followsDefaults && !m_defaultsToStore;
        if (!chart.followsDefaults) {
            chart.indicators.reserve(it->indicators.size());
            for (const TIDataStoragePtr &item : it->indicators)
                chart.indicators.append(ChartsFileText::Indicator(*item));
        }
        chart.extensions.reserve(it->extensions.size());
        for (const ChartExtensionDataPtr &item : it->extensions)
            chart.extensions.append(item->snapshot());
        state.charts.append(std::move(chart));
    }
    return state;
}
