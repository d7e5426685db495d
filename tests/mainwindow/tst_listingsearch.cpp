// The symbol search box: its list of listings (sorted, rebuilt on every
// symbolsUpdated), the two-line pop-up entry, the pop-up's width, the
// look-up on Return or a click, and the keys forwarded from the tabs. The
// last test fills the store from the synthetic market and grabs the pop-up.
#include <listingdatastore.h>
#include <listingsearchitemdelegate.h>
#include <listingsearchmodel.h>
#include <listingsearchwidget.h>
#include <messagepresenter.h>
#include <simplelistingfieldenum.h>
#include <syntheticmarket.h>

#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

#include "../common/marketstore.h"
#include "../common/viewtesttools.h"
#include "../common/qmlwarningcheck.h"

#include <memory>

using F = SimpleListingFieldEnum;

namespace {
// Takes the place of the real message boxes for the whole run. A box that would wait for a click
// becomes one string in the list, so a test runs on without a user and can compare what was said.
class RecordingPresenter : public MessagePresenter
{
public:
    QStringList boxes;
    // Joins title and text with a bar, so that one comparison covers both, as in "Message|Ticker
    // symbol ZZZZ not found...". It answers Ok at once, and the caller goes on as if the user had
    // closed the box.
    QMessageBox::StandardButton show(Kind, QWidget *, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        boxes << title + QLatin1Char('|') + text;
        return QMessageBox::Ok;
    }
};

// An entry as wide as its company name says, in pixels.
class FixedWidthDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Takes the company name as a number of pixels: "150" gives an entry 150 wide and 20 high. The
    // width tests thus need no font measurements. A name that is no number would give a width of
    // 0, as toInt() does on failure.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        return QSize(index.data(ListingSearchModel::CompanyRole).toInt(), 20);
    }
};

// The order of the fields matters: the tests fill it by position, as in {16, "ABC", "NYSE", "Abc
// Co"}.
struct Listing {
    int id;
    QString symbol;
    QString market;
    QString company;
};

// Writes the three text fields in one call, as today's values. It emits nothing, so a list that is
// already bound shows the listing only after the test emits symbolsUpdated(). Calling it again
// with an id already in use gives that listing new values, which the pop-up width test relies on.
void addListing(ListingDatastore &store, const Listing &listing)
{
    FieldValueMap values;
    values.insert(F::eSymbol, listing.symbol);
    values.insert(F::eMarket, listing.market);
    values.insert(F::eCompanyName, listing.company);
    store.setValues(values, ListingId(listing.id), ListingDatastore::Today);
}

// Goes through the top-level rows in order, so comparing the result checks the order as well as
// the content. It serves the full list and the completer's list of matches alike.
QStringList column(const QAbstractItemModel &model, int role)
{
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row)
        values << model.index(row, 0).data(role).toString();
    return values;
}
}

class TestListingSearch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void modelListsEveryListingSortedBySymbol();
    void symbolsUpdatedRebuildsTheListSorted();
    void unbindingKeepsTheList();
    void entryHasTwoLinesTheTopTwiceAsLarge_data();
    void entryHasTwoLinesTheTopTwiceAsLarge();
    void entryPaintsBothLines();
    void typedTextShowsInCapitals();
    void returnSelectsTheTrimmedSymbolThenEmptiesTheBox();
    void emptyOrBlankDoesNothing_data();
    void emptyOrBlankDoesNothing();
    void unknownSymbolShowsTheBoxAndKeepsTheText();
    void boxTakesTenCharactersAtMost();
    void forwardedKeys_data();
    void forwardedKeys();
    void keyForwardedFromAnotherWindowLeavesTheFocusInTheBox();
    void popupWidthFollowsTheWidestMatch_data();
    void popupWidthFollowsTheWidestMatch();
    void popupClickSelectsTheEntry();
    void themeChangeGivesThePopupTheApplicationsStyle();
    void popupShowsTheMarketsMatchingSymbols();

private:
    void showBox();

    // Not owned here: MessagePresenter::install() takes the presenter over, and this pointer only
    // reaches its list of boxes.
    RecordingPresenter *m_presenter = nullptr;
    // Declared before the box, which is given a plain pointer to it, so that the box is destroyed
    // first.
    std::unique_ptr<ListingDatastore> m_store;
    std::unique_ptr<ListingSearchWidget> m_box;
};

void TestListingSearch::initTestCase()
{
    QmlWarningCheck::install();
    auto presenter = std::make_unique<RecordingPresenter>();
    // Must come before the move below, which leaves the unique_ptr empty.
    m_presenter = presenter.get();
    MessagePresenter::install(std::move(presenter));
}

// Gives each test a fresh store and box, and empties the list of boxes that the one presenter
// gathers over the run. The five listings go in out of order, one with a symbol in small letters,
// so that sorting shows. They are stored before the box is bound, and binding alone fills the
// list, with no symbolsUpdated().
void TestListingSearch::init()
{
    m_presenter->boxes.clear();
    m_store = std::make_unique<ListingDatastore>();
    for (const Listing &listing : {Listing{11, "MSFT", "NASDAQ", "Microsoft Corp"}, Listing{12, "AAPL", "NASDAQ", "Apple Inc"},
                                   Listing{13, "AA", "NYSE", "Alcoa Corp"}, Listing{14, "aapx", "NYSE", "Lower Case Ltd"},
                                   Listing{15, "IBM", "NYSE", "International Business Machines"}})
        addListing(*m_store, listing);
    m_box = std::make_unique<ListingSearchWidget>();
    m_box->setListingDatastore(m_store.get());
}

// The box goes first, since it is bound to the store by a plain pointer.
void TestListingSearch::cleanup()
{
    m_box.reset();
    m_store.reset();
}

// Needed by the tests that depend on keyboard focus or on the pop-up, because Qt gives the focus
// to a widget only in the active window. Tests that just set a text and send Return straight to
// the line edit do without it.
void TestListingSearch::showBox()
{
    m_box->show();
    m_box->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_box.get()));
}

void TestListingSearch::modelListsEveryListingSortedBySymbol()
{
    const ListingSearchModel &model = *m_box->model();
    // Watches the model for as long as it lives and reports a broken model rule as a test failure.
    // It wants a pointer that is not const, hence the cast; the test itself changes nothing.
    QAbstractItemModelTester tester(const_cast<ListingSearchModel *>(&model), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Code-unit order: capitals before small letters.
    QCOMPARE(column(model, 256), (QStringList{"AA", "AAPL", "IBM", "MSFT", "aapx"}));
    // Roles 256, 257 and 258 give the symbol, the market and the company name. The markets follow
    // the order of the symbols: AA is on NYSE, AAPL on NASDAQ.
    QCOMPARE(column(model, 257), (QStringList{"NYSE", "NASDAQ", "NYSE", "NASDAQ", "NYSE"}));
    QCOMPARE(model.index(1, 0).data(258).toString(), QStringLiteral("Apple Inc"));
    // The texts come only through the model's own roles. The display role and the first role past
    // the three give an invalid QVariant, and the list is flat, so a row has no children.
    QCOMPARE(model.index(1, 0).data(Qt::DisplayRole), QVariant());
    QCOMPARE(model.index(1, 0).data(259), QVariant());
    QCOMPARE(model.rowCount(model.index(0, 0)), 0);
}

void TestListingSearch::symbolsUpdatedRebuildsTheListSorted()
{
    ListingSearchModel *model = const_cast<ListingSearchModel *>(m_box->model());
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    addListing(*m_store, {16, "ABC", "NYSE", "Abc Co"});
    addListing(*m_store, {17, "ZZ", "AMEX", "Zed Co"});
    // Nothing changes until the store says so.
    QCOMPARE(model->rowCount(), 5);
    emit m_store->symbolsUpdated();
    QCOMPARE(column(*model, 256), (QStringList{"AA", "AAPL", "ABC", "IBM", "MSFT", "ZZ", "aapx"}));
    QCOMPARE(model->index(5, 0).data(258).toString(), QStringLiteral("Zed Co"));
    // A rebuild is one removal of all old rows and one insertion of all new ones, not a change row
    // by row. Argument 2 of both signals is the last row: five old rows give 4, seven new ones
    // give 6.
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.first().at(2).toInt(), 4);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.first().at(2).toInt(), 6);

    // A box bound elsewhere no longer follows this store.
    ListingDatastore other;
    addListing(other, {21, "QQQ", "NASDAQ", "Trust"});
    // Binding reloads the list at once; no symbolsUpdated() from the new store is needed.
    m_box->setListingDatastore(&other);
    QCOMPARE(column(*model, 256), QStringList{"QQQ"});
    emit m_store->symbolsUpdated();
    QCOMPARE(column(*model, 256), QStringList{"QQQ"});
}

void TestListingSearch::unbindingKeepsTheList()
{
    m_box->setListingDatastore(nullptr);
    QCOMPARE(m_box->model()->rowCount(), 5);
    emit m_store->symbolsUpdated();
    QCOMPARE(m_box->model()->rowCount(), 5);
    // Without a store there is nothing to look up in.
    QSignalSpy selected(m_box.get(), &ListingSearchWidget::listingSelected);
    m_box->lineEdit()->setText(QStringLiteral("AAPL"));
    // AAPL is still a row of the kept list, so the missing signal shows that the look-up asks the
    // store and not the list. Without a store it also ends silently, with no "not found" box.
    m_box->onLineEditReturnPressed();
    QCOMPARE(selected.count(), 0);
    QCOMPARE(m_presenter->boxes, QStringList());
}

// A QFont holds its size either in pixels or in points, and the other one reads as -1. The two
// rows make sure the top font grows in the unit the option's font uses: 13 pixels become 26, while
// 11 points become 16, which is not double.
void TestListingSearch::entryHasTwoLinesTheTopTwiceAsLarge_data()
{
    QTest::addColumn<QFont>("font");
    QTest::addColumn<int>("topPixels");
    QTest::addColumn<int>("topPoints");
    QFont pixels(QStringLiteral("Helvetica Neue"));
    pixels.setPixelSize(13);
    QFont points(QStringLiteral("Helvetica Neue"));
    points.setPointSize(11);
    QTest::newRow("13 px") << pixels << 26 << -1;
    QTest::newRow("11 pt") << points << -1 << 16;
}

void TestListingSearch::entryHasTwoLinesTheTopTwiceAsLarge()
{
    QFETCH(QFont, font);
    QFETCH(int, topPixels);
    QFETCH(int, topPoints);
    QStyleOptionViewItem option;
    option.font = font;
    const QFont top = ListingSearchItemDelegate::getTopFont(option);
    QCOMPARE(top.pixelSize(), topPixels);
    QCOMPARE(top.pointSize(), topPoints);
    QCOMPARE(ListingSearchItemDelegate::getBottomFont(option), font);

    // Row 1 is AAPL, because AA sorts before it.
    const QModelIndex apple = m_box->model()->index(1, 0);
    QCOMPARE(ListingSearchItemDelegate::getTopText(apple), QStringLiteral("AAPL [NASDAQ] "));
    QCOMPARE(ListingSearchItemDelegate::getBottomText(apple), QStringLiteral("Apple Inc"));
    ListingSearchItemDelegate delegate;
    // The expected size is built by hand: the top line's rectangle united with the bottom line's,
    // moved down by the height of the top one. The entry is thus as wide as the wider line and as
    // high as both. The blank at the end of the top text counts in its measurement.
    const QRect topRect = QFontMetrics(top).boundingRect(QStringLiteral("AAPL [NASDAQ] "));
    const QRect bottomRect = QFontMetrics(font).boundingRect(QStringLiteral("Apple Inc")).translated(0, topRect.height());
    QCOMPARE(delegate.sizeHint(option, apple), topRect.united(bottomRect).size());
    QVERIFY(delegate.sizeHint(option, apple).height() > QFontMetrics(top).height());
}

void TestListingSearch::entryPaintsBothLines()
{
    ListingSearchItemDelegate delegate;
    QStyleOptionViewItem option;
    option.font = QFont(QStringLiteral("Helvetica Neue"));
    option.font.setPixelSize(13);
    option.rect = QRect(0, 0, 300, 60);
    const QModelIndex apple = m_box->model()->index(1, 0);
    QImage image(300, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The painter has a block of its own so that it has finished with the image before the
        // pixels are read.
        QPainter painter(&image);
        painter.setPen(Qt::black);
        delegate.paint(&painter, option, apple);
    }
    // Ink in the top line's band (26 px text) and in the second line's.
    const int topHeight = QFontMetrics(ListingSearchItemDelegate::getTopFont(option)).height();
    // Counts the pixels darker than middle grey, over the full width, from row top up to but not
    // including row bottom. Pale edge pixels from smoothed text are left out by the limit of 128.
    const auto inked = [&image](int top, int bottom) {
        int dark = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = 0; x < image.width(); ++x)
                dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
        }
        return dark;
    };
    QVERIFY(topHeight >= 26);
    QVERIFY(inked(0, topHeight) > 50);
    // The second line is looked for in the 16 rows right under the top line. From 20 rows under it
    // down to the image's end at 60 nothing may be drawn, so an entry does not spill into the
    // next.
    QVERIFY(inked(topHeight, topHeight + 16) > 20);
    QCOMPARE(inked(topHeight + 20, 60), 0);
    // An invalid index draws no text.
    QImage empty(300, 60, QImage::Format_RGB32);
    empty.fill(Qt::white);
    {
        QPainter painter(&empty);
        delegate.paint(&painter, option, QModelIndex());
    }
    QCOMPARE(empty.pixel(10, 10), QColor(Qt::white).rgb());
}

void TestListingSearch::typedTextShowsInCapitals()
{
    showBox();
    QLineEdit *edit = m_box->lineEdit();
    QCOMPARE(edit->placeholderText(), QStringLiteral("Search..."));
    QCOMPARE(edit->objectName(), QStringLiteral("listingSearchLineEdit"));
    QCOMPARE(edit->focusPolicy(), Qt::ClickFocus);
    QCOMPARE(edit->font().pixelSize(), 12);
    // The completer compares the symbol role with the case respected, which works for typed text
    // because the box turns it into capitals. UnsortedModel makes QCompleter look at the rows one
    // by one instead of relying on a sort order.
    QCOMPARE(m_box->completer()->completionRole(), 256);
    QCOMPARE(m_box->completer()->caseSensitivity(), Qt::CaseSensitive);
    QCOMPARE(m_box->completer()->modelSorting(), QCompleter::UnsortedModel);
    QVERIFY(qobject_cast<ListingSearchItemDelegate *>(m_box->completer()->popup()->itemDelegate()));
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("aapl"));
    QCOMPARE(edit->text(), QStringLiteral("AAPL"));
}

// Follows one look-up through: "  aapl " loses its blanks, becomes AAPL, is found in the store as
// listing 12, and the signal carries both the id and the symbol in capitals.
void TestListingSearch::returnSelectsTheTrimmedSymbolThenEmptiesTheBox()
{
    QSignalSpy selected(m_box.get(), &ListingSearchWidget::listingSelected);
    m_box->lineEdit()->setText(QStringLiteral("  aapl "));
    QTest::keyClick(m_box->lineEdit(), Qt::Key_Return);
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.first().at(0).value<ListingId>(), ListingId(12));
    QCOMPARE(selected.first().at(1).toString(), QStringLiteral("AAPL"));
    // Emptied once the key has been handled.
    QVERIFY(!m_box->lineEdit()->text().isEmpty());
    // The emptying waits for the event loop, so the text is still there right after the key, and
    // this check has to run the loop until it is gone.
    QTRY_COMPARE(m_box->lineEdit()->text(), QString());
    QCOMPARE(m_presenter->boxes, QStringList());
}

void TestListingSearch::emptyOrBlankDoesNothing_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks") << QStringLiteral("    ");
}

// Blank text counts as empty: it must be neither looked up nor reported as an unknown symbol.
void TestListingSearch::emptyOrBlankDoesNothing()
{
    QFETCH(QString, text);
    QSignalSpy selected(m_box.get(), &ListingSearchWidget::listingSelected);
    m_box->lineEdit()->setText(text);
    QTest::keyClick(m_box->lineEdit(), Qt::Key_Return);
    QCOMPARE(selected.count(), 0);
    QCOMPARE(m_presenter->boxes, QStringList());
    QCOMPARE(m_box->lineEdit()->text(), text);
}

void TestListingSearch::unknownSymbolShowsTheBoxAndKeepsTheText()
{
    QSignalSpy selected(m_box.get(), &ListingSearchWidget::listingSelected);
    m_box->lineEdit()->setText(QStringLiteral("ZZZZ"));
    QTest::keyClick(m_box->lineEdit(), Qt::Key_Return);
    QCOMPARE(selected.count(), 0);
    QCOMPARE(m_presenter->boxes,
             QStringList{QStringLiteral("Message|Ticker symbol ZZZZ not found.\nMake sure to enter a valid ticker symbol")});
    // After a successful look-up the text is cleared from the event loop. This wait lets such a
    // delayed clearing run, if there were one, before the text is checked.
    QTest::qWait(20);
    QCOMPARE(m_box->lineEdit()->text(), QStringLiteral("ZZZZ"));
}

// Text reaches the box in two ways, typed keys and keys forwarded through outsideKeyPressed(), and
// both must stop at ten. Of the twelve letters A to L, the last two are dropped each time.
void TestListingSearch::boxTakesTenCharactersAtMost()
{
    showBox();
    m_box->lineEdit()->setFocus();
    QTest::keyClicks(m_box->lineEdit(), QStringLiteral("abcdefghijkl"));
    QCOMPARE(m_box->lineEdit()->text(), QStringLiteral("ABCDEFGHIJ"));
    m_box->lineEdit()->clear();
    for (char key = 'A'; key <= 'L'; ++key)
        m_box->outsideKeyPressed(key);
    QCOMPARE(m_box->lineEdit()->text(), QStringLiteral("ABCDEFGHIJ"));
}

// The box already holds X, and the text column is what it holds afterwards. Letters and digits are
// added at the end, letters as capitals; other keys leave X alone. The code of Key_A is that of
// the capital letter, so small a has a row of its own. Escape is 0x01000000, beyond what one QChar
// holds.
void TestListingSearch::forwardedKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::newRow("A") << int(Qt::Key_A) << QStringLiteral("XA");
    QTest::newRow("small a") << int('a') << QStringLiteral("XA");
    QTest::newRow("7") << int(Qt::Key_7) << QStringLiteral("X7");
    QTest::newRow("letter above ASCII") << 0xe9 << QStringLiteral("X\u00c9");
    QTest::newRow("digit above ASCII") << 0x0663 << QStringLiteral("X\u0663");
    QTest::newRow("minus") << int(Qt::Key_Minus) << QStringLiteral("X");
    QTest::newRow("Escape") << int(Qt::Key_Escape) << QStringLiteral("X");
    QTest::newRow("-1") << -1 << QStringLiteral("X");
}

void TestListingSearch::forwardedKeys()
{
    QFETCH(int, key);
    QFETCH(QString, text);
    showBox();
    // The focus is elsewhere in the window, as in a tab.
    auto *other = new QLineEdit(m_box.get());
    other->show();
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    m_box->lineEdit()->setText(QStringLiteral("X"));
    m_box->outsideKeyPressed(key);
    QCOMPARE(m_box->lineEdit()->text(), text);
    // The focus moves once the current event is handled.
    QVERIFY(!m_box->lineEdit()->hasFocus());
    QTRY_VERIFY(m_box->lineEdit()->hasFocus());
    QCOMPARE(QApplication::focusWidget(), m_box->lineEdit());
}

// A key typed in an undocked tab, a window of its own: the box used to get
// the focus only inside its inactive window, so the rest of the symbol and
// its Return still went to the tab and nothing was looked up.
void TestListingSearch::keyForwardedFromAnotherWindowLeavesTheFocusInTheBox()
{
    // The order counts: the box's window is active first and then loses that to the tab's window,
    // so the key arrives while the box's window is inactive.
    showBox();
    QWidget tabWindow;
    auto *inTab = new QLineEdit(&tabWindow);
    tabWindow.show();
    tabWindow.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&tabWindow));
    inTab->setFocus();
    QTRY_VERIFY(inTab->hasFocus());
    QSignalSpy selected(m_box.get(), &ListingSearchWidget::listingSelected);

    m_box->outsideKeyPressed(Qt::Key_A);
    QTRY_COMPARE(QApplication::focusWidget(), m_box->lineEdit());
    QVERIFY(m_box->lineEdit()->hasFocus());
    // The rest is typed into whichever widget has the application's focus, not straight into the
    // box. Keys that still went to the tab would therefore show up there. The forwarded A and
    // "apl" make AAPL.
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClicks(focus, QStringLiteral("apl"));
    QTest::keyClick(focus, Qt::Key_Return);
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.at(0).at(1).toString(), QStringLiteral("AAPL"));
    QCOMPARE(inTab->text(), QString());
}

// The width is 10 more than the larger of 100 and the widest match. For "Q" nothing matches,
// giving 110; for "WA" the widest is 80, again 110; "W" matches 80 and 150, giving 160.
void TestListingSearch::popupWidthFollowsTheWidestMatch_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("width");
    QTest::newRow("nothing matches") << QStringLiteral("Q") << 110;
    QTest::newRow("widest 80") << QStringLiteral("WA") << 110;
    QTest::newRow("widest 150") << QStringLiteral("W") << 160;
}

void TestListingSearch::popupWidthFollowsTheWidestMatch()
{
    QFETCH(QString, prefix);
    QFETCH(int, width);
    ListingDatastore store;
    addListing(store, {1, "WA", "NYSE", "80"});
    addListing(store, {2, "WB", "NYSE", "150"});
    addListing(store, {3, "XY", "NYSE", "400"});
    m_box->setListingDatastore(&store);
    // setItemDelegate() does not take ownership, so the pop-up is made the delegate's parent.
    m_box->completer()->popup()->setItemDelegate(new FixedWidthDelegate(m_box->completer()->popup()));
    // Starts with the widest entry, 400 and so 410, which means that the prefix under test has to
    // make the pop-up narrower. A width that could only grow would fail here.
    m_box->completer()->setCompletionPrefix(QStringLiteral("X"));
    QCOMPARE(m_box->completer()->popup()->minimumWidth(), 410);
    m_box->completer()->setCompletionPrefix(prefix);
    QCOMPARE(m_box->completer()->popup()->minimumWidth(), width);
    // A reload with other names is measured again.
    addListing(store, {1, "WA", "NYSE", "300"});
    emit store.symbolsUpdated();
    // Going by way of XY makes the next call a real change of prefix, also in the row whose prefix
    // is WA already. The new name then gives 300 + 10.
    m_box->completer()->setCompletionPrefix(QStringLiteral("XY"));
    m_box->completer()->setCompletionPrefix(QStringLiteral("WA"));
    QCOMPARE(m_box->completer()->popup()->minimumWidth(), 310);
    // The store is local while the box lives until cleanup(), so the box is unbound before the
    // store goes.
    m_box->setListingDatastore(nullptr);
}

void TestListingSearch::popupClickSelectsTheEntry()
{
    showBox();
    QSignalSpy selected(m_box.get(), &ListingSearchWidget::listingSelected);
    m_box->lineEdit()->setFocus();
    QTest::keyClicks(m_box->lineEdit(), QStringLiteral("AA"));
    QAbstractItemView *popup = m_box->completer()->popup();
    QTRY_VERIFY(popup->isVisible());
    // The listing "aapx" is not among the matches, since the case counts.
    QCOMPARE(column(*m_box->completer()->completionModel(), 256), (QStringList{"AA", "AAPL"}));
    const QModelIndex second = popup->model()->index(1, 0);
    // The click goes to the viewport, because visualRect() is in its coordinates and item views
    // take their mouse events there.
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, Qt::NoModifier, popup->visualRect(second).center());
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.first().at(1).toString(), QStringLiteral("AAPL"));
    QCOMPARE(selected.first().at(0).value<ListingId>(), ListingId(12));
    QTRY_COMPARE(m_box->lineEdit()->text(), QString());
}

void TestListingSearch::themeChangeGivesThePopupTheApplicationsStyle()
{
    const QString previous = qApp->styleSheet();
    // The application's style sheet has to be in place before themeChanged(), which copies it to
    // the pop-up. The old one is put back at the end so that later tests are drawn as before.
    qApp->setStyleSheet(QStringLiteral("QListView { background: rgb(20, 30, 40); }"));
    m_box->themeChanged();
    QCOMPARE(m_box->completer()->popup()->styleSheet(), qApp->styleSheet());
    qApp->setStyleSheet(previous);
}

void TestListingSearch::popupShowsTheMarketsMatchingSymbols()
{
    SyntheticMarket market(SyntheticMarket::smallUniverse(400));
    ListingDatastore store;
    MarketStore::storeMarket(store, market);
    m_box->setListingDatastore(&store);
    QStringList expected;
    for (int index = 0; index < market.listingCount(); ++index) {
        if (market.listing(index).symbol.startsWith(QLatin1Char('A')))
            expected << market.listing(index).symbol;
    }
    // std::sort compares QStrings by code unit, the same order the list keeps, so the two can be
    // compared row by row.
    std::sort(expected.begin(), expected.end());
    // With fewer than three symbols under A the comparison of order and widths would prove little.
    QVERIFY2(expected.size() >= 3, qPrintable(expected.join(' ')));

    showBox();
    m_box->lineEdit()->setFocus();
    QTest::keyClicks(m_box->lineEdit(), QStringLiteral("a"));
    QAbstractItemView *popup = m_box->completer()->popup();
    QTRY_VERIFY(popup->isVisible());
    const QAbstractItemModel &matches = *m_box->completer()->completionModel();
    QCOMPARE(column(matches, 256), expected);
    for (int row = 0; row < matches.rowCount(); ++row) {
        // A row among the matches is not the market's index, so the way back goes through the
        // symbol.
        const int index = market.indexOfSymbol(matches.index(row, 0).data(256).toString());
        const ListingId id(market.listing(index).id);
        const QString marketName = store.getValue(id, F::eMarket).toString();
        QVERIFY(!marketName.isEmpty());
        QCOMPARE(ListingSearchItemDelegate::getTopText(matches.index(row, 0)),
                 market.listing(index).symbol + QStringLiteral(" [") + marketName + QStringLiteral("] "));
        QCOMPARE(ListingSearchItemDelegate::getBottomText(matches.index(row, 0)), market.listing(index).companyName);
    }
    // Wide enough for the widest entry.
    QStyleOptionViewItem option;
    option.font = popup->font();
    int widest = 0;
    for (int row = 0; row < matches.rowCount(); ++row)
        widest = qMax(widest, popup->itemDelegate()->sizeHint(option, matches.index(row, 0)).width());
    // The same rule as in the width test, now with the real delegate and the pop-up's own font.
    QCOMPARE(popup->minimumWidth(), 10 + qMax(100, widest));

    const QImage image = popup->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ViewTest::keepShot(image, QStringLiteral("listingsearch-popup.png"));
    QVERIFY(ViewTest::isNotBlank(image));
    m_box->setListingDatastore(nullptr);
}

// Makes a main() with a QApplication, which widgets need. The moc file is included below because
// the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestListingSearch)
#include "tst_listingsearch.moc"
