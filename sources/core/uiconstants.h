#pragma once

#include <QString>

const QString NEW_TAB_TITLE = QStringLiteral("New Tab");
const QString US_DATE_TIME_FORMAT = QStringLiteral("   MM/dd/yyyy hh:mm:ss AP");
const QString EU_DATE_TIME_FORMAT = QStringLiteral("   dd/MM/yyyy hh:mm:ss");
const QString DAY_TIME_FORMAT_KEY = QStringLiteral("daytimeFormat");
// The colour theme, "light" or "dark"; start-up writes "light" on a first run.
const QString THEME_KEY = QStringLiteral("userSettings/theme");
// Colours are written rgb(): Qt reads rgba() without an alpha value as the
// same opaque colour, but logs a warning (QCssParser::parseColorValue) each
// time the sheet is applied.
const QString MENU_STYLE_SHEET = QStringLiteral(
    "QMenu {background-color: white;border: 1px solid rgb(200,200,200);}"
    "QMenu::item {height: 22px;padding: 0px 50px 0px 10px;}"
    "QMenu::item:selected {color: white;background-color: rgb(4,55,73);}"
    "QMenu::indicator {width: 15px;height: 15px;}");
