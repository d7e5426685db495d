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
#include <QPair>
#include <QSharedPointer>
#include <QString>
#include <QTimer>
#include <QVector>

#include <optional>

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
// charts of a symbol share drawings, indicators and undo history. A drawing
// on an indicator's pane is stored under that pane's number (the file's
// form); whatever changes a symbol's indicator list goes through here, and
// the drawings follow their indicators to their new numbers, or leave with
// them into the undo step that took them. Every change queues one save of
// the file, made at the next turn of the event loop however many changes
// came first (but no sooner than 250 ms after the previous one: a drag
// changes its drawing on every move). The save copies the state it needs;
// the file's text is built from that copy and written to disk off the GUI
// thread. GUI thread only (asserted).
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
        // Drawings that left while on an indicator's pane, with that
        // indicator, so that they come back on its pane; dropped once no
        // step holds the drawing any more.
        QVector<QPair<QWeakPointer<ChartExtensionData>, TIDataStoragePtr>> departed;
        // Each indicator's place among the symbol's indicators of its kind and
        // parameters (1 for the first), given as it joins the list and kept
        // while anything holds it (an undo step, a drawing that left with
        // it). With the kind it is the indicator's identity: a step finds its
        // indicator by it in the copy that took the indicator's place (the
        // default set handed out anew when a chart opens), never in another
        // copy that stood beside it.
        QVector<QPair<QWeakPointer<TIDataStorage>, int>> occurrences;
    };

    // Loads the default indicators and then the charts file.
    explicit ChartController(QObject *parent = nullptr);
    // Runs a save that is still queued.
    ~ChartController() override;

    // A drawing that left a symbol's drawings with the indicator whose pane
    // it was on, held by the undo step that took it.
    struct HeldDrawing {
        ChartExtensionDataPtr drawing;
        TIDataStoragePtr indicator;
    };
    using HeldDrawings = QVector<HeldDrawing>;

    // Items are found by identity, never by equal content. An empty symbol
    // (or a null item) does nothing.
    // A drawing that comes back after it left while on an indicator's pane
    // (an undone deletion, a redone drawing) comes back on the pane that
    // indicator has now, which the steps between may have renumbered.
    void addExtension(const QString &symbol, ChartExtensionDataPtr ext);
    void removeExtension(const QString &symbol, ChartExtensionDataPtr ext);
    QVector<ChartExtensionDataPtr> getExtensions(const QString &symbol) const;

    // Appends without an undo step (loading, a chart applying the list it
    // shows).
    void addIndicator(const QString &symbol, TIDataStoragePtr indicator);
    // Without an undo step: the drawings on the indicator's pane go for good
    // (logged), those after it follow their panes' new numbers.
    void removeIndicator(const QString &symbol, TIDataStoragePtr indicator);
    // The one way an undo step changes a symbol's indicators, whichever chart
    // (or none) shows the symbol. An indicator is known by its kind,
    // parameters and occurrence (see Data::occurrences): two equal copies in
    // one list are two indicators. Each item of `leaving` goes: that very
    // item or, failing that, the one that is it by kind, parameters and
    // occurrence (the symbol may hold a copy of it since, from the default
    // set). Each item of `coming` is appended unless the list holds it
    // already in the same sense; so an undo never shows an indicator twice,
    // and never takes one for another. A new item that comes as one of its
    // kind leaves takes that one's place (and occurrence). The drawings
    // follow their indicators: those of indicators that stay take the number
    // their pane has in the new list; those of indicators that go leave the
    // symbol's drawings into `held`; those already in `held` come back on
    // their indicator's pane when the list holds it again, and stay held
    // otherwise.
    void changeIndicators(const QString &symbol, const QVector<TIDataStoragePtr> &leaving,
                          const QVector<TIDataStoragePtr> &coming, HeldDrawings &held);
    // The symbol's own indicators, or fresh copies of the default set when it
    // has none or follows the defaults (the caller adds them back). With
    // reset, the symbol's list is emptied first, announcing each item as
    // removed; the result still holds them, and the drawings are numbered
    // for the result, the list the caller builds again.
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
    // it has none) and emits reloadIndicators(). The symbol, and every symbol
    // that follows the default set or has no list of its own, shown on a
    // chart or not, gets fresh copies of the new set as an undo step on its
    // own stack (the others only when what they show changes), with their
    // drawings following their indicators. Before it returns, the charts file
    // with those drawings is on disk (with every list written out), then the
    // new set in the settings file; the usual form of the charts file
    // follows with the next save.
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
    // True when a write on this thread left the file holding the state it
    // was built from (or rightly left alone a file that could not be read at
    // start); a write posted to the writer gives false.
    bool writeFile(bool inBackground);
    // Puts the default set that waits for it in the settings file; false
    // when it could not be written (it waits on).
    bool storeDefaultIndicators();
    // The charts file now, with every list written out, so that it leans on
    // no default set; then the set that waits; then, queued, the charts file
    // in its usual form. A kill between any two leaves files that agree.
    void writeFileThenDefaults();
    // The outcome of a save, on any thread: the user and the log are told of
    // a failure once until a save succeeds again.
    void saveFinished(bool ok, const QString &error);
    // What the file is built from: a cheap copy, the items' properties shared.
    ChartsFileText::Snapshot snapshot() const;
    Data &entry(const QString &symbol);
    // New items equal to the default set's, without parent, in its order.
    QVector<TIDataStoragePtr> defaultCopies() const;
    // The symbol's list becomes `next`. The drawings on the panes of the
    // indicators in the list follow them into `next` (see changeIndicators);
    // those whose indicator has no place there leave the drawings into
    // `taken`. Every chart of the symbol hears of the change so that its
    // rows, and so its panes, keep the list's order: the items that leave go
    // and the new ones come last, or, when the items that stay change their
    // order, every item after the part both lists share goes and comes again.
    void applyIndicatorList(const QString &symbol, const QVector<TIDataStoragePtr> &next, HeldDrawings *taken);
    // Out of and back into the symbol's drawings without the bookkeeping of
    // drawings that left an indicator pane.
    bool takeExtension(const QString &symbol, const ChartExtensionDataPtr &ext);
    void putExtension(const QString &symbol, const ChartExtensionDataPtr &ext);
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
    // The stored form of a new default set until it is in the settings file
    // (an empty text for an empty set). Meanwhile every chart is written
    // with its indicator list, so that the charts file holds its drawings'
    // numbering whichever set the settings hold.
    std::optional<QString> m_defaultsToStore;
    bool m_defaultsFailing = false; // logged once until they are stored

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
    // The text the next save would write, built as the save builds it.
    QByteArray fileTextForTest()
    {
        m_writer.flush();
        return m_fileText.build(snapshot());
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
