#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class ChartTextExtension;
class QQmlContext;

// The QML model of the in-place text editor ("textEditor"): where it opens
// over its label, its size and font, the label's text, and whether the text
// opens selected. It edits one label at a time (its owner); the editor view
// writes each change back with updateOwnerText and lets go with
// deselectOwner. One per tab. The setters notify on every call. GUI thread only.
class ChartTextExtensionEditor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool visible READ isVisible WRITE setVisible NOTIFY visibleChanged)
    Q_PROPERTY(bool selectAll READ selectAll WRITE setSelectAll NOTIFY selectAllChanged)
    Q_PROPERTY(float x READ getX WRITE setX NOTIFY xChanged)
    Q_PROPERTY(float y READ getY WRITE setY NOTIFY yChanged)
    Q_PROPERTY(float width READ getWidth WRITE setWidth NOTIFY widthChanged)
    Q_PROPERTY(float height READ getHeight WRITE setHeight NOTIFY heightChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString textFont READ textFont WRITE setTextFont NOTIFY textFontChanged)
    Q_PROPERTY(int fontSize READ fontSize WRITE setFontSize NOTIFY fontSizeChanged)
public:
    explicit ChartTextExtensionEditor(QObject *parent = nullptr);
    ~ChartTextExtensionEditor() override;

    // The context's "textEditor", or a new editor owned by the context when
    // it has none (published by the caller).
    static ChartTextExtensionEditor *fromContext(QQmlContext *context, const QString &family, int pixelSize);

    // One undo step per call; nothing without an owner.
    Q_INVOKABLE void updateOwnerText(QString newText);
    // The owner becomes NotSelected and stays the owner.
    Q_INVOKABLE void deselectOwner();

    void setOwner(ChartTextExtension *owner);
    ChartTextExtension *getOwner() const;

    bool isVisible() const { return m_visible; }
    void setVisible(bool visible);
    bool selectAll() const { return m_selectAll; }
    void setSelectAll(bool selectAll);
    float getX() const { return m_x; }
    void setX(float x);
    float getY() const { return m_y; }
    void setY(float y);
    float getWidth() const { return m_width; }
    void setWidth(float width);
    float getHeight() const { return m_height; }
    void setHeight(float height);
    QString text() const { return m_text; }
    void setText(const QString &text);
    QString textFont() const { return m_textFont; }
    void setTextFont(const QString &family);
    int fontSize() const { return m_fontSize; }
    void setFontSize(int pixels);

signals:
    void selectAllChanged();
    void visibleChanged();
    void xChanged();
    void yChanged();
    void widthChanged();
    void heightChanged();
    void textChanged();
    void textFontChanged();
    void fontSizeChanged();

private:
    bool m_visible = false;
    bool m_selectAll = false;
    float m_x = 0;
    float m_y = 0;
    float m_width = 0;
    float m_height = 0;
    QString m_text;
    QString m_textFont;
    int m_fontSize = 0;
    // The label may go (undo, a symbol change) while the editor lives.
    QPointer<ChartTextExtension> m_owner;
};
