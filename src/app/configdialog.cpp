#include "app/configdialog.h"

#include "app/daysettings.h"
#include "app/startsettings.h"
#include "base/messagebox.h"
#include "store/parameters.h"
#include "store/storequery.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
QSpinBox *newNumberBox(const char *name, int lowest, int highest, QWidget *parent)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setRange(lowest, highest);
    return box;
}

QSpinBox *newDaysBox(const char *name, QWidget *parent)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setRange(0, 30);
    box->setValue(StartSettings::defaultDaysBack);
    return box;
}
} // namespace

ConfigDialog::ConfigDialog(Store &store, QWidget *parent)
    : QDialog(parent)
    , m_store(store)
    , m_daySource(newDaysBox("_Day_SRC", this))
    , m_dayObject(newDaysBox("_Day_Obj", this))
    , m_pickupGate(new QCheckBox(QStringLiteral("揽收后再发货"), this))
    , m_daySchedule(new QCheckBox(QStringLiteral("定时一键发货"), this))
    , m_dayTimes(new QLineEdit(this))
    , m_dayMaxOrders(newNumberBox("_DayMaxOrders", 0, 100000, this))
    , m_dayMaxYuan(newNumberBox("_DayMaxAmount", 0, 100000000, this))
    , m_dayFailureLimit(newNumberBox("_DayFailureLimit", 0, 1000, this))
    , m_deadlineHours(newNumberBox("_ShipDeadlineHours", 1, 720, this))
{
    setObjectName(QStringLiteral("TfrmConfig"));
    setWindowTitle(QStringLiteral("配置"));
    setModal(true);

    // Each line reads as a sentence: the caption, the number of days, then the unit.
    auto *grid = new QGridLayout;
    const auto addDaysRow = [this, grid](int row, const QString &caption, QSpinBox *box) {
        grid->addWidget(new QLabel(caption, this), row, 0);
        grid->addWidget(box, row, 1);
        grid->addWidget(new QLabel(QStringLiteral("天"), this), row, 2);
    };
    addDaysRow(0, QStringLiteral("已买到的宝贝-[成交时间]： 软件启动时,默认日期间隔"), m_daySource);
    addDaysRow(1, QStringLiteral("已卖出的宝贝-[成交时间]： 软件启动时,默认日期间隔"), m_dayObject);
    grid->setColumnStretch(3, 1);
    m_pickupGate->setObjectName(QStringLiteral("_PickupGate"));
    m_pickupGate->setToolTip(
        QStringLiteral("勾选后, 采购订单的物流尚无揽收记录的已卖出订单不会自动勾选发货"));
    grid->addWidget(m_pickupGate, 2, 0, 1, 4);

    auto *day = new QGroupBox(QStringLiteral("一键发货"), this);
    auto *dayGrid = new QGridLayout(day);
    m_daySchedule->setObjectName(QStringLiteral("_DaySchedule"));
    m_daySchedule->setToolTip(QStringLiteral("到了下面的时间, 程序自己做一次一键发货, 不询问; "
                                             "只发上限以内的订单, 结束时在托盘提示"));
    m_dayTimes->setObjectName(QStringLiteral("_DayTimes"));
    m_dayTimes->setPlaceholderText(QStringLiteral("如 09:00, 15:30"));
    const auto addDayRow = [this, dayGrid](int row, const QString &caption, QWidget *field,
                                           const QString &unit) {
        dayGrid->addWidget(new QLabel(caption, this), row, 0);
        dayGrid->addWidget(field, row, 1);
        dayGrid->addWidget(new QLabel(unit, this), row, 2);
    };
    dayGrid->addWidget(m_daySchedule, 0, 0, 1, 3);
    addDayRow(1, QStringLiteral("每天的时间:"), m_dayTimes,
              QStringLiteral("(时:分, 多个用逗号分开)"));
    addDayRow(2, QStringLiteral("定时发货每次最多:"), m_dayMaxOrders, QStringLiteral("单"));
    addDayRow(3, QStringLiteral("定时发货每次金额最多:"), m_dayMaxYuan, QStringLiteral("元"));
    addDayRow(4, QStringLiteral("发货失败超过:"), m_dayFailureLimit,
              QStringLiteral("单时, 一键发货停止"));
    addDayRow(5, QStringLiteral("承诺发货时限:"), m_deadlineHours,
              QStringLiteral("小时 (剩余发货时间从成交时间算起)"));
    dayGrid->setColumnStretch(3, 1);

    auto *save = new QPushButton(QStringLiteral("确认(&O)"), this);
    save->setObjectName(QStringLiteral("RzButton1"));
    auto *close = new QPushButton(QStringLiteral("取消(&C)"), this);
    close->setObjectName(QStringLiteral("RzButton2"));
    save->setAutoDefault(false);
    close->setAutoDefault(false);
    connect(save, &QPushButton::clicked, this, &ConfigDialog::save);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(close);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(day);
    layout->addStretch();
    layout->addLayout(buttons);
}

void ConfigDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    RunCommand([this] {
        StoreQuery query(m_store);
        m_daySource->setValue(StartSettings::readDaysBack(query, BoughtDaysBackParameter));
        m_dayObject->setValue(StartSettings::readDaysBack(query, SoldDaysBackParameter));
        m_pickupGate->setChecked(GetParameter(query, PickupGateParameter) == QLatin1String("1"));
        const DaySettings day = DaySettings::read(query);
        m_daySchedule->setChecked(day.scheduled);
        m_dayTimes->setText(DaySettings::timesText(day.times));
        m_dayMaxOrders->setValue(day.maxOrders);
        m_dayMaxYuan->setValue(int(day.maxAmount.units() / Money::unitsPerYuan));
        m_dayFailureLimit->setValue(day.failureLimit);
        m_deadlineHours->setValue(day.deadline.limitHours);
    });
}

void ConfigDialog::save()
{
    const std::optional<QList<QTime>> times = DaySettings::parseTimes(m_dayTimes->text());
    if (!times || (m_daySchedule->isChecked() && times->isEmpty())) {
        MessageBox::warning(
            QStringLiteral("请按\"时:分\"输入定时一键发货的时间, 多个时间用逗号分开, "
                           "如 09:00, 15:30."));
        m_dayTimes->setFocus();
        return;
    }
    RunCommand([this, &times] {
        StoreQuery query(m_store);
        DaySettings day;
        day.scheduled = m_daySchedule->isChecked();
        day.times = *times;
        day.maxOrders = m_dayMaxOrders->value();
        day.maxAmount = Money::fromUnits(qint64(m_dayMaxYuan->value()) * Money::unitsPerYuan);
        day.failureLimit = m_dayFailureLimit->value();
        day.deadline.limitHours = m_deadlineHours->value();
        day.write(query);
        SetParameter(query, BoughtDaysBackParameter, QString::number(m_daySource->value()));
        SetParameter(query, SoldDaysBackParameter, QString::number(m_dayObject->value()));
        SetParameter(query, PickupGateParameter,
                     m_pickupGate->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
        MessageBox::information(QStringLiteral("成功保存配置，请确认."));
    });
}
