#include "chartcontroller.h"

#include <peruserfile.h>
#include <profile.h>
#include <settings.h>
#include <utilities.h>

#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QDomElement>
#include <QDomNodeList>
#include <QFile>
#include <QUndoCommand>
#include <QUndoStack>

QString kChartFilename;

namespace {

const QString kRootElement = QStringLiteral("charts");
const QString kDefaultColor = QStringLiteral("defaultColor");
const QString kChartElement = QStringLiteral("chart");
const QString kSymbol = QStringLiteral("symbol");
const QString kIndicatorElement = QStringLiteral("indicator");
const QString kExtensionElement = QStringLiteral("extension");
const QString kDefaultsRoot = QStringLiteral("indicators");

// Removes the first entry that is this very object; false when there is none.
template<class T>
bool removeSame(QVector<QSharedPointer<T>> &list, const QSharedPointer<T> &item)
{
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i) == item) {
            list.remove(i);
            return true;
        }
    }
    return false;
}

} // namespace

ChartController::Data::Data()
    : undoStack(new QUndoStack)
{
}

ChartController::ChartController(QObject *parent)
    : QObject(parent)
    , m_defaultToolColor(QStringLiteral("#0000ff"))
{
    kChartFilename = Profile::instance()->getProfileUsername() + QStringLiteral("_charts.xml");
    Utilities::moveToNewLocation(kChartFilename);
    // The defaults first: loading the file compares each symbol's indicators with them.
    loadDefaultIndicators();
    loadAll();
}

ChartController::~ChartController()
{
    // The last changes before the event loop stopped are not dropped.
    if (m_savePending)
        save();
}

ChartController::Data &ChartController::entry(const QString &symbol)
{
    auto it = m_data.find(symbol);
    if (it == m_data.end())
        it = m_data.insert(symbol, Data());
    return it.value();
}

void ChartController::connectItem(QObject *item)
{
    connect(item, SIGNAL(updated()), this, SLOT(saveAll()), Qt::UniqueConnection);
}

void ChartController::disconnectItem(QObject *item)
{
    disconnect(item, SIGNAL(updated()), this, SLOT(saveAll()));
}

void ChartController::addExtension(const QString &symbol, ChartExtensionDataPtr ext)
{
    if (symbol.isEmpty() || !ext)
        return;
    entry(symbol).extensions.append(ext);
    queueSave();
    connectItem(ext.data());
    emit extensionAdded(symbol, ext);
}

void ChartController::removeExtension(const QString &symbol, ChartExtensionDataPtr ext)
{
    if (symbol.isEmpty() || !ext)
        return;
    if (!removeSame(entry(symbol).extensions, ext))
        return;
    queueSave();
    disconnectItem(ext.data());
    emit extensionRemoved(symbol, ext);
}

QVector<ChartExtensionDataPtr> ChartController::getExtensions(const QString &symbol) const
{
    const auto it = m_data.constFind(symbol);
    return it == m_data.constEnd() ? QVector<ChartExtensionDataPtr>() : it->extensions;
}

void ChartController::addIndicator(const QString &symbol, TIDataStoragePtr indicator)
{
    if (symbol.isEmpty() || !indicator)
        return;
    Data &data = entry(symbol);
    data.indicators.append(indicator);
    data.followsDefaults = isEqualToDefaultIndicators(symbol);
    queueSave();
    connectItem(indicator.data());
    emit indicatorAdded(symbol, indicator);
}

void ChartController::removeIndicator(const QString &symbol, TIDataStoragePtr indicator)
{
    if (symbol.isEmpty() || !indicator)
        return;
    Data &data = entry(symbol);
    if (!removeSame(data.indicators, indicator))
        return;
    data.followsDefaults = isEqualToDefaultIndicators(symbol);
    queueSave();
    disconnectItem(indicator.data());
    emit indicatorRemoved(symbol, indicator);
}

QVector<TIDataStoragePtr> ChartController::getIndicators(const QString &symbol, bool reset)
{
    auto it = m_data.constFind(symbol);
    QVector<TIDataStoragePtr> result = it == m_data.constEnd() ? QVector<TIDataStoragePtr>() : it->indicators;

    if (reset) {
        // Announced before the list is emptied, from a copy: a receiver may
        // call back into the controller.
        entry(symbol);
        for (const TIDataStoragePtr &item : qAsConst(result))
            emit indicatorRemoved(symbol, item);
        Data &data = entry(symbol);
        for (const TIDataStoragePtr &item : qAsConst(data.indicators))
            disconnectItem(item.data());
        data.indicators.clear();
    }

    it = m_data.constFind(symbol);
    if (!result.isEmpty() && it != m_data.constEnd() && !it->followsDefaults)
        return result;

    entry(symbol).followsDefaults = true;
    QVector<TIDataStoragePtr> copies;
    copies.reserve(m_defaultIndicators.size());
    for (const TIDataStoragePtr &item : qAsConst(m_defaultIndicators)) {
        TIDataStoragePtr copy(new TIDataStorage);
        copy->copyFrom(item.data());
        copies.append(copy);
    }
    return copies;
}

bool ChartController::isEqualToDefaultIndicators(const QString &symbol) const
{
    const auto it = m_data.constFind(symbol);
    const QVector<TIDataStoragePtr> own = it == m_data.constEnd() ? QVector<TIDataStoragePtr>() : it->indicators;
    if (own.size() != m_defaultIndicators.size())
        return false;
    // Entry by entry and in order: a list that only matches the defaults in
    // some other arrangement ([A, A] against [A, B]) would come back as the
    // defaults after a restart, since a symbol that follows them stores none.
    for (int i = 0; i < own.size(); ++i) {
        if (!own.at(i)->isEqualTo(m_defaultIndicators.at(i).data()))
            return false;
    }
    return true;
}

void ChartController::executeCommand(const QString &symbol, QUndoCommand *command)
{
    if (!command)
        return;
    if (symbol.isEmpty()) {
        delete command;
        return;
    }
    entry(symbol).undoStack->push(command);
}

void ChartController::undo(const QString &symbol)
{
    const auto it = m_data.constFind(symbol);
    if (!symbol.isEmpty() && it != m_data.constEnd())
        it->undoStack->undo();
}

void ChartController::redo(const QString &symbol)
{
    const auto it = m_data.constFind(symbol);
    if (!symbol.isEmpty() && it != m_data.constEnd())
        it->undoStack->redo();
}

QString ChartController::defaultIndicatorsKey() const
{
    return Profile::instance()->getProfileUsername() + QStringLiteral("/indicators");
}

void ChartController::saveIndicatorsAsDefault(const QString &symbol)
{
    Settings settings(Utilities::getMainSettingsFilePath());
    m_defaultIndicators.clear();

    const QVector<TIDataStoragePtr> own = entry(symbol).indicators;
    if (own.isEmpty()) {
        settings.setValue(defaultIndicatorsKey(), QString(QLatin1String("")));
    } else {
        QDomDocument document;
        QDomElement root = document.createElement(kDefaultsRoot);
        document.appendChild(root);
        for (const TIDataStoragePtr &item : own) {
            QDomElement element = document.createElement(kIndicatorElement);
            item->save(document, element);
            root.appendChild(element);
            // Read back, so the default set shares nothing with the symbol's list.
            m_defaultIndicators.append(TIDataStorage::load(element));
        }
        settings.setValue(defaultIndicatorsKey(), document.toString(-1));
    }

    entry(symbol).followsDefaults = true;
    emit reloadIndicators();
}

void ChartController::setChartDefaultToolColor(const QColor &color)
{
    m_defaultToolColor = color;
}

void ChartController::saveAll(bool queue)
{
    if (queue)
        queueSave();
    else
        save();
}

void ChartController::queueSave()
{
    if (m_savePending)
        return;
    m_savePending = true;
    QMetaObject::invokeMethod(this, "save", Qt::QueuedConnection);
}

QString ChartController::chartsFilePath() const
{
    return Utilities::getSaveLocation() + QDir::separator() + kChartFilename;
}

void ChartController::loadDefaultIndicators()
{
    const Settings settings(Utilities::getMainSettingsFilePath());
    const QString text = settings.value(defaultIndicatorsKey(), QVariant()).toString();
    if (text.isEmpty())
        return;
    QDomDocument document;
    QString message;
    int line = 0;
    int column = 0;
    if (!document.setContent(text, &message, &line, &column)) {
        qWarning().noquote() << QStringLiteral("The default chart indicators (setting %1) are not a well-formed document "
                                               "(%2 at line %3, column %4); charts start without default indicators")
                                    .arg(defaultIndicatorsKey(), message)
                                    .arg(line)
                                    .arg(column);
        return;
    }
    const QDomNodeList elements = document.elementsByTagName(kIndicatorElement);
    m_defaultIndicators.reserve(elements.size());
    for (int i = 0; i < elements.size(); ++i)
        m_defaultIndicators.append(TIDataStorage::load(elements.at(i).toElement()));
}

void ChartController::loadAll()
{
    Utilities::checkSaveLocation();
    const QString path = chartsFilePath();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCritical().noquote() << QStringLiteral("Failed to open charts file to load with error: ") + file.errorString();
        // A file that is there but cannot be read would be replaced by the
        // next save: it is kept aside instead.
        if (file.exists())
            PerUserFile::setAside(path, file.errorString());
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();

    QDomDocument document;
    QString message;
    int line = 0;
    int column = 0;
    if (!document.setContent(bytes, &message, &line, &column)) {
        const QString why = QStringLiteral("not well-formed XML (%1 at line %2, column %3)").arg(message).arg(line).arg(column);
        // Kept aside: the next save would otherwise replace every drawing in it.
        const QString keptAs = PerUserFile::setAside(path, why);
        qCritical().noquote() << QStringLiteral("The charts file %1 is %2; %3, and charts start empty")
                                     .arg(path, why,
                                          keptAs.isEmpty() ? QStringLiteral("it could not be set aside")
                                                           : QStringLiteral("it was kept as %1").arg(keptAs));
        return;
    }

    const QDomElement root = document.documentElement();
    const QString colorName = root.attribute(kDefaultColor);
    if (!colorName.isEmpty()) {
        const QColor color(colorName);
        if (color.isValid())
            m_defaultToolColor = color;
        else
            qWarning().noquote() << QStringLiteral("The charts file's default drawing colour \"%1\" is not a colour; "
                                                   "%2 is used")
                                        .arg(colorName, m_defaultToolColor.name());
    }

    const QDomNodeList charts = root.elementsByTagName(kChartElement);
    for (int i = 0; i < charts.size(); ++i) {
        const QDomElement chart = charts.at(i).toElement();
        const QString symbol = chart.attribute(kSymbol);
        if (symbol.isEmpty())
            continue;
        const QDomNodeList indicators = chart.elementsByTagName(kIndicatorElement);
        for (int j = 0; j < indicators.size(); ++j)
            addIndicator(symbol, TIDataStorage::load(indicators.at(j).toElement()));
        const QDomNodeList extensions = chart.elementsByTagName(kExtensionElement);
        for (int j = 0; j < extensions.size(); ++j)
            addExtension(symbol, ChartExtensionData::load(extensions.at(j).toElement()));
    }
}

void ChartController::save()
{
    m_savePending = false;

    QDomDocument document;
    QDomElement root = document.createElement(kRootElement);
    root.setAttribute(kDefaultColor, m_defaultToolColor.name());
    document.appendChild(root);
    for (auto it = m_data.constBegin(); it != m_data.constEnd(); ++it) {
        QDomElement chart = document.createElement(kChartElement);
        chart.setAttribute(kSymbol, it.key());
        if (!it->followsDefaults) {
            for (const TIDataStoragePtr &item : it->indicators) {
                QDomElement element = document.createElement(kIndicatorElement);
                item->save(document, element);
                chart.appendChild(element);
            }
        }
        for (const ChartExtensionDataPtr &item : it->extensions) {
            QDomElement element = document.createElement(kExtensionElement);
            item->save(document, element);
            chart.appendChild(element);
        }
        root.appendChild(chart);
    }

    Utilities::checkSaveLocation();
    QString error;
    if (!PerUserFile::write(chartsFilePath(), document.toByteArray(1), &error)) {
        qCritical().noquote() << QStringLiteral("Failed to open charts file to save with error: ") + error;
        return;
    }
    ++m_writeCount;
}
