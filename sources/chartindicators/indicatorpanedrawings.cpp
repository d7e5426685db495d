/*
 * Keeps drawings attached to their indicator while a step changes the symbol's indicator list and
 * with it the pane numbers. take() runs before the change and sorts the affected drawings into
 * those removed from the store (m_taken) and those that stay, renumbered if needed (m_kept). For
 * an undo, prepareUndo() runs before the list changes back and uses up m_kept; restore() runs
 * after it and uses up m_taken. Pane numbers are derived from list order each time, so the moment
 * at which the list is read matters.
 */
#include "indicatorpanedrawings.h"

#include "tidatamodel.h"

#include <chartcontroller.h>

#include <QHash>

namespace {

// The pane number each entry of a symbol's list gets in its charts, -1 for
// those drawn on the price or volume pane.
QVector<int> paneNumbers(const QVector<TIDataStoragePtr> &list)
{
    QVector<int> out;
    out.reserve(list.size());
    // Numbers 0 and 1 are the price and volume panes. A list of own-pane, price-pane, own-pane
    // indicators gives 2, -1, 3.
    int next = 2;
    for (const TIDataStoragePtr &indicator : list)
        out.append(indicator && TIDataModel::hasOwnPane(indicator->getType()) ? next++ : -1);
    return out;
}

int paneOf(const QVector<TIDataStoragePtr> &list, const TIDataStoragePtr &indicator)
{
    // Items are matched by pointer, not by settings. The result is -1 both for an absent item and
    // for one without a pane of its own, so callers test for less than 2.
    const int at = list.indexOf(indicator);
    return at < 0 ? -1 : paneNumbers(list).at(at);
}

QVector<TIDataStoragePtr> without(QVector<TIDataStoragePtr> list, const QVector<TIDataStoragePtr> &leaving)
{
    // Takes out one occurrence per leaving entry; the list is a copy, so the caller's stays whole.
    for (const TIDataStoragePtr &indicator : leaving)
        list.removeOne(indicator);
    return list;
}

bool sameSettings(const TIDataStorage &a, const TIDataStorage &b)
{
    return a.getType() == b.getType() && a.getParam0() == b.getParam0() && a.getParam1() == b.getParam1()
        && a.getParam2() == b.getParam2();
}

// Which coming item each leaving one lives on in: the same item first, then
// one of the same settings, each coming item claimed once, in list order.
QHash<TIDataStorage *, TIDataStoragePtr> successors(const QVector<TIDataStoragePtr> &leaving,
                                                    const QVector<TIDataStoragePtr> &coming)
{
    QHash<TIDataStorage *, TIDataStoragePtr> out;
    QVector<bool> claimed(coming.size(), false);
    // Identity is settled for the whole list before settings are compared. If A and B have equal
    // settings, both leave, and B and C come with those settings too, B keeps B and A gets C.
    for (const TIDataStoragePtr &indicator : leaving) {
        const int at = coming.indexOf(indicator);
        if (indicator && at >= 0 && !claimed.at(at)) {
            claimed[at] = true;
            out.insert(indicator.data(), indicator);
        }
    }
    for (const TIDataStoragePtr &indicator : leaving) {
        if (!indicator || out.contains(indicator.data()))
            continue;
        for (int i = 0; i < coming.size(); ++i) {
            if (!claimed.at(i) && coming.at(i) && sameSettings(*indicator, *coming.at(i))) {
                claimed[i] = true;
                out.insert(indicator.data(), coming.at(i));
                break;
            }
        }
    }
    return out;
}

} // namespace

void IndicatorPaneDrawings::take(ChartController *controller, const QString &symbol,
                                 const QVector<TIDataStoragePtr> &leaving, const QVector<TIDataStoragePtr> &coming)
{
    m_taken.clear();
    m_kept.clear();
    if (!controller || symbol.isEmpty())
        return;
    // Read while the leaving indicators are still listed, since the drawings carry the numbers of
    // this list.
    const QVector<TIDataStoragePtr> before = controller->symbolIndicators(symbol);
    const QVector<TIDataStoragePtr> after = without(before, leaving) + coming;
    const QVector<int> panes = paneNumbers(before);
    QHash<int, TIDataStoragePtr> onPane; // pane number -> its indicator
    for (int i = 0; i < before.size(); ++i) {
        if (panes.at(i) >= 2)
            onPane.insert(panes.at(i), before.at(i));
    }
    if (onPane.isEmpty())
        return;
    const QHash<TIDataStorage *, TIDataStoragePtr> lives = successors(leaving, coming);
    for (const ChartExtensionDataPtr &drawing : controller->getExtensions(symbol)) {
        const int pane = drawing ? drawing->getChartSpaceIndex() : -1;
        // Drawings of the price and volume panes, of every pane, and those
        // naming a pane the charts do not have are no indicator's.
        const auto own = onPane.constFind(pane);
        if (own == onPane.constEnd())
            continue;
        const TIDataStoragePtr &indicator = own.value();
        // An indicator that stays is its own successor. A leaving one without a successor gives
        // null and so pane -1.
        const TIDataStoragePtr now = leaving.contains(indicator) ? lives.value(indicator.data()) : indicator;
        const int next = now ? paneOf(after, now) : -1;
        if (next < 2) {
            m_taken.append(Held{drawing, indicator, pane});
            controller->removeExtension(symbol, drawing);
            continue;
        }
        // The old number is recorded before the drawing is renumbered. If A on pane 2 leaves and B
        // was on pane 3, B's drawings move to 2.
        m_kept.append(Held{drawing, indicator, pane});
        if (next != pane)
            drawing->setChartSpaceIndex(next);
    }
}

void IndicatorPaneDrawings::prepareUndo(ChartController *controller, const QString &symbol,
                                        const QVector<TIDataStoragePtr> &leaving,
                                        const QVector<TIDataStoragePtr> &coming)
{
    const QVector<Held> kept = m_kept;
    m_kept.clear();
    if (!controller || symbol.isEmpty())
        return;
    // Predicts the list after the undo, where the returning indicators stand at the end. Undoing
    // the removal of A from A, B gives B, A, so B's drawings stay on pane 2 and do not return to
    // 3.
    const QVector<TIDataStoragePtr> undone = without(controller->symbolIndicators(symbol), coming) + leaving;
    for (const Held &held : kept) {
        int pane = paneOf(undone, held.indicator);
        if (pane < 2)
            pane = held.pane;
        if (held.drawing->getChartSpaceIndex() != pane)
            held.drawing->setChartSpaceIndex(pane);
    }
}

void IndicatorPaneDrawings::restore(ChartController *controller, const QString &symbol)
{
    const QVector<Held> taken = m_taken;
    m_taken.clear();
    if (!controller || symbol.isEmpty())
        return;
    // Read after the undo, when the returned indicators have their places in the list again.
    const QVector<TIDataStoragePtr> list = controller->symbolIndicators(symbol);
    for (const Held &held : taken) {
        const int pane = paneOf(list, held.indicator);
        // The number is set before the drawing enters the store, so it is added under its final
        // pane.
        held.drawing->setChartSpaceIndex(pane >= 2 ? pane : held.pane);
        controller->addExtension(symbol, held.drawing);
    }
}
