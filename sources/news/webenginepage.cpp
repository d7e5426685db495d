#include "webenginepage.h"

#include <QDebug>
#include <QDesktopServices>
#include <QWebEngineSettings>

WebEnginePage::WebEnginePage()
    : QWebEnginePage(static_cast<QObject *>(nullptr))
{
    configure();
}

WebEnginePage::WebEnginePage(QObject *parent)
    : QWebEnginePage(parent)
{
    configure();
}

void WebEnginePage::configure()
{
    QWebEngineSettings *pageSettings = settings();
    pageSettings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    pageSettings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    pageSettings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    pageSettings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    pageSettings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
}

bool WebEnginePage::openExternally(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        QDesktopServices::openUrl(url);
        return true;
    }
    // The address itself may be a script or a local path: the scheme says
    // enough.
    qWarning().noquote() << QStringLiteral("A story link with the scheme \"%1\" was not opened.")
                                .arg(scheme.isEmpty() ? QStringLiteral("(none)") : scheme);
    return false;
}

QWebEnginePage *WebEnginePage::createWindow(WebWindowType)
{
    // Kept with the page that asked, so it never outlives the story window.
    auto *page = new WebEnginePage(this);
    page->m_forwardingOnly = true;
    return page;
}

bool WebEnginePage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (m_forwardingOnly) {
        openExternally(url);
        deleteLater();
        return false;
    }
    // The view's own content loads as a typed navigation to a data address.
    if (m_ownContentPending && isMainFrame && type == NavigationTypeTyped) {
        m_ownContentPending = false;
        return true;
    }
    // Only what the user follows leaves the view; a frame that loads by
    // itself or a redirect opens nothing.
    if (type == NavigationTypeLinkClicked)
        openExternally(url);
    else
        qDebug().noquote() << QStringLiteral("A story page navigation (type %1) was refused.").arg(int(type));
    return false;
}
