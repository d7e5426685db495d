#pragma once

#include <QValidator>

// Symbol entry: whatever is typed shows in capitals.
class UpperCaseValidator : public QValidator
{
    Q_OBJECT
public:
    explicit UpperCaseValidator(QObject *parent = nullptr);

    State validate(QString &input, int &pos) const override;
};
