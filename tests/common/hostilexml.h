#pragma once

#include <QByteArray>
#include <QList>

// XML that a reader must refuse whole: a fault of the text, of a kind Qt's
// document reader lets pass where its stream reader stops, put before
// elements nested deeper than any of the program's readers takes. A depth
// check that stops at the fault, followed by a reader that goes on past
// it, builds the whole nesting, and a tree that deep ends the program.
namespace HostileXml {

struct Prefix
{
    const char *name;
    QByteArray head; // before the nesting (and the root it opens)
    QByteArray tail; // after it
};

inline QList<Prefix> prefixes()
{
    const QByteArray longEntity = "<!DOCTYPE r [<!ENTITY big \"" + QByteArray(5000, 'x') + "\">]>";
    return {
        {"unknown encoding name", "<?xml version=\"1.0\" encoding=\"no-such-encoding\"?><r>", "</r>"},
        {"invalid UTF-8 byte", "<r>\xC3\x28", "</r>"},
        {"undeclared entity", "<r>&nosuch;", "</r>"},
        {"NUL reference", "<r>&#0;", "</r>"},
        {"surrogate reference", "<r>&#xD800;", "</r>"},
        {"raw U+0001", "<r>\x01", "</r>"},
        {"version 1.1", "<?xml version=\"1.1\"?><r>", "</r>"},
        {"entity over 4096 characters", longEntity + "<r>&big;", "</r>"},
        {"attribute given twice", "<r a=\"1\" a=\"2\">", "</r>"},
        {"undeclared entity in an attribute", "<r a=\"&nosuch;\">", "</r>"},
        {"U+FFFE reference", "<r>&#xFFFE;", "</r>"},
        {"reference past U+10FFFF", "<r>&#x110000;", "</r>"},
    };
}

// Levels of nesting below the prefix's root: just past what the readers
// take, and far past it.
inline QList<int> depths()
{
    return {257, 10000, 100000};
}

inline QByteArray document(const Prefix &prefix, int depth)
{
    return prefix.head + QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth) + prefix.tail;
}

} // namespace HostileXml
