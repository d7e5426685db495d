#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// Writes elements in UTF-8 exactly as a document tree saves them with an
// indentation of one space (QDomNode::save): each element on a line of its
// own, indented by its depth, "/>" for one without children, and attribute
// values escaped as the tree escapes them. For per-user files whose text is
// built off the GUI thread, where a document tree and a codec check of every
// character would cost far more than the text itself. Elements only: no text
// nodes, comments or declaration. Not shared between threads.
class XmlTextWriter
{
public:
    // Appends to out; the first element is indented by depth spaces.
    explicit XmlTextWriter(QByteArray *out, int depth = 0);

    void startElement(const QString &name);
    void writeAttribute(const QString &name, const QString &value);
    void writeAttribute(const QString &name, int value);
    // As QDomElement::setAttribute writes a double: 17 significant digits.
    void writeAttribute(const QString &name, double value);
    void endElement();
    // Appends an element written before at this depth (its whole text,
    // ending with its line break).
    void writeElementText(const QByteArray &text);

    // value as it stands inside the quotes of an attribute.
    static void appendEscaped(QByteArray *out, const QString &value);

private:
    void closeStartTag();

    QByteArray *m_out;
    int m_depth;
    QVector<QString> m_open; // the names of the open elements, outermost first
    bool m_startTagOpen = false;
};
