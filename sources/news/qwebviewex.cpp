/*
 * Shows a story by storing its HTML as bytes with StoryContent and loading the address that comes
 * back. The window and the stored bytes are tied only by m_contentUrl, so replacing the story and
 * destroying the window both release the entry behind it. The find bar works through the search
 * field's text: each change of text starts a new search in the view, whether it comes from typing
 * or from the close button.
 */
#include "qwebviewex.h"

#include "storycontent.h"
#include "webenginepage.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEngineView>

const QString QWebViewEx::DEFAULT_IMAGE_HOST = QStringLiteral("www.quotemedia.com");

QWebViewEx::QWebViewEx(QWidget *parent)
    : StoryWindow(parent)
    , m_view(new QWebEngineView(this))
    , m_findBar(new QWidget(this))
    , m_searchField(new QLineEdit(m_findBar))
    , m_closeButton(new QPushButton(m_findBar))
    , m_page(new WebEnginePage())
    , m_imageHost(DEFAULT_IMAGE_HOST)
{
    // The view does not take the page over: the window deletes it.
    m_view->setPage(m_page);

    m_closeButton->setIcon(QIcon(QPixmap(QStringLiteral("Resources/Icons/close_tab_big.png"))
                                     .scaled(11, 11, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
    m_closeButton->setFlat(true);

    auto *barLayout = new QHBoxLayout(m_findBar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(0);
    barLayout->addWidget(m_searchField);
    barLayout->addWidget(m_closeButton);
    barLayout->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_findBar, 0);

    // editingFinished also fires when the field loses focus, so a click into the story hides the
    // bar. The text is kept; the close button is what clears it.
    connect(m_searchField, &QLineEdit::editingFinished, m_findBar, &QWidget::hide);
    connect(m_searchField, &QLineEdit::returnPressed, m_findBar, &QWidget::hide);
    connect(m_searchField, &QLineEdit::textChanged, this, &QWebViewEx::onSearchTextChanged);
    connect(m_closeButton, &QPushButton::pressed, this, [this] {
        m_findBar->hide();
        // Clearing removes the highlight through textChanged("").
        m_searchField->clear();
    });
    connect(m_view, &QWebEngineView::titleChanged, this, [this](const QString &title) {
        // A story without a title of its own is named by its address, which
        // says nothing to the user.
        if (!title.isEmpty() && !StoryContent::isStoryAddress(title))
            setWindowTitle(title);
    });

    setWindowTitle(tr("News"));
    resize(760, 620);
    m_findBar->hide();
}

QWebViewEx::~QWebViewEx()
{
    // The page must go before the view that shows it.
    m_view->setPage(nullptr);
    delete m_page;
    // The stored pages outlive the window, so without this the story's bytes would stay in memory
    // for the rest of the run.
    StoryContent::remove(m_contentUrl);
}

QString QWebViewEx::printButtonBlock(const QString &imageHost)
{
    // The block is searched for as one string, so every tab and line end counts: seven tabs before
    // the inner lines, six before the closing cell.
    const QString crlf = QStringLiteral("\r\n");
    const QString tabs6(6, QLatin1Char('\t'));
    const QString tabs7(7, QLatin1Char('\t'));
    return QStringLiteral("<td align=\"right\" style=\"font: bold 11px tahoma, verdana;\">") + crlf + tabs7
        + QStringLiteral("<a href=\"javascript:window.print()\" class=\"buttonlinks\">") + crlf + tabs7
        + QStringLiteral("<img src=\"http://%1/quotetools/images/printer.gif\" alt=\"Print\" title=\"Print\" "
                         "border=\"0\" />")
              .arg(imageHost)
        + crlf + tabs7 + QStringLiteral("</a>") + crlf + tabs6 + QStringLiteral("</td>");
}

QString QWebViewEx::removePrintBtn(const QString &html) const
{
    QString result = html;
    return result.remove(printButtonBlock(m_imageHost), Qt::CaseSensitive);
}

// Takes effect with the next setHtml(); the story on show is not stripped again.
void QWebViewEx::setImageHost(const QString &host)
{
    m_imageHost = host;
}

void QWebViewEx::setHtml(const QString &html)
{
    // A new address for every story: the engine never shows an older one
    // from its cache.
    StoryContent::remove(m_contentUrl);
    // The handler that answers the address is installed per profile, so it has to be the profile
    // of the page that loads it.
    m_contentUrl = StoryContent::add(removePrintBtn(html).toUtf8(), m_page->profile());
    m_page->expectOwnContent();
    m_view->load(m_contentUrl);
}

void QWebViewEx::onSearchTextChanged(const QString &text)
{
    // An empty search drops the highlight of the previous term; when the field was cleared,
    // nothing more is done.
    m_view->findText(QString());
    if (!text.isEmpty())
        m_view->findText(text);
}

void QWebViewEx::keyPressEvent(QKeyEvent *event)
{
    // Only the Control bit is tested, so Ctrl+Shift+F opens the bar too.
    if (event->key() == Qt::Key_F && (event->modifiers() & Qt::ControlModifier)) {
        m_findBar->show();
        m_searchField->setFocus(Qt::OtherFocusReason);
    }
    // Every key ends here; none reaches the base class.
    event->accept();
}
