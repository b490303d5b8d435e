#pragma once
// A scroll bar that repaints for its steps only when they change what it
// shows. A text view sets its scroll bars' page step at every change of its
// document's size, and a scroll bar repaints at each such call, even with the
// step it had; a plain text view's vertical step is the number of lines
// shown, so it changes with every line while all of them fit, and then the
// slider fills the groove whatever the step. A view whose lines come and go
// at the paint pace would repaint both bars each time. Range and value
// changes repaint as ever.
#include <QScrollBar>

#include <utility>

namespace ostan {

class TSteadyScrollBar : public QScrollBar {
public:
    TSteadyScrollBar(Qt::Orientation Orientation, QWidget* Parent);

protected:
    void sliderChange(SliderChange Change) override;

private:
    std::pair<int, int> ShownSteps{-1, -1}; // single and page step
};

} // namespace ostan
