#pragma once

#include <QList>
#include <QWidget>

class LiveDataEditorRowWidget;
class LiveLevel2DataEditorRowWidget;
class MarketDataProvider;
class QComboBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// A tool window for trying the views without a live market: reads any field
// of a listing and injects Level I values, a trade and Level II quotes as if
// the data servers had sent them. Opened only with the "useDataEditor" option.
class LiveDataEditorWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LiveDataEditorWidget(MarketDataProvider *provider);

    // The parts a test drives.
    QLineEdit *symbolEdit() const { return m_symbolEdit; }
    QComboBox *fieldChooser() const { return m_fieldChooser; }
    QPushButton *showButton() const { return m_showButton; }
    QLineEdit *valueDisplay() const { return m_valueDisplay; }
    QPushButton *setButton() const { return m_setButton; }
    QPushButton *addLevel1Button() const { return m_addLevel1Button; }
    QPushButton *addLevel2Button() const { return m_addLevel2Button; }
    QList<LiveDataEditorRowWidget *> level1Rows() const { return m_level1Rows; }
    QList<LiveLevel2DataEditorRowWidget *> level2Rows() const { return m_level2Rows; }

private:
    void updateEnabledState();
    void onShowValueButtonClicked();
    void onAddLevel1ButtonClicked();
    void onAddLevel2ButtonClicked();
    void onSetButtonClicked();

    MarketDataProvider *m_provider;
    QLineEdit *m_symbolEdit;
    QComboBox *m_fieldChooser;
    QPushButton *m_showButton;
    QLineEdit *m_valueDisplay;
    QVBoxLayout *m_rowsLayout;
    QPushButton *m_setButton;
    QList<LiveDataEditorRowWidget *> m_level1Rows;
    QList<LiveLevel2DataEditorRowWidget *> m_level2Rows;
    QPushButton *m_addLevel1Button;
    QPushButton *m_addLevel2Button;
};
