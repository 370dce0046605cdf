#pragma once

#include <QString>

#include <functional>

class OrderListModel;
class ProgressPanel;

// The batch shipping run over the ticked rows of the sold list: one order per step, each step
// started by the window's one-shot timer. The rows still ticked are the orders still to ship, taken
// from the top of the list down in its current display order, so ticks changed and sorting done
// during a run decide what the next steps take.
class BatchShippingRun
{
public:
    // Ships one order on the marketplace; true when the marketplace confirmed it.
    using Shipper = std::function<bool(const QString &orderNumber, const QString &company,
                                       const QString &waybill, const QString &shippingMethod)>;

    BatchShippingRun(OrderListModel &soldList, ProgressPanel &panel, Shipper shipper);

    enum class StartResult {
        Busy,          // another long operation shows the progress panel
        NothingTicked, // the warning was shown; the window puts the focus on the sold list
        Declined,      // the operator answered No; the ticks stay
        Started        // the window starts its timer
    };

    // Unticks the rows that cannot be shipped, asks for confirmation with the number of ticked rows
    // and clears the cancel flag.
    [[nodiscard]] StartResult start();

    // One step, run with the timer already stopped: ships the first ticked row. True when the
    // timer is to run again; false when the run is over (finished, stopped on a failure, or
    // cancelled). Errors raised by the shipper pass through, leaving the panel shown.
    [[nodiscard]] bool step(bool ignoreErrors);

    [[nodiscard]] static QString confirmationText(int tickedCount);
    [[nodiscard]] static QString progressText(const QString &orderNumber,
                                              const QString &shippingMethod, const QString &company,
                                              const QString &waybill);
    [[nodiscard]] static QString failureText(const QString &orderNumber);
    [[nodiscard]] static QString nothingTickedText();
    [[nodiscard]] static QString finishedText();

private:
    OrderListModel &m_soldList;
    ProgressPanel &m_panel;
    Shipper m_shipper;
};
