#pragma once

#include <QString>

class QUrl;
class QWidget;
class StoryWindow;

// Opens web views. Qt WebEngine costs memory and an OpenGL context the moment
// its libraries load, so it lives in a module of its own ("quorvane-webview",
// beside the executable) that is loaded when the first web view is asked for,
// never at start-up. GUI thread only.
class WebViewLoader
{
public:
    WebViewLoader() = delete;

    // Main-settings key naming the vendor's image host in the print button of
    // its story pages, and its value when absent.
    static const QString IMAGE_HOST_KEY;
    static const QString DEFAULT_IMAGE_HOST;

    // A story window with no parent, or nullptr (logged) when the module
    // cannot be loaded.
    static StoryWindow *createStoryWindow();
    // A browser window on the address, deleted when closed and not yet
    // shown; nullptr (logged) when the module cannot be loaded.
    static QWidget *createMapWindow(const QUrl &url);

    // Whether the module has been loaded in this process.
    static bool isLoaded();

    // Test hook: the folder the module is looked for in (the executable's
    // folder by default).
    static void setModuleFolder(const QString &folder);
};
