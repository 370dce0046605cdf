#pragma once

#include <QDialog>

class QCheckBox;
class QSpinBox;
class Store;

// The settings dialog "配置": how many days back each pane's date range starts when the program
// starts, and the pickup gate "揽收后再发货". Created once at start-up and reused; the days take
// effect at the next start, the gate at the next refresh of the sold list.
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
};
