#include "storycontent.h"

#include <QBuffer>
#include <QDebug>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

const QByteArray StoryContent::SCHEME = QByteArrayLiteral("quorvane-story");

namespace {

// Before the engine starts: a scheme registered later is refused.
const struct Registration
{
    Registration() { StoryContent::registerScheme(); }
} registration;

} // namespace

void StoryContent::registerScheme()
{
    if (QWebEngineUrlScheme::schemeByName(SCHEME).name() == SCHEME)
        return;
    QWebEngineUrlScheme scheme(SCHEME);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    QWebEngineUrlScheme::registerScheme(scheme);
}

StoryContent::StoryContent(QObject *parent)
    : QWebEngineUrlSchemeHandler(parent)
{
}

QHash<QString, QByteArray> &StoryContent::pages()
{
    static QHash<QString, QByteArray> served;
    return served;
}

QUrl StoryContent::add(const QByteArray &html, QWebEngineProfile *profile)
{
    // One handler per profile, owned by it.
    if (profile && !profile->urlSchemeHandler(SCHEME))
        profile->installUrlSchemeHandler(SCHEME, new StoryContent(profile));
    static quint64 next = 0;
    const QString path = QString::number(++next);
    // The byte-order mark tells the engine the text is UTF-8: the content
    // type it is served with cannot carry a charset.
    pages().insert(path, QByteArrayLiteral("\xEF\xBB\xBF") + html);
    QUrl address;
    address.setScheme(QString::fromLatin1(SCHEME));
    address.setPath(path);
    return address;
}

void StoryContent::remove(const QUrl &address)
{
    if (address.scheme() == QLatin1String(SCHEME))
        pages().remove(address.path());
}

bool StoryContent::isStoryAddress(const QString &text)
{
    return text.startsWith(QLatin1String(SCHEME) + QLatin1Char(':'));
}

void StoryContent::requestStarted(QWebEngineUrlRequestJob *job)
{
    const auto found = pages().constFind(job->requestUrl().path());
    if (found == pages().constEnd()) {
        // The window went, or showed another story, while this one loaded.
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto *body = new QBuffer(job);
    body->setData(found.value());
    body->open(QIODevice::ReadOnly);
    job->reply(QByteArrayLiteral("text/html"), body);
}
