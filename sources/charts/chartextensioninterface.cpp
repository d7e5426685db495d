#include "chartextensioninterface.h"

ChartExtensionInterface::ChartExtensionInterface(QObject *parent)
    : QObject(parent)
{
}

ChartExtensionInterface::~ChartExtensionInterface() = default;
