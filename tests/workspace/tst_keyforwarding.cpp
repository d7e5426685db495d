// Keys typed in the main window: a focused text field keeps them, modifiers
// included, and only letters and digits typed where no field has the focus
// go to the symbol search, once. Real key events through the widgets, as a
// trader's keyboard sends them.
#include "workspacewindow.h"

#include <leftpanelcontroller.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QPointer>
#include <QQuickWidget>
#include <QQuickWindow>

#include "../common/qmlwarningcheck.h"
#include "../common/quietpresenter.h"
#include "../common/viewtesttools.h"
#include "centralwidgettestaccess.h"

namespace {
enum class Field { WatchlistSymbols, ChatMessage, BuilderField };
// How a focused field of a panel watchlist goes out of sight.
enum class Hiding { RenameAccepted, RenameCancelled, SectionCollapsed };
// How a trader opens a tab.
enum class NewTab { PlusButton, AfterCloseAllTabs, OpenInNewTab };
}
Q_DECLARE_METATYPE(Field)
Q_DECLARE_METATYPE(Hiding)
Q_DECLARE_METATYPE(NewTab)

class TestKeyForwarding : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void typingInAFieldStaysThere_data();
    void typingInAFieldStaysThere();
    void keysTypedOutsideFields_data();
    void keysTypedOutsideFields();
    void headerKeysOtherThanLettersStayInTheTab();
    void keysAfterAPanelFieldIsHidden_data();
    void keysAfterAPanelFieldIsHidden();
    void keysAfterTheFocusedPanelSectionIsClosed();
    void aListRenamedByTypingShowsAndClosesUnderItsNewName();
    void aPressedSubWindowTakesTheKeysFromAnother_data();
    void aPressedSubWindowTakesTheKeysFromAnother();
    void lettersOnAChoiceBoxGoToTheSearch_data();
    void lettersOnAChoiceBoxGoToTheSearch();
    void lettersOnAColumnFormBoxGoToTheSearch_data();
    void lettersOnAColumnFormBoxGoToTheSearch();
    void keysAfterAClosedChartIsHidden();
    void aNewTabTakesTheTypedSymbol_data();
    void aNewTabTakesTheTypedSymbol();

private:
    QLineEdit *search() const;
    QQuickWidget *leftPanel() const;
    QQuickWidget *tabView() const;
    QQuickItem *openField(Field field, QQuickWidget **view);
    static void settle();
    static void typeAsUser(QWidget *target, const QString &text);
    void typeOnTheKeyboard(const QString &text);
    static QString fieldText(QQuickItem *field);
    void focusView(QQuickWidget *view, QQuickItem *item);
    QQuickItem *newWatchlistSection();
    static void clickItem(QQuickWidget *view, QQuickItem *item, int x, bool twice = false);

    std::unique_ptr<SyntheticMarket> m_market;
    WorkspaceWindow m_w;
};

void TestKeyForwarding::initTestCase()
{
    QmlWarningCheck::install();
    QVERIFY(WorkspaceWindow::enterBundle());
    MessagePresenter::install(std::make_unique<QuietPresenter>());
    m_market = std::make_unique<SyntheticMarket>(SyntheticMarket::smallUniverse(12));
}

void TestKeyForwarding::init()
{
    m_w.build(*m_market);
    QVERIFY(m_w.currentTab());
    // Qt Quick gives active focus only inside the focused window.
    m_w.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_w.window.get()));
    QVERIFY(search());
    QVERIFY(leftPanel());
    QVERIFY(tabView());
}

void TestKeyForwarding::cleanup()
{
    m_w.reset();
}

QLineEdit *TestKeyForwarding::search() const
{
    return m_w.window->findChild<QLineEdit *>(QStringLiteral("listingSearchLineEdit"));
}

QQuickWidget *TestKeyForwarding::leftPanel() const
{
    const QList<QQuickWidget *> views = m_w.window->findChildren<QQuickWidget *>();
    for (QQuickWidget *view : views) {
        if (view->rootObject() && view->rootObject()->objectName() == QLatin1String("accordionList"))
            return view;
    }
    return nullptr;
}

QQuickWidget *TestKeyForwarding::tabView() const
{
    CentralWidget *tab = m_w.currentTab();
    if (!tab || !CentralWidgetTestAccess::mdiAreaItem(*tab))
        return nullptr;
    const QList<QQuickWidget *> views = tab->findChildren<QQuickWidget *>();
    for (QQuickWidget *view : views) {
        if (view->quickWindow() == CentralWidgetTestAccess::mdiAreaItem(*tab)->window())
            return view;
    }
    return nullptr;
}

// Lets zero-delay timers (the search's focus move) run.
void TestKeyForwarding::settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Each capital is typed as a keyboard sends it: Shift down on its own first,
// then the letter with Shift held, then Shift up.
void TestKeyForwarding::typeAsUser(QWidget *target, const QString &text)
{
    for (const QChar c : text) {
        const bool capital = c.isUpper();
        if (capital) {
            QTest::keyPress(target, Qt::Key_Shift, Qt::ShiftModifier);
            settle();
        }
        QTest::keyClick(target, c.toLatin1(), capital ? Qt::ShiftModifier : Qt::NoModifier);
        settle();
        if (capital) {
            QTest::keyRelease(target, Qt::Key_Shift, Qt::NoModifier);
            settle();
        }
    }
}

// As a keyboard sends the keys: to the window, which hands them to whatever
// has the focus in it (or keeps them when nothing has).
void TestKeyForwarding::typeOnTheKeyboard(const QString &text)
{
    QWindow *window = m_w.window->windowHandle();
    for (const QChar c : text) {
        const bool capital = c.isUpper();
        if (capital) {
            QTest::keyPress(window, Qt::Key_Shift, Qt::ShiftModifier);
            settle();
        }
        QTest::keyClick(window, c.toLatin1(), capital ? Qt::ShiftModifier : Qt::NoModifier);
        settle();
        if (capital) {
            QTest::keyRelease(window, Qt::Key_Shift, Qt::NoModifier);
            settle();
        }
    }
}

QString TestKeyForwarding::fieldText(QQuickItem *field)
{
    return field->property("text").toString();
}

void TestKeyForwarding::focusView(QQuickWidget *view, QQuickItem *item)
{
    view->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(view->hasFocus());
    item->forceActiveFocus();
    QTRY_VERIFY(item->hasActiveFocus());
}

// The text input of the field, its view in `view`; null when it does not
// show up.
QQuickItem *TestKeyForwarding::openField(Field field, QQuickWidget **view)
{
    CentralWidget *tab = m_w.currentTab();
    switch (field) {
    case Field::WatchlistSymbols: {
        *view = leftPanel();
        QQuickItem *root = (*view)->rootObject();
        QMetaObject::invokeMethod(root, "addNewWatchlist");
        QVariant count;
        QMetaObject::invokeMethod(root, "sectionCount", Q_RETURN_ARG(QVariant, count));
        QMetaObject::invokeMethod(root, "revealSection", Q_ARG(QVariant, count.toInt() - 1));
        QQuickItem *found = nullptr;
        (void)QTest::qWaitFor([&] { return (found = ViewTest::findItem(root, QStringLiteral("symbolField"))) != nullptr; },
                        10000);
        return found;
    }
    case Field::ChatMessage: {
        *view = tabView();
        tab->addChatRoom();
        QQuickItem *found = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                return (found = ViewTest::findItem(
                            CentralWidgetTestAccess::mdiAreaItem(*tab), QStringLiteral("messageInput")))
                    != nullptr;
            },
            10000);
        return found;
    }
    case Field::BuilderField: {
        *view = tabView();
        tab->addFilterBuilder();
        QQuickItem *box = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                return (box = ViewTest::findItem(
                            CentralWidgetTestAccess::mdiAreaItem(*tab), QStringLiteral("newCondition")))
                    != nullptr;
            },
            10000);
        return box ? box->property("contentItem").value<QQuickItem *>() : nullptr;
    }
    }
    return nullptr;
}

void TestKeyForwarding::typingInAFieldStaysThere_data()
{
    QTest::addColumn<Field>("field");
    QTest::newRow("watchlist's Add symbols box") << Field::WatchlistSymbols;
    QTest::newRow("chat box") << Field::ChatMessage;
    QTest::newRow("builder's field box") << Field::BuilderField;
}

void TestKeyForwarding::typingInAFieldStaysThere()
{
    QFETCH(Field, field);
    QQuickWidget *view = nullptr;
    QQuickItem *input = openField(field, &view);
    QVERIFY(input);
    QVERIFY(view);
    input->setProperty("text", QString());
    focusView(view, input);

    typeAsUser(view, QStringLiteral("SAT ABC"));
    QCOMPARE(fieldText(input), QStringLiteral("SAT ABC"));
    QVERIFY(input->hasActiveFocus());
    QCOMPARE(search()->text(), QString());
    QVERIFY(!search()->hasFocus());

    // Ctrl down on its own, then Ctrl+A: the field selects its text and keeps
    // the focus.
    QTest::keyPress(view, Qt::Key_Control, Qt::ControlModifier);
    settle();
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    settle();
    QTest::keyRelease(view, Qt::Key_Control, Qt::NoModifier);
    settle();
    QVERIFY(input->hasActiveFocus());
    QVERIFY(view->hasFocus());
    QVERIFY(!search()->hasFocus());
    QCOMPARE(input->property("selectedText").toString(), QStringLiteral("SAT ABC"));
    QCOMPARE(search()->text(), QString());
}

void TestKeyForwarding::keysTypedOutsideFields_data()
{
    QTest::addColumn<bool>("inLeftPanel");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("searchText");
    QTest::addColumn<bool>("searchFocused");
    QTest::newRow("workspace: one letter") << false << QStringLiteral("s") << QStringLiteral("S") << true;
    QTest::newRow("workspace: one digit") << false << QStringLiteral("7") << QStringLiteral("7") << true;
    QTest::newRow("workspace: capital with Shift") << false << QStringLiteral("S") << QStringLiteral("S") << true;
    QTest::newRow("workspace: a space") << false << QStringLiteral(" ") << QString() << false;
    QTest::newRow("panel: one letter") << true << QStringLiteral("s") << QStringLiteral("S") << true;
    QTest::newRow("panel: capital with Shift") << true << QStringLiteral("Q") << QStringLiteral("Q") << true;
    QTest::newRow("panel: a space") << true << QStringLiteral(" ") << QString() << false;
}

void TestKeyForwarding::keysTypedOutsideFields()
{
    QFETCH(bool, inLeftPanel);
    QFETCH(QString, typed);
    QFETCH(QString, searchText);
    QFETCH(bool, searchFocused);
    QQuickWidget *view = inLeftPanel ? leftPanel() : tabView();
    QQuickItem *scope = inLeftPanel ? view->rootObject() : CentralWidgetTestAccess::mdiAreaItem(*m_w.currentTab());
    focusView(view, scope);

    typeAsUser(view, typed);
    QCOMPARE(search()->text(), searchText);
    QCOMPARE(search()->hasFocus(), searchFocused);

    // Ctrl+A there is no search key either: it neither types nor moves focus.
    if (!searchFocused) {
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        settle();
        QCOMPARE(search()->text(), QString());
        QVERIFY(!search()->hasFocus());
    }
}

void TestKeyForwarding::headerKeysOtherThanLettersStayInTheTab()
{
    CentralWidget *tab = m_w.currentTab();
    QSignalSpy windowKeys(m_w.window.get(), &ApplicationWindow::keyPressed);
    tab->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(tab, Qt::Key_F7);
    QTest::keyClick(tab, Qt::Key_Shift, Qt::ShiftModifier);
    QTest::keyClick(tab, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(windowKeys.count(), 0);
    QTest::keyClick(tab, Qt::Key_K);
    QCOMPARE(windowKeys.count(), 1);
    QCOMPARE(windowKeys.at(0).at(0).toInt(), int(Qt::Key_K));
}


// The panel's section of a list made for the test, in sight.
QQuickItem *TestKeyForwarding::newWatchlistSection()
{
    QQuickItem *root = leftPanel()->rootObject();
    QMetaObject::invokeMethod(root, "addNewWatchlist");
    QVariant count;
    QMetaObject::invokeMethod(root, "sectionCount", Q_RETURN_ARG(QVariant, count));
    QVariant section;
    QMetaObject::invokeMethod(root, "sectionAt", Q_RETURN_ARG(QVariant, section), Q_ARG(QVariant, count.toInt() - 1));
    QMetaObject::invokeMethod(root, "revealSection", Q_ARG(QVariant, count.toInt() - 1));
    QQuickItem *item = section.value<QQuickItem *>();
    if (!item || !QTest::qWaitFor([&] { return ViewTest::findItem(item, QStringLiteral("symbolField")) != nullptr; }, 10000))
        return nullptr;
    settle();
    return item;
}

// A click (or a double click) `x` pixels into the item, half way down.
void TestKeyForwarding::clickItem(QQuickWidget *view, QQuickItem *item, int x, bool twice)
{
    const QPoint at = item->mapToScene(QPointF(x, item->height() / 2)).toPoint();
    if (twice) {
        // The widget form of a double click ends on the press: the release
        // that a mouse sends lets go of the grab.
        QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, at);
    } else
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
    settle();
}

void TestKeyForwarding::keysAfterAPanelFieldIsHidden_data()
{
    QTest::addColumn<Hiding>("hiding");
    QTest::newRow("rename taken with Return") << Hiding::RenameAccepted;
    QTest::newRow("rename dropped with Escape") << Hiding::RenameCancelled;
    QTest::newRow("section collapsed under the symbols box") << Hiding::SectionCollapsed;
}

// Qt Quick leaves the focus on a field that goes out of sight: the letters
// typed next filled the hidden field, a second Return renamed the list to
// the old name and the symbol, and the search never saw them.
void TestKeyForwarding::keysAfterAPanelFieldIsHidden()
{
    QFETCH(Hiding, hiding);
    QQuickWidget *view = leftPanel();
    QQuickItem *section = newWatchlistSection();
    QVERIFY(section);
    const QString title = section->property("sectionTitle").toString();
    QQuickItem *field = nullptr;
    QObject *list = nullptr;

    if (hiding == Hiding::SectionCollapsed) {
        field = ViewTest::findItem(section, QStringLiteral("symbolField"));
        QVERIFY(field);
        clickItem(view, field, 10);
        QTRY_VERIFY(field->hasActiveFocus());
        typeAsUser(view, QStringLiteral("ab"));
        QCOMPARE(fieldText(field), QStringLiteral("ab"));
        // The panel's own header bar of the section, above the list's.
        QQuickItem *header = nullptr;
        for (QQuickItem *child : section->childItems()) {
            if (child->objectName() == QLatin1String("sectionHeader"))
                header = child;
        }
        QVERIFY(header);
        clickItem(view, header, 20);
        QTRY_VERIFY(section->property("collapsed").toBool());
        QVERIFY(!field->isVisible());
    } else {
        QQuickItem *body = ViewTest::findItem(section, QStringLiteral("sectionBody"));
        QVERIFY(body);
        list = body->property("item").value<QObject *>();
        QVERIFY(list);
        QQuickItem *listHeader = ViewTest::findItem(body, QStringLiteral("sectionHeader"));
        QVERIFY(listHeader);
        field = ViewTest::findAnyItem(listHeader, QStringLiteral("titleEditor"));
        QVERIFY(field);
        clickItem(view, listHeader, 20, true);
        QTRY_VERIFY(field->isVisible());
        QTRY_VERIFY(field->hasActiveFocus());
        typeAsUser(view, QStringLiteral("Tech"));
        QTest::keyClick(view, hiding == Hiding::RenameAccepted ? Qt::Key_Return : Qt::Key_Escape);
        settle();
        QTRY_VERIFY(!field->isVisible());
        QCOMPARE(list->property("title").toString(), hiding == Hiding::RenameAccepted ? QStringLiteral("Tech") : title);
    }
    const QString hiddenText = fieldText(field);
    const QString shownTitle = list ? list->property("title").toString() : QString();

    typeAsUser(view, QStringLiteral("s"));
    QCOMPARE(search()->text(), QStringLiteral("S"));
    QVERIFY(search()->hasFocus());
    QCOMPARE(fieldText(field), hiddenText);
    QVERIFY(!field->hasActiveFocus());

    // Return, had the panel kept the hidden field, renames nothing.
    QTest::keyClick(view, Qt::Key_Return);
    settle();
    if (list)
        QCOMPARE(list->property("title").toString(), shownTitle);
}

// Closing a section takes the item that had the focus with it; the panel,
// not the bare window under it, must take the keys typed next.
void TestKeyForwarding::keysAfterTheFocusedPanelSectionIsClosed()
{
    QQuickWidget *view = leftPanel();
    QQuickItem *section = newWatchlistSection();
    QVERIFY(section);
    QQuickItem *field = ViewTest::findItem(section, QStringLiteral("symbolField"));
    QVERIFY(field);
    clickItem(view, field, 10);
    QTRY_VERIFY(field->hasActiveFocus());
    QPointer<QQuickItem> closing = section;
    QQuickItem *closeButton = ViewTest::findItem(section, QStringLiteral("sectionCloseButton"));
    QVERIFY(closeButton);
    clickItem(view, closeButton, int(closeButton->width() / 2));
    QTRY_VERIFY(!closing);

    typeAsUser(view, QStringLiteral("s"));
    QCOMPARE(search()->text(), QStringLiteral("S"));
    QVERIFY(search()->hasFocus());
}

// The list's bar used to keep the old name after a rename typed into it,
// and its close button, which finds the row by the name shown, did nothing.
void TestKeyForwarding::aListRenamedByTypingShowsAndClosesUnderItsNewName()
{
    QQuickWidget *view = leftPanel();
    QQuickItem *section = newWatchlistSection();
    QVERIFY(section);
    QQuickItem *body = ViewTest::findItem(section, QStringLiteral("sectionBody"));
    QVERIFY(body);
    QQuickItem *listHeader = ViewTest::findItem(body, QStringLiteral("sectionHeader"));
    QVERIFY(listHeader);
    QQuickItem *field = ViewTest::findAnyItem(listHeader, QStringLiteral("titleEditor"));
    QVERIFY(field);
    clickItem(view, listHeader, 20, true);
    QTRY_VERIFY(field->hasActiveFocus());
    typeAsUser(view, QStringLiteral("Tech"));
    QTest::keyClick(view, Qt::Key_Return);
    settle();
    QCOMPARE(body->property("item").value<QObject *>()->property("title").toString(), QStringLiteral("Tech"));

    QQuickItem *bar = nullptr;
    for (QQuickItem *child : section->childItems()) {
        if (child->objectName() == QLatin1String("sectionHeader"))
            bar = child;
    }
    QVERIFY(bar);
    QQuickItem *barTitle = ViewTest::findItem(bar, QStringLiteral("sectionTitle"));
    QVERIFY(barTitle);
    QVERIFY2(barTitle->property("text").toString().endsWith(QLatin1String(" Tech")),
             qPrintable(barTitle->property("text").toString()));

    QPointer<QQuickItem> closing = section;
    QQuickItem *closeButton = ViewTest::findItem(bar, QStringLiteral("sectionCloseButton"));
    QVERIFY(closeButton);
    clickItem(view, closeButton, int(closeButton->width() / 2));
    QTRY_VERIFY(!closing);
    QVERIFY(!m_w.window->getLeftPanelController()->widgetExists(QStringLiteral("Tech"),
                                                                 LeftPanelWidgetType::WatchlistWidget));
}

void TestKeyForwarding::aPressedSubWindowTakesTheKeysFromAnother_data()
{
    QTest::addColumn<bool>("otherWindow");
    QTest::addColumn<QString>("searchText");
    QTest::addColumn<QString>("chatText");
    QTest::newRow("title bar of another sub-window") << true << QStringLiteral("S") << QStringLiteral("hi");
    QTest::newRow("title bar of the chat's own") << false << QString() << QStringLiteral("his");
}

// The chat box kept the focus when the user pressed another sub-window,
// which may then cover it: a symbol typed for the search, and its Return,
// went to the chat room as a message.
void TestKeyForwarding::aPressedSubWindowTakesTheKeysFromAnother()
{
    QFETCH(bool, otherWindow);
    QFETCH(QString, searchText);
    QFETCH(QString, chatText);
    CentralWidget *tab = m_w.currentTab();
    QQuickWidget *view = nullptr;
    QQuickItem *input = openField(Field::ChatMessage, &view);
    QVERIFY(input);
    tab->addLiveNews();
    QQuickItem *surface = ViewTest::findAnyItem(CentralWidgetTestAccess::mdiAreaItem(*tab), QStringLiteral("mdiArea"));
    QVERIFY(surface);
    QTRY_COMPARE(surface->childItems().size(), 2);
    QQuickItem *chatFrame = nullptr;
    QQuickItem *otherFrame = nullptr;
    for (QQuickItem *frame : surface->childItems()) {
        bool holdsInput = false;
        for (QQuickItem *item = input; item; item = item->parentItem())
            holdsInput = holdsInput || item == frame;
        (holdsInput ? chatFrame : otherFrame) = frame;
    }
    QVERIFY(chatFrame);
    QVERIFY(otherFrame);

    input->setProperty("text", QString());
    focusView(view, input);
    typeAsUser(view, QStringLiteral("hi"));
    QCOMPARE(fieldText(input), QStringLiteral("hi"));

    QQuickItem *bar = ViewTest::findItem(otherWindow ? otherFrame : chatFrame, QStringLiteral("subWindowTitleBar"));
    QVERIFY(bar);
    clickItem(view, bar, 30);
    typeAsUser(view, QStringLiteral("s"));
    QCOMPARE(search()->text(), searchText);
    QCOMPARE(search()->hasFocus(), !searchText.isEmpty());
    QCOMPARE(fieldText(input), chatText);
}

void TestKeyForwarding::lettersOnAChoiceBoxGoToTheSearch_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    // "L" would pick Line by the box's type-ahead, "1" the time frame
    // "1 hour".
    QTest::newRow("chart's bar style, a letter") << QStringLiteral("paintMethod") << QStringLiteral("l");
    QTest::newRow("chart's time frame, a digit") << QStringLiteral("timeframe") << QStringLiteral("1");
}

// A box of choices clicked in a sub-window keeps the keys; a symbol typed
// next went into the box's type-ahead and changed the chart.
void TestKeyForwarding::lettersOnAChoiceBoxGoToTheSearch()
{
    QFETCH(QString, box);
    QFETCH(QString, typed);
    CentralWidget *tab = m_w.currentTab();
    tab->addCharts();
    QQuickItem *choice = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] { return (choice = ViewTest::findItem(CentralWidgetTestAccess::mdiAreaItem(*tab), box)) != nullptr; },
        10000));
    const int chosen = choice->property("currentIndex").toInt();
    focusView(tabView(), choice);

    typeAsUser(tabView(), typed);
    QCOMPARE(choice->property("currentIndex").toInt(), chosen);
    QCOMPARE(search()->text(), typed.toUpper());
    QVERIFY(search()->hasFocus());

    // Its own keys still work while it has them.
    focusView(tabView(), choice);
    QTest::keyClick(tabView(), Qt::Key_Down);
    QCOMPARE(choice->property("currentIndex").toInt(), chosen + 1);
}

void TestKeyForwarding::lettersOnAColumnFormBoxGoToTheSearch_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    // "H" would pick Hourly by the box's type-ahead, "1" the 1m interval,
    // "T" the Tema average.
    QTest::newRow("interval, a letter") << QStringLiteral("indicatorIntervalBox") << QStringLiteral("h");
    QTest::newRow("interval, a digit") << QStringLiteral("indicatorIntervalBox") << QStringLiteral("1");
    QTest::newRow("average, a letter") << QStringLiteral("indicatorAverageBox_fastMA") << QStringLiteral("t");
}

// The live table's column form opens in a pop-up, outside the view's own
// items: a symbol typed on one of its boxes of choices went into the box's
// type-ahead and changed the column about to be added.
void TestKeyForwarding::lettersOnAColumnFormBoxGoToTheSearch()
{
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QQuickItem *section = newWatchlistSection();
    QVERIFY(section);
    QObject *chooser = section->findChild<QObject *>(QStringLiteral("columnChooser"));
    QVERIFY(chooser);
    QVERIFY(QMetaObject::invokeMethod(chooser, "open"));
    chooser->setProperty("pendingIndicator", QStringLiteral("MACD"));
    QQuickItem *choice = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] { return (choice = ViewTest::findItem(leftPanel()->quickWindow()->contentItem(), box)) != nullptr; },
        10000));
    const int chosen = choice->property("currentIndex").toInt();
    focusView(leftPanel(), choice);

    typeAsUser(leftPanel(), typed);
    QCOMPARE(choice->property("currentIndex").toInt(), chosen);
    QCOMPARE(search()->text(), typed.toUpper());
    QVERIFY(search()->hasFocus());

    // Its own keys still work while it has them.
    focusView(leftPanel(), choice);
    QTest::keyClick(leftPanel(), Qt::Key_Down);
    QCOMPARE(choice->property("currentIndex").toInt(), chosen + 1);
}

// A closed chart is only hidden, and Qt Quick left the keys with what had
// them inside it: an arrow went on changing the hidden chart's time frame.
void TestKeyForwarding::keysAfterAClosedChartIsHidden()
{
    CentralWidget *tab = m_w.currentTab();
    tab->addCharts();
    QQuickItem *area = CentralWidgetTestAccess::mdiAreaItem(*tab);
    QQuickItem *frame = nullptr;
    QQuickItem *timeframe = nullptr;
    QVERIFY(QTest::qWaitFor(
        [&] {
            frame = ViewTest::findItem(area, QStringLiteral("chart"));
            timeframe = frame ? ViewTest::findItem(frame, QStringLiteral("timeframe")) : nullptr;
            return timeframe != nullptr;
        },
        10000));
    const int chosen = timeframe->property("currentIndex").toInt();
    focusView(tabView(), timeframe);

    QQuickItem *closeButton = ViewTest::findItem(frame, QStringLiteral("subWindowCloseButton"));
    QVERIFY(closeButton);
    clickItem(tabView(), closeButton, int(closeButton->width() / 2));
    QTRY_VERIFY(!frame->isVisible());

    QTest::keyClick(tabView(), Qt::Key_Down);
    settle();
    QCOMPARE(timeframe->property("currentIndex").toInt(), chosen);
    QVERIFY(!timeframe->hasActiveFocus());
    typeAsUser(tabView(), QStringLiteral("s"));
    QCOMPARE(search()->text(), QStringLiteral("S"));
}

void TestKeyForwarding::aNewTabTakesTheTypedSymbol_data()
{
    QTest::addColumn<NewTab>("way");
    QTest::newRow("the + button") << NewTab::PlusButton;
    QTest::newRow("the + button after Close All Tabs") << NewTab::AfterCloseAllTabs;
    QTest::newRow("Open In New Tab from the user menu") << NewTab::OpenInNewTab;
}

// The trader works in a tab (a listing's Full View, a click into it), opens
// another tab and types the next symbol and Return, without a click into
// the new tab: the new tab shows that symbol.
void TestKeyForwarding::aNewTabTakesTheTypedSymbol()
{
    QFETCH(NewTab, way);
    QTabWidget *tabs = ApplicationWindowTestAccess::tabWidget(*m_w.window);
    const QString first = m_market->listing(1).symbol;
    const QString second = m_market->listing(2).symbol;
    const QString third = m_market->listing(3).symbol;

    // As at start-up: the search has the focus; a symbol and Return fill
    // the first tab.
    m_w.window->setFocusOnSearchField();
    settle();
    typeOnTheKeyboard(first);
    QTest::keyClick(m_w.window->windowHandle(), Qt::Key_Return);
    settle();
    QPointer<CentralWidget> working = m_w.currentTab();
    QTRY_COMPARE(working->getSymbolName(), first);
    // A click into the tab's sub-windows: the keys are the tab's now.
    QQuickWidget *view = tabView();
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(view->width() - 20, view->height() - 20));
    settle();
    QTRY_VERIFY(!search()->hasFocus());

    if (way == NewTab::AfterCloseAllTabs) {
        // The tab bar's menu: what had the keys goes with its tab.
        QMenu *menu = ApplicationWindowTestAccess::tabMenu(*m_w.window);
        QVERIFY(menu && menu->actions().size() == 2);
        menu->actions().at(1)->trigger();
        QTRY_COMPARE(tabs->count(), 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settle();
    }
    const int before = tabs->count();
    if (way != NewTab::OpenInNewTab) {
        auto *plus = m_w.window->findChild<QToolButton *>(QStringLiteral("addTabButton"));
        QVERIFY(plus);
        QTest::mouseClick(plus, Qt::LeftButton);
    } else {
        QAction *entry = nullptr;
        for (QMenu *menu : m_w.window->findChildren<QMenu *>()) {
            if (menu->title() != QLatin1String(" Stock Search"))
                continue;
            for (QAction *action : menu->actions()) {
                if (action->text() == QLatin1String("Open In New Tab"))
                    entry = action;
            }
        }
        QVERIFY(entry);
        entry->trigger();
        // The search opens the next symbol in a tab of its own; the trader
        // typed it with the keys in the working tab.
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(view->width() - 20, view->height() - 20));
        settle();
        typeOnTheKeyboard(second);
        QTest::keyClick(m_w.window->windowHandle(), Qt::Key_Return);
        settle();
    }
    QTRY_COMPARE(tabs->count(), before + 1);
    CentralWidget *opened = m_w.currentTab();
    QVERIFY(opened && opened != working);
    settle();

    // Straight on to the next symbol, without a click.
    const QString typed = way == NewTab::OpenInNewTab ? third : second;
    typeOnTheKeyboard(typed);
    QCOMPARE(search()->text(), typed);
    QTest::keyClick(m_w.window->windowHandle(), Qt::Key_Return);
    settle();
    CentralWidget *shows = m_w.currentTab();
    QTRY_COMPARE(shows->getSymbolName(), typed);
    if (way != NewTab::AfterCloseAllTabs) {
        QVERIFY(shows != working);
        QCOMPARE(working->getSymbolName(), first);
    }
}

QTEST_MAIN(TestKeyForwarding)
#include "tst_keyforwarding.moc"
