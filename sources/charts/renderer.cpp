/*
 * Hands the parent to QObject, which deletes the renderer with it.
 */
#include "renderer.h"

Renderer::Renderer(QObject *parent)
    : QObject(parent)
{
}

Renderer::~Renderer() = default;
