#include "listingsearchwidget.h"

#include "listingsearchitemdelegate.h"

#include <listingdatastore.h>
#include <messagepresenter.h>
#include <uppercasevalidator.h>

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QCompleter>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTimer>

ListingSearchWidget::ListingSearchWidget(QWidget *parent)
    : QWidget(parent)
{
    m_lineEdit = new QLineEdit(this);
    m_lineEdit->setPlaceholderText(QStringLiteral("Search..."));
    m_lineEdit->setObjectName(QStringLiteral("listingSearchLineEdit"));
    m_lineEdit->setFocusPolicy(Qt::ClickFocus);
    m_lineEdit->setMinimumSize(50, 35);
    m_lineEdit->setMaximumSize(90, 35);
    m_lineEdit->setAttribute(Qt::WA_MacShowFocusRect, false);
    QFont font(QStringLiteral("Helvetica Neue"));
    font.setPixelSize(12);
    m_lineEdit->setFont(font);
    m_lineEdit->setMaxLength(10);
    m_validator = new UpperCaseValidator(this);
    m_lineEdit->setValidator(m_validator);

    // A reload changes what the rows hold. Connected before the completer,
    // which answers a reload by filtering again.
    connect(&m_model, &QAbstractItemModel::rowsRemoved, this, &ListingSearchWidget::forgetWidths);
    connect(&m_model, &QAbstractItemModel::rowsInserted, this, &ListingSearchWidget::forgetWidths);

    // Prefix matching on the symbol; the completer's other defaults stay.
    m_completer = new QCompleter(&m_model, m_lineEdit);
    m_completer->setCompletionRole(ListingSearchModel::SymbolRole);
    QAbstractItemView *popup = m_completer->popup();
    popup->setObjectName(QStringLiteral("listingSearchPopup"));
    m_delegate = new ListingSearchItemDelegate(popup);
    popup->setItemDelegate(m_delegate);
    m_lineEdit->setCompleter(m_completer);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_lineEdit);

    connect(m_lineEdit, &QLineEdit::returnPressed, this, [this] { onLineEditReturnPressed(); });
    // Made after the completer's own connection, so a click first puts the
    // entry's symbol into the box and the look-up then reads it.
    connect(popup, &QAbstractItemView::clicked, this, [this] { onLineEditReturnPressed(); });

    QAbstractItemModel *completion = m_completer->completionModel();
    connect(completion, &QAbstractItemModel::dataChanged, this, &ListingSearchWidget::onCompletionModelChanged);
    connect(completion, &QAbstractItemModel::rowsInserted, this, &ListingSearchWidget::onCompletionModelChanged);
    connect(completion, &QAbstractItemModel::rowsRemoved, this, &ListingSearchWidget::onCompletionModelChanged);
    connect(completion, &QAbstractItemModel::modelReset, this, &ListingSearchWidget::onCompletionModelChanged);
    connect(completion, &QAbstractItemModel::layoutChanged, this, &ListingSearchWidget::onCompletionModelChanged);
}

ListingSearchWidget::~ListingSearchWidget()
{
    // The completer and its pop-up use the model, a member that goes after
    // this body.
    delete m_completer;
}

void ListingSearchWidget::setListingDatastore(ListingDatastore *store)
{
    if (m_store)
        disconnect(m_store, &ListingDatastore::symbolsUpdated, this, &ListingSearchWidget::onSymbolsUpdated);
    m_store = store;
    if (!store)
        return;
    connect(store, &ListingDatastore::symbolsUpdated, this, &ListingSearchWidget::onSymbolsUpdated);
    m_model.loadData(store);
}

void ListingSearchWidget::onSymbolsUpdated()
{
    if (m_store)
        m_model.loadData(m_store);
}

void ListingSearchWidget::onLineEditReturnPressed()
{
    const QString symbol = m_lineEdit->text().trimmed().toUpper();
    if (symbol.isEmpty() || !m_store)
        return;
    const ListingId id = m_store->getListingId(symbol, true);
    if (id.isNull()) {
        MessagePresenter::information(this, QStringLiteral("Message"),
                                      QStringLiteral("Ticker symbol ") + symbol
                                          + QStringLiteral(" not found.\nMake sure to enter a valid ticker symbol"));
        return;
    }
    emit listingSelected(id, symbol);
    // Emptied once the key or click that chose the listing is handled, so
    // the completer does not put the symbol back.
    QMetaObject::invokeMethod(m_lineEdit, &QLineEdit::clear, Qt::QueuedConnection);
}

void ListingSearchWidget::outsideKeyPressed(int key)
{
    const QChar character(ushort(key & 0xffff));
    const ushort code = character.unicode();
    const bool asciiDigit = code >= '0' && code <= '9';
    const bool asciiLetter = (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z');
    if (asciiDigit || asciiLetter || (code > 127 && character.isLetterOrNumber()))
        m_lineEdit->setText(m_lineEdit->text() + character);
    if (!m_lineEdit->hasFocus()) {
        QPointer<QLineEdit> lineEdit = m_lineEdit;
        QTimer::singleShot(0, this, [lineEdit] {
            if (!lineEdit)
                return;
            // Typed in another of our windows (an undocked tab): the focus
            // given inside an inactive window would not take the keys that
            // follow, Return included, so the box's window comes forward.
            const QWidget *active = QApplication::activeWindow();
            if (active && active != lineEdit->window())
                lineEdit->activateWindow();
            lineEdit->setFocus(Qt::OtherFocusReason);
        });
    }
}

void ListingSearchWidget::themeChanged()
{
    m_completer->popup()->setStyleSheet(qApp->styleSheet());
}

void ListingSearchWidget::forgetWidths()
{
    m_widths.clear();
}

int ListingSearchWidget::entryWidth(int sourceRow, const QStyleOptionViewItem &option, QAbstractItemDelegate *delegate)
{
    if (m_widthsDelegate != delegate || m_widthsFont != option.font || m_widths.size() != m_model.rowCount()) {
        m_widths.fill(-1, m_model.rowCount());
        m_widthsFont = option.font;
        m_widthsDelegate = delegate;
    }
    if (sourceRow < 0 || sourceRow >= m_widths.size())
        return 0;
    int &width = m_widths[sourceRow];
    if (width < 0)
        width = delegate->sizeHint(option, m_model.index(sourceRow)).width();
    return width;
}

void ListingSearchWidget::onCompletionModelChanged()
{
    QAbstractItemView *popup = m_completer->popup();
    QAbstractItemDelegate *delegate = popup->itemDelegate();
    if (!delegate)
        return;
    QStyleOptionViewItem option;
    option.font = popup->font();
    option.fontMetrics = QFontMetrics(option.font);

    // The completion model is a proxy of ours: widths are kept by our row.
    auto *completion = qobject_cast<QAbstractProxyModel *>(m_completer->completionModel());
    const int rows = m_completer->completionModel()->rowCount();
    int widest = 0;
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = m_completer->completionModel()->index(row, 0);
        const int width = completion && completion->sourceModel() == &m_model
            ? entryWidth(completion->mapToSource(index).row(), option, delegate)
            : delegate->sizeHint(option, index).width();
        widest = qMax(widest, width);
    }
    popup->setMinimumWidth(10 + qMax(100, widest));
}
