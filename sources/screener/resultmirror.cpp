/*
 * Keeps a table's rows as nodes in one vector, linked by index into a treap: a node's place in the
 * tree gives its row, while its pseudo-random priority decides the tree's shape. A batch starts
 * with reset, adds the rows in order with append, calls build once, then queries and edits. A hash
 * from listing to node index finds an entry directly, and the parent links lead from there to its
 * row. Inserts, removals and moves are made of attach and detach. Edits that set a value recheck
 * the order, on which findPosition bases its way of searching.
 */
#include "resultmirror.h"

#include <algorithm>

void ResultMirror::reset(LiveDataModel::ColumnKind kind, bool descending, int expected)
{
    m_kind = kind;
    m_descending = descending;
    m_nodes.clear();
    m_nodes.reserve(size_t(qMax(expected, 0)));
    m_free.clear();
    // Slots for the rows expected, the same memory batch after batch while
    // the table keeps its size; inserts grow them.
    size_t wanted = 16;
    // The same sizing as growNodeOf: 100 rows expected want 256 slots, the first power of two from
    // 16 up that is at least 200.
    while (wanted < size_t(qMax(expected, 1)) * 2)
        wanted *= 2;
    // The slots a larger table had are kept: a batch ends with an empty
    // mirror, and the next one wants them again.
    if (m_nodeOf.size() >= wanted) {
        // m_shift stays as it is, since it belongs to the size kept.
        std::fill(m_nodeOf.begin(), m_nodeOf.end(), Slot());
        m_used = 0;
    } else {
        // Emptied first, so that growNodeOf finds no entries of the last batch to carry over.
        m_nodeOf.clear();
        growNodeOf(expected);
    }
    m_root = -1;
    m_inOrder = true;
}

int ResultMirror::slotOf(qint32 listing) const
{
    // The slot that holds the listing, or the empty slot that ends its run.
    const int mask = int(m_nodeOf.size()) - 1;
    // The product's top bits choose the slot: with 256 slots m_shift is 24 and the upper 8 bits
    // remain. The loop ends because addNodeOf keeps at least half the slots empty. A tombstone is
    // stepped over, as the listing may lie further along its run.
    int slot = int((quint32(listing) * 0x9E3779B1u) >> m_shift);
    for (;;) {
        const Slot &at = m_nodeOf[size_t(slot)];
        if (at.node == kEmpty || (at.listing == listing && at.node != kRemoved))
            return slot;
        slot = (slot + 1) & mask;
    }
}

int ResultMirror::findNode(const ListingId &listing) const
{
    if (m_nodeOf.empty())
        return -1;
    // A listing that is absent ends at an empty slot, whose node is kEmpty, the -1 promised to
    // callers.
    return m_nodeOf[size_t(slotOf(listing.toInt()))].node;
}

void ResultMirror::growNodeOf(int entries)
{
    // At most half the slots used, tombstones included.
    size_t size = 16;
    while (size < size_t(qMax(entries, 1)) * 2)
        size *= 2;
    std::vector<Slot> old;
    old.swap(m_nodeOf);
    m_nodeOf.assign(size, Slot());
    // The shift is 32 less the size's power of two, and must be set before the loop below, because
    // slotOf uses it to place the old entries.
    m_shift = 32;
    for (size_t bits = size; bits > 1; bits >>= 1)
        --m_shift;
    m_used = 0;
    for (const Slot &slot : old) {
        // Tombstones have a negative node and are dropped here, so m_used counts only live entries
        // again.
        if (slot.node >= 0) {
            m_nodeOf[size_t(slotOf(slot.listing))] = slot;
            ++m_used;
        }
    }
}

void ResultMirror::addNodeOf(const ListingId &listing, int node)
{
    // With 16 slots eight entries fit and the ninth grows the table to 32. A table without slots
    // grows on its first entry. The listing must not be present already, or m_used would count it
    // twice.
    if (size_t(m_used + 1) * 2 > m_nodeOf.size())
        growNodeOf(m_used + 1);
    m_nodeOf[size_t(slotOf(listing.toInt()))] = Slot{listing.toInt(), node};
    ++m_used;
}

void ResultMirror::removeNodeOf(const ListingId &listing)
{
    // m_used is not lowered, since a tombstone still lengthens the runs that slotOf walks.
    Slot &slot = m_nodeOf[size_t(slotOf(listing.toInt()))];
    if (slot.node >= 0)
        slot.node = kRemoved;
}

quint32 ResultMirror::nextPriority()
{
    // xorshift: the tree's shape needs no more than a spread of values.
    m_random ^= m_random << 13;
    m_random ^= m_random >> 17;
    m_random ^= m_random << 5;
    return m_random;
}

// Takes a freed index before a new one. After a reset none are free, so appended rows get the
// indices 0, 1, 2 and so on in row order, which append and build rely on. The node comes back
// unlinked, with size 1.
int ResultMirror::newNode(const ListingId &listing, const SortValue &value, int tag)
{
    int node;
    if (!m_free.empty()) {
        node = m_free.back();
        m_free.pop_back();
        m_nodes[node] = Node();
    } else {
        node = int(m_nodes.size());
        m_nodes.emplace_back();
    }
    Node &n = m_nodes[node];
    n.priority = nextPriority();
    n.listing = listing;
    n.value = value;
    n.tag = tag;
    addNodeOf(listing, node);
    return node;
}

void ResultMirror::append(const ListingId &listing, const SortValue &value, int tag)
{
    Q_ASSERT(m_root < 0);
    Q_ASSERT(!contains(listing));
    // The last node is the row appended just before. Equal values count as in order.
    if (!m_nodes.empty() && goesBefore(value, m_nodes.back().value))
        m_inOrder = false;
    newNode(listing, value, tag);
}

void ResultMirror::setLeft(int node, int child)
{
    m_nodes[node].left = child;
    if (child >= 0)
        m_nodes[child].parent = node;
}

void ResultMirror::setRight(int node, int child)
{
    m_nodes[node].right = child;
    if (child >= 0)
        m_nodes[child].parent = node;
}

int ResultMirror::computeSizes(int node)
{
    if (node < 0)
        return 0;
    Node &n = m_nodes[node];
    n.size = 1 + computeSizes(n.left) + computeSizes(n.right);
    return n.size;
}

void ResultMirror::build()
{
    // The tree of the appended rows in one pass: the rows come in order,
    // and each new one hangs on the right edge of the tree so far, below the
    // last node of higher priority.
    std::vector<int> edge;
    edge.reserve(64);
    const int count = int(m_nodes.size());
    for (int node = 0; node < count; ++node) {
        int below = -1;
        // Priorities 5, 3, 8 show the steps: node 1 becomes the right child of node 0, then node 2
        // takes both off the edge and gets node 0 as its left child, ending as the root. A node is
        // pushed once and popped at most once, so the pass is linear.
        while (!edge.empty() && m_nodes[edge.back()].priority < m_nodes[node].priority) {
            below = edge.back();
            edge.pop_back();
        }
        setLeft(node, below);
        if (!edge.empty())
            setRight(edge.back(), node);
        edge.push_back(node);
    }
    m_root = edge.empty() ? -1 : edge.front();
    if (m_root >= 0)
        m_nodes[m_root].parent = -1;
    computeSizes(m_root);
}

int ResultMirror::nodeAt(int row) const
{
    Q_ASSERT(row >= 0 && row < size());
    int node = m_root;
    for (;;) {
        const Node &n = m_nodes[node];
        const int before = sizeOf(n.left);
        if (row < before) {
            node = n.left;
        } else if (row == before) {
            return node;
        } else {
            // Going right skips the left subtree and this node: with 3 rows on the left, row 5
            // here is row 1 of the right subtree.
            row -= before + 1;
            node = n.right;
        }
    }
}

int ResultMirror::rowOf(int node) const
{
    int row = sizeOf(m_nodes[node].left);
    // Climbing out of a right child, the parent and its left subtree come before the node;
    // climbing out of a left child adds nothing.
    for (int parent = m_nodes[node].parent; parent >= 0; node = parent, parent = m_nodes[node].parent) {
        if (m_nodes[parent].right == node)
            row += sizeOf(m_nodes[parent].left) + 1;
    }
    return row;
}

int ResultMirror::indexOf(const ListingId &listing, int *tag) const
{
    const int node = findNode(listing);
    if (node < 0)
        return -1;
    if (tag)
        *tag = m_nodes[node].tag;
    return rowOf(node);
}

void ResultMirror::split(int node, int count, int *left, int *right)
{
    if (node < 0) {
        *left = *right = -1;
        return;
    }
    int part;
    // This node falls in the right part when the first `count` rows all lie in its left subtree.
    // The child on the cut is split in turn, and the piece that stays on this node's side is hung
    // back on it. Sizes are mended on the way up.
    if (count <= sizeOf(m_nodes[node].left)) {
        split(m_nodes[node].left, count, left, &part);
        setLeft(node, part);
        *right = node;
    } else {
        split(m_nodes[node].right, count - sizeOf(m_nodes[node].left) - 1, &part, right);
        setRight(node, part);
        *left = node;
    }
    resize(node);
}

int ResultMirror::merge(int left, int right)
{
    if (left < 0)
        return right;
    if (right < 0)
        return left;
    // Every row of `left` must come before every row of `right`. The root of higher priority stays
    // on top, which keeps the heap order that build set up. The parent of the returned root is
    // left to the caller.
    if (m_nodes[left].priority > m_nodes[right].priority) {
        setRight(left, merge(m_nodes[left].right, right));
        resize(left);
        return left;
    }
    setLeft(right, merge(left, m_nodes[right].left));
    resize(right);
    return right;
}

void ResultMirror::attach(int node, int row)
{
    int left, right;
    // `row` counts the rows that end up before the node, so 0 puts it first and size() last. In an
    // empty tree both parts are -1 and the node becomes the root.
    split(m_root, row, &left, &right);
    if (left >= 0)
        m_nodes[left].parent = -1;
    if (right >= 0)
        m_nodes[right].parent = -1;
    m_root = merge(merge(left, node), right);
    // The climbs in rowOf, neighbour and detach stop at a parent of -1.
    m_nodes[m_root].parent = -1;
}

void ResultMirror::detach(int node)
{
    Node &n = m_nodes[node];
    const int parent = n.parent;
    // The node's two subtrees are neighbours in row order, so their merge can take its place under
    // the parent.
    const int joined = merge(n.left, n.right);
    if (parent < 0) {
        m_root = joined;
        if (joined >= 0)
            m_nodes[joined].parent = -1;
    } else {
        if (m_nodes[parent].left == node)
            setLeft(parent, joined);
        else
            setRight(parent, joined);
        // Each ancestor has lost exactly one row.
        for (int above = parent; above >= 0; above = m_nodes[above].parent)
            --m_nodes[above].size;
    }
    // Left as a lone node with its index, listing and priority unchanged, ready for attach; this
    // is why an entry survives a move.
    Node &detached = m_nodes[node];
    detached.left = detached.right = detached.parent = -1;
    detached.size = 1;
}

int ResultMirror::entryOf(const ListingId &listing, int *tag) const
{
    const int node = findNode(listing);
    if (node >= 0 && tag)
        *tag = m_nodes[node].tag;
    return node;
}

int ResultMirror::neighbour(int node, int Node::*towards, int Node::*away) const
{
    // Down to the far end of the subtree on that side, or else up to the
    // first ancestor the entry lies away from.
    if (m_nodes[node].*towards >= 0) {
        node = m_nodes[node].*towards;
        while (m_nodes[node].*away >= 0)
            node = m_nodes[node].*away;
        return node;
    }
    for (int parent = m_nodes[node].parent; parent >= 0; node = parent, parent = m_nodes[node].parent) {
        if (m_nodes[parent].*away == node)
            return parent;
    }
    return -1;
}

int ResultMirror::entryBefore(int node) const
{
    return neighbour(node, &Node::left, &Node::right);
}

int ResultMirror::entryAfter(int node) const
{
    return neighbour(node, &Node::right, &Node::left);
}

void ResultMirror::insert(int row, const ListingId &listing, const SortValue &value)
{
    Q_ASSERT(row >= 0 && row <= size());
    Q_ASSERT(!contains(listing));
    const int node = newNode(listing, value, -1);
    attach(node, row);
    checkOrderAround(node);
}

void ResultMirror::removeAt(int row)
{
    removeEntry(nodeAt(row));
}

void ResultMirror::removeEntry(int node)
{
    detach(node);
    // The hash entry has to go while the node still holds its listing, and before the index can be
    // reused. Taking a row out cannot disturb the order, so no check follows.
    removeNodeOf(m_nodes[node].listing);
    m_nodes[node].value = SortValue();
    m_free.push_back(node);
}

void ResultMirror::move(int from, int to, const SortValue &value)
{
    moveEntry(nodeAt(from), to, value);
}

void ResultMirror::moveEntry(int node, int to, const SortValue &value)
{
    detach(node);
    m_nodes[node].value = value;
    attach(node, to);
    checkOrderAround(node);
}

void ResultMirror::setValue(int row, const SortValue &value)
{
    setEntryValue(nodeAt(row), value);
}

void ResultMirror::setEntryValue(int node, const SortValue &value)
{
    m_nodes[node].value = value;
    checkOrderAround(node);
}

void ResultMirror::checkOrderAround(int node)
{
    // Once false the flag stays so until reset. While it is true the other rows are in order, so
    // comparing with the two neighbours is enough.
    if (!m_inOrder)
        return;
    const SortValue &value = m_nodes[node].value;
    const int before = entryBefore(node);
    const int after = entryAfter(node);
    if ((before >= 0 && goesBefore(value, m_nodes[before].value))
        || (after >= 0 && goesBefore(m_nodes[after].value, value)))
        m_inOrder = false;
}

int ResultMirror::findPosition(const SortValue &value) const
{
    const int count = size();
    // The search probes rows from the start, so it needs at least one.
    if (count == 0)
        return 0;
    if (!m_inOrder) {
        return search(
            count, [&](int row) { return goesBefore(value, valueAt(row)); },
            [&](int row) { return !goesBefore(valueAt(row), value); });
    }
    // Rows in order: those that go before the value come first, then those
    // equal to it, then those it goes before. A walk down the tree counts
    // the first group and the first two groups at once, in two walks only
    // below a row equal to the value.
    int ahead = 0;
    int notAfter = 0;
    int node = m_root;
    while (node >= 0) {
        const Node &n = m_nodes[node];
        // A row going before the value counts in both totals, along with its left subtree. If no
        // equal row is met, the two totals end up the same.
        if (goesBefore(n.value, value)) {
            ahead += sizeOf(n.left) + 1;
            notAfter += sizeOf(n.left) + 1;
            node = n.right;
        } else if (goesBefore(value, n.value)) {
            node = n.left;
        } else {
            break;
        }
    }
    if (node >= 0) {
        // An equal row: it and its right side are not after the value, its
        // left side holds where the rows going before it end.
        notAfter += sizeOf(m_nodes[node].left) + 1;
        for (int below = m_nodes[node].right; below >= 0;) {
            const Node &n = m_nodes[below];
            if (!goesBefore(value, n.value)) {
                notAfter += sizeOf(n.left) + 1;
                below = n.right;
            } else {
                below = n.left;
            }
        }
        for (int below = m_nodes[node].left; below >= 0;) {
            const Node &n = m_nodes[below];
            if (goesBefore(n.value, value)) {
                ahead += sizeOf(n.left) + 1;
                below = n.right;
            } else {
                below = n.left;
            }
        }
    }
    // For 1, 2, 2, 4 ascending and the value 2, ahead is 1 and notAfter is 3. The search probes
    // row 1, narrows to rows 0 and 1, finds that the value goes before neither, and answers 2,
    // between the equal rows.
    return search(
        count, [notAfter](int row) { return row >= notAfter; }, [ahead](int row) { return row >= ahead; });
}
