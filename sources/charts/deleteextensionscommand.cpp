/*
 * The constructor records the symbol's drawings once, and redo and undo both walk that list
 * forwards, removing or adding each entry.
 */
#include "deleteextensionscommand.h"

#include "chartcontroller.h"

DeleteExtensionsCommand::DeleteExtensionsCommand(QString symbol, ChartController *controller)
    : m_symbol(std::move(symbol))
    , m_controller(controller)
{
    if (controller)
        m_removed = controller->getExtensions(m_symbol);
}

DeleteExtensionsCommand::~DeleteExtensionsCommand() = default;

void DeleteExtensionsCommand::redo()
{
    if (!m_controller)
        return;
    // The loop walks the command's own list, so removals in the controller cannot upset it;
    // qAsConst avoids a detaching copy.
    for (const ChartExtensionDataPtr &ext : qAsConst(m_removed))
        m_controller->removeExtension(m_symbol, ext);
}

void DeleteExtensionsCommand::undo()
{
    if (!m_controller)
        return;
    for (const ChartExtensionDataPtr &ext : qAsConst(m_removed))
        m_controller->addExtension(m_symbol, ext);
}
