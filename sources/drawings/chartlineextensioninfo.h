#pragma once

#include <QObject>
#include <QString>

class QQmlContext;

// The QML model of the trend-line information panel ("trendLineInfoModel"):
// where it stands, on which side of its anchor, and the selected line's
// duration, bar count, change and angle. One per tab. The setters notify on
// every call. GUI thread only.
class ChartLineExtensionInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool visible READ isVisible WRITE setVisible NOTIFY visibleChanged)
    Q_PROPERTY(bool moveToLeft READ moveToLeft WRITE setMoveToLeft NOTIFY moveToLeftChanged)
    Q_PROPERTY(int x READ getX WRITE setX NOTIFY xChanged)
    Q_PROPERTY(int y READ getY WRITE setY NOTIFY yChanged)
    Q_PROPERTY(QString durationText READ durationText WRITE setDurationText NOTIFY durationTextChanged)
    Q_PROPERTY(QString barsText READ barsText WRITE setBarsText NOTIFY barsTextChanged)
    Q_PROPERTY(QString changePercentText READ changePercentText WRITE setChangePercentText NOTIFY
                   changePercentTextChanged)
    Q_PROPERTY(QString changePointsText READ changePointsText WRITE setChangePointsText NOTIFY
                   changePointsTextChanged)
    Q_PROPERTY(QString angleText READ angleText WRITE setAngleText NOTIFY angleTextChanged)
public:
    explicit ChartLineExtensionInfo(QObject *parent = nullptr);
    ~ChartLineExtensionInfo() override;

    // The context's "trendLineInfoModel", or a new panel owned by the context
    // when it has none (published by the caller).
    static ChartLineExtensionInfo *fromContext(QQmlContext *context);

    bool isVisible() const { return m_visible; }
    void setVisible(bool visible);
    bool moveToLeft() const { return m_moveToLeft; }
    void setMoveToLeft(bool moveToLeft);
    int getX() const { return m_x; }
    void setX(int x);
    int getY() const { return m_y; }
    void setY(int y);
    QString durationText() const { return m_durationText; }
    void setDurationText(const QString &text);
    QString barsText() const { return m_barsText; }
    void setBarsText(const QString &text);
    QString changePercentText() const { return m_changePercentText; }
    void setChangePercentText(const QString &text);
    QString changePointsText() const { return m_changePointsText; }
    void setChangePointsText(const QString &text);
    QString angleText() const { return m_angleText; }
    void setAngleText(const QString &text);

signals:
    void moveToLeftChanged();
    void visibleChanged();
    void durationTextChanged();
    void barsTextChanged();
    void changePercentTextChanged();
    void changePointsTextChanged();
    void angleTextChanged();
    void xChanged();
    void yChanged();

private:
    bool m_visible = false;
    bool m_moveToLeft = false;
    int m_x = 0;
    int m_y = 0;
    QString m_durationText;
    QString m_barsText;
    QString m_changePercentText;
    QString m_changePointsText;
    QString m_angleText;
};
