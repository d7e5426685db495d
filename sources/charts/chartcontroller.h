#pragma once

#include "chartextensiondata.h"
#include "chartsfiletext.h"

#include <peruserfileguard.h>
#include <peruserfilewriter.h>
#include <tidatastorage.h>

#include <QColor>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QTimer>
#include <QVector>

class QUndoCommand;
class QUndoStack;

// The charts file's name in the save folder: the user prefix and
// "_charts.xml", set when the controller is made.
extern QString kChartFilename;

// The one store of what a user keeps per chart symbol: the drawings, the
// chart indicators, one undo stack, and whether the symbol shows the user's
// default indicator set; also the default set itself (a per-user setting),
// the default drawing colour and the per-user charts file. The main window
// makes one and every chart of every tab shares it, keyed by symbol, so two
// charts of a symbol share drawings, indicators and undo history. Every
// change queues one save of the file, made at the next turn of the event
// loop however many changes came first (but no sooner than 250 ms after the
// previous one: a drag changes its drawing on every move). The save copies
// the state it needs; the file's text is built from that copy and written
// to disk off the GUI thread. GUI thread only (asserted).
class ChartController : public QObject
{
    Q_OBJECT
public:
    // One symbol's entry, a value type; copies share the undo stack.
    struct Data {
        Data(); // with a new, empty undo stack of its own
        QVector<ChartExtensionDataPtr> extensions; // in the order added
        QVector<TIDataStoragePtr> indicators;      // the symbol's own, in the order added
        QSharedPointer<QUndoStack> undoStack;      // no limit
        bool followsDefaults = false;              // shows the default set; its indicators are not stored
    };

    // Loads the default indicators and then the charts file.
    explicit ChartController(QObject *parent = nullptr);
    // Runs a save that is still queued.
    ~ChartController() override;

    // Items are found by identity, never by equal content. An empty symbol
    // (or a null item) does nothing.
    void addExtension(const QString &symbol, ChartExtensionDataPtr ext);
    void removeExtension(const QString &symbol, ChartExtensionDataPtr ext);
    QVector<ChartExtensionDataPtr> getExtensions(const QString &symbol) const;

    void addIndicator(const QString &symbol, TIDataStoragePtr indicator);
    void removeIndicator(const QString &symbol, TIDataStoragePtr indicator);
    // The symbol's own indicators, or fresh copies of the default set when it
    // has none or follows the defaults (the caller adds them back). With
    // reset, the symbol's list is emptied first, announcing each item as
    // removed; the result still holds them.
    QVector<TIDataStoragePtr> getIndicators(const QString &symbol, bool reset);
    // The items the symbol's charts show, in their order, also while it
    // follows the defaults; unlike getIndicators() it makes no copies and
    // changes nothing. Every chart of the symbol numbers its panes from it.
    QVector<TIDataStoragePtr> symbolIndicators(const QString &symbol) const;
    // The symbol's indicators equal the default set entry by entry, in order.
    bool isEqualToDefaultIndicators(const QString &symbol) const;

    // Pushes the command on the symbol's undo stack, which runs its redo().
    // With an empty symbol the command is deleted without running.
    void executeCommand(const QString &symbol, QUndoCommand *command);
    // Nothing for a symbol without an entry.
    void undo(const QString &symbol);
    void redo(const QString &symbol);

    // Makes the symbol's indicators the user's default set (an empty set when
    // it has none) and emits reloadIndicators().
    void saveIndicatorsAsDefault(const QString &symbol);

    QColor getChartDefaultToolColor() const { return m_defaultToolColor; }
    // Stored with the next save; queues none itself.
    void setChartDefaultToolColor(const QColor &color);

public slots:
    // queue: one save at the next turn of the event loop (or 250 ms after
    // the previous save), built and written off the GUI thread; false: save
    // now, on the calling thread.
    // Every stored item's updated() reaches saveAll().
    void saveAll(bool queue = true);

signals:
    // Emitted synchronously on the GUI thread, after the change.
    void extensionAdded(const QString &symbol, ChartExtensionDataPtr ext);
    void extensionRemoved(const QString &symbol, ChartExtensionDataPtr ext);
    void indicatorAdded(const QString &symbol, TIDataStoragePtr indicator);
    // Also for each item dropped by getIndicators(symbol, true).
    void indicatorRemoved(const QString &symbol, TIDataStoragePtr indicator);
    void reloadIndicators();

private slots:
    void save();

private:
    void loadDefaultIndicators();
    void loadAll();
    void queueSave();
    void writeFile(bool inBackground);
    // The outcome of a save, on any thread: the user and the log are told of
    // a failure once until a save succeeds again.
    void saveFinished(bool ok, const QString &error);
    // What the file is built from: a cheap copy, the items' properties shared.
    ChartsFileText::Snapshot snapshot() const;
    Data &entry(const QString &symbol);
    QString chartsFilePath() const;
    QString defaultIndicatorsKey() const;
    void connectItem(QObject *item);
    void disconnectItem(QObject *item);

    QHash<QString, Data> m_data;
    bool m_savePending = false;
    QTimer m_saveTimer;
    QElapsedTimer m_lastSave;
    static constexpr int kMinSaveInterval = 250; // ms
    QColor m_defaultToolColor;
    QVector<TIDataStoragePtr> m_defaultIndicators;

    // Test hooks
public:
    // Charts files written so far.
    int writeCount() const { return m_writeCount.loadAcquire(); }
    // A save is asked for but held back by the save interval.
    bool isSavePending() const { return m_savePending; }
    // Returns once the queued saves run so far are on disk.
    void waitForWrites() { m_writer.flush(); }
    // The next save builds the text of every chart anew.
    void forgetWrittenText()
    {
        m_writer.flush();
        m_fileText.forget();
    }
    // Runs the save held back by the save interval now, as its timer would;
    // false when none is asked for.
    bool runHeldSave()
    {
        if (!m_savePending)
            return false;
        m_saveTimer.stop();
        save();
        return true;
    }

private:
    QAtomicInt m_writeCount = 0;
    // Used by one build at a time: on the writer's thread, or on this
    // thread once the writer is idle.
    ChartsFileText m_fileText;
    // Last member: it finishes its writes before the rest goes.
    // Before the writer: the writer's last callbacks use it.
    PerUserFileGuard m_fileGuard{QStringLiteral("Charts and drawings")};
    // Set from a failed save until one succeeds: a file that cannot be
    // written fails every save of every change, which is logged once.
    QAtomicInt m_saveFailing = 0;
    // The failures are logged here, once, not by the writer as well.
    PerUserFileWriter m_writer{PerUserFile::FailureLog::ByCaller};
};
