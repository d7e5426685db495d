#pragma once

#include <QObject>
#include <QString>

// Application-wide relay for view requests that start far from the main
// window (left panel, live tables, prediction levels) and end there.
class GlobalEvents : public QObject
{
    Q_OBJECT
public:
    static GlobalEvents *instance();

signals:
    void globalEventCreateFullView(const QString &symbol);
    void globalEventOpenView(const QString &symbol, const QString &color);

private:
    GlobalEvents() = default;
};
