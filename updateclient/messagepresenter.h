#pragma once

#include <QMessageBox>
#include <QVector>
#include <memory>

class QWidget;

// Every modal message box of the program goes through here, so a test can put
// a recording presenter in place and never block on a box.
class MessagePresenter
{
public:
    enum class Kind { Information, Question, Warning, Critical };

    virtual ~MessagePresenter();

    virtual QMessageBox::StandardButton show(Kind kind, QWidget *parent, const QString &title,
                                             const QString &text,
                                             QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton defaultButton) = 0;

    // Shows a box and returns at once; the box stays open until the user
    // closes it. Boxes that report the outcome of background work use this,
    // so the event loop never waits on the user.
    virtual void open(Kind kind, QWidget *parent, const QString &title, const QString &text,
                      Qt::WindowModality modality, Qt::TextFormat format);

    // One button of a choice box, in the order it is given.
    struct Choice {
        QString text;
        QMessageBox::ButtonRole role;
    };
    // A modal question with the caller's buttons and, when `checkBoxText` is
    // not empty, a check box whose state lands in `checked`. Returns the index
    // of the button pressed; closing the box or Escape presses the first
    // button of the reject role (-1 when there is none).
    virtual int choose(QWidget *parent, const QString &title, const QString &text, const QVector<Choice> &buttons,
                       const QString &checkBoxText, bool *checked);

    static MessagePresenter *instance();
    // Takes over the presenter; passing nullptr brings back the real boxes.
    static void install(std::unique_ptr<MessagePresenter> presenter);

    static void notify(Kind kind, QWidget *parent, const QString &title, const QString &text,
                       Qt::WindowModality modality = Qt::NonModal, Qt::TextFormat format = Qt::PlainText);

    static int choice(QWidget *parent, const QString &title, const QString &text, const QVector<Choice> &buttons,
                      const QString &checkBoxText = QString(), bool *checked = nullptr);

    static QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text,
                                                   QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                                   QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                                QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                                                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QMessageBox::StandardButton warning(QWidget *parent, const QString &title, const QString &text,
                                               QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                               QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    static QMessageBox::StandardButton critical(QWidget *parent, const QString &title, const QString &text,
                                                QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
};

// Shows the real QMessageBox.
class WidgetMessagePresenter : public MessagePresenter
{
public:
    QMessageBox::StandardButton show(Kind kind, QWidget *parent, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton defaultButton) override;
};
