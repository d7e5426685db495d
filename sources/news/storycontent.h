#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

class QWebEngineProfile;

// Serves the story windows' pages to the web engine under the private scheme
// "quorvane-story": a window adds its page and loads the address it gets. A
// page of any size shows this way (a data address holds at most 2 MB). The
// scheme is registered when this module loads, before any web engine object
// exists; the handler goes on a profile the first time one of its windows
// shows a page, and serves the pages of every window on it. GUI thread only.
class StoryContent : public QWebEngineUrlSchemeHandler
{
public:
    static const QByteArray SCHEME;

    // The page's address, served until remove().
    static QUrl add(const QByteArray &html, QWebEngineProfile *profile);
    static void remove(const QUrl &address);
    static bool isStoryAddress(const QString &text);
    // Registers the scheme with the engine; called as the module loads.
    static void registerScheme();

    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    explicit StoryContent(QObject *parent);
    static QHash<QString, QByteArray> &pages();
};
