#include "tidatastorage.h"

#include <QDomDocument>
#include <QDomElement>
#include <QDomNodeList>

namespace {

// Names of the stored form.
const QString kType = QStringLiteral("type");
const QString kName = QStringLiteral("name");
const QString kActive = QStringLiteral("active");
const QString kDisplayTag = QStringLiteral("displayTag");
const QString kParam0 = QStringLiteral("param0");
const QString kParam1 = QStringLiteral("param1");
const QString kParam2 = QStringLiteral("param2");
const QString kColorAttribute = QStringLiteral("color");
const QString kColorElement = QStringLiteral("color");

QColor colorFromName(const QString &name)
{
    QColor color;
    color.setNamedColor(name); // anything it rejects leaves the colour invalid
    return color;
}

} // namespace

TIDataStorage::TIDataStorage(QObject *parent)
    : QObject(parent)
{
}

TIDataStorage::~TIDataStorage() = default;

void TIDataStorage::setType(TI::Type type)
{
    if (m_type == type)
        return;
    m_type = type;
    emit updated();
}

void TIDataStorage::setName(const QString &name)
{
    if (m_name == name)
        return;
    m_name = name;
    emit updated();
}

void TIDataStorage::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    emit updated();
}

void TIDataStorage::setDisplayTag(bool display)
{
    if (m_displayTag == display)
        return;
    m_displayTag = display;
    emit updated();
}

void TIDataStorage::setParam(double &param, double value)
{
    // Written as a plain comparison on purpose: a NaN on either side is a change.
    if (!(param != value))
        return;
    param = value;
    emit updated();
}

void TIDataStorage::setParam0(double value)
{
    setParam(m_param0, value);
}

void TIDataStorage::setParam1(double value)
{
    setParam(m_param1, value);
}

void TIDataStorage::setParam2(double value)
{
    setParam(m_param2, value);
}

QColor TIDataStorage::getColor(int index) const
{
    return index >= 0 && index < m_colors.size() ? m_colors.at(index) : QColor();
}

void TIDataStorage::setColor(int index, const QColor &color)
{
    if (index < 0)
        return;
    bool changed = false;
    if (index >= m_colors.size()) {
        m_colors.resize(index + 1);
        changed = true;
    }
    if (m_colors.at(index) != color) {
        m_colors[index] = color;
        changed = true;
    }
    if (changed)
        emit updated();
}

QStringList TIDataStorage::getColorNames() const
{
    QStringList names;
    names.reserve(m_colors.size());
    for (const QColor &color : m_colors)
        names.append(color.name());
    return names;
}

void TIDataStorage::copyFrom(TIDataStorage *other)
{
    if (!other || other == this)
        return;
    m_type = other->m_type;
    m_name = other->m_name;
    m_active = other->m_active;
    m_displayTag = other->m_displayTag;
    m_colors = other->m_colors;
    m_param0 = other->m_param0;
    m_param1 = other->m_param1;
    m_param2 = other->m_param2;
}

bool TIDataStorage::isEqualTo(TIDataStorage *other) const
{
    if (!other)
        return false;
    return m_type == other->m_type && m_name == other->m_name && m_active == other->m_active
        && m_displayTag == other->m_displayTag && m_colors == other->m_colors && m_param0 == other->m_param0
        && m_param1 == other->m_param1 && m_param2 == other->m_param2;
}

void TIDataStorage::save(QDomDocument doc, QDomElement element) const
{
    element.setAttribute(kType, int(m_type));
    element.setAttribute(kName, m_name);
    element.setAttribute(kActive, m_active ? 1 : 0);
    element.setAttribute(kParam0, m_param0);
    element.setAttribute(kParam1, m_param1);
    element.setAttribute(kParam2, m_param2);
    element.setAttribute(kDisplayTag, m_displayTag ? 1 : 0);
    if (m_colors.size() == 1) {
        element.setAttribute(kColorAttribute, m_colors.constFirst().name());
        return;
    }
    for (const QColor &color : m_colors) {
        QDomElement child = doc.createElement(kColorElement);
        child.setAttribute(kColorAttribute, color.name());
        element.appendChild(child);
    }
}

TIDataStoragePtr TIDataStorage::load(QDomElement element)
{
    TIDataStoragePtr record(new TIDataStorage);
    // Read as integers: "true" is not a number and reads as false.
    record->m_type = TI::Type(element.attribute(kType).toInt());
    record->m_name = element.attribute(kName);
    record->m_active = element.attribute(kActive).toInt() != 0;
    record->m_displayTag = element.attribute(kDisplayTag).toInt() != 0;
    record->m_param0 = element.attribute(kParam0).toDouble();
    record->m_param1 = element.attribute(kParam1).toDouble();
    record->m_param2 = element.attribute(kParam2).toDouble();

    const QDomNodeList children = element.elementsByTagName(kColorElement);
    if (children.isEmpty()) {
        record->m_colors.append(colorFromName(element.attribute(kColorAttribute)));
    } else {
        record->m_colors.reserve(children.size());
        for (int i = 0; i < children.size(); ++i)
            record->m_colors.append(colorFromName(children.at(i).toElement().attribute(kColorAttribute)));
    }
    return record;
}
