#include "store/startercouriers.h"

using namespace Qt::StringLiterals;

QList<StarterCourier> StarterCouriers()
{
    return {
        {u"1"_s, u"EMS"_s, u"EMS"_s},         {u"2"_s, u"顺丰速运"_s, u"SF"_s},
        {u"3"_s, u"申通快递"_s, u"STO"_s},    {u"4"_s, u"圆通速递"_s, u"YTO"_s},
        {u"5"_s, u"中通快递"_s, u"ZTO"_s},    {u"6"_s, u"韵达快递"_s, u"YUNDA"_s},
        {u"7"_s, u"百世汇通"_s, u"OTHER"_s},  {u"8"_s, u"天天快递"_s, u"OTHER"_s},
        {u"9"_s, u"宅急送"_s, u"OTHER"_s},    {u"10"_s, u"德邦物流"_s, u"OTHER"_s},
        {u"11"_s, u"全峰快递"_s, u"OTHER"_s}, {u"12"_s, u"国通快递"_s, u"OTHER"_s},
        {u"13"_s, u"优速快递"_s, u"OTHER"_s}, {u"14"_s, u"快捷快递"_s, u"OTHER"_s},
        {u"15"_s, u"中国邮政"_s, u"OTHER"_s}, {u"16"_s, u"EMS经济快递"_s, u"OTHER"_s},
    };
}
