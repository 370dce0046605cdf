#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QSpinBox;
class Store;

// The settings dialog "配置": how many days back each pane's date range starts when the program
// starts, the pickup gate "揽收后再发货", the day's run ("一键发货": its schedule, the caps of a
// timed run, the failed posts it lets pass) and the promised shipping time. Created once at
// start-up and reused; the days take effect at the next start, the gate at the next refresh of the
// sold list, the rest at once.
class ConfigDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ConfigDialog(Store &store, QWidget *parent = nullptr);

public slots:
    void save(); // "确认(&O)": save

protected:
    void showEvent(QShowEvent *event) override;

private:
    Store &m_store;
    QSpinBox *m_daySource;
    QSpinBox *m_dayObject;
    QCheckBox *m_pickupGate;
    QCheckBox *m_daySchedule;
    QLineEdit *m_dayTimes;
    QSpinBox *m_dayMaxOrders;
    QSpinBox *m_dayMaxYuan;
    QSpinBox *m_dayFailureLimit;
    QSpinBox *m_deadlineHours;
};
