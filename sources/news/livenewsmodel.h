#pragma once

#include <QObject>
#include <QVariant>

// What a live news view keeps of itself: the address it shows and where it
// is scrolled to. Every setter announces the value, changed or not.
class LiveNewsModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariant url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(QVariant scrollHeight READ scrollHeight WRITE setScrollHeight NOTIFY scrollHeightChanged)
    Q_PROPERTY(QVariant scrollY READ scrollY WRITE setScrollY NOTIFY scrollYChanged)
public:
    LiveNewsModel();

    QVariant url() const { return m_url; }
    void setUrl(const QVariant &url);
    QVariant scrollHeight() const { return m_scrollHeight; }
    void setScrollHeight(const QVariant &scrollHeight);
    QVariant scrollY() const { return m_scrollY; }
    void setScrollY(const QVariant &scrollY);

signals:
    void urlChanged();
    void scrollHeightChanged();
    void scrollYChanged();

private:
    QVariant m_url;
    QVariant m_scrollHeight = 10;
    QVariant m_scrollY = 0;
};
