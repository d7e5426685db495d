#include "qmllivereloader.h"

#include <QApplication>
#include <QDir>
#include <QFileSystemWatcher>
#include <QQmlEngine>
#include <QQuickWidget>
#include <QStringList>

QmlLiveReloader::QmlLiveReloader(const QString &folder, QObject *parent)
    : QObject(parent)
    , m_watcher(new QFileSystemWatcher(this))
{
    const QDir dir(folder);
    QStringList paths;
    for (const QString &entry : dir.entryList({QStringLiteral("*.qml")}, QDir::NoFilter, QDir::NoSort))
        paths.append(dir.filePath(entry));
    if (!paths.isEmpty())
        m_watcher->addPaths(paths);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &QmlLiveReloader::onFileChanged);
}

void QmlLiveReloader::onFileChanged(const QString &path)
{
    for (QWidget *widget : QApplication::allWidgets()) {
        auto *view = qobject_cast<QQuickWidget *>(widget);
        if (!view || view->source().toString() != path)
            continue;
        const QUrl source = view->source();
        view->setSource(QUrl());
        // Trimming the cache is not enough: the engine keeps the compiled
        // file while its type is known and loads the old text again.
        // Clearing it leaves existing objects alone.
        view->engine()->clearComponentCache();
        view->setSource(source);
    }
    // Editors that save by replacing the file end the watch on it.
    m_watcher->addPath(path);
}
