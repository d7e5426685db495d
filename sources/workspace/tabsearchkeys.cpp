/*
 * Decides whether a key press goes on to the symbol search, from the key itself and from what has
 * the application's focus. It keeps no state; forSearch tests the key first and looks at the focus
 * only for a key that passes.
 */
#include "tabsearchkeys.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QTextEdit>

bool TabSearchKeys::forSearch(const QKeyEvent *event)
{
    return isSearchKey(event) && !typedIntoAField();
}

bool TabSearchKeys::isSearchKey(const QKeyEvent *event)
{
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const int key = event->key();
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
        return true;
    const QString text = event->text();
    // Takes letters beyond ASCII: É has key 201 and passes, while × with key 215 is no letter.
    // Qt's special keys begin at Key_Escape.
    return key > 127 && key < Qt::Key_Escape && text.size() == 1 && text.at(0).isLetter();
}

// The QML views forward their own search keys and accept them, so what comes
// from a view here is what its focused item did not take.
bool TabSearchKeys::typedIntoAField()
{
    const QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return false;
    if (const QQuickWidget *view = qobject_cast<const QQuickWidget *>(focus)) {
        const QQuickItem *item = view->quickWindow() ? view->quickWindow()->activeFocusItem() : nullptr;
        // Compared by class name because these Qt Quick classes are not public; inherits also
        // matches types derived from them.
        return item && (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"))
            && !item->property("readOnly").toBool();
    }
    if (const QLineEdit *edit = qobject_cast<const QLineEdit *>(focus))
        return !edit->isReadOnly();
    if (const QTextEdit *edit = qobject_cast<const QTextEdit *>(focus))
        return !edit->isReadOnly();
    if (const QPlainTextEdit *edit = qobject_cast<const QPlainTextEdit *>(focus))
        return !edit->isReadOnly();
    if (qobject_cast<const QAbstractSpinBox *>(focus))
        return true;
    if (const QComboBox *box = qobject_cast<const QComboBox *>(focus))
        return box->isEditable();
    return false;
}
