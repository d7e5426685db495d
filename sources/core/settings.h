#pragma once

#include <QSettings>
#include <QVariant>

// The main settings file (and any other INI file) as the program and its QML
// views read and write it. Short-lived instances are the rule; see Utilities.
class Settings : public QSettings
{
    Q_OBJECT
public:
    explicit Settings(const QString &fileName, QObject *parent = nullptr);
    ~Settings() override;

    Q_INVOKABLE QVariant value(const QString &key, const QVariant &defaultValue) const;
    Q_INVOKABLE QVariant value(const QString &key) const;
    Q_INVOKABLE void setValue(const QString &key, const QVariant &value);
};
