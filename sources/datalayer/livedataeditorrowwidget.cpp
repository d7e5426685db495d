/*
 * Lays out one row of inputs and hands their content out as plain values, leaving the text of the
 * value unparsed for the caller to read by type(). The volume can be edited only while the
 * last-price field is chosen. The delete button merely emits deleteClicked(); removing the row is
 * up to the receiver.
 */
#include "livedataeditorrowwidget.h"

#include <simplelistingfieldenum.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

LiveDataEditorRowWidget::LiveDataEditorRowWidget(MarketDataProvider *provider, QWidget *parent)
    : QWidget(parent)
    , m_provider(provider)
    , m_valueEdit(new QLineEdit(this))
    , m_volumeEdit(new QLineEdit(this))
    , m_fieldChooser(new QComboBox(this))
    , m_typeChooser(new QComboBox(this))
    , m_deleteButton(new QPushButton(tr("Delete"), this))
{
    Q_UNUSED(m_provider)
    m_valueEdit->setPlaceholderText(QStringLiteral("Value"));
    m_volumeEdit->setPlaceholderText(QStringLiteral("Volume"));
    m_volumeEdit->setEnabled(false);
    // The field number travels as item data, so fieldId() does not depend on the shown name or the
    // position.
    for (int field = 0; field < SimpleListingFieldEnum::eCount; ++field)
        m_fieldChooser->addItem(SimpleListingFieldEnum::getFieldName(field, 0), field);
    m_typeChooser->addItems({QStringLiteral("float"), QStringLiteral("int"), QStringLiteral("string")});

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_valueEdit);
    layout->addWidget(m_volumeEdit);
    layout->addWidget(m_fieldChooser);
    layout->addWidget(m_typeChooser);
    layout->addWidget(m_deleteButton);

    // Connected after the choosers are filled, so that the selection made by the first addItem()
    // does not reach the slot.
    connect(m_fieldChooser, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &LiveDataEditorRowWidget::onFieldComboBoxCurrentIndexChanged);
    connect(m_deleteButton, &QPushButton::clicked, this, &LiveDataEditorRowWidget::deleteClicked);
}

QString LiveDataEditorRowWidget::value() const
{
    return m_valueEdit->text();
}

int LiveDataEditorRowWidget::volume() const
{
    bool ok = false;
    const int size = m_volumeEdit->text().toInt(&ok, 10);
    // Text that is not a whole decimal number within int range, such as "1.5" or nothing at all,
    // counts as 0.
    return ok ? size : 0;
}

int LiveDataEditorRowWidget::fieldId() const
{
    return m_fieldChooser->currentData().toInt();
}

QString LiveDataEditorRowWidget::type() const
{
    return m_typeChooser->currentText();
}

void LiveDataEditorRowWidget::onFieldComboBoxCurrentIndexChanged(int index)
{
    m_volumeEdit->setEnabled(m_fieldChooser->itemData(index).toInt() == SimpleListingFieldEnum::eLast);
}
