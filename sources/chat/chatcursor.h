#pragma once

#include <QString>

// The cursor shape a chat view asks for while the pointer is over a link:
// "PointingHandCursor" pushes a pointing hand onto the application's
// override cursors, "ArrowCursor" takes the top one off again; any other
// text does nothing. Pushes stack, so each needs its own pop.
class ChatCursor
{
public:
    ChatCursor() = delete;
    static void change(const QString &shape);
};
