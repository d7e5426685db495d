#pragma once

#include <QHash>

#include <vector>

#include <listingid.h>
#include <livedatamodel.h>

// The worker's copy of a result table's rows for one batch: each row's
// listing and sort value, in row order, following the batch's actions as
// they are made (an insert inserts an entry, a removal erases one, a move
// moves one).
//
// A batch in which every listing changes makes as many actions as the table
// has rows, and each looks up, searches, and shifts the rows: held in a
// plain vector that is quadratic in the table's size. Here the entries are
// the nodes of a balanced tree (a treap ordered by row, with subtree sizes),
// so that every operation below costs the logarithm of the row count.
//
// The searches give what the worker's binary search on a plain vector gives
// (FilterResultWidgetHelper::findPosition, whose middle element stays in the
// half searched on). While the rows are in the table's order, that search's
// answer depends only on how many rows go before the value and how many do
// not go after it, and those two counts come from one walk down the tree
// each. Should the rows not be in order (a table whose rows were placed by
// hand), the same search is made over the rows one probe at a time.
//
// Listings are unique, as they are in the table: a listing's row is its
// entry's position.
class ResultMirror
{
public:
    using SortValue = LiveDataModel::SortValue;

    // Empties the mirror for rows ordered by a column of the given kind, in
    // the given direction.
    void reset(LiveDataModel::ColumnKind kind, bool descending, int expected);
    // Adds a row after the others, while the mirror is being filled. The
    // tag is the caller's, kept with the row (-1 for rows inserted later).
    void append(const ListingId &listing, const SortValue &value, int tag);
    // Builds the tree over the appended rows. Once built, rows change only
    // through insert, removeAt and setValue.
    void build();

    int size() const { return m_root < 0 ? 0 : m_nodes[m_root].size; }
    // The row of the listing, or -1; `tag` receives the row's tag.
    int indexOf(const ListingId &listing, int *tag = nullptr) const;
    bool contains(const ListingId &listing) const { return findNode(listing) >= 0; }
    const SortValue &valueAt(int row) const { return m_nodes[nodeAt(row)].value; }
    // The row a value goes to: what findPosition(0, size() - 1, rows, value)
    // gives on the rows as a vector.
    int findPosition(const SortValue &value) const;
    void insert(int row, const ListingId &listing, const SortValue &value);
    void removeAt(int row);
    // Moves the row from `from` to `to` (counted after it is taken out),
    // where it takes the value.
    void move(int from, int to, const SortValue &value);
    void setValue(int row, const SortValue &value);

    // The same on an entry found by its listing, which spares the walks down
    // the tree to its row. An entry stays the listing's until it is removed.
    int entryOf(const ListingId &listing, int *tag = nullptr) const;
    int rowOfEntry(int entry) const { return rowOf(entry); }
    const SortValue &valueOfEntry(int entry) const { return m_nodes[entry].value; }
    // The entries of the rows before and after the entry's, or -1.
    int entryBefore(int entry) const;
    int entryAfter(int entry) const;
    void removeEntry(int entry);
    void moveEntry(int entry, int to, const SortValue &value);
    void setEntryValue(int entry, const SortValue &value);

    // Whether the rows are in the column's order, as far as the mirror knows.
    bool inOrder() const { return m_inOrder; }

private:
    struct Node
    {
        int left = -1;
        int right = -1;
        int parent = -1;
        int size = 1;
        quint32 priority = 0;
        int tag = -1;
        ListingId listing;
        SortValue value;
    };

    // The vector search on `count` rows, given whether the value goes before
    // a row and whether it does not go after it.
    template <typename GoesBefore, typename NotAfter>
    static int search(int count, GoesBefore goesBeforeRow, NotAfter notAfterRow)
    {
        int from = 0;
        int to = count - 1;
        for (;;) {
            if (from == to)
                return goesBeforeRow(from) ? from : from + 1;
            if (to == from + 1) {
                if (goesBeforeRow(from))
                    return from;
                if (goesBeforeRow(to))
                    return to;
                return to + 1;
            }
            const int mid = (from + to) / 2;
            if (notAfterRow(mid))
                to = mid;
            else
                from = mid;
        }
    }

    bool goesBefore(const SortValue &a, const SortValue &b) const
    {
        return LiveDataModel::sortsBefore(a, b, m_kind, m_descending);
    }
    int sizeOf(int node) const { return node < 0 ? 0 : m_nodes[node].size; }
    void resize(int node) { m_nodes[node].size = 1 + sizeOf(m_nodes[node].left) + sizeOf(m_nodes[node].right); }
    void setLeft(int node, int child);
    void setRight(int node, int child);
    quint32 nextPriority();
    int nodeAt(int row) const;
    // The entry next to `node` in the rows' order, on the side of `towards`.
    int neighbour(int node, int Node::*towards, int Node::*away) const;
    int rowOf(int node) const;
    // Splits the tree at `node` into its first `count` rows and the rest.
    void split(int node, int count, int *left, int *right);
    int merge(int left, int right);
    int newNode(const ListingId &listing, const SortValue &value, int tag);
    int computeSizes(int node);
    void detach(int node);
    void attach(int node, int row);
    // Checks the order around a row whose value or place just changed: once
    // out of order, the searches probe row by row.
    void checkOrderAround(int node);

    // The node of a listing, or -1.
    int findNode(const ListingId &listing) const;
    void addNodeOf(const ListingId &listing, int node);
    void removeNodeOf(const ListingId &listing);
    int slotOf(qint32 listing) const;
    void growNodeOf(int entries);

    std::vector<Node> m_nodes;
    // Nodes of removed rows, to be reused.
    std::vector<int> m_free;
    // Node by listing, open-addressed: a batch fills it anew, and a hash of
    // nodes would allocate and free one node per row every batch. A removed
    // listing leaves a tombstone until the next reset or growth.
    struct Slot
    {
        qint32 listing = 0;
        // A node, or one of these two.
        int node = kEmpty;
    };
    static constexpr int kEmpty = -1;
    static constexpr int kRemoved = -2;
    std::vector<Slot> m_nodeOf;
    int m_used = 0;
    int m_shift = 32;
    int m_root = -1;
    LiveDataModel::ColumnKind m_kind = LiveDataModel::ColumnKind::Text;
    bool m_descending = false;
    bool m_inOrder = true;
    quint32 m_random = 0x9e3779b9u;
};
