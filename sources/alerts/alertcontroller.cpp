#include "alertcontroller.h"

#include "alertboxmodel.h"

#include <boundedxmlreader.h>
#include <leftpanelcontroller.h>
#include <listingchangefanout.h>
#include <listingdatastore.h>
#include <messagepresenter.h>
#include <peruserfile.h>
#include <profile.h>
#include <simplelistingfieldenum.h>
#include <storedxml.h>
#include <utilities.h>

#include <QDateTime>
#include <QDebug>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamWriter>

#include <cmath>

QString AlertController::s_fileName = QStringLiteral("Alerts.xml");

namespace {

const QString kLegacyFileName = QStringLiteral("_alerts.xml");
constexpr int kRearmPeriodMs = 10000;

// The value of one pair of a batch as a float, or false when it has none to
// compare: no value, a typed null, text that is not a number, or a value that
// is not finite. One such value must not hide the other fields of the batch.
bool usableValue(const QVariant &value, float *out)
{
    if (!value.isValid() || value.isNull())
        return false;
    bool ok = false;
    const float number = value.toFloat(&ok);
    if (!ok || !std::isfinite(number))
        return false;
    *out = number;
    return true;
}

} // namespace

AlertController::AlertController(ListingDatastore *store, LeftPanelController *leftPanel, QObject *parent)
    : QObject(parent), m_store(store), m_leftPanel(leftPanel)
{
    s_fileName = Profile::instance()->getProfileUsername() + QStringLiteral("_alerts.xml");
    Utilities::moveToNewLocation(s_fileName);

    if (m_store)
        ListingChangeFanOut::of(m_store)->add(this, &AlertController::checkForAlert);

    loadAll();
    m_loading = false;

    // Alerts that expired or came due while the program was closed.
    timerTimeout();

    m_timer.setInterval(kRearmPeriodMs);
    connect(&m_timer, &QTimer::timeout, this, &AlertController::timerTimeout);
    m_timer.start();
}

AlertController::~AlertController()
{
    // The last changes before the event loop stopped are not dropped.
    writeQueuedSave();
    for (const auto &box : qAsConst(m_boxes))
        delete box.first;
    qDeleteAll(m_chartModels);
}

QString AlertController::filePath()
{
    return Utilities::getSaveLocation() + QLatin1Char('/') + s_fileName;
}

AlertBoxModel *AlertController::createModel(const QString &title)
{
    auto *model = new AlertBoxModel(title, this);
    m_liveModels.insert(model);
    connect(model, &AlertBoxModel::alert, this, &AlertController::alert);
    return model;
}

QObject *AlertController::getModel(const QString &t)
{
    for (const auto &box : qAsConst(m_boxes)) {
        if (box.first->title() == t)
            return box.first;
    }
    AlertBoxModel *model = createModel(t);
    m_boxes.append({model, QStringList()});
    saveAll();
    return model;
}

QStringList AlertController::getModelList() const
{
    QStringList titles;
    titles.reserve(m_boxes.size());
    for (const auto &box : m_boxes)
        titles.append(box.first->title());
    return titles;
}

void AlertController::deleteModel(const QString &t)
{
    for (int i = 0; i < m_boxes.size(); ++i) {
        if (m_boxes.at(i).first->title() == t) {
            disposeModel(m_boxes.takeAt(i).first, true);
            saveAll();
            return;
        }
    }
}

QObject *AlertController::getChartModel(const QString &symbol)
{
    AlertBoxModel *&model = m_chartModels[symbol];
    if (!model)
        model = createModel(symbol);
    return model;
}

void AlertController::deleteChartModel(const QString &symbol)
{
    if (AlertBoxModel *model = m_chartModels.take(symbol)) {
        ++m_chartModelDeletions;
        disposeModel(model, false);
    }
}

void AlertController::disposeModel(AlertBoxModel *model, bool later)
{
    // From now on the model's rows count nowhere, even when QML still edits
    // a box before it is gone.
    m_liveModels.remove(model);
    for (const ListingId &listingId : model->listings())
        dropListing(listingId);
    if (later)
        model->deleteLater();
    else
        delete model;
}

void AlertController::listingWatched(const AlertBoxModel *model, const ListingId &listingId)
{
    if (m_liveModels.contains(model))
        ++m_watched[listingId];
}

void AlertController::listingDropped(const AlertBoxModel *model, const ListingId &listingId)
{
    if (m_liveModels.contains(model))
        dropListing(listingId);
}

void AlertController::dropListing(const ListingId &listingId)
{
    auto it = m_watched.find(listingId);
    if (it != m_watched.end() && --it.value() <= 0)
        m_watched.erase(it);
}

bool AlertController::isUnique(const QString &name) const
{
    for (const auto &box : m_boxes) {
        if (box.first->title() == name)
            return false;
    }
    return true;
}

QStringList AlertController::getColumnRoles(const QString &modelName) const
{
    for (const auto &box : m_boxes) {
        if (box.first->title() == modelName)
            return box.second;
    }
    return QStringList();
}

void AlertController::setColumnRoles(const QString &modelName, const QStringList &colRoles)
{
    for (auto &box : m_boxes) {
        if (box.first->title() == modelName)
            box.second = colRoles;
    }
}

ListingId AlertController::getListingId(const QString &symbol) const
{
    return m_store ? m_store->getListingId(symbol) : ListingId();
}

bool AlertController::checkForSymbol(const QString &symbol) const
{
    return !getListingId(symbol.trimmed().toUpper()).isNull();
}

void AlertController::notFoundSymbol(const QString &symbol)
{
    MessagePresenter::information(nullptr, QStringLiteral("Message"),
                                  QStringLiteral("Ticker symbol ") + symbol
                                      + QStringLiteral(" not found.\nMake sure to enter a valid ticker symbol"));
}

void AlertController::requestNewAlert()
{
}

bool AlertController::checkModel(AlertBoxModel *model, const ListingId &listingId, const QList<int> &fieldIds,
                                 const QVariantList &values)
{
    bool fired = false;
    const int pairs = qMin(fieldIds.size(), values.size());
    for (int i = 0; i < pairs; ++i) {
        float value = 0;
        if (!usableValue(values.at(i), &value))
            continue;
        if (model->checkForAlert(listingId, SimpleListingFieldEnum::getFieldName(fieldIds.at(i), 0), value))
            fired = true;
    }
    return fired;
}

void AlertController::openPanelWidget(const QString &title)
{
    if (!m_leftPanel)
        return;
    if (!m_leftPanel->widgetExists(title, LeftPanelWidgetType::AlertWidget))
        m_leftPanel->addWidget(title, LeftPanelWidgetType::AlertWidget);
}

void AlertController::checkForAlert(const ListingId &listingId, const QList<int> &fieldIds, const QVariantList &values)
{
    if (!m_watched.contains(listingId))
        return;
    // Firing emits alert, whose receivers may add or delete models: the lists
    // are walked over copies. A deleted box lives on until the event loop
    // runs again; a chart model is deleted at once, so once one was deleted
    // the rest are looked up again.
    const auto boxes = m_boxes;
    for (const auto &box : boxes) {
        AlertBoxModel *model = box.first;
        if (!model->containsStock(listingId))
            continue;
        const QString title = model->title();
        if (checkModel(model, listingId, fieldIds, values))
            openPanelWidget(title);
    }
    const auto charts = m_chartModels;
    const quint64 deletions = m_chartModelDeletions;
    for (auto it = charts.constBegin(); it != charts.constEnd(); ++it) {
        AlertBoxModel *model = it.value();
        if (deletions != m_chartModelDeletions && m_chartModels.value(it.key()) != model)
            continue;
        if (model->containsStock(listingId))
            checkModel(model, listingId, fieldIds, values);
    }
}

void AlertController::timerTimeout()
{
    const QDateTime now = QDateTime::currentDateTime();
    bool rearmed = false;
    for (const auto &box : qAsConst(m_boxes)) {
        if (box.first->checkToReactivate(now))
            rearmed = true;
    }
    // A chart model's re-arms and every removal of an expired alert reach the
    // file with the next save.
    for (AlertBoxModel *model : qAsConst(m_chartModels))
        model->checkToReactivate(now);
    if (rearmed)
        saveAll();
}

void AlertController::saveAll()
{
    if (m_loading || m_savePending)
        return;
    m_savePending = true;
    QMetaObject::invokeMethod(this, [this] { writeQueuedSave(); }, Qt::QueuedConnection);
}

void AlertController::writeQueuedSave()
{
    if (!m_savePending)
        return;
    m_savePending = false;
    writeFile();
}

void AlertController::writeFile()
{
    Utilities::checkSaveLocation();
    const QString path = filePath();
    // Runs on the writer's thread.
    auto written = [this](bool ok, const QString &error) {
        m_fileGuard.finished(ok, error);
        if (!ok) {
            qCritical().noquote() << QStringLiteral("Failed to open alerts file for saving with error: ") + error;
            return;
        }
        m_writeCount.fetchAndAddOrdered(1);
    };
    if (!m_fileGuard.isHeldBack()) {
        m_writer.post(
            path, [models = snapshot()](QString *error) { return serialize(models, error); }, written);
        return;
    }
    // The guard of a file that could not be read at start compares the text
    // with what the start held: built here.
    QString error;
    const QByteArray bytes = serialize(snapshot(), &error);
    if (!error.isEmpty()) {
        // The file stays as it was; the user is told as for a full disk.
        written(false, error);
        return;
    }
    switch (m_fileGuard.prepare(path, bytes)) {
    case PerUserFileGuard::Decision::Write:
        m_writer.post(path, bytes, written);
        break;
    case PerUserFileGuard::Decision::Skip:
        break;
    case PerUserFileGuard::Decision::Refuse:
        qCritical().noquote() << QStringLiteral("Failed to open alerts file for saving with error: ")
                + QStringLiteral("the file could not be read at start and could not be set aside");
        break;
    }
}

QVector<AlertController::StoredModel> AlertController::snapshot() const
{
    QVector<StoredModel> models;
    models.reserve(m_boxes.size() + m_chartModels.size());
    for (const auto &box : m_boxes)
        models.append({false, QString(), box.first->snapshot(), box.second});
    for (auto it = m_chartModels.constBegin(); it != m_chartModels.constEnd(); ++it)
        models.append({true, it.key(), it.value()->snapshot(), QStringList()});
    return models;
}

QByteArray AlertController::serialize(const QVector<StoredModel> &models, QString *error)
{
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("alerts"));
    for (const StoredModel &stored : models) {
        if (stored.chart) {
            writer.writeStartElement(QStringLiteral("chart"));
            writer.writeAttribute(QStringLiteral("symbol"), StoredXml::writable(stored.symbol));
        }
        AlertBoxModel::save(writer, stored.model, stored.columns);
        if (stored.chart)
            writer.writeEndElement();
    }
    writer.writeEndElement();
    writer.writeEndDocument();
    StoredXml::finished(writer, error);
    return bytes;
}

void AlertController::loadAll()
{
    Utilities::checkSaveLocation();
    const QString path = filePath();
    PerUserFile::adoptLegacy(Utilities::getSaveLocation() + QLatin1Char('/') + kLegacyFileName, path);

    PerUserFile::removeLeftoverTemporaries(QFileInfo(path).absolutePath(), {QFileInfo(path).fileName()});
    QFile file(path);
    if (!file.exists())
        return;
    // Read as the bytes stand: XML ends its lines on its own, and text mode
    // would drop every carriage return, making a file that is no XML read
    // as one and be written over by the next save instead of set aside.
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical().noquote() << QStringLiteral("Failed to open alerts file for loading with error: ")
                + file.errorString();
        // The next save would replace the alerts it holds: it is kept aside,
        // or, when even that fails, not written over in this run.
        m_fileGuard.setAsideByOwner(PerUserFile::setAside(path, file.errorString()), serialize(snapshot()));
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();

    QDomDocument document;
    QString why;
    if (!BoundedXmlReader::parse(bytes, &document, &why)) {
        const QString keptAs = PerUserFile::setAside(path, why);
        qCritical().noquote() << QStringLiteral("The alerts file %1 is %2; %3, and alerts start empty")
                                     .arg(path, why,
                                          keptAs.isEmpty() ? QStringLiteral("it could not be set aside")
                                                           : QStringLiteral("it was kept as %1").arg(keptAs));
        m_fileGuard.setAsideByOwner(keptAs, serialize(snapshot()));
        return;
    }

    const QDateTime now = QDateTime::currentDateTime();
    int untimed = 0;
    const QDomElement root = document.firstChildElement();
    for (QDomNode node = root.firstChild(); !node.isNull(); node = node.nextSibling()) {
        const QDomElement element = node.toElement();
        if (element.isNull())
            continue;
        if (element.tagName() == QLatin1String("alert")) {
            AlertBoxModel *model = createModel(element.attribute(QStringLiteral("title")));
            model->saveHeight(element.attribute(QStringLiteral("widgetHeight"), QStringLiteral("-1")).toInt());
            const QStringList roles = loadColumnRoles(element);
            const QDomNodeList items = element.elementsByTagName(QStringLiteral("item"));
            for (int i = 0; i < items.size(); ++i)
                untimed += loadAlertModelItem(model, items.at(i).toElement(), now) ? 0 : 1;
            m_boxes.append({model, roles});
        } else if (element.tagName() == QLatin1String("chart")) {
            const QString symbol = element.attribute(QStringLiteral("symbol"));
            const QDomNodeList alerts = element.elementsByTagName(QStringLiteral("alert"));
            for (int a = 0; a < alerts.size(); ++a) {
                const QDomElement alertElement = alerts.at(a).toElement();
                AlertBoxModel *model = createModel(alertElement.attribute(QStringLiteral("title")));
                const QDomNodeList items = alertElement.elementsByTagName(QStringLiteral("item"));
                for (int i = 0; i < items.size(); ++i)
                    untimed += loadAlertModelItem(model, items.at(i).toElement(), now) ? 0 : 1;
                // The last "alert" of a chart is its model.
                if (AlertBoxModel *earlier = m_chartModels.value(symbol))
                    disposeModel(earlier, false);
                m_chartModels.insert(symbol, model);
            }
        }
    }
    // One line for the whole file: an old file may lack the time on every alert.
    if (untimed > 0)
        qWarning().noquote() << QStringLiteral("The alerts file %1 holds %2 alert(s) without a readable creation "
                                               "time; their re-arm period counts from %3")
                                    .arg(path)
                                    .arg(untimed)
                                    .arg(AlertItem::creationTimeText(now));
}

QStringList AlertController::loadColumnRoles(const QDomElement &element)
{
    QStringList roles;
    const QDomNodeList columns = element.elementsByTagName(QStringLiteral("columns"));
    if (columns.size() != 1)
        return roles;
    const QDomNodeList entries = columns.at(0).toElement().elementsByTagName(QStringLiteral("column"));
    for (int i = 0; i < entries.size(); ++i) {
        const QString role = entries.at(i).toElement().attribute(QStringLiteral("role"));
        if (!role.isEmpty())
            roles.append(role);
    }
    return roles;
}

bool AlertController::loadAlertModelItem(AlertBoxModel *model, const QDomElement &element, const QDateTime &now)
{
    const auto text = [&element](const char *name) { return element.attribute(QLatin1String(name)); };
    const int rearmMinutes = text("rearm_minutes").toInt();
    QDateTime creationTime = AlertItem::creationTimeFromText(text("creation_time"));
    // Without a time to count from, a fired alert would never re-arm: it is
    // armed as of now, and the next save writes that time into the file.
    const bool timed = creationTime.isValid();
    if (!timed)
        creationTime = now;
    // Keep the phase of the stored schedule: move on by the whole periods that
    // passed while the program was closed. Without a period there is nothing
    // to move by.
    const qint64 period = qint64(rearmMinutes) * 60;
    if (period != 0 && creationTime.isValid()) {
        const qint64 elapsed = creationTime.secsTo(now);
        creationTime = creationTime.addSecs((elapsed / period) * period);
    }
    const auto flag = [&text](const char *name) { return text(name) == QLatin1String("true"); };
    model->addItem(text("type"), text("compare"), text("symbol"), text("target").toFloat(), rearmMinutes,
                   text("delete_date"), text("message"), flag("show_popup"), flag("play_sound"), flag("triggered"),
                   creationTime);
    return timed;
}
