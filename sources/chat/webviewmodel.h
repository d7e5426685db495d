#pragma once

#include <QObject>
#include <QVariant>

// What a chat view keeps between loads: its address and the scroll state of
// its message and contact lists. Every setter notifies, also for an
// unchanged value, so a view can re-apply a position it restores.
class WebviewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(QVariant chatScrollHeight READ chatScrollHeight WRITE setChatScrollHeight NOTIFY chatScrollHeightChanged)
    Q_PROPERTY(QVariant chatScrollY READ chatScrollY WRITE setChatScrollY NOTIFY chatScrollYChanged)
    Q_PROPERTY(QVariant contactScrollHeight READ contactScrollHeight WRITE setContactScrollHeight NOTIFY
                   contactScrollHeightChanged)
    Q_PROPERTY(QVariant contactScrollY READ contactScrollY WRITE setContactScrollY NOTIFY contactScrollYChanged)
public:
    WebviewModel();

    QVariant url() const { return m_url; }
    void setUrl(const QVariant &url);
    QVariant chatScrollHeight() const { return m_chatScrollHeight; }
    void setChatScrollHeight(const QVariant &height);
    QVariant chatScrollY() const { return m_chatScrollY; }
    void setChatScrollY(const QVariant &y);
    QVariant contactScrollHeight() const { return m_contactScrollHeight; }
    void setContactScrollHeight(const QVariant &height);
    QVariant contactScrollY() const { return m_contactScrollY; }
    void setContactScrollY(const QVariant &y);

signals:
    void urlChanged();
    void chatScrollHeightChanged();
    void chatScrollYChanged();
    void contactScrollHeightChanged();
    void contactScrollYChanged();

private:
    QVariant m_url;
    QVariant m_chatScrollHeight = 10;
    QVariant m_chatScrollY = 0;
    QVariant m_contactScrollHeight = 10;
    QVariant m_contactScrollY = 0;
};
