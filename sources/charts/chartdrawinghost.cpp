/*
 * Turns a symbol's stored drawings into live objects on chart panes and takes them away again.
 * add() checks the store's pane number, makes the object by class name, hands it the tool manager,
 * pane and store, then registers it. paneAdded() and paneRemoved() settle registrations on the
 * pane in question and leave the rest to bindToNumberedPanes(), which drops misplaced objects and
 * builds replacements through add(). The host keeps no pane list, so callers pass one that already
 * reflects the change.
 */
#include "chartdrawinghost.h"

#include "chartextensioninterface.h"
#include "chartspace.h"
#include "objectfactory.h"

#include <QLoggingCategory>
#include <QQuickItem>

Q_LOGGING_CATEGORY(lcChartDrawings, "quorvane.charts.drawings")

ChartDrawingHost::ChartDrawingHost(QQuickItem *item)
    : m_item(item)
{
}

ChartDrawingHost::~ChartDrawingHost()
{
    // The chart is going: no event loop turn may reach the objects any more.
    qDeleteAll(m_objects);
}

void ChartDrawingHost::setToolManager(ChartToolManager *toolManager)
{
    m_toolManager = toolManager;
}

ChartToolManager *ChartDrawingHost::toolManager() const
{
    return m_toolManager;
}

bool ChartDrawingHost::add(const ChartExtensionDataPtr &ext, const QList<ChartSpace *> &panes)
{
    if (!ext)
        return false;
    const int index = ext->getChartSpaceIndex();
    // -1 is valid and means every pane. With two panes, -2 is refused here, 2 is put off below,
    // and -1, 0 and 1 go on.
    if (index < -1) {
        qCWarning(lcChartDrawings) << "Drawing" << ext->getExtensionClass() << "names pane" << index << "; not shown";
        return false;
    }
    if (index >= panes.size()) {
        // Indicator panes come after the drawings when a chart is set up.
        qCDebug(lcChartDrawings) << "Drawing" << ext->getExtensionClass() << "waits for pane" << index;
        return false;
    }
    QObject *made = ObjectFactory::create(ext->getExtensionClass(), m_item);
    auto *object = qobject_cast<ChartExtensionInterface *>(made);
    // The cast gives null both when the factory made nothing and when it made an object of another
    // type, so `made` is deleted through its own pointer.
    if (!object) {
        qCWarning(lcChartDrawings) << "Unknown drawing class" << ext->getExtensionClass() << "; not shown";
        delete made;
        return false;
    }
    m_objects.append(object);
    object->init(m_toolManager, index >= 0 ? panes.at(index) : nullptr);
    object->setDataStorage(ext);
    // Registration goes by the owner the object reports, not by the index; without an owner it
    // goes on each pane there is now, and paneAdded() adds later ones.
    if (ChartSpace *owner = object->getOwner()) {
        owner->registerExtension(object);
    } else {
        for (ChartSpace *pane : panes)
            pane->registerExtension(object);
    }
    return true;
}

// Callers take the object out of m_objects first, so find() no longer returns it while it waits
// for its deferred deletion.
void ChartDrawingHost::release(ChartExtensionInterface *object, const QList<ChartSpace *> &panes)
{
    if (m_item)
        m_item->removeEventFilter(object);
    object->setSelectionState(ChartExtensionInterface::NotSelected);
    object->updateInfo(nullptr, nullptr);
    for (ChartSpace *pane : panes)
        pane->unregisterExtension(object);
    object->deleteLater();
}

bool ChartDrawingHost::remove(const ChartExtensionDataPtr &ext, const QList<ChartSpace *> &panes)
{
    for (int i = 0; i < m_objects.size(); ++i) {
        ChartExtensionInterface *object = m_objects.at(i);
        if (object->getDataStorage() != ext)
            continue;
        m_objects.removeAt(i);
        release(object, panes);
        return true;
    }
    return false;
}

void ChartDrawingHost::clear(const QList<ChartSpace *> &panes)
{
    // The list is emptied before the first release, so the calls made on the objects never run
    // against a half-cleared m_objects.
    const QList<ChartExtensionInterface *> all = m_objects;
    m_objects.clear();
    for (ChartExtensionInterface *object : all)
        release(object, panes);
}

void ChartDrawingHost::paneAdded(ChartSpace *pane, const QVector<ChartExtensionDataPtr> &stores,
                                 const QList<ChartSpace *> &panes)
{
    for (ChartExtensionInterface *object : qAsConst(m_objects)) {
        if (!object->getOwner())
            pane->registerExtension(object);
    }
    bindToNumberedPanes(stores, panes);
}

void ChartDrawingHost::paneRemoved(ChartSpace *pane, const QVector<ChartExtensionDataPtr> &stores,
                                   const QList<ChartSpace *> &panes)
{
    // The leaving pane is no longer in `panes`, so release() would not reach it; its registrations
    // have to end here.
    for (ChartExtensionInterface *object : qAsConst(m_objects))
        pane->unregisterExtension(object);
    bindToNumberedPanes(stores, panes);
}

void ChartDrawingHost::bindToNumberedPanes(const QVector<ChartExtensionDataPtr> &stores,
                                           const QList<ChartSpace *> &panes)
{
    // Null for a null store, for -1 and for a number past the last pane, so such stores match no
    // owner and get no object below.
    const auto paneOf = [&panes](const ChartExtensionDataPtr &ext) -> ChartSpace * {
        const int index = ext ? ext->getChartSpaceIndex() : -1;
        return index >= 0 && index < panes.size() ? panes.at(index) : nullptr;
    };
    QList<ChartExtensionInterface *> misplaced;
    // Walking backwards keeps the remaining indexes valid after takeAt(), and prepend() restores
    // the hosting order.
    for (int i = m_objects.size() - 1; i >= 0; --i) {
        ChartExtensionInterface *object = m_objects.at(i);
        // Objects of every pane follow the panes themselves.
        ChartSpace *owner = object->getOwner();
        // Say panes P0, P1, P2 lose P1. An object on P2 stays if its store now says 1, since
        // panes[1] is P2; if the store still says 2, it goes.
        if (owner && owner != paneOf(object->getDataStorage()))
            misplaced.prepend(m_objects.takeAt(i));
    }
    for (ChartExtensionInterface *object : qAsConst(misplaced))
        release(object, panes);
    // Stores with -1 are passed over, as paneOf() gives null for them: their objects come from
    // direct add() calls. find() prevents a second object for one store.
    for (const ChartExtensionDataPtr &ext : stores) {
        if (paneOf(ext) && !find(ext))
            add(ext, panes);
    }
}

const QList<ChartExtensionInterface *> &ChartDrawingHost::objects() const
{
    return m_objects;
}

ChartExtensionInterface *ChartDrawingHost::find(const ChartExtensionDataPtr &ext) const
{
    for (ChartExtensionInterface *object : m_objects) {
        if (object->getDataStorage() == ext)
            return object;
    }
    return nullptr;
}
