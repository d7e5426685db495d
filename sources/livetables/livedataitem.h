#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

#include <listingdatastore.h>
#include <listingid.h>

class ListingData;

// One row of a live table: a listing, the store it is read from, and the
// row's cells as the tables show them, each formatted from the store the
// first time it is asked for and kept until it is replaced or cleared.
//
// Most cell texts begin with a letter the views strip and show as colour:
// "b" neutral (a number as first read), "g" up, "r" down; in the symbol cell
// "h" halted, "s" short-sale restricted, "r" neither. Percentages, the time
// fields and the name and market texts carry no letter.
//
// Roles are 256 + field id; a role's text is its number in decimal. The
// cache is keyed by the role number, so a view reading a cell never has to
// format the number as text; the text overloads read the same cells. A cell
// made from a number keeps that number beside its text, so comparing and
// updating cells never parses the text back.
//
// No lock of its own: the cells are used on the GUI thread only. Rows are
// shared (QSharedPointer) with the screener's and the news scans' workers,
// which read the listing and the store but never the cells.
class LiveDataItem
{
public:
    static constexpr int FIELD_ROLE_BASE = 256;

    LiveDataItem();
    LiveDataItem(ListingDatastore *datastore, ListingId listingId);
    // A row whose record of today the caller has already looked up in the
    // store (todayRecordForReading; null when the store lacks the listing),
    // so that reading its cells spares that look-up.
    LiveDataItem(ListingDatastore *datastore, ListingId listingId, const ListingData *todayRecord);

    QVariant getValue(const QString &role, ListingDatastore::Day day);
    QVariant getValue(int role, ListingDatastore::Day day) { return text(cell(role, day)); }
    // The cell's number: its text without the letter read as a number (0
    // for a text that is none), or the value itself for a cell that is no
    // text. Reads the cell as getValue does.
    float number(int role, ListingDatastore::Day day);
    bool hasValue(int role) const { return m_values.contains(role); }
    // Whether the cell holds no value: none in the store, a NaN, or (for
    // the time fields) no instant. Such a cell shows as "-" in every view
    // and sorts after every number in both directions. Reads the cell as
    // getValue does.
    bool isMissing(int role, ListingDatastore::Day day);
    void setValue(const QString &role, QVariant value);
    void setValue(int role, QVariant value);
    // A cell and the number its text reads as.
    void setValue(int role, QVariant value, float number);
    // Stores letter + the number with 2 to 4 decimals. The text is made when
    // the cell is first read: a live batch rewrites every row's cells, while
    // views read only the rows they show.
    void setNumber(int role, QChar letter, float value);
    // Stores letter + the number in six significant digits (as
    // QString::number(value, 'g', 6)), which it reads back as; made, like
    // setNumber's, when the cell is first read.
    void setSignificantNumber(int role, QChar letter, float value);
    // The cell of a value that is no number (NaN, or none): a missing
    // value's cell ("-", "b0.00" for the bid, ask and spread), read as NaN,
    // so that it sorts after every number, as the cell first read from a
    // NaN or from no value does.
    void setNoNumber(int role);
    void removeValue(int role) { m_values.remove(role); }
    void clearValues() { m_values.clear(); }

    ListingId getListingId() const { return m_listingId; }
    ListingDatastore *datastore() const { return m_datastore; }

    bool percentageItem(const QString &role) const;
    bool intItem(const QString &role) const;
    static bool isPercentageField(int field);
    static bool isIntField(int field);
    // The fields that hold an instant (milliseconds since the epoch): the
    // last change, the last trade and the day's high and low. Their cells
    // hold the store's value, which a float would round to minutes.
    static bool isTimeField(int field);

    // The field id of a role text.
    static int fieldNum(const QString &role);

    // Asks for today's record to be in cache, for a walk over many rows
    // that will read it soon.
    void prefetchRecord() const
    {
        if (m_todayRecord)
            __builtin_prefetch(m_todayRecord, 1);
    }

    // The symbol cell's letter: today's halt and short-sale state.
    QChar symbolLetter() const;

    // letter + FormatNumeric::movingDecimals(value, 2, 4, false, false), made
    // in one allocation; `parsed` receives what reading the number back
    // from the text gives.
    static QString numberText(QChar letter, float value, float *parsed = nullptr);
    // What reading a cell as a number gives: a text without its first
    // character, any other value converted.
    static float numberOf(const QVariant &cell);

private:
    struct Cell
    {
        QVariant value;
        // What the text reads as a number, once known.
        float number = 0.0f;
        // A number cell whose text is still to be made from these.
        float pendingValue = 0.0f;
        QChar pendingLetter;
        bool numberKnown = false;
        bool textPending = false;
        // No value: made by missingCell.
        bool missing = false;
        // The pending text is in six significant digits, not 2 to 4 decimals.
        bool significant = false;
    };

    Cell &cell(int role, ListingDatastore::Day day);
    // The cell of a field without a value, reading as `number`.
    static Cell missingCell(int field, float number);
    static const QVariant &text(Cell &cell);
    // The number the text of a number cell reads back as, without the text.
    static float roundTrip(float value);
    // The cell of a field as first read from the store, for the given day.
    Cell buildCell(int field, ListingDatastore::Day day) const;
    // The store's value, today's read through the record kept at hand.
    QVariant storeValue(int field, ListingDatastore::Day day) const;

    QHash<int, Cell> m_values;
    ListingId m_listingId;
    ListingDatastore *m_datastore = nullptr;
    // Today's record, once the store has one: records stay while the store
    // lives, so reading it spares the look-up under the store's lock.
    mutable const ListingData *m_todayRecord = nullptr;
};
