#pragma once

#include <QMetaType>

// The two halves of the program: the bought orders (the buy account, TB_Order_Source, the upper
// pane) and the sold orders (the sell account, TB_Order_Object, the lower pane).
enum class Side { Bought, Sold };
Q_DECLARE_METATYPE(Side)

// The number a side is stored and shown as (a button's tag, the login's download mode): 0 bought,
// 1 sold. Also the index of a side's entry in a pair.
[[nodiscard]] constexpr int SideNumber(Side side)
{
    return side == Side::Sold ? 1 : 0;
}

// The side a stored number stands for: 1 the sold side, any other the bought side.
[[nodiscard]] constexpr Side SideFromNumber(int number)
{
    return number == 1 ? Side::Sold : Side::Bought;
}
