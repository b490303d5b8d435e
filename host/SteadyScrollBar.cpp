/*
 * Hands slider changes to the stock scroll bar, except a step change that repeats the last steps
 * or comes while the range is empty.
 */
#include "SteadyScrollBar.h"

namespace ostan {

TSteadyScrollBar::TSteadyScrollBar(Qt::Orientation Orientation, QWidget* Parent) : QScrollBar(Orientation, Parent) {}

void TSteadyScrollBar::sliderChange(SliderChange Change)
{
    if (Change == SliderStepsChange) {
        const std::pair steps{singleStep(), pageStep()};
        const bool same = steps == ShownSteps;
        // Recorded before either return, so a step set while the range was empty is known when the
        // range later grows.
        ShownSteps = steps;
        if (same || minimum() == maximum())
            return;
    }
    QScrollBar::sliderChange(Change);
}

} // namespace ostan
