/*
 * Gives drawings without an anchorTimes of their own the empty list of times.
 */
#include "chartextensioninterface.h"

ChartExtensionInterface::ChartExtensionInterface(QObject *parent)
    : QObject(parent)
{
}

ChartExtensionInterface::~ChartExtensionInterface() = default;

QVector<qint64> ChartExtensionInterface::anchorTimes() const
{
    return {};
}
