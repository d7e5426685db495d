/*
 * Holds the state of the text editor as QML properties and passes typed text to the label that
 * owns it. A label gets the editor with fromContext, fills in position, size, text and font, and
 * then names itself the owner; updateOwnerText sends changes back to it.
 */
#include "charttextextensioneditor.h"

#include "charttextextension.h"

#include <QQmlContext>

ChartTextExtensionEditor::ChartTextExtensionEditor(QObject *parent)
    : QObject(parent)
{
}

ChartTextExtensionEditor::~ChartTextExtensionEditor() = default;

ChartTextExtensionEditor *ChartTextExtensionEditor::fromContext(QQmlContext *context, const QString &family,
                                                                int pixelSize)
{
    // The family and size are used only for a new editor; one found in the context comes back as
    // it is.
    if (auto *editor = qobject_cast<ChartTextExtensionEditor *>(
            context->contextProperty(QStringLiteral("textEditor")).value<QObject *>()))
        return editor;
    // The tab normally publishes one; an editor made here lives with the context.
    auto *editor = new ChartTextExtensionEditor(context);
    editor->setTextFont(family);
    editor->setFontSize(pixelSize);
    return editor;
}

void ChartTextExtensionEditor::updateOwnerText(QString newText)
{
    if (m_owner)
        m_owner->setText(newText);
}

void ChartTextExtensionEditor::deselectOwner()
{
    if (m_owner)
        m_owner->setSelectionState(ChartExtension::NotSelected);
}

void ChartTextExtensionEditor::setOwner(ChartTextExtension *owner)
{
    // Does not deselect the previous owner, so deselectOwner has to be called first.
    m_owner = owner;
}

ChartTextExtension *ChartTextExtensionEditor::getOwner() const
{
    return m_owner;
}

void ChartTextExtensionEditor::setVisible(bool visible)
{
    m_visible = visible;
    emit visibleChanged();
}

void ChartTextExtensionEditor::setSelectAll(bool selectAll)
{
    m_selectAll = selectAll;
    emit selectAllChanged();
}

void ChartTextExtensionEditor::setX(float x)
{
    m_x = x;
    emit xChanged();
}

void ChartTextExtensionEditor::setY(float y)
{
    m_y = y;
    emit yChanged();
}

void ChartTextExtensionEditor::setWidth(float width)
{
    m_width = width;
    emit widthChanged();
}

void ChartTextExtensionEditor::setHeight(float height)
{
    m_height = height;
    emit heightChanged();
}

void ChartTextExtensionEditor::setText(const QString &text)
{
    // Changes what the editor holds, not the label; the label's text changes through
    // updateOwnerText.
    m_text = text;
    emit textChanged();
}

void ChartTextExtensionEditor::setTextFont(const QString &family)
{
    m_textFont = family;
    emit textFontChanged();
}

void ChartTextExtensionEditor::setFontSize(int pixels)
{
    // In pixels, like the label's own font.
    m_fontSize = pixels;
    emit fontSizeChanged();
}
