/*
 * Looks theme values up in a map of strings that loadStyle replaces as a whole; a new map or font
 * factor emits propsChanged.
 */
#include "style.h"

Style::Style(QObject *parent)
    : QObject(parent)
{
}

QColor Style::color(const QString &key) const
{
    // An unknown key gives an invalid colour, as does text QColor cannot parse.
    const auto it = m_properties.constFind(key);
    return it == m_properties.constEnd() ? QColor() : QColor(it.value());
}

QString Style::string(const QString &key) const
{
    return m_properties.value(key);
}

float Style::fontFactor() const
{
    return m_fontFactor;
}

Style *Style::props()
{
    return this;
}

void Style::loadStyle(const QMap<QString, QString> &properties)
{
    m_properties = properties;
    emit propsChanged();
}

void Style::setFontFactor(float factor)
{
    m_fontFactor = factor;
    emit propsChanged();
}
