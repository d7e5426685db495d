#pragma once

#include <QString>
#include <QWidget>

class MarketDataProvider;
class QComboBox;
class QLineEdit;
class QPushButton;

// One Level I value of the live-data editor: a value, its field and how to
// read the text, and for the last price the size of the trade.
class LiveDataEditorRowWidget : public QWidget
{
    Q_OBJECT
public:
    LiveDataEditorRowWidget(MarketDataProvider *provider, QWidget *parent);

    QString value() const;
    int volume() const;
    int fieldId() const;
    QString type() const;

    QLineEdit *valueEdit() const { return m_valueEdit; }
    QLineEdit *volumeEdit() const { return m_volumeEdit; }
    QComboBox *fieldChooser() const { return m_fieldChooser; }
    QComboBox *typeChooser() const { return m_typeChooser; }
    QPushButton *deleteButton() const { return m_deleteButton; }

signals:
    void deleteClicked();

private slots:
    void onFieldComboBoxCurrentIndexChanged(int index);

private:
    MarketDataProvider *m_provider;
    QLineEdit *m_valueEdit;
    QLineEdit *m_volumeEdit;
    QComboBox *m_fieldChooser;
    QComboBox *m_typeChooser;
    QPushButton *m_deleteButton;
};
