#pragma once

#include "style.h"

#include <QDomDocument>
#include <QMap>
#include <QPointer>
#include <QString>

class QJSEngine;
class QQmlEngine;

enum AppTheme { LightTheme = 1, DarkTheme = 2 };

// Applies the light or dark theme and the user's font factor to the widgets
// (application style sheet) and to every QML engine (one Style each).
// GUI thread only.
class StyleManager
{
public:
    StyleManager() = delete;

    // Registers the "MyStyle" singleton (module "Style" 1.0); before any QML loads.
    static void init();
    static Style *singletonProvider(QQmlEngine *engine, QJSEngine *scriptEngine);

    static void loadTheme(AppTheme theme);
    static void setFontFactor(float factor);
    static float getFontFactor();

    static QDomDocument readTheme(AppTheme theme);
    static QString getStylesheet(const QDomDocument &document);
    static QMap<QString, QString> getProperties(const QDomDocument &document);
    static QString applyFontFactor(const QString &css, float factor);
    static void cleanupStyles();

private:
    static void applyStylesheet(const QString &css);

    static int mCurTheme;
    static float mFontFactor;
    static QMap<QQmlEngine *, QPointer<Style>> mStyles;
};
