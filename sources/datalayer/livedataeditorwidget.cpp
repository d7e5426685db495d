#include "livedataeditorwidget.h"

#include "livedataeditorrowwidget.h"
#include "livelevel2dataeditorrowwidget.h"
#include "marketdataprovider.h"

#include <fieldvaluemap.h>
#include <listingdatastore.h>
#include <simplelistingfieldenum.h>
#include <timezone.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
using F = SimpleListingFieldEnum;

ListingId resolve(ListingDatastore *store, const QString &text)
{
    // Spaces around the symbol and its case do not matter: " abc " is looked up as "ABC". The
    // result may be null, which callers have to test before using it.
    return store->getListingId(text.trimmed().toUpper(), false);
}
} // namespace

LiveDataEditorWidget::LiveDataEditorWidget(MarketDataProvider *provider)
    : m_provider(provider)
    , m_symbolEdit(new QLineEdit(this))
    , m_fieldChooser(new QComboBox(this))
    , m_showButton(new QPushButton(tr("Show"), this))
    , m_valueDisplay(new QLineEdit(this))
    , m_rowsLayout(new QVBoxLayout)
    , m_setButton(new QPushButton(tr("Set"), this))
    , m_addLevel1Button(new QPushButton(tr("Add Level I"), this))
    , m_addLevel2Button(new QPushButton(tr("Add Level II"), this))
{
    m_symbolEdit->setPlaceholderText(QStringLiteral("Ticker Symbol"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_symbolEdit);
    auto *showRow = new QHBoxLayout;
    showRow->addWidget(m_fieldChooser);
    showRow->addWidget(m_showButton);
    showRow->addWidget(m_valueDisplay);
    layout->addLayout(showRow);
    layout->addWidget(m_addLevel1Button);
    layout->addWidget(m_addLevel2Button);
    // The rows layout was made without a parent; adding it here hands it to this widget's layout,
    // and rows added later appear above the Set button.
    layout->addLayout(m_rowsLayout);
    layout->addWidget(m_setButton);

    m_showButton->setEnabled(false);
    m_setButton->setEnabled(false);
    m_valueDisplay->setReadOnly(true);

    for (int field = 0; field < F::eCount; ++field)
        m_fieldChooser->addItem(F::getFieldName(field, 0), field);

    updateEnabledState();

    connect(m_showButton, &QPushButton::clicked, this, &LiveDataEditorWidget::onShowValueButtonClicked);
    connect(m_addLevel1Button, &QPushButton::clicked, this, &LiveDataEditorWidget::onAddLevel1ButtonClicked);
    connect(m_addLevel2Button, &QPushButton::clicked, this, &LiveDataEditorWidget::onAddLevel2ButtonClicked);
    connect(m_symbolEdit, &QLineEdit::textChanged, this, &LiveDataEditorWidget::updateEnabledState);
    connect(m_setButton, &QPushButton::clicked, this, &LiveDataEditorWidget::onSetButtonClicked);
}

void LiveDataEditorWidget::updateEnabledState()
{
    const bool known = !resolve(m_provider->listingDatastore(), m_symbolEdit->text()).isNull();
    m_showButton->setEnabled(known);
    // Show needs only a known symbol, Set needs at least one row of either level as well.
    m_setButton->setEnabled(known && (!m_level1Rows.isEmpty() || !m_level2Rows.isEmpty()));
}

void LiveDataEditorWidget::onShowValueButtonClicked()
{
    ListingDatastore *store = m_provider->listingDatastore();
    const ListingId listing = resolve(store, m_symbolEdit->text());
    if (listing.isNull())
        return;
    const int field = m_fieldChooser->currentData().toInt();
    m_valueDisplay->setText(store->getValue(listing, field, ListingDatastore::Today).toString());
}

void LiveDataEditorWidget::onAddLevel1ButtonClicked()
{
    auto *row = new LiveDataEditorRowWidget(m_provider, this);
    connect(row, &LiveDataEditorRowWidget::deleteClicked, this, [this, row] {
        // The signal comes from a click on the row's own button, so deleting the row at once would
        // destroy the sender in the middle of its signal. It leaves the list right away, though,
        // and Set no longer reads it.
        row->deleteLater();
        m_level1Rows.removeOne(row);
    });
    m_rowsLayout->addWidget(row);
    m_level1Rows.append(row);
    updateEnabledState();
}

void LiveDataEditorWidget::onAddLevel2ButtonClicked()
{
    auto *row = new LiveLevel2DataEditorRowWidget(m_provider, this);
    connect(row, &LiveLevel2DataEditorRowWidget::deleteClicked, this, [this, row] {
        row->deleteLater();
        m_level2Rows.removeOne(row);
    });
    m_rowsLayout->addWidget(row);
    m_level2Rows.append(row);
    updateEnabledState();
}

void LiveDataEditorWidget::onSetButtonClicked()
{
    ListingDatastore *store = m_provider->listingDatastore();
    const ListingId listing = resolve(store, m_symbolEdit->text());
    if (listing.isNull())
        return;

    FieldValueMap values;
    int tradeSize = 0;
    for (const LiveDataEditorRowWidget *row : qAsConst(m_level1Rows)) {
        const QString type = row->type();
        const QString text = row->value();
        QVariant value;
        // The type chosen in the row decides how its text is read. Text that does not parse as the
        // chosen number becomes 0.
        if (type == QLatin1String("float"))
            value = QVariant(text.toFloat());
        else if (type == QLatin1String("int"))
            value = QVariant(text.toLongLong());
        else
            value = QVariant(text);
        const auto field = static_cast<F::Type>(row->fieldId());
        values.insert(field, value);
        // The last price brings its trade size along as the volume field; the size is also kept
        // for the trade reported below.
        if (field == F::eLast) {
            tradeSize = row->volume();
            values.insert(F::eVolume, QVariant(tradeSize));
        }
    }

    qint64 tradeTime;
    // A time entered in a row takes precedence; without one the current time is used and stored
    // too, so the trade and the stored values carry the same time.
    const auto time = values.constFind(F::eTime);
    if (time == values.cend()) {
        tradeTime = TimeZone::currentLocalDateTime().toMSecsSinceEpoch();
        values.insert(F::eTime, QVariant(tradeTime));
    } else {
        tradeTime = time->toLongLong();
    }

    const auto last = values.constFind(F::eLast);
    if (last != values.cend()) {
        // Called by name, so onTradeOccurred must stay invokable with exactly these argument
        // types. The call is direct if the provider lives in this thread and queued to its thread
        // otherwise; a direct call handles the trade before the values below are stored.
        QMetaObject::invokeMethod(m_provider, "onTradeOccurred", Qt::AutoConnection, Q_ARG(int, -1),
                                  Q_ARG(ListingId, listing), Q_ARG(float, last->toFloat()), Q_ARG(int, tradeSize),
                                  Q_ARG(qint64, tradeTime));
    }

    // Stored in a single call once the map is complete, with the volume and time added above.
    store->setValues(values, listing, ListingDatastore::Today);

    for (const LiveLevel2DataEditorRowWidget *row : qAsConst(m_level2Rows)) {
        // The side is a flag: true for a row set to the bid field, false for any other field. A
        // price that does not parse is sent as 0.
        emit m_provider->level2DataArrived(listing, row->MMID(), row->value().toFloat(), row->fieldId() == F::eBid,
                                           row->volume());
    }
}
