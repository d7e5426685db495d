#pragma once

#include <QString>
#include <QWidget>

class MainWindowBase;
class NewsController;
class QCloseEvent;
class QQmlContext;
class QQuickItem;
class QQuickWidget;

// A window of its own for one news scan, showing the component "newsscan"
// over the scan of that title. The main window shows detached scans in its
// undocked windows instead; this class is kept for callers that want a bare
// scan window.
class NewsScanWidget : public QWidget
{
    Q_OBJECT
public:
    NewsScanWidget(const QString &title, MainWindowBase *window, NewsController *controller,
                   QWidget *parent = nullptr);

    QQuickWidget *getQuickWidget() const { return m_view; }
    QQuickItem *scanItem() const { return m_item; }

signals:
    void closeSignal(QString title);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    NewsController *m_controller;
    QQuickWidget *m_view = nullptr;
    QQuickItem *m_item = nullptr;
    QQmlContext *m_context = nullptr;
    QString m_title;
};
