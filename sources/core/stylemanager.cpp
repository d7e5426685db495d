/*
 * Reads a theme file and hands its two parts on: the style sheet it names goes to the application
 * with scaled font sizes, and its properties go to the Style of each QML engine. The current theme
 * and font factor are static, so an engine that asks for its Style later starts from the same
 * state. Changing the theme or the factor reads the files again.
 */
#include "stylemanager.h"

#include <boundedxmlreader.h>

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QQmlEngine>
#include <QRegularExpression>

int StyleManager::mCurTheme = LightTheme;
float StyleManager::mFontFactor = 1.0f;
QMap<QQmlEngine *, QPointer<Style>> StyleManager::mStyles;

void StyleManager::init()
{
    qmlRegisterSingletonType<Style>("Style", 1, 0, "MyStyle", singletonProvider);
}

Style *StyleManager::singletonProvider(QQmlEngine *engine, QJSEngine *)
{
    cleanupStyles();
    const QPointer<Style> existing = mStyles.value(engine);
    if (existing)
        return existing;

    // No parent: the engine owns its singleton and deletes it with itself.
    auto *style = new Style;
    // Must come before loadTheme, which reaches the new Style only through this map. That call
    // also reloads the Styles of the other engines.
    mStyles.insert(engine, style);
    loadTheme(static_cast<AppTheme>(mCurTheme));
    // loadTheme passes on the properties but not the factor, so the new Style is given it here.
    style->setFontFactor(mFontFactor);
    return style;
}

void StyleManager::loadTheme(AppTheme theme)
{
    // Recorded before the file is read, so a later setFontFactor uses this theme even when loading
    // it stops early.
    mCurTheme = theme;
    const QDomDocument document = readTheme(theme);
    if (document.isNull())
        return;

    const QString css = getStylesheet(document);
    if (!css.isEmpty())
        applyStylesheet(applyFontFactor(css, mFontFactor));

    const QMap<QString, QString> properties = getProperties(document);
    // Without properties the Styles keep their previous ones, although the new style sheet may
    // already be applied.
    if (properties.isEmpty())
        return;
    cleanupStyles();
    for (const QPointer<Style> &style : qAsConst(mStyles))
        style->loadStyle(properties);
}

void StyleManager::setFontFactor(float factor)
{
    mFontFactor = factor;
    cleanupStyles();
    for (const QPointer<Style> &style : qAsConst(mStyles))
        style->setFontFactor(factor);

    // The style sheet is read afresh because scaling has to start from the sizes in the file: 10px
    // at factor 1.5 gives 15px, and a change to 2 must then give 20px, not 30px.
    const QDomDocument document = readTheme(static_cast<AppTheme>(mCurTheme));
    if (document.isNull())
        return;
    const QString css = getStylesheet(document);
    if (!css.isEmpty())
        applyStylesheet(applyFontFactor(css, factor));
}

float StyleManager::getFontFactor()
{
    return mFontFactor;
}

QDomDocument StyleManager::readTheme(AppTheme theme)
{
    // A relative path, so it is resolved against the working directory. For a value that is
    // neither theme it stays the directory itself, which does not open, and the result is a null
    // document.
    QString path = QStringLiteral("Resources/styles/");
    if (theme == DarkTheme)
        path += QStringLiteral("dark.theme");
    else if (theme == LightTheme)
        path += QStringLiteral("light.theme");

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QDomDocument();
    QDomDocument document;
    QString why;
    if (!BoundedXmlReader::parse(file.readAll(), &document, &why))
        qWarning().noquote() << QStringLiteral("The theme %1 cannot be read (%2)").arg(path, why);
    return document;
}

QString StyleManager::getStylesheet(const QDomDocument &document)
{
    const QString path = document.firstChildElement(QStringLiteral("Theme"))
                             .firstChildElement(QStringLiteral("CSSFile"))
                             .attribute(QStringLiteral("path"));
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return QString();
    QByteArray bytes = file.readAll();
    // The text ends at the first NUL byte, if there is one.
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return QString::fromUtf8(bytes);
}

QMap<QString, QString> StyleManager::getProperties(const QDomDocument &document)
{
    QMap<QString, QString> properties;
    const QDomNodeList elements = document.elementsByTagName(QStringLiteral("Property"));
    for (int i = 0; i < elements.size(); ++i) {
        const QDomElement element = elements.at(i).toElement();
        // Property elements count at any depth, and a repeated name keeps its last value.
        properties.insert(element.attribute(QStringLiteral("name")), element.attribute(QStringLiteral("value")));
    }
    return properties;
}

QString StyleManager::applyFontFactor(const QString &css, float factor)
{
    // Matches a declaration from "font" to its semicolon and captures the whole number before px
    // or pt: in "font-size: 12px;" that is 12.
    static const QRegularExpression fontSize(QStringLiteral("font([^;\\d])+(\\d+)(px|pt)([^;])*;"));

    QVector<QPair<int, int>> numbers;
    QRegularExpressionMatchIterator it = fontSize.globalMatch(css);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        numbers.append({match.capturedStart(2), match.capturedLength(2)});
    }

    QString result = css;
    // Back to front, so the positions of earlier numbers stay valid.
    for (int i = numbers.size() - 1; i >= 0; --i) {
        const auto [start, length] = numbers.at(i);
        // The cast drops the fraction: 11 at factor 1.5 is 16.5 and becomes 16.
        const int scaled = static_cast<int>(result.midRef(start, length).toInt() * factor);
        result.replace(start, length, QString::number(scaled));
    }
    return result;
}

// An engine deletes its Style with itself, which nulls the QPointer but leaves the map entry. The
// loops over mStyles call through each pointer unchecked, so this has to run before them.
void StyleManager::cleanupStyles()
{
    for (auto it = mStyles.begin(); it != mStyles.end();) {
        if (it.value().isNull())
            it = mStyles.erase(it);
        else
            ++it;
    }
}

void StyleManager::applyStylesheet(const QString &css)
{
    // Only a widget application has a style sheet to set; QML-only tools and
    // tests run on a plain QGuiApplication.
    if (auto *application = qobject_cast<QApplication *>(QCoreApplication::instance()))
        application->setStyleSheet(css);
}
