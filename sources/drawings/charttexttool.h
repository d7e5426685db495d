#pragma once

#include "charttool.h"

#include <chartextensiondata.h>

// Places a text label with the text "Type Your Text Here": press at the
// start of its baseline, drag to move it, release. The label stays selected
// with the text editor open over it, its text all selected, so typing
// replaces it. One undo step, pushed at the press. GUI thread only.
class ChartTextTool : public ChartTool
{
    Q_OBJECT
public:
    explicit ChartTextTool(ChartToolManager *manager);
    ~ChartTextTool() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ChartExtensionDataPtr m_drawing; // in progress; null when none
    int m_pane = -1;                 // of the last press that started a label
};
