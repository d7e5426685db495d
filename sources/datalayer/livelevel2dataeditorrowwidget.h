#pragma once

#include <QString>
#include <QWidget>

class MarketDataProvider;
class QComboBox;
class QLineEdit;
class QPushButton;

// One Level II quote of the live-data editor: price, size, market maker and
// side.
class LiveLevel2DataEditorRowWidget : public QWidget
{
    Q_OBJECT
public:
    LiveLevel2DataEditorRowWidget(MarketDataProvider *provider, QWidget *parent);

    QString value() const;
    QString MMID() const;
    int volume() const;
    // The field id of the chosen side: 1 ask, 0 bid.
    int fieldId() const;

    QLineEdit *valueEdit() const { return m_valueEdit; }
    QLineEdit *sizeEdit() const { return m_sizeEdit; }
    QLineEdit *mmidEdit() const { return m_mmidEdit; }
    QComboBox *sideChooser() const { return m_sideChooser; }
    QPushButton *deleteButton() const { return m_deleteButton; }

signals:
    void deleteClicked();

private slots:
    void onFieldComboBoxCurrentIndexChanged(int index);

private:
    MarketDataProvider *m_provider;
    QLineEdit *m_valueEdit;
    QLineEdit *m_sizeEdit;
    QLineEdit *m_mmidEdit;
    QComboBox *m_sideChooser;
    QPushButton *m_deleteButton;
};
