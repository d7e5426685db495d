#pragma once

#include <QByteArray>

// Numbers written as QJsonDocument writes them in its compact text: whole
// numbers as integers, others in the shortest form that reads back as the
// same double. Prices go out in whole ten-thousandths and those are written
// with plain digit code; QByteArray::number goes through QString and made
// the numbers a third of a long history answer's cost.
class JsonNumber
{
public:
    JsonNumber() = delete;

    static void append(QByteArray &json, double value);
};
