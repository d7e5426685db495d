/*
 * Loads the web-view library when a window is first asked for and passes each request to one of
 * the two functions it exports. Both create calls go through load(), which fills a single
 * process-wide record with the library handle and the resolved functions, so later calls find them
 * there and leave the library alone.
 */
#include "webviewloader.h"

#include "storywindow.h"

#include <settings.h>
#include <utilities.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QLibrary>
#include <QUrl>

const QString WebViewLoader::IMAGE_HOST_KEY = QStringLiteral("newsImageHost");
const QString WebViewLoader::DEFAULT_IMAGE_HOST = QStringLiteral("www.quotemedia.com");

namespace {

using CreateStoryWindow = StoryWindow *(*)();
using CreateMapWindow = QWidget *(*)(const QUrl *);

struct Module
{
    // Read only while no library object exists: once the module is loaded, a new folder changes
    // nothing.
    QString folder;
    QLibrary *library = nullptr;
    CreateStoryWindow createStoryWindow = nullptr;
    CreateMapWindow createMapWindow = nullptr;
};

Module &module()
{
    static Module instance;
    return instance;
}

// Loads the module once; a failed attempt is tried again at the next window.
bool load()
{
    Module &m = module();
    if (m.createStoryWindow && m.createMapWindow)
        return true;
    const QString folder = m.folder.isEmpty() ? QCoreApplication::applicationDirPath() : m.folder;
    if (!m.library)
        m.library = new QLibrary(QDir(folder).filePath(QStringLiteral("quorvane-webview")));
    // The module stays for the rest of the run: its windows may outlive any
    // one caller.
    if (!m.library->load()) {
        qCritical().noquote() << QStringLiteral("The web view module could not be loaded: ")
                                     + m.library->errorString();
        // Dropped so that the next attempt builds the path afresh and takes up a folder set in the
        // meantime.
        delete m.library;
        m.library = nullptr;
        return false;
    }
    m.createStoryWindow = reinterpret_cast<CreateStoryWindow>(m.library->resolve("quorvane_createStoryWindow"));
    m.createMapWindow = reinterpret_cast<CreateMapWindow>(m.library->resolve("quorvane_createMapWindow"));
    if (!m.createStoryWindow || !m.createMapWindow) {
        qCritical().noquote() << QStringLiteral("The web view module has no web views: ") + m.library->errorString();
        return false;
    }
    return true;
}

} // namespace

StoryWindow *WebViewLoader::createStoryWindow()
{
    if (!load())
        return nullptr;
    StoryWindow *window = module().createStoryWindow();
    const Settings settings(Utilities::getMainSettingsFilePath());
    // Read for each new window, so a changed setting shows in the next story without a restart.
    window->setImageHost(settings.value(IMAGE_HOST_KEY, DEFAULT_IMAGE_HOST).toString());
    return window;
}

QWidget *WebViewLoader::createMapWindow(const QUrl &url)
{
    if (!load())
        return nullptr;
    // The module reads the address during this call, so the caller's object need not last longer.
    return module().createMapWindow(&url);
}

bool WebViewLoader::isLoaded()
{
    return module().createStoryWindow != nullptr;
}

void WebViewLoader::setModuleFolder(const QString &folder)
{
    module().folder = folder;
}
