#pragma once

#include "storywindow.h"

#include <QUrl>

class QKeyEvent;
class QLineEdit;
class QPushButton;
class QWebEngineView;
class WebEnginePage;

// The window that shows one news story: a web view of the story's HTML with a
// find bar below it, opened by Ctrl+F (Command+F on macOS). Links open in the
// system browser, never in the view (WebEnginePage). The vendor's print
// button is taken out of the HTML before it is shown. The page is served to
// the view under a private address of its own (StoryContent), not handed
// over as a data address: those hold at most 2 MB, and stories may be larger.
class QWebViewEx : public StoryWindow
{
    Q_OBJECT
public:
    // The host in the print button's image address unless told otherwise.
    static const QString DEFAULT_IMAGE_HOST;

    explicit QWebViewEx(QWidget *parent = nullptr);
    ~QWebViewEx() override;

    void setHtml(const QString &html) override;
    void setImageHost(const QString &host) override;

    // The HTML without any copy of the vendor's print-button block, matched
    // exactly (letter case and line ends included) with this view's image host.
    QString removePrintBtn(const QString &html) const;
    // The block as the vendor's story pages carry it.
    static QString printButtonBlock(const QString &imageHost);

    QWebEngineView *webView() const { return m_view; }
    WebEnginePage *page() const { return m_page; }
    QWidget *findBar() const { return m_findBar; }
    QLineEdit *searchField() const { return m_searchField; }
    QPushButton *closeButton() const { return m_closeButton; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void onSearchTextChanged(const QString &text);

    // The address the view's current story is served under.
    QUrl m_contentUrl;
    QWebEngineView *m_view = nullptr;
    QWidget *m_findBar = nullptr;
    QLineEdit *m_searchField = nullptr;
    QPushButton *m_closeButton = nullptr;
    WebEnginePage *m_page = nullptr;
    QString m_imageHost;
};
