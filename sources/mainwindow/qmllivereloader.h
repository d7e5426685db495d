#pragma once

#include <QObject>
#include <QString>

class QFileSystemWatcher;

// A developer's aid: watches the QML files of one folder and, when one
// changes on disk, reloads every QQuickWidget whose source is that file (as
// the same text: a view set from "Resources/qml/X.qml" matches the watched
// "Resources/qml/X.qml", one set from an absolute path does not). Only the
// files present at construction are watched. GUI thread only.
class QmlLiveReloader : public QObject
{
    Q_OBJECT
public:
    QmlLiveReloader(const QString &folder, QObject *parent);

    void onFileChanged(const QString &path);

private:
    QFileSystemWatcher *m_watcher;
};
