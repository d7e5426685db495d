#pragma once

#include <QObject>

#include <livedatahelper.h>

#include "filteraction.h"

class NewsDataFilterModel;

// The worker object of a news scan's listing filter. It lives on the filter's
// worker thread and judges each batch of live changes there: listings with
// news that start, keep or stop passing the filter's conditions.
class NewsDataFilterHelper : public QObject
{
    Q_OBJECT
public:
    explicit NewsDataFilterHelper(NewsDataFilterModel *model);

public slots:
    // Worker thread.
    void calculateDataChanges(LiveDataHelper::ChangedValues changedValues);

signals:
    void commitDataChanges(FilterAction::Actions actions);

private:
    NewsDataFilterModel *m_model;
};
