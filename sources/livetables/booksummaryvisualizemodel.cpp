/*
 * Forwards labels and coloured value series to functions of a QML item, called by name. The
 * guarded item pointer turns null when the item is destroyed, after which calls do nothing.
 */
#include "booksummaryvisualizemodel.h"

#include <QColor>
#include <QQuickItem>

namespace {

QVariant intList(std::initializer_list<int> values)
{
    // Wrapped in one QVariant, the list arrives in QML as a single array argument.
    QVariantList list;
    for (int value : values)
        list.append(value);
    return list;
}

} // namespace

BookSummaryVisualizeModel::BookSummaryVisualizeModel(QQuickItem *item)
    : QObject(nullptr)
    , item(item)
{
}

void BookSummaryVisualizeModel::setLabels(const QList<QVariant> &labels)
{
    if (item)
        QMetaObject::invokeMethod(item, "setVisualizeLabels", Q_ARG(QVariant, QVariant(labels)));
}

void BookSummaryVisualizeModel::addData(const QVariant &a, const QVariant &b)
{
    if (item)
        QMetaObject::invokeMethod(item, "addData2Visualizer", Q_ARG(QVariant, a), Q_ARG(QVariant, b));
}

void BookSummaryVisualizeModel::dummy()
{
    QList<QVariant> labels;
    // Yields "1s" to "12s", matching the twelve values of each series below.
    for (int second = 1; second <= 12; ++second)
        labels.append(QStringLiteral("%1s").arg(second));
    setLabels(labels);
    addData(QColor(124, 199, 76, 255), intList({65, 59, 90, 81, 56, 55, 40, 0, 0, 0, 0, 10}));
    addData(QColor(252, 34, 48, 255), intList({28, 48, 40, 19, 96, 27, 100, 0, 0, 0, 0, 10}));
}
