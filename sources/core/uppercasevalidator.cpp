/*
 * Rewrites the edited text in capitals in place and accepts every input.
 */
#include "uppercasevalidator.h"

UpperCaseValidator::UpperCaseValidator(QObject *parent)
    : QValidator(parent)
{
}

QValidator::State UpperCaseValidator::validate(QString &input, int &) const
{
    input = input.toUpper();
    return Acceptable;
}
