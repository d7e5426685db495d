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
    void remove(const QString &key);
    void clear();

    // What value(key, defaultValue) of a new Settings on fileName gives now,
    // without building one: for readers on hot paths (every paint, every
    // listing switch). Any value read is kept until a Settings writes, removes
    // or clears a key (of any file, in any group), or the file on disk changes
    // (its status: size, times or inode). Any thread.
    static QVariant cachedValue(const QString &fileName, const QString &key,
                                const QVariant &defaultValue = QVariant());
};
