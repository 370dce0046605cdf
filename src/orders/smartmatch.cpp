/*
 * Grades every joined pair and turns the joined rows into the final list in place. ApplySmartMatch
 * first grades the pairs, then counts candidates per sold order and claims per bought order, and
 * only then walks the rows, because whether a row is ticked, held or dropped depends on those
 * totals. Rows and facts run in parallel: entry i of one describes entry i of the other, so facts
 * needs at least as many entries as rows.
 */
#include "orders/smartmatch.h"

#include "textutil/matchkeys.h"

#include <QSet>

using namespace Qt::StringLiterals;

QString ConfidenceText(MatchConfidence confidence)
{
    switch (confidence) {
    case MatchConfidence::Exact:
        return u"完全一致"_s;
    case MatchConfidence::High:
        return u"高"_s;
    case MatchConfidence::Low:
        return u"低"_s;
    case MatchConfidence::None:
        break;
    }
    return {};
}

MatchConfidence SmartMatchFacts::confidence() const
{
    // Without a joined bought order there is no candidate, whatever the other fields hold.
    if (boughtId.isEmpty())
        return MatchConfidence::None;
    if (sameName && sameAddress)
        return MatchConfidence::Exact;
    if (sameAddress)
        return MatchConfidence::High;
    // Equal addresses have returned by now, so the similarity is computed only for pairs whose
    // address keys differ.
    const bool alike = AddressesAlike(soldAddress, boughtAddress);
    if (sameName)
        return alike ? MatchConfidence::High : MatchConfidence::Low;
    return alike ? MatchConfidence::Low : MatchConfidence::None;
}

namespace {
std::vector<MatchConfidence> confidencesOf(const std::vector<SmartMatchFacts> &facts)
{
    std::vector<MatchConfidence> confidences;
    confidences.reserve(facts.size());
    for (const SmartMatchFacts &pair : facts)
        confidences.push_back(pair.confidence());
    return confidences;
}

// The join gives each pair once, so every candidate row is one more claim.
BoughtClaims claimsOf(const std::vector<SmartMatchFacts> &facts,
                      const std::vector<MatchConfidence> &confidences)
{
    BoughtClaims claims;
    for (std::size_t i = 0; i < facts.size(); ++i) {
        if (confidences[i] != MatchConfidence::None)
            ++claims[facts[i].boughtId];
    }
    return claims;
}

// Unticks the row in any case, but marks it held only if it could ship; otherwise its hold and
// note stay as they were.
void hold(OrderRow &row, const QString &reason)
{
    row.checked = false;
    if (!IsShippableRow(row))
        return;
    row.hold = ShipmentHold::UncertainMatch;
    row.holdNote = u"智能匹配: "_s + reason;
}
} // namespace

BoughtClaims CountBoughtClaims(const std::vector<SmartMatchFacts> &facts)
{
    return claimsOf(facts, confidencesOf(facts));
}

void ApplySmartMatch(std::vector<OrderRow> &rows, const std::vector<SmartMatchFacts> &facts,
                     const BoughtClaims *claims)
{
    // The address similarity behind a confidence is the costly part: each is computed once.
    const std::vector<MatchConfidence> confidences = confidencesOf(facts);
    // A sold order joined to one bought order as High and to another as None counts 1 here, so the
    // loop below drops its None row. Were both None, the count would be 0 and only the first row
    // would stay.
    QHash<QString, int> candidatesOfSold;
    candidatesOfSold.reserve(static_cast<qsizetype>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        int &count = candidatesOfSold[rows[i].subItem(OrderRow::Uniqid)];
        if (confidences[i] != MatchConfidence::None)
            ++count;
    }
    const BoughtClaims ownClaims = claims ? BoughtClaims() : claimsOf(facts, confidences);
    if (!claims)
        claims = &ownClaims;

    // The rows kept are moved up in place: a second list of every row would double the memory.
    std::size_t keptCount = 0;
    // keptCount never passes i, so a move overwrites no row still to be read. The move empties
    // rows[i], so keep has to be the last thing done with a row.
    const auto keep = [&rows, &keptCount](std::size_t i) {
        if (i != keptCount)
            rows[keptCount] = std::move(rows[i]);
        ++keptCount;
    };
    QSet<QString> soldShownUnmatched;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        OrderRow &row = rows[i];
        const MatchConfidence confidence = confidences[i];
        if (confidence == MatchConfidence::None) {
            // One row without a match for a sold order that has no candidate at all.
            const QString &sold = row.subItem(OrderRow::Uniqid);
            if (candidatesOfSold.value(sold) > 0 || soldShownUnmatched.contains(sold))
                continue;
            soldShownUnmatched.insert(sold);
            ClearAssociation(row);
            row.checked = false;
            keep(i);
            continue;
        }
        row.matchConfidence = ConfidenceText(confidence);
        const int soldCandidates = candidatesOfSold.value(row.subItem(OrderRow::Uniqid));
        const int boughtClaims = claims->value(facts[i].boughtId);
        // The first test that applies gives the note, so a High row with three candidates is held
        // for its confidence, not for the candidate count.
        if (confidence != MatchConfidence::Exact)
            hold(row, u"匹配度"_s + row.matchConfidence);
        else if (soldCandidates > 1)
            hold(row, u"卖出订单有 "_s + QString::number(soldCandidates) + u" 个候选采购订单"_s);
        else if (boughtClaims > 1)
            hold(row, u"采购订单是 "_s + QString::number(boughtClaims) + u" 个卖出订单的候选"_s);
        else
            row.checked = IsShippableRow(row);
        keep(i);
    }
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(keptCount), rows.end());
}
