// Which keys a tab hands on to the symbol search: letters and digits typed
// without Ctrl, Alt or Meta, and never while a text field that takes typing
// has the focus.
#include <tabsearchkeys.h>

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QtTest>

// Qt Test runs each test slot once per row of the slot with the same name plus _data, so the names
// must stay paired. The private slots are found through the meta-object, which is why Q_OBJECT is
// needed.
class TestTabSearchKeys : public QObject
{
    Q_OBJECT
private slots:
    void isSearchKey_data();
    void isSearchKey();
    void focusedFieldKeepsKeys_data();
    void focusedFieldKeepsKeys();
};

void TestTabSearchKeys::isSearchKey_data()
{
    QTest::addColumn<int>("key");
    // Key and modifiers travel as plain int, so the enum and flag values are cast in every row and
    // the modifiers are turned back into flags when the event is built.
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("search");

    QTest::newRow("letter") << int(Qt::Key_A) << int(Qt::NoModifier) << "a" << true;
    QTest::newRow("capital with Shift") << int(Qt::Key_Z) << int(Qt::ShiftModifier) << "Z" << true;
    QTest::newRow("digit") << int(Qt::Key_7) << int(Qt::NoModifier) << "7" << true;
    // The keypad flag is a modifier too, so a test for "no modifiers at all" would wrongly reject
    // this row.
    QTest::newRow("keypad digit") << int(Qt::Key_3) << int(Qt::KeypadModifier) << "3" << true;
    // Building the character from its code point keeps the row independent of the source file's
    // encoding.
    QTest::newRow("accented letter") << int(Qt::Key_Eacute) << int(Qt::NoModifier) << QString(QChar(0xe9)) << true;
    QTest::newRow("Ctrl+A") << int(Qt::Key_A) << int(Qt::ControlModifier) << "\x01" << false;
    // The text is still "1", a digit, so only the Alt modifier can make the answer false.
    QTest::newRow("Alt+1") << int(Qt::Key_1) << int(Qt::AltModifier) << "1" << false;
    QTest::newRow("Meta+S") << int(Qt::Key_S) << int(Qt::MetaModifier) << "s" << false;
    QTest::newRow("Shift alone") << int(Qt::Key_Shift) << int(Qt::ShiftModifier) << "" << false;
    QTest::newRow("space") << int(Qt::Key_Space) << int(Qt::NoModifier) << " " << false;
    QTest::newRow("dot") << int(Qt::Key_Period) << int(Qt::NoModifier) << "." << false;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier) << "\x1b" << false;
    QTest::newRow("F1") << int(Qt::Key_F1) << int(Qt::NoModifier) << "" << false;
    QTest::newRow("section sign") << int(Qt::Key_section) << int(Qt::NoModifier) << QString(QChar(0xa7)) << false;
}

void TestTabSearchKeys::isSearchKey()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(bool, search);
    // The event is passed straight to the function and never delivered to a widget, so focus plays
    // no part in this test.
    const QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
    QCOMPARE(TabSearchKeys::isSearchKey(&event), search);
}

void TestTabSearchKeys::focusedFieldKeepsKeys_data()
{
    // Holds the object name of the widget to focus; it must match a name given through add() in
    // the test, or the lookup there fails.
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("search");

    QTest::newRow("button") << "button" << true;
    QTest::newRow("line edit") << "edit" << false;
    // It can hold the focus but takes no typing, so the letter is free for the search.
    QTest::newRow("read-only line edit") << "readOnlyEdit" << true;
    QTest::newRow("spin box") << "spin" << false;
    QTest::newRow("editable combo box") << "editableCombo" << false;
    QTest::newRow("combo box") << "combo" << true;
}

void TestTabSearchKeys::focusedFieldKeepsKeys()
{
    QFETCH(QString, focus);
    QFETCH(bool, search);

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto add = [&](QWidget *widget, const QString &name) {
        widget->setObjectName(name);
        // The layout belongs to the window and reparents each widget to it, so all are destroyed
        // with the window, even when a failed check returns early.
        layout->addWidget(widget);
    };
    add(new QPushButton(QStringLiteral("Go")), QStringLiteral("button"));
    add(new QLineEdit, QStringLiteral("edit"));
    auto *readOnly = new QLineEdit;
    readOnly->setReadOnly(true);
    add(readOnly, QStringLiteral("readOnlyEdit"));
    add(new QSpinBox, QStringLiteral("spin"));
    auto *editable = new QComboBox;
    editable->setEditable(true);
    add(editable, QStringLiteral("editableCombo"));
    add(new QComboBox, QStringLiteral("combo"));
    window.show();
    QApplication::setActiveWindow(&window);
    // Focus only settles in an active window, so this wait has to come before setFocus().
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QWidget *target = window.findChild<QWidget *>(focus);
    QVERIFY(target);
    target->setFocus(Qt::OtherFocusReason);
    // Focus may sit on the target or on a child inside it, such as an inner editor; either counts,
    // and the check is retried until it holds or times out.
    QTRY_VERIFY(QApplication::focusWidget() == target || target->isAncestorOf(QApplication::focusWidget()));

    const QKeyEvent letter(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, QStringLiteral("q"));
    // A plain "q" counts as a search key by itself, so the outcome depends only on the focused
    // widget.
    QCOMPARE(TabSearchKeys::forSearch(&letter), search);
    // A key that is not the search's stays out whatever has the focus.
    const QKeyEvent selectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"));
    QVERIFY(!TabSearchKeys::forSearch(&selectAll));
}

QTEST_MAIN(TestTabSearchKeys)
#include "tst_tabsearchkeys.moc"
