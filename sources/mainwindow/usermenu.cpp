/*
 * Builds the popup menu of preferences and account commands and ties its preference entries to
 * keys of the main settings file. build() opens the settings, then the create functions add the
 * sub-menus, read the stored values to set check marks and the slider, and connect handlers that
 * write a change back. Whether a mark is set before or after its handler is connected matters: set
 * before, building the menu writes nothing; set after, as for the font size, the stored choice is
 * applied through the handler itself. Handlers that also announce a change store it first, so a
 * listener that reads the settings finds the new value.
 */
#include "usermenu.h"

#include "qmenuex.h"
#include "windowsettingskeys.h"

#include <profile.h>
#include <settings.h>
#include <stylemanager.h>
#include <uiconstants.h>
#include <utilities.h>

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPair>
#include <QSlider>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>

namespace {
const QString USER_MENU_STYLE_SHEET = QStringLiteral(
    "QMenu {background-color: white; border: 1px solid rgb(200,200,200); width: 170px;}"
    "QMenu::item {color: black; background-color: transparent;}"
    "QMenu::item:selected {color: white; background-color: rgb(4,55,73);}"
    "QMenu::item:disabled {color: rgb(100,100,100);}"
    "QMenu::separator {height: 1px; background: rgb(200,200,200); margin-left: 0px; margin-right: 0px;}");

// Equal as single-precision values are: the difference at most a 100000th of
// the smaller one.
bool sameFactor(float a, float b)
{
    // The tolerance scales with the values: against 0.85, a stored 0.850001 gives about 0.1 on the
    // left and matches, while 0.85001 gives about 1 and does not. Zero matches only zero.
    return std::fabs(a - b) * 100000.f <= std::min(std::fabs(a), std::fabs(b));
}
}

// Only keeps the window; the menu, settings and slider pointers stay null until build() runs.
UserMenu::UserMenu(QWidget *window)
    : QObject(window)
    , m_window(window)
{
}

// Run it once, before anything that needs the menu's actions. The settings and the top menu have
// to exist before the create functions, which read the one and add to the other; the order of the
// calls is the order of the entries on screen.
void UserMenu::build()
{
    using namespace WindowSettingsKeys;
    m_settings = new Settings(Utilities::getMainSettingsFilePath(), this);
    m_menu = new QMenu(m_window);
    m_menu->setObjectName(QStringLiteral("userMenu"));
    m_menu->setStyleSheet(USER_MENU_STYLE_SHEET);
    m_menu->setLayoutDirection(Qt::RightToLeft);
    m_userNameAction = m_menu->addAction(Profile::instance()->getFullName());
    // Disabled, so it serves as a heading that cannot be picked; "Platform" and the version line
    // work the same way.
    m_userNameAction->setEnabled(false);
    QAction *editProfileAction = m_menu->addAction(QStringLiteral("Edit Profile"));
    connect(editProfileAction, &QAction::triggered, this, &UserMenu::editProfileRequested);
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("Platform"))->setEnabled(false);

    createThemeMenu();
    createFontSizeMenu();
    createDefaultsMenu();
    createChartMenu();
    createLevel2Menu();

    m_checkUpdatesAction = m_menu->addAction(QStringLiteral("Check for updates"));
    connect(m_checkUpdatesAction, &QAction::triggered, this, &UserMenu::checkUpdatesTriggered);
    m_updateNowAction = m_menu->addAction(QStringLiteral("Update Now"));
    connect(m_updateNowAction, &QAction::triggered, this, &UserMenu::updateNowTriggered);
    // Hidden until setUpdateAvailable(true) swaps it with "Check for updates"; one of the two is
    // visible at a time.
    m_updateNowAction->setVisible(false);
    QAction *logoutAction = m_menu->addAction(QStringLiteral("Logout"));
    connect(logoutAction, &QAction::triggered, this, &UserMenu::logoutRequested);
    QAction *resetAction = m_menu->addAction(QStringLiteral("Reset"));
    connect(resetAction, &QAction::triggered, this, [] { Utilities::resetApplication(); });
    QAction *versionAction = m_menu->addAction(QStringLiteral("Version: " QUORVANE_VERSION));
    versionAction->setEnabled(false);
}

void UserMenu::setUserName(const QString &name)
{
    // A name that arrives before build() is dropped here, and build() then takes the name from the
    // profile itself.
    if (m_userNameAction)
        m_userNameAction->setText(name);
}

// Call it only after build(), which creates both actions.
void UserMenu::setUpdateAvailable(bool available)
{
    m_updateNowAction->setVisible(available);
    m_checkUpdatesAction->setVisible(!available);
}

// addMenu() links the sub-menu into its parent but takes no ownership of it. The sub-menu is
// returned empty, for the caller to fill.
QMenu *UserMenu::createSubMenu(const QString &title, QMenu *parentMenu)
{
    auto *menu = new QMenuEx(title, parentMenu, m_window);
    menu->setStyleSheet(MENU_STYLE_SHEET);
    parentMenu->addMenu(menu);
    return menu;
}

// The entries react to triggered, which setChecked() does not emit, so the stored theme is loaded
// and announced by hand here. Picking the theme already in use still triggers, and so loads and
// announces it again.
void UserMenu::createThemeMenu()
{
    QMenu *menu = createSubMenu(QStringLiteral(" Themes"), m_menu);
    auto *group = new QActionGroup(menu);
    QAction *light = menu->addAction(QStringLiteral("Light Theme"));
    QAction *dark = menu->addAction(QStringLiteral("Dark Theme"));
    for (QAction *action : {light, dark}) {
        action->setCheckable(true);
        group->addAction(action);
    }
    menu->addSeparator();

    // A missing key means light; a stored text other than "light" means dark.
    const bool isLight = m_settings->value(THEME_KEY, QStringLiteral("light")).toString() == QLatin1String("light");
    StyleManager::loadTheme(isLight ? LightTheme : DarkTheme);
    (isLight ? light : dark)->setChecked(true);
    emit themeChanged();

    connect(light, &QAction::triggered, this, [this] {
        StyleManager::loadTheme(LightTheme);
        m_settings->setValue(THEME_KEY, QStringLiteral("light"));
        emit themeChanged();
    });
    connect(dark, &QAction::triggered, this, [this] {
        StyleManager::loadTheme(DarkTheme);
        m_settings->setValue(THEME_KEY, QStringLiteral("dark"));
        emit themeChanged();
    });
}

// The handlers are connected before the stored size is checked, so the final setChecked() runs the
// same path as a user's choice: it sets the factor, writes it back and emits themeChanged().
void UserMenu::createFontSizeMenu()
{
    static const QVector<QPair<float, QString>> sizes = {
        {0.7f, QStringLiteral("Extra Small")}, {0.85f, QStringLiteral("Small")}, {1.0f, QStringLiteral("Normal")},
        {1.15f, QStringLiteral("Large")},      {1.3f, QStringLiteral("Extra Large")},
    };
    QMenu *menu = createSubMenu(QStringLiteral(" Font Size"), m_menu);
    auto *group = new QActionGroup(menu);
    QVector<QAction *> entries;
    for (const auto &size : sizes) {
        QAction *action = menu->addAction(size.second);
        action->setCheckable(true);
        group->addAction(action);
        const float factor = size.first;
        connect(action, &QAction::toggled, this, [this, factor](bool checked) {
            // Going from Small to Large toggles both entries; only the one being checked acts, so
            // a change is applied once.
            if (!checked)
                return;
            StyleManager::setFontFactor(factor);
            m_settings->setValue(WindowSettingsKeys::FONT_FACTOR, static_cast<double>(factor));
            emit themeChanged();
        });
        entries.append(action);
    }
    const float stored = m_settings->value(WindowSettingsKeys::FONT_FACTOR, 1.0).toFloat();
    // Index 2 is Normal, 1.0, and must follow if the list is reordered. It stands when no entry
    // matches: a stored 0.9 ends up as Normal, and the handler overwrites it with 1.0.
    QAction *chosen = entries.at(2);
    for (int i = 0; i < sizes.size(); ++i) {
        if (sameFactor(sizes.at(i).first, stored)) {
            chosen = entries.at(i);
            break;
        }
    }
    chosen->setChecked(true);
}

void UserMenu::createDefaultsMenu()
{
    QMenu *defaults = createSubMenu(QStringLiteral(" Defaults"), m_menu);
    // Builds one exclusive group of choices for a key. It needs three texts, as the handler for
    // opening the menu reaches up to index 2.
    const auto addChoices = [this, defaults](const QString &title, const QString &key, const QStringList &texts) {
        QMenu *menu = createSubMenu(title, defaults);
        auto *group = new QActionGroup(menu);
        const int stored = m_settings->value(key, -1).toInt();
        QVector<QAction *> actions;
        for (int i = 0; i < texts.size(); ++i) {
            // The first text, "Ask", stores -1, the second 0 and the third 1. A missing key reads
            // as -1 and so shows "Ask".
            const int value = i - 1;
            QAction *action = menu->addAction(texts.at(i));
            action->setCheckable(true);
            group->addAction(action);
            // Done before the connection below, so showing the stored choice does not write it
            // back. A stored 5 matches no entry and leaves the group unmarked.
            action->setChecked(value == stored);
            connect(action, &QAction::toggled, this, [this, key, value](bool checked) {
                if (checked)
                    m_settings->setValue(key, value);
            });
            actions.append(action);
        }
        // The "Set as default" boxes store a choice behind the menu's back:
        // the menu shows the stored one when it opens, writing nothing.
        connect(menu, &QMenu::aboutToShow, this, [this, key, actions] {
            const int value = m_settings->value(key, -1).toInt();
            // value + 1 is used as an index, so only -1 to 1 may pass, giving 0 to 2; with another
            // value the marks stay as they are.
            if (value < -1 || value > 1)
                return;
            const QSignalBlocker blocker(actions.at(value + 1));
            actions.at(value + 1)->setChecked(true);
        });
        return actions;
    };
    m_stockSearchActions =
        addChoices(QStringLiteral(" Stock Search"), WindowSettingsKeys::STOCK_SEARCH_OPEN_NEW_TAB,
                   {QStringLiteral("Ask"), QStringLiteral("Replace"), QStringLiteral("Open In New Tab")});
    m_stockDoubleClickActions =
        addChoices(QStringLiteral(" Stock Double Click"), WindowSettingsKeys::WATCHLIST_SYMBOL_OPEN_NEW_TAB,
                   {QStringLiteral("Ask"), QStringLiteral("Show Existing Tab"), QStringLiteral("Open In New Tab")});
}

void UserMenu::createChartMenu()
{
    struct Option {
        QString text;
        QString key;
        bool byDefault;
    };
    static const QVector<Option> options = {
        {QStringLiteral("Fixed candle width"), QStringLiteral("userSettings/fixedCandleWidth"), false},
        {QStringLiteral("Show empty candles"), QStringLiteral("userSettings/showEmptyCandles"), true},
        {QStringLiteral("Preserve zoom"), QStringLiteral("userSettings/preserveZoom"), true},
        {QStringLiteral("Draw candle borders"), QStringLiteral("userSettings/candleBorder"), false},
        {QStringLiteral("Cursor cross lines"), QStringLiteral("userSettings/cursorCrossLines"), true},
        {QStringLiteral("Limit zoom"), QStringLiteral("userSettings/limitChartZoom"), true},
    };
    QMenu *menu = createSubMenu(QStringLiteral(" Chart"), m_menu);
    for (const auto &option : options) {
        QAction *action = menu->addAction(option.text);
        action->setCheckable(true);
        const QString key = option.key;
        // Checked before the handler is connected: a key that was never set stays absent, and its
        // default applies, until the user toggles the entry.
        action->setChecked(m_settings->value(key, option.byDefault).toBool());
        connect(action, &QAction::toggled, this, [this, key](bool checked) {
            m_settings->setValue(key, checked);
            emit themeChanged();
        });
    }

    QMenu *tools = createSubMenu(QStringLiteral(" Default Tool"), menu);
    auto *group = new QActionGroup(tools);
    const int storedTool = m_settings->value(WindowSettingsKeys::DEFAULT_TOOL, 0).toInt();
    const QStringList toolNames = {QStringLiteral("Cursor Tool"), QStringLiteral("Zoom Tool")};
    // The position in the list is the stored value, 0 for the cursor and 1 for the zoom tool, so
    // reordering the names would change what a saved setting means.
    for (int value = 0; value < toolNames.size(); ++value) {
        QAction *action = tools->addAction(toolNames.at(value));
        action->setCheckable(true);
        group->addAction(action);
        action->setChecked(value == storedTool);
        connect(action, &QAction::toggled, this, [this, value](bool checked) {
            // Stored without a signal, unlike the chart options above, which emit themeChanged().
            if (checked)
                m_settings->setValue(WindowSettingsKeys::DEFAULT_TOOL, value);
        });
    }

    createGridlineSlider(createSubMenu(QStringLiteral(" Gridline opacity"), menu));
}

void UserMenu::createGridlineSlider(QMenu *parentMenu)
{
    auto *holder = new QWidget(parentMenu);
    holder->setMaximumHeight(20);
    auto *row = new QHBoxLayout(holder);
    row->setSpacing(10);
    row->setContentsMargins(10, 0, 5, 0);
    m_gridlineSlider = new QSlider(Qt::Horizontal, holder);
    m_gridlineSlider->setObjectName(QStringLiteral("gridlineSlider"));
    m_gridlineSlider->setRange(0, 100);
    // With tracking on, valueChanged comes during the drag and not just on release, so the setting
    // and the label follow the handle.
    m_gridlineSlider->setTracking(true);
    // In a right-to-left layout a horizontal slider has its minimum on the right; inverting it
    // puts the minimum back on the left.
    m_gridlineSlider->setInvertedAppearance(true);
    m_gridlineLabel = new QLabel(holder);
    m_gridlineLabel->setObjectName(QStringLiteral("gridlineLabel"));
    m_gridlineLabel->setAlignment(Qt::AlignCenter);
    // Wide enough for the longest text, so the slider beside it keeps its length as the value goes
    // from 9% to 10% or 100%.
    m_gridlineLabel->setFixedWidth(m_gridlineLabel->fontMetrics().horizontalAdvance(QStringLiteral("100%")));
    row->addWidget(m_gridlineSlider);
    row->addWidget(m_gridlineLabel);

    // Text that is no number reads as 0.
    const float opacity = qBound(0.f, m_settings->value(WindowSettingsKeys::GRIDLINE_OPACITY, 0).toFloat(), 1.f);
    // Rounded, not cut: 0.53 read back as a float is a hair below 0.53 and
    // would come back as 52.
    m_gridlineSlider->setValue(qRound(opacity * float(m_gridlineSlider->maximum() - m_gridlineSlider->minimum()))
                               + m_gridlineSlider->minimum());
    // Set by hand because the handler that updates the label is connected only below; the initial
    // value therefore writes no setting and emits no signal.
    m_gridlineLabel->setText(QString::number(m_gridlineSlider->value()) + QLatin1Char('%'));
    connect(m_gridlineSlider, &QSlider::valueChanged, this, [this](int value) {
        const float stored = Utilities::normalize(value, m_gridlineSlider->minimum(), m_gridlineSlider->maximum());
        m_settings->setValue(WindowSettingsKeys::GRIDLINE_OPACITY, static_cast<double>(stored));
        m_gridlineLabel->setText(QString::number(m_gridlineSlider->value()) + QLatin1Char('%'));
    });
    // Connected after the handler that stores the value. Slots run in the order of connection, so
    // whoever hears this signal finds the setting and the label already updated.
    connect(m_gridlineSlider, &QSlider::valueChanged, this, &UserMenu::gridlineSliderChanged);

    auto *action = new QWidgetAction(parentMenu);
    // The action takes ownership of the holder, and with it of the slider and the label.
    action->setDefaultWidget(holder);
    parentMenu->addAction(action);
}

void UserMenu::createLevel2Menu()
{
    QMenu *menu = createSubMenu(QStringLiteral(" Level 2"), m_menu);
    QAction *hide = menu->addAction(QStringLiteral("Hide Level Book Entry Bar"));
    hide->setCheckable(true);
    hide->setChecked(m_settings->value(WindowSettingsKeys::HIDE_LEVEL2_ENTRY_BAR, false).toBool());
    connect(hide, &QAction::toggled, this, [this](bool checked) {
        m_settings->setValue(WindowSettingsKeys::HIDE_LEVEL2_ENTRY_BAR, checked);
        // Emitted after the write, so a listener can read the new choice from the settings.
        emit level2EntryBarChanged();
    });
}

// Reads the live slider, not the settings, so it already gives the new value to a slot called
// while the slider moves.
float UserMenu::gridlineOpacity() const
{
    if (!m_gridlineSlider)
        return 0.0f;
    return Utilities::normalize(m_gridlineSlider->value(), m_gridlineSlider->minimum(), m_gridlineSlider->maximum());
}
