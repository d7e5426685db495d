/*
 * Stores what a live news view sets, each value before its signal, so a handler reading back gets
 * the new one.
 */
#include "livenewsmodel.h"

LiveNewsModel::LiveNewsModel()
    : QObject(nullptr)
{
}

void LiveNewsModel::setUrl(const QVariant &url)
{
    m_url = url;
    emit urlChanged();
}

void LiveNewsModel::setScrollHeight(const QVariant &scrollHeight)
{
    m_scrollHeight = scrollHeight;
    emit scrollHeightChanged();
}

void LiveNewsModel::setScrollY(const QVariant &scrollY)
{
    m_scrollY = scrollY;
    emit scrollYChanged();
}
