#pragma once

#include "orders/orderrow.h"

#include <QHash>
#include <QString>

#include <vector>

// The smart association: a sold order and a bought order with the same mobile number (after the
// normalising of textutil/matchkeys.h) are candidates when their receivers' names or addresses
// agree; how well they agree is the candidate's confidence. Only a pair that agrees in all three
// keys, and that neither order shares with another candidate, is ticked.

enum class MatchConfidence { None, Low, High, Exact };

// "完全一致", "高", "低"; empty for None.
[[nodiscard]] QString ConfidenceText(MatchConfidence confidence);

// What the smart refresh tells of one joined row: whether the sold and the bought order's name
// keys and address keys are equal (and not empty), and the address keys where they differ.
struct SmartMatchFacts
{
    bool sameName = false;
    bool sameAddress = false;
    QString soldAddress;
    QString boughtAddress;
    QString boughtId; // the bought order's uniqid; empty when the row joined none

    // Of two orders with the same mobile number:
    //  - Exact: names and addresses equal;
    //  - High: names equal and addresses alike, or addresses equal and names not;
    //  - Low: names equal with other addresses, or addresses alike with other names;
    //  - None: neither names equal nor addresses alike.
    [[nodiscard]] MatchConfidence confidence() const;
};

// Bought order uniqid -> how many sold orders of the list's date range have it as a candidate.
using BoughtClaims = QHash<QString, int>;

// Counts the claims among joined pairs, each pair once.
[[nodiscard]] BoughtClaims CountBoughtClaims(const std::vector<SmartMatchFacts> &facts);

// Turns the rows of a smart refresh, one per joined pair (`facts` beside them), into the list:
//  - a sold order keeps its candidate rows, each showing its confidence, or else one row without
//    a match;
//  - a candidate row is ticked only when it is Exact, its sold order has no other candidate, its
//    bought order is claimed by no other sold order (`claims`; counted from the rows themselves
//    when null) and the row could ship; a row that could ship but is not ticked is held
//    (ShipmentHold::UncertainMatch) with the reason.
void ApplySmartMatch(std::vector<OrderRow> &rows, const std::vector<SmartMatchFacts> &facts,
                     const BoughtClaims *claims);
