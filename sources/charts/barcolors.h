#pragma once

#include <QColor>

// Fixed colours of price direction, shared by every bar the charts draw: not themed.
namespace BarColors {
inline QColor up() { return QColor(0x7a, 0xc9, 0x43); }   // "#7ac943": close at or above open
inline QColor down() { return QColor(0xff, 0x1d, 0x25); } // "#ff1d25": close below open
inline QColor wick() { return QColor(0x99, 0x99, 0x99); } // "#999999"
} // namespace BarColors
