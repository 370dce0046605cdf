#include "app/configdialog.h"

#include "app/startsettings.h"
#include "base/messagebox.h"
#include "store/parameters.h"
#include "store/storequery.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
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
    });
}

void ConfigDialog::save()
{
    RunCommand([this] {
        StoreQuery query(m_store);
        SetParameter(query, BoughtDaysBackParameter, QString::number(m_daySource->value()));
        SetParameter(query, SoldDaysBackParameter, QString::number(m_dayObject->value()));
        SetParameter(query, PickupGateParameter,
                     m_pickupGate->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
        MessageBox::information(QStringLiteral("成功保存配置，请确认."));
    });
}
