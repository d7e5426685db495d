/*
 * Drives the header of one workspace tab: prices, name, toggle buttons and the tab-bar button,
 * written into a form that the tab provides. Stored values and trades end in the same labels, and
 * the number last written to each of the two price labels is remembered, because the next price is
 * compared with it to choose a marker or colour. setListing() refreshes nothing itself, so the
 * load methods have to follow it. Viewport resizes, layout requests and scroll range changes all
 * lead to fitTabName(). createCollapseStrip() must run before the strip is shown or the theme
 * changes.
 */
#include "tabheader.h"

#include "ui_centralwidget.h"

#include <formatnumeric.h>
#include <listingdatastore.h>
#include <pricedifference.h>
#include <settings.h>
#include <simplelistingfieldenum.h>
#include <stylemanager.h>
#include <uiconstants.h>
#include <utilities.h>

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QTransform>

#include <algorithm>

namespace {
// Values loaded from the store take the plain pair, trades and live updates the LIVE_ pair.
// restyle() compares sheets as text, so the first live value after a load does set a sheet again.
const QString NET_UP = QStringLiteral("QLabel { font-size:15px;font-weight:bold; color:green;}");
const QString NET_DOWN = QStringLiteral("QLabel { font-size:15px;font-weight:bold; color:red;}");
const QString PERC_UP = QStringLiteral("QLabel { font-size:15px; color:green;}");
const QString PERC_DOWN = QStringLiteral("QLabel { font-size:15px; color:red;}");
const QString LIVE_NET_UP = QStringLiteral("QLabel { font-size:15px;font-weight:bold;  border-radius: 6px; color:green;}");
const QString LIVE_NET_DOWN = QStringLiteral("QLabel { font-size:15px;font-weight:bold;  border-radius: 6px; color:red;}");
const QString LIVE_PERC_UP = QStringLiteral("QLabel { font-size:15px;  border-radius: 6px; color:green;}");
const QString LIVE_PERC_DOWN = QStringLiteral("QLabel { font-size:15px;  border-radius: 6px; color:red;}");
const QString TAB_TRADE_UP = QStringLiteral("QLabel { font-weight:bold; color:green;  font-size:11px;}");
const QString TAB_TRADE_DOWN = QStringLiteral("QLabel { font-weight:bold; color:red; font-size:11px;}");
const QString TAB_LAST_UP = QStringLiteral("QLabel { font-weight:bold; font-size:11px; color:green;}");
const QString TAB_LAST_DOWN = QStringLiteral("QLabel { font-weight:bold;  font-size:11px; color:red;}");

// Prices and net changes all pass through here, so the price area and the tab bar write the same
// number in the same form.
QString priceText(float value)
{
    return FormatNumeric::movingDecimals(value, 2, 4, true, false);
}

// The value is already a percentage, not a ratio: 1.5 becomes "(1.50%)". The default locale
// chooses the decimal sign.
QString percentText(float value)
{
    return QLatin1Char('(') + QLocale().toString(double(value), 'f', 2) + QStringLiteral("%)");
}

// Fitted inside 20 by 17 pixels with its proportions kept. An image that fails to load stays a
// null pixmap, and the caller's isNull() test then tries the file again at the next move.
QPixmap triangle(const QString &file)
{
    return QPixmap(file).scaled(20, 17, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// A style sheet set again re-polishes the label even when it is the same,
// and a busy listing trades many times a second.
void restyle(QWidget *widget, const QString &sheet)
{
    if (widget->styleSheet() != sheet)
        widget->setStyleSheet(sheet);
}
}

// The form is held by reference and the store by plain pointer, so neither is owned here. As a
// child of the tab, this object is deleted with the tab's other children unless it goes earlier.
TabHeader::TabHeader(Ui_CentralWidget &form, QWidget *tab, const ListingDatastore *store)
    : QObject(tab)
    , m_form(form)
    , m_tab(tab)
    , m_store(store)
{
    // A header too narrow for everything it holds, even with the name given
    // way, keeps its right end in sight: the listing's price, change and
    // percentage, and the link and dock buttons. The user scrolls to the rest.
    // Without a listing the name matters most: the header keeps its left end.
    QScrollBar *bar = m_form.scrollArea->horizontalScrollBar();
    // The name is fitted before scrolling because a shorter name may remove the overflow. If the
    // new text changes the layout, another range change follows and scrolls again. `this` is the
    // connection's context, which is what lets releaseForm() cut it by receiver.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        fitTabName();
        if (!m_listing.isNull())
            bar->setValue(maximum);
    });
    m_viewport = m_form.scrollArea->viewport();
    m_viewport->installEventFilter(this);
    // What else the header holds (the price and its change, the hint, the
    // buttons) takes or gives back room as it changes: the name is fitted
    // again each time, or it would stay cut short with room beside it.
    m_contents = m_form.scrollAreaWidgetContents;
    m_contents->installEventFilter(this);
}

// Has to be called while the scroll area is still whole, since its scroll bar is asked for below.
// After this neither a late resize nor a layout request can reach fitTabName() through the filter.
void TabHeader::releaseForm()
{
    if (m_viewport)
        m_viewport->removeEventFilter(this);
    if (m_contents)
        m_contents->removeEventFilter(this);
    m_viewport = nullptr;
    m_contents = nullptr;
    m_form.scrollArea->horizontalScrollBar()->disconnect(this);
}

// The strip is built without a parent and gets one when the grid first takes it. One that was
// never shown therefore has to be deleted here, while one with a parent is left to that parent.
TabHeader::~TabHeader()
{
    // Only in a layout while the tab is undocked.
    if (m_collapseWidget && !m_collapseWidget->parent())
        delete m_collapseWidget;
}

void TabHeader::updateFontSizes()
{
    // Sizes are cut to whole pixels: a factor of 1.25 gives a hint of 13 pixels (from 13.75) and a
    // name of 40.
    const float factor = StyleManager::getFontFactor();
    QFont hint = m_form.mainwindowHintLabel->font();
    hint.setPixelSize(static_cast<int>(11 * factor));
    m_form.mainwindowHintLabel->setFont(hint);
    QFont name = m_form.mainwindowTabName->font();
    name.setPixelSize(static_cast<int>(32 * factor));
    m_form.mainwindowTabName->setFont(name);
    // The name's room is measured in its font.
    if (!m_tabName.isEmpty())
        fitTabName();
}

// The label and the close button are children of the returned widget, so deleting that widget
// takes both along. The member pointers are simply overwritten, which is why an earlier button
// must be dropped first.
QWidget *TabHeader::createTabButton()
{
    m_tabButton = new QWidget(m_tab);
    m_tabButton->setFixedSize(69, 38);

    m_tabPriceLabel = new QLabel(m_tabButton);
    QFont font = m_tabPriceLabel->font();
    font.setPixelSize(11);
    m_tabPriceLabel->setFont(font);
    m_tabPriceLabel->setFixedSize(56, 28);
    m_tabPriceLabel->move(0, 10);
    m_tabPriceLabel->setObjectName(QStringLiteral("tabPriceLabel"));
    if (m_listing.isNull()) {
        m_tabPriceLabel->setText(QStringLiteral("-"));
    } else {
        const float last =
            m_store->getValue(m_listing, SimpleListingFieldEnum::eLast, ListingDatastore::Today).toFloat();
        m_tabPriceLabel->setText(priceText(last));
        // The stored price becomes the baseline: the next price colours the label only if it
        // differs from this one.
        m_shownTabPrice = last;
    }

    m_closeButton = new QPushButton(m_tabButton);
    m_closeButton->setObjectName(QStringLiteral("tabCloseButton"));
    // The label ends at 56 and this button covers 57 to 68, inside the fixed width of 69, so the
    // two do not overlap.
    m_closeButton->setGeometry(57, 14, 11, 11);
    // The path is relative, so the icon is found only when the working directory holds the
    // Resources folder. The other images of this header are loaded the same way.
    const QPixmap close = QPixmap(QStringLiteral("Resources/Icons/close_tab_big.png"))
                              .scaled(11, 11, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    m_closeButton->setIcon(QIcon(close));
    m_closeButton->setIconSize(QSize(11, 11));
    m_closeButton->setStyleSheet(QStringLiteral("border:none;"));
    connect(m_closeButton, &QPushButton::clicked, this, &TabHeader::closeRequested);
    return m_tabButton;
}

// Deletion is deferred because closeRequested() comes from the close button's own click: a handler
// that drops the button at once would destroy the sender in the middle of its signal. Clearing the
// label pointer is what makes the price methods skip the tab bar afterwards.
void TabHeader::dropTabButton()
{
    if (!m_tabButton)
        return;
    m_tabButton->deleteLater();
    m_tabButton = nullptr;
    m_tabPriceLabel = nullptr;
    m_closeButton = nullptr;
}

// Replaces the text and the baseline but not the colour, which stays as the last move left it
// until a different price comes.
void TabHeader::showTabPrice()
{
    if (m_undocked || !m_tabPriceLabel)
        return;
    const float last = m_store->getValue(m_listing, SimpleListingFieldEnum::eLast, ListingDatastore::Today).toFloat();
    m_tabPriceLabel->setText(priceText(last));
    m_shownTabPrice = last;
}

QPixmap TabHeader::collapseArrow(qreal angle) const
{
    // The theme is read from the settings file at each call, so a changed theme is picked up
    // without being passed in. A missing key counts as light; any other value takes the second
    // image.
    Settings settings(Utilities::getMainSettingsFilePath());
    const bool light = settings.value(THEME_KEY, QStringLiteral("light")).toString() == QLatin1String("light");
    const QPixmap image(light ? QStringLiteral("Resources/Icons/show_left_menu_white.png")
                              : QStringLiteral("Resources/Icons/show_left_menu_black.png"));
    return image.transformed(QTransform().rotate(angle), Qt::FastTransformation);
}

// Meant to run once, as a second call would insert another grid. The strip is only built here;
// setCollapseStripShown() puts it in the grid.
void TabHeader::createCollapseStrip()
{
    m_collapseArrow = collapseArrow(-90);

    m_collapseButton = new QToolButton();
    m_collapseButton->setObjectName(QStringLiteral("tabCollapseButton"));
    m_collapseButton->setFixedSize(50, 8);
    m_collapseButton->setGeometry(0, 0, 50, 8);
    m_collapseButton->setIcon(QIcon(m_collapseArrow));
    m_collapseButton->setIconSize(QSize(50, 8));
    m_collapseButton->setStyleSheet(QStringLiteral("QToolButton {border: none;}"));
    m_collapseButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_collapseButton->setText(QStringLiteral("collapse"));
    m_collapseButton->setCheckable(true);
    m_collapseButton->setChecked(false);

    m_collapseWidget = new QWidget();
    m_collapseWidget->setObjectName(QStringLiteral("tabCollapseWidget"));
    // Minimum and maximum height are both 10, so the strip keeps its height while its width
    // follows the grid.
    m_collapseWidget->setMinimumSize(0, 10);
    m_collapseWidget->setMaximumSize(16777215, 10);
    auto *layout = new QHBoxLayout(m_collapseWidget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_collapseButton, 1, Qt::AlignHCenter | Qt::AlignTop);
    layout->setStretch(0, 1);

    // The toolbar takes row 0 and the grid goes to the top of the form's vertical layout, which
    // leaves row 1, right under the toolbar, for the strip.
    m_headerGrid = new QGridLayout();
    m_headerGrid->setVerticalSpacing(0);
    m_headerGrid->setContentsMargins(0, 0, 0, 0);
    m_headerGrid->addWidget(m_form.mainwindowtoolbar, 0, 0);
    m_form.verticalLayout->insertLayout(0, m_headerGrid, 0);

    // Checked means folded. Each click flips the checked state, so turning the present image by
    // 180 degrees keeps it in step: -90 while the toolbar shows, 90 while it is folded, the same
    // angles prepareCollapseButton() uses.
    connect(m_collapseButton, &QToolButton::clicked, this, [this](bool checked) {
        m_form.mainwindowtoolbar->setVisible(!checked);
        m_collapseArrow = m_collapseArrow.transformed(QTransform().rotate(180), Qt::FastTransformation);
        m_collapseButton->setIcon(QIcon(m_collapseArrow));
    });
}

// Adding the strip to the grid also gives it a parent. Taking it out leaves that parent in place,
// so it must be hidden too, or it would stay painted where it last was.
void TabHeader::setCollapseStripShown(bool shown)
{
    if (shown) {
        m_headerGrid->addWidget(m_collapseWidget, 1, 0);
        m_collapseWidget->show();
    } else {
        m_headerGrid->removeWidget(m_collapseWidget);
        m_collapseWidget->hide();
    }
}

void TabHeader::prepareCollapseButton()
{
    // isVisibleTo() asks whether the toolbar would show if the tab did. Plain visibility would be
    // false on a tab in the background and turn the arrow the wrong way.
    m_collapseArrow = collapseArrow(m_form.mainwindowtoolbar->isVisibleTo(m_tab) ? -90 : 90);
    m_collapseButton->setIcon(QIcon(m_collapseArrow));
}

void TabHeader::loadPriceData()
{
    if (m_listing.isNull())
        return;
    const float last = m_store->getValue(m_listing, SimpleListingFieldEnum::eLast, ListingDatastore::Today).toFloat();
    const float net =
        m_store->getValue(m_listing, SimpleListingFieldEnum::eNetChange, ListingDatastore::Today).toFloat();
    const float perc =
        m_store->getValue(m_listing, SimpleListingFieldEnum::ePercChange, ListingDatastore::Today).toFloat();
    m_form.lastPrice->setText(priceText(last));
    m_shownLastPrice = last;
    // A stored value is not a move, so no marker is shown. The price written just above is what
    // the next trade is compared with.
    m_form.priceDirection->clear();
    // Only a change above zero takes the green sheet; exactly 0 takes the other one, here and in
    // the live updates.
    restyle(m_form.netChange, net > 0 ? NET_UP : NET_DOWN);
    m_form.netChange->setText(priceText(net));
    restyle(m_form.percChange, perc > 0 ? PERC_UP : PERC_DOWN);
    m_form.percChange->setText(percentText(perc));
}

void TabHeader::loadListingInfo()
{
    if (m_listing.isNull())
        return;
    m_form.mainwindowHintLabel->setText(
        m_store->getValue(m_listing, SimpleListingFieldEnum::eCompanyName, ListingDatastore::Today).toString()
        + QStringLiteral(" - ")
        + m_store->getValue(m_listing, SimpleListingFieldEnum::eMarket, ListingDatastore::Today).toString());
}

void TabHeader::setHint(const QString &text)
{
    m_form.mainwindowHintLabel->setText(text);
}

// The whole name is kept apart from the label, whose text may be shortened, so that it can grow
// back when room returns.
void TabHeader::setTabName(const QString &name)
{
    m_tabName = name;
    fitTabName();
}

void TabHeader::fitTabName()
{
    QLabel *label = m_form.mainwindowTabName;
    // Applies the style sheet's font now; a label that has not been shown yet could otherwise be
    // measured in another font than it is drawn in.
    label->ensurePolished();
    const QFontMetrics metrics(label->font());
    // The text now shown is taken out of the layout's need and the whole name put in, so an
    // already shortened name does not distort the sum. With a need of 700, shown text 60, whole
    // name 200 and viewport 800, over is 700 - 60 + 200 - 800 = 40, and the name gets 160 pixels.
    const int whole = metrics.horizontalAdvance(m_tabName);
    // What the header needs with the whole name, against what it has: the
    // difference comes off the name, down to its first letter.
    const int over = m_form.horizontalLayout->minimumSize().width() - metrics.horizontalAdvance(label->text())
        + whole - m_form.scrollArea->viewport()->width();
    QString text = m_tabName;
    // A tab not on screen has not been laid out: its room is not known yet.
    if (over > 0 && !m_tabName.isEmpty() && m_form.scrollArea->isVisible()) {
        // Room for the first letter, the ellipsis and 2 spare pixels. When the excess is larger
        // than the name itself, whole - over is negative and this floor applies instead.
        const int least = metrics.horizontalAdvance(m_tabName.left(1) + QChar(0x2026)) + 2;
        text = metrics.elidedText(m_tabName, Qt::ElideRight, std::max(whole - over, least));
    }
    // Only changes lay the header out again.
    if (label->text() != text)
        label->setText(text);
    const QString tip = text == m_tabName ? QString() : m_tabName;
    if (label->toolTip() != tip)
        label->setToolTip(tip);
}

// Setting the name can cause a new layout request, which comes back here. The round ends because
// fitTabName() writes the label only when its text differs. The events themselves are passed on,
// not swallowed.
bool TabHeader::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_viewport && event->type() == QEvent::Resize)
        || (watched == m_contents && event->type() == QEvent::LayoutRequest))
        fitTabName();
    return QObject::eventFilter(watched, event);
}

void TabHeader::reservePriceRoom()
{
    // A tab without a listing shows no price: the room goes to its name.
    if (m_listing.isNull()) {
        // Zero withdraws the reserve, and Qt falls back on the minimum that the container's own
        // layout asks for.
        m_form.priceContainer->setMinimumWidth(0);
        return;
    }
    // Measured in the fonts the labels show, their style sheets included.
    for (QWidget *label : {static_cast<QWidget *>(m_form.lastPrice), static_cast<QWidget *>(m_form.netChange),
                           static_cast<QWidget *>(m_form.percChange)})
        label->ensurePolished();
    // There is one gap fewer than there are items: four items at a spacing of 6 need 18 pixels.
    // With the sample texts reserved, prices up to those widths change without moving the
    // container's minimum.
    QLayout *priceLayout = m_form.priceContainer->layout();
    m_form.priceContainer->setMinimumWidth(
        priceLayout->spacing() * (priceLayout->count() - 1) + m_form.priceDirection->width()
        + QFontMetrics(m_form.lastPrice->font()).horizontalAdvance(QStringLiteral("9999.9999"))
        + QFontMetrics(m_form.netChange->font()).horizontalAdvance(QStringLiteral("-0.9999"))
        + QFontMetrics(m_form.percChange->font()).horizontalAdvance(QStringLiteral("(-99.99%)")));
}

// The comparison has to come before the shown price is updated at the end. From 10.00, a trade at
// 10.05 shows the up marker, and a second one at 10.05 clears it, because the marker tells only
// about the latest step.
void TabHeader::showPriceDirection(float price)
{
    if (price > m_shownLastPrice) {
        if (m_upTriangle.isNull())
            m_upTriangle = triangle(QStringLiteral("Resources/Icons/green_triangle.png"));
        m_form.priceDirection->setPixmap(m_upTriangle);
    } else if (price < m_shownLastPrice) {
        restyle(m_form.priceDirection, QStringLiteral("QLabel {margin-top:5px;}"));
        if (m_downTriangle.isNull())
            m_downTriangle = triangle(QStringLiteral("Resources/Icons/red_triangle.png"));
        m_form.priceDirection->setPixmap(m_downTriangle);
    } else {
        m_form.priceDirection->clear();
    }
    m_form.lastPrice->setText(priceText(price));
    m_shownLastPrice = price;
}

// Unlike the direction marker, an equal price keeps the present colour. While the tab is undocked
// the baseline stands still as well, so after docking the comparison is with the number last
// written until showTabPrice() or a new button renews it.
void TabHeader::showTabBarPrice(float price, const QString &upSheet, const QString &downSheet)
{
    if (m_undocked || !m_tabPriceLabel)
        return;
    m_tabPriceLabel->setText(priceText(price));
    if (price > m_shownTabPrice)
        restyle(m_tabPriceLabel, upSheet);
    else if (price < m_shownTabPrice)
        restyle(m_tabPriceLabel, downSheet);
    m_shownTabPrice = price;
}

// Change and percentage are worked out from `reference` rather than read from the store, so all
// the labels follow from the same trade.
void TabHeader::showTrade(float price, float reference)
{
    showPriceDirection(price);

    // Over $512 the floats' own difference misses the cent it stands for.
    const float change = PriceDifference::subtract(price, reference);
    restyle(m_form.netChange, change > 0 ? LIVE_NET_UP : LIVE_NET_DOWN);
    m_form.netChange->setText(priceText(change));
    // Without any reference price there is no percentage to show.
    if (qFuzzyCompare(1 + reference, 1.0f)) {
        m_form.percChange->clear();
    } else {
        // At a price of 102 and a reference of 100 the change is 2 and the text "(2.00%)". The
        // test above adds 1 to both sides because qFuzzyCompare() does not work against zero; it
        // keeps this division from a zero reference.
        const float percent = change * 100 / reference;
        restyle(m_form.percChange, percent > 0 ? LIVE_PERC_UP : LIVE_PERC_DOWN);
        m_form.percChange->setText(percentText(percent));
    }
    showTabBarPrice(price, TAB_TRADE_UP, TAB_TRADE_DOWN);
}

// Makes the close the baseline of both price labels, so the first trade after it is judged against
// it. Net change and percentage stay as they were.
void TabHeader::showChartClose(float close)
{
    m_form.lastPrice->setText(priceText(close));
    m_shownLastPrice = close;
    m_form.priceDirection->clear();
    if (m_undocked || !m_tabPriceLabel)
        return;
    m_tabPriceLabel->setText(priceText(close));
    if (close > m_shownTabPrice)
        m_tabPriceLabel->setStyleSheet(TAB_TRADE_UP);
    else if (close < m_shownTabPrice)
        m_tabPriceLabel->setStyleSheet(TAB_TRADE_DOWN);
    m_shownTabPrice = close;
}

void TabHeader::changeTabLabel(const ListingId &listingId, const QList<int> &fields, const QList<QVariant> &values)
{
    // The null test is needed besides the comparison: in a tab without a listing, a null id could
    // match the tab's own.
    if (listingId.isNull() || listingId != m_listing)
        return;
    // The two lists run in parallel, value i belonging to field i; surplus entries in the longer
    // one are ignored.
    for (int i = 0; i < fields.size() && i < values.size(); ++i) {
        if (fields.at(i) == SimpleListingFieldEnum::eLast)
            showTabBarPrice(values.at(i).toFloat(), TAB_LAST_UP, TAB_LAST_DOWN);
    }
}

// Touches the price area only; the tab-bar price has its own path in changeTabLabel(). Labels
// whose field is not in the list keep their text.
void TabHeader::updateLabelsPriceData(const ListingId &listingId, const QList<int> &fields,
                                      const QList<QVariant> &values)
{
    if (listingId.isNull() || listingId != m_listing)
        return;
    for (int i = 0; i < fields.size() && i < values.size(); ++i) {
        // Converted before the field is known, which does no harm to fields the switch ignores. A
        // value that cannot be converted counts as 0.
        const float value = values.at(i).toFloat();
        switch (fields.at(i)) {
        case SimpleListingFieldEnum::eLast:
            showPriceDirection(value);
            break;
        case SimpleListingFieldEnum::eNetChange:
            restyle(m_form.netChange, value > 0 ? LIVE_NET_UP : LIVE_NET_DOWN);
            m_form.netChange->setText(priceText(value));
            break;
        case SimpleListingFieldEnum::ePercChange:
            restyle(m_form.percChange, value > 0 ? LIVE_PERC_UP : LIVE_PERC_DOWN);
            m_form.percChange->setText(percentText(value));
            break;
        default:
            break;
        }
    }
}

// With a listing seven buttons show, without one nine. The map is sorted by button address, so its
// order means nothing, and the methods that walk it must not depend on it.
QMap<QToolButton *, bool> TabHeader::buttonsVisibility() const
{
    const bool noListing = m_listing.isNull();
    return {
        {m_form.scansButton, noListing},
        {m_form.customScannerButton, noListing},
        {m_form.fullViewButton, !noListing},
        {m_form.chartingButton, true},
        {m_form.basicsButton, true},
        {m_form.level2Button, true},
        {m_form.chatButton, true},
        {m_form.newsButton, true},
        {m_form.newsStreamButton, false},
        {m_form.timeAndSalesButton, true},
        {m_form.augurButton, noListing},
    };
}

void TabHeader::applyButtonsVisibility()
{
    const QMap<QToolButton *, bool> visibility = buttonsVisibility();
    for (auto it = visibility.cbegin(); it != visibility.cend(); ++it)
        it.key()->setVisible(it.value());
}

// Widths are looked up by object name, so renaming a button in the form silently gives it the
// default width.
int TabHeader::fullWidth(const QString &buttonName)
{
    return buttonName == QLatin1String("timeAndSalesButton") ? 73 : 80;
}

int TabHeader::compactWidth(const QString &buttonName)
{
    if (buttonName == QLatin1String("timeAndSalesButton"))
        return 76;
    if (buttonName == QLatin1String("customScannerButton"))
        return 80;
    if (buttonName == QLatin1String("fullViewButton"))
        return 65;
    return 50;
}

void TabHeader::resizeButtons()
{
    const QMap<QToolButton *, bool> visibility = buttonsVisibility();
    int fullSum = 0;
    int compactSum = 0;
    int shown = 0;
    for (auto it = visibility.cbegin(); it != visibility.cend(); ++it) {
        if (!it.value())
            continue;
        fullSum += fullWidth(it.key()->objectName());
        compactSum += compactWidth(it.key()->objectName());
        ++shown;
    }
    // One gap more than between the buttons is counted on each side together: shown + 1. With a
    // listing the full widths add up to 553 and the compact ones to 391; at a spacing of 4, eight
    // gaps make that 585 and 423. A container of 500 is then Medium, exactly 423 is Narrow and
    // exactly 585 is Wide.
    const int spacing = m_form.btnsContainer->layout()->spacing();
    const int fullNeed = fullSum + spacing * (shown + 1);
    const int compactNeed = compactSum + spacing * (shown + 1);
    const int available = m_form.btnsContainer->width();

    // A visible horizontal scroll bar takes its height from the scroll area, so the buttons get
    // only what is left.
    int height = m_form.scrollArea->height();
    if (m_form.scrollArea->horizontalScrollBar()->isVisible())
        height -= m_form.scrollArea->horizontalScrollBar()->height();

    if (available < fullNeed && available > compactNeed)
        m_mode = Mode::Medium;
    else if (available <= compactNeed)
        m_mode = Mode::Narrow;
    else
        m_mode = Mode::Wide;

    // Buttons that are hidden at present are sized too. newsStreamButton is left out, as
    // buttonsVisibility() never shows it.
    QToolButton *const sized[] = {m_form.fullViewButton, m_form.chartingButton,     m_form.basicsButton,
                                  m_form.level2Button,   m_form.scansButton,        m_form.newsButton,
                                  m_form.chatButton,     m_form.augurButton,        m_form.timeAndSalesButton,
                                  m_form.customScannerButton};
    for (QToolButton *button : sized) {
        int width = 40;
        if (m_mode == Mode::Wide)
            width = fullWidth(button->objectName());
        else if (m_mode == Mode::Medium)
            width = compactWidth(button->objectName());
        // Unchanged sizes are left alone: every change lays the header out
        // again.
        const QSize size(width, height);
        if (button->minimumSize() != size)
            button->setMinimumSize(size);
        if (button->maximumSize() != size)
            button->setMaximumSize(size);
    }

    if (m_mode == Mode::Narrow) {
        // Narrow mode gives the tab its own copy of the application's sheet with other image
        // names. The leading underscore keeps the first replacement away from "_inactive.png".
        // Being a copy, it does not follow a later change of the application's sheet until this
        // method runs again.
        QString sheet = qApp->styleSheet();
        sheet.replace(QStringLiteral("_active.png"), QStringLiteral("_active_noText.png"), Qt::CaseInsensitive);
        sheet.replace(QStringLiteral("_inactive.png"), QStringLiteral("_inactive_noText.png"), Qt::CaseInsensitive);
        if (m_tab->styleSheet() != sheet)
            m_tab->setStyleSheet(sheet);
    } else if (!m_tab->styleSheet().isEmpty()) {
        // An empty sheet lets the application's own apply again, with the usual images.
        m_tab->setStyleSheet(QString());
    }
    fitTabName();
}

// Call it once the application has its new style sheet, because resizeButtons() copies that sheet
// in Narrow mode.
void TabHeader::onThemeChanged()
{
    resizeButtons();
    updateFontSizes();
    prepareCollapseButton();
}

// --- A new listing's frame ---------------------------------------------------------

QList<QWidget *> TabHeader::listingWidgets() const
{
    // The tab bar is reached through the button placed on it, since it is the button's parent
    // there.
    QList<QWidget *> widgets{m_form.mainwindowtoolbar};
    // The tab bar, with the tab's text and price.
    if (!m_undocked && m_tabButton && m_tabButton->parentWidget())
        widgets << m_tabButton->parentWidget();
    return widgets;
}
