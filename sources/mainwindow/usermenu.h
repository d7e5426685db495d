#pragma once

#include <QObject>
#include <QString>
#include <QVector>

class QAction;
class QLabel;
class QMenu;
class QSlider;
class QWidget;
class Settings;

// The menu behind the window's settings button: the user's name, the profile
// editor, the application-wide preferences (theme, font size, how a chosen
// symbol opens, chart options, default chart tool, gridline opacity, Level II
// entry bar), the update actions, logout, reset and the version line. The
// preferences are global keys of the main settings file; a change that views
// must follow is announced with themeChanged(). GUI thread only.
class UserMenu : public QObject
{
    Q_OBJECT
public:
    // `window` parents the menu and its sub-menus.
    explicit UserMenu(QWidget *window);

    // Builds the menu. Loading the stored theme and font size announces
    // themeChanged() twice: connect first.
    void build();

    QMenu *menu() const { return m_menu; }
    void setUserName(const QString &name);
    // "Update Now" instead of "Check for updates" while an update waits.
    void setUpdateAvailable(bool available);
    // The slider's value between its bounds, 0 to 1; 0 before the menu is
    // built.
    float gridlineOpacity() const;
    QSlider *gridlineSlider() const { return m_gridlineSlider; }
    QLabel *gridlineLabel() const { return m_gridlineLabel; }

signals:
    void themeChanged();
    void editProfileRequested();
    void logoutRequested();
    void checkUpdatesTriggered();
    void updateNowTriggered();
    // The gridline slider moved (its value stored).
    void gridlineSliderChanged(int value);
    // The Level II entry-bar choice was stored.
    void level2EntryBarChanged();

private:
    QMenu *createSubMenu(const QString &title, QMenu *parentMenu);
    void createThemeMenu();
    void createFontSizeMenu();
    void createDefaultsMenu();
    void createChartMenu();
    void createGridlineSlider(QMenu *parentMenu);
    void createLevel2Menu();

    QWidget *m_window;
    Settings *m_settings = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_userNameAction = nullptr;
    QAction *m_checkUpdatesAction = nullptr;
    QAction *m_updateNowAction = nullptr;
    QSlider *m_gridlineSlider = nullptr;
    QLabel *m_gridlineLabel = nullptr;
    // " Stock Search" and " Stock Double Click": "Ask", then the entries of
    // the values 0 and 1; the "Set as default" boxes check one of them.
    QVector<QAction *> m_stockSearchActions;
    QVector<QAction *> m_stockDoubleClickActions;
};
