#pragma once

#include <QWebEnginePage>

// The page of a story window. Stories are the vendor's HTML: no script of
// theirs runs, and no link opens inside the view. A link the user follows
// goes to the system browser when it is an http or https address, and is
// refused with a log line otherwise; so is one that asks for a new window.
// Only the content handed to setHtml is shown.
class WebEnginePage : public QWebEnginePage
{
public:
    WebEnginePage();
    explicit WebEnginePage(QObject *parent);

    // The next main-frame load is the view's own content (setHtml).
    void expectOwnContent() { m_ownContentPending = true; }

    // Hands a followed link out: http and https to the system browser, any
    // other scheme is logged and dropped. Returns whether it was handed out.
    static bool openExternally(const QUrl &url);

protected:
    QWebEnginePage *createWindow(WebWindowType type) override;
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

private:
    void configure();

    bool m_ownContentPending = false;
    // A page made for a link that asked for a new window: it exists only to
    // hand that link on, and goes once it has.
    bool m_forwardingOnly = false;
};
