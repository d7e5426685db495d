#pragma once

#include <QColor>
#include <QMap>
#include <QObject>
#include <QString>

// The theme as one QML engine sees it ("MyStyle"). Bindings go through
// `props` so that a theme or font-size change re-evaluates them:
//     color: MyStyle.props.color("windowBackground")
class Style : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Style *props READ props NOTIFY propsChanged)
public:
    explicit Style(QObject *parent = nullptr);

    Q_INVOKABLE QColor color(const QString &key) const;
    Q_INVOKABLE QString string(const QString &key) const;
    Q_INVOKABLE float fontFactor() const;

    Style *props();

    void loadStyle(const QMap<QString, QString> &properties);
    void setFontFactor(float factor);

signals:
    void propsChanged();

private:
    QMap<QString, QString> m_properties;
    float m_fontFactor = 1.0f;
};
