// The entry points of the web-view module, which the program loads when it
// opens its first web view (WebViewLoader). Plain C names, so they are found
// by name without knowing the compiler's mangling.
#include "qwebviewex.h"

#include <QUrl>
#include <QWebEngineView>

extern "C" {

Q_DECL_EXPORT StoryWindow *quorvane_createStoryWindow()
{
    return new QWebViewEx(nullptr);
}

// A plain browser window on the address, deleted when closed.
Q_DECL_EXPORT QWidget *quorvane_createMapWindow(const QUrl *url)
{
    auto *view = new QWebEngineView(nullptr);
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setWindowTitle(QObject::tr("Map"));
    view->resize(900, 640);
    view->load(*url);
    return view;
}

}
