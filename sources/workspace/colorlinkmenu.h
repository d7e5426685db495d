#pragma once

#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QToolButton;

// The colour-link menu of a tab's header: one entry per link colour and
// "unlinked", on the header's link button, whose face shows the colour
// chosen. Choosing an entry only changes the face and reports the colour; no
// listing changes. GUI thread only.
class ColorLinkMenu : public QObject
{
    Q_OBJECT
public:
    // The menu goes on `button`; `tab` parents it.
    ColorLinkMenu(QToolButton *button, QWidget *tab);

    // Builds the menu and gives the button the face of `current`:
    // "unlinked" and unknown colours keep the face the button has.
    void build(const QString &current);
    QMenu *menu() const { return m_menu; }

signals:
    void colorChosen(const QString &color);

private:
    void choose(QAction *face, const QString &color);

    QToolButton *m_button;
    QWidget *m_tab;
    QMenu *m_menu = nullptr;
    // The button's face once "unlinked" was chosen: no icon, no text.
    QAction *m_blankAction = nullptr;
};
