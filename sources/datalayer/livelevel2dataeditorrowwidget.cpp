/*
 * Builds one editable row for a Level II quote and turns its text boxes and side list into values
 * for the caller. Nothing is cached: each getter reads its widget when called, so a later edit
 * shows in the next call. The row does not remove itself; a click on its button is only passed on
 * as a signal.
 */
#include "livelevel2dataeditorrowwidget.h"

#include <simplelistingfieldenum.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

LiveLevel2DataEditorRowWidget::LiveLevel2DataEditorRowWidget(MarketDataProvider *provider, QWidget *parent)
    : QWidget(parent)
    , m_provider(provider)
    , m_valueEdit(new QLineEdit(this))
    , m_sizeEdit(new QLineEdit(this))
    , m_mmidEdit(new QLineEdit(this))
    , m_sideChooser(new QComboBox(this))
    , m_deleteButton(new QPushButton(tr("Delete"), this))
{
    Q_UNUSED(m_provider)
    m_valueEdit->setPlaceholderText(QStringLiteral("Value"));
    m_sizeEdit->setPlaceholderText(QStringLiteral("Size"));
    m_mmidEdit->setPlaceholderText(QStringLiteral("MMID"));
    // The item data is a private code, 0 for ask and 1 for bid, which fieldId() maps back; keep
    // the two in step.
    m_sideChooser->addItem(SimpleListingFieldEnum::getFieldName(SimpleListingFieldEnum::eAsk, 0), 0);
    m_sideChooser->addItem(SimpleListingFieldEnum::getFieldName(SimpleListingFieldEnum::eBid, 0), 1);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_valueEdit);
    layout->addWidget(m_sizeEdit);
    layout->addWidget(m_mmidEdit);
    layout->addWidget(m_sideChooser);
    layout->addWidget(m_deleteButton);

    // Connected after the items are added, since the first addItem() already changes the current
    // index.
    connect(m_sideChooser, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &LiveLevel2DataEditorRowWidget::onFieldComboBoxCurrentIndexChanged);
    connect(m_deleteButton, &QPushButton::clicked, this, &LiveLevel2DataEditorRowWidget::deleteClicked);
}

QString LiveLevel2DataEditorRowWidget::value() const
{
    return m_valueEdit->text();
}

QString LiveLevel2DataEditorRowWidget::MMID() const
{
    return m_mmidEdit->text();
}

int LiveLevel2DataEditorRowWidget::volume() const
{
    bool ok = false;
    // Text that is not a whole decimal int gives 0, as with an empty box or "1,000"; "-5" passes
    // as -5.
    const int size = m_sizeEdit->text().toInt(&ok, 10);
    return ok ? size : 0;
}

int LiveLevel2DataEditorRowWidget::fieldId() const
{
    return m_sideChooser->currentData().toInt() == 0 ? SimpleListingFieldEnum::eAsk : SimpleListingFieldEnum::eBid;
}

void LiveLevel2DataEditorRowWidget::onFieldComboBoxCurrentIndexChanged(int)
{
    m_sizeEdit->setEnabled(true);
}
