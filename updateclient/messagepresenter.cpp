/*
 * Shows message boxes through one shared presenter object that can be exchanged at run time. The
 * static calls fetch it from instance() and pass their arguments on: choice to choose, notify to
 * open, and the four named after a kind to show. The base class builds the boxes for open and
 * choose itself, while WidgetMessagePresenter answers show with Qt's ready-made dialogs. As
 * widgets belong to the GUI thread and the shared pointer has no lock, calls belong on that
 * thread.
 */
#include "messagepresenter.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QPushButton>

namespace {
// Returned by reference so that install can replace the pointer itself. As a local static it is
// created on first use, whatever the order in which other globals are set up.
std::unique_ptr<MessagePresenter> &current()
{
    static std::unique_ptr<MessagePresenter> presenter;
    return presenter;
}
}

MessagePresenter::~MessagePresenter() = default;

// Builds the widget presenter on demand, also after install was given a null pointer. The shared
// holder keeps ownership, so callers must not delete the result.
MessagePresenter *MessagePresenter::instance()
{
    auto &presenter = current();
    if (!presenter)
        presenter = std::make_unique<WidgetMessagePresenter>();
    return presenter.get();
}

void MessagePresenter::install(std::unique_ptr<MessagePresenter> presenter)
{
    // Destroys the presenter held before, so pointers obtained earlier from instance() must not be
    // used after this.
    current() = std::move(presenter);
}

void MessagePresenter::open(Kind kind, QWidget *parent, const QString &title, const QString &text,
                            Qt::WindowModality modality, Qt::TextFormat format)
{
    QMessageBox::Icon icon = QMessageBox::Information;
    switch (kind) {
    case Kind::Information:
        break;
    case Kind::Question:
        icon = QMessageBox::Question;
        break;
    case Kind::Warning:
        icon = QMessageBox::Warning;
        break;
    case Kind::Critical:
        icon = QMessageBox::Critical;
        break;
    }
    auto *box = new QMessageBox(icon, title, text, QMessageBox::Ok, parent);
    box->setTextFormat(format);
    // The function returns while the box is still open, so the box lives on the heap and deletes
    // itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Set before show(), since a change of modality has no effect on a window already visible.
    box->setWindowModality(modality);
    box->show();
}

// Blocks until the box is closed and returns the position of the pressed button in buttons: with
// Save, Discard and Cancel, pressing Discard gives 1.
int MessagePresenter::choose(QWidget *parent, const QString &title, const QString &text, const QVector<Choice> &buttons,
                             const QString &checkBoxText, bool *checked)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    QVector<QAbstractButton *> added;
    for (const Choice &choice : buttons) {
        QPushButton *button = box.addButton(choice.text, choice.role);
        added.append(button);
        // The first button with the reject role answers Escape and closing the window; later ones
        // with that role do not displace it.
        if (choice.role == QMessageBox::RejectRole && !box.escapeButton())
            box.setEscapeButton(button);
    }
    QCheckBox *checkBox = nullptr;
    if (!checkBoxText.isEmpty()) {
        checkBox = new QCheckBox(checkBoxText, &box);
        box.setCheckBox(checkBox);
    }
    box.exec();
    // Written whichever button was pressed, so a tick is reported on a cancel too; without a check
    // box the value is false.
    if (checked)
        *checked = checkBox && checkBox->isChecked();
    // Gives -1 when the clicked button is not one of those added above.
    return added.indexOf(box.clickedButton());
}

int MessagePresenter::choice(QWidget *parent, const QString &title, const QString &text, const QVector<Choice> &buttons,
                             const QString &checkBoxText, bool *checked)
{
    return instance()->choose(parent, title, text, buttons, checkBoxText, checked);
}

void MessagePresenter::notify(Kind kind, QWidget *parent, const QString &title, const QString &text,
                              Qt::WindowModality modality, Qt::TextFormat format)
{
    instance()->open(kind, parent, title, text, modality, format);
}

// This and the next three differ only in the kind they pass. The presenter is looked up on each
// call, so a newly installed one takes effect at once.
QMessageBox::StandardButton MessagePresenter::information(QWidget *parent, const QString &title, const QString &text,
                                                          QMessageBox::StandardButtons buttons,
                                                          QMessageBox::StandardButton defaultButton)
{
    return instance()->show(Kind::Information, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton MessagePresenter::question(QWidget *parent, const QString &title, const QString &text,
                                                       QMessageBox::StandardButtons buttons,
                                                       QMessageBox::StandardButton defaultButton)
{
    return instance()->show(Kind::Question, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton MessagePresenter::warning(QWidget *parent, const QString &title, const QString &text,
                                                      QMessageBox::StandardButtons buttons,
                                                      QMessageBox::StandardButton defaultButton)
{
    return instance()->show(Kind::Warning, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton MessagePresenter::critical(QWidget *parent, const QString &title, const QString &text,
                                                       QMessageBox::StandardButtons buttons,
                                                       QMessageBox::StandardButton defaultButton)
{
    return instance()->show(Kind::Critical, parent, title, text, buttons, defaultButton);
}

// The QMessageBox calls here run modally and return the button pressed, unlike open, which does
// not wait.
QMessageBox::StandardButton WidgetMessagePresenter::show(Kind kind, QWidget *parent, const QString &title,
                                                         const QString &text, QMessageBox::StandardButtons buttons,
                                                         QMessageBox::StandardButton defaultButton)
{
    switch (kind) {
    case Kind::Information:
        return QMessageBox::information(parent, title, text, buttons, defaultButton);
    case Kind::Question:
        return QMessageBox::question(parent, title, text, buttons, defaultButton);
    case Kind::Warning:
        return QMessageBox::warning(parent, title, text, buttons, defaultButton);
    case Kind::Critical:
        return QMessageBox::critical(parent, title, text, buttons, defaultButton);
    }
    // Reached only by a value outside the four kinds; no box is shown then.
    return QMessageBox::NoButton;
}
