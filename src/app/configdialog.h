#pragma once

#include <QDialog>

class QSpinBox;
class Store;

// The settings dialog "配置": how many days back each pane's date range starts when the program
// starts. Created once at start-up and reused; the saved values take effect at the next start.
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
};
