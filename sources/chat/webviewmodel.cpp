/*
 * Stores each value as given and only then emits its signal, so a slot that reads the property
 * back sees the new value; nothing is compared, converted or range-checked on the way.
 */
#include "webviewmodel.h"

WebviewModel::WebviewModel()
    : QObject(nullptr)
{
}

void WebviewModel::setUrl(const QVariant &url)
{
    m_url = url;
    emit urlChanged();
}

void WebviewModel::setChatScrollHeight(const QVariant &height)
{
    m_chatScrollHeight = height;
    emit chatScrollHeightChanged();
}

void WebviewModel::setChatScrollY(const QVariant &y)
{
    m_chatScrollY = y;
    emit chatScrollYChanged();
}

void WebviewModel::setContactScrollHeight(const QVariant &height)
{
    m_contactScrollHeight = height;
    emit contactScrollHeightChanged();
}

void WebviewModel::setContactScrollY(const QVariant &y)
{
    m_contactScrollY = y;
    emit contactScrollYChanged();
}
