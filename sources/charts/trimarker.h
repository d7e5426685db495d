#pragma once

class QBrush;
class QPainter;
class QPen;
class QPointF;

// Fills an equilateral triangle with its apex at tip and its height running
// from tip to base, with antialiasing, leaving the painter's state as it was.
void paintTriMarker(QPainter *painter, const QPointF &tip, const QPointF &base, const QPen &pen, const QBrush &brush);
