/*
 * Holds the finished values that line drawings hand over for the panel and passes them on to QML.
 * Each setter stores its value before it emits, so a binding that reads the getter in response
 * sees the new one. Nothing is checked or formatted here.
 */
#include "chartlineextensioninfo.h"

#include <QQmlContext>

ChartLineExtensionInfo::ChartLineExtensionInfo(QObject *parent)
    : QObject(parent)
{
}

ChartLineExtensionInfo::~ChartLineExtensionInfo() = default;

ChartLineExtensionInfo *ChartLineExtensionInfo::fromContext(QQmlContext *context)
{
    // A property that is missing or holds another type ends up as null in the cast, which leads to
    // a new panel. The context itself must not be null.
    auto *info = qobject_cast<ChartLineExtensionInfo *>(
        context->contextProperty(QStringLiteral("trendLineInfoModel")).value<QObject *>());
    // The tab normally publishes one; a panel made here lives with the context.
    return info ? info : new ChartLineExtensionInfo(context);
}

void ChartLineExtensionInfo::setVisible(bool visible)
{
    m_visible = visible;
    emit visibleChanged();
}

void ChartLineExtensionInfo::setMoveToLeft(bool moveToLeft)
{
    m_moveToLeft = moveToLeft;
    emit moveToLeftChanged();
}

void ChartLineExtensionInfo::setX(int x)
{
    m_x = x;
    emit xChanged();
}

void ChartLineExtensionInfo::setY(int y)
{
    m_y = y;
    emit yChanged();
}

// The text arrives complete, with unit and plural already chosen by fillLineInfo.
void ChartLineExtensionInfo::setDurationText(const QString &text)
{
    m_durationText = text;
    emit durationTextChanged();
}

void ChartLineExtensionInfo::setBarsText(const QString &text)
{
    m_barsText = text;
    emit barsTextChanged();
}

void ChartLineExtensionInfo::setChangePercentText(const QString &text)
{
    m_changePercentText = text;
    emit changePercentTextChanged();
}

void ChartLineExtensionInfo::setChangePointsText(const QString &text)
{
    m_changePointsText = text;
    emit changePointsTextChanged();
}

void ChartLineExtensionInfo::setAngleText(const QString &text)
{
    m_angleText = text;
    emit angleTextChanged();
}
