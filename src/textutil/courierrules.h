#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// The one form of a waybill number that is checked, compared and posted: blanks at the ends and
// inside, dashes inside taken out, full-width characters made half-width, letters upper case.
// Suppliers type waybills with all of these.
[[nodiscard]] QString NormalizeWaybill(const QString &waybill);

// The waybill number patterns of one courier, under the names the logistics table gives it.
struct CourierRule
{
    QStringList names; // the first is the name the seller reads
    QStringList patterns;
    QRegularExpression anyPattern; // all of them in one expression: one match per check
    QStringList mustMatch;         // sample numbers every load checks against the patterns
    QStringList mustNotMatch;      // ... and that none of them may fit

    [[nodiscard]] bool fits(const QString &normalizedWaybill) const;
};

// How a waybill stands against the rules of its company.
struct WaybillCheck
{
    enum class Verdict {
        NotChecked, // the company has no rules, or the waybill is empty
        Fits,
        Mismatch
    };
    Verdict verdict = Verdict::NotChecked;
    QString waybill;        // normalised
    QStringList lookAlikes; // on a mismatch: the couriers whose patterns it fits
};

// Finds the couriers of a list whose patterns a number fits. Each courier is filed under the
// literal starts of its patterns (LiteralStarts), so a number is tried only on the couriers filed
// under one of its own beginnings, and on those whose patterns have no known start: one or two
// matches a number in a sound table, whatever the length of the list.
class CourierFinder
{
public:
    CourierFinder() = default;
    explicit CourierFinder(const QList<CourierRule> &couriers);

    // The positions in `couriers` (the list the finder was made of) of those the normalised
    // waybill fits, in order.
    [[nodiscard]] QList<qsizetype> fitting(const QList<CourierRule> &couriers,
                                           const QString &normalizedWaybill) const;

private:
    QHash<QString, QList<qsizetype>> m_byStart;
    QList<qsizetype> m_anyStart;
    qsizetype m_longestStart = 0;
};

// The table of couriers' waybill patterns, read from "couriers.json" in the program folder:
//   {"couriers": [{"names": [...], "patterns": [...], "mustMatch": [...], "mustNotMatch": [...]}]}
// Patterns are whole-number regular expressions over the normalised waybill. An entry is left out
// and named in problems() when its patterns do not compile, when they fit numbers of any shape
// (one of a fixed set of junk numbers), when its samples disagree with them, when they fit a
// mustMatch sample of another entry (they would let that courier's numbers pass), or when an
// earlier entry already gives one of its names (the first stays): a broken entry must neither
// hold back good waybills nor let misfits through.
class CourierRules
{
public:
    static constexpr char fileName[] = "couriers.json";

    CourierRules() = default;
    // The table of `json`. With a `standIn`, a refused entry is replaced by the stand-in's entry of
    // the same name (under the names no entry of `json` takes), and a document that cannot be
    // read, or has no couriers, by the whole stand-in; without one they are left out.
    [[nodiscard]] static CourierRules fromJson(const QByteArray &json,
                                               const CourierRules *standIn = nullptr);
    // The program's own table, compiled in from the shipped couriers.json.
    [[nodiscard]] static const CourierRules &builtIn();
    // The table of the file at `path`, the program's own table standing in (see fromJson) for the
    // entries it refuses, or for the whole file when it cannot be opened or read. problems() names
    // the file and says which rules are used instead.
    [[nodiscard]] static CourierRules load(const QString &path);

    [[nodiscard]] const QList<CourierRule> &couriers() const { return m_couriers; }
    [[nodiscard]] const QStringList &problems() const { return m_problems; }
    // The problems one a line, at most `lines` of them and how many more there are.
    [[nodiscard]] QString problemSummary(qsizetype lines = 10) const;

    // The courier of `company` (trimmed), or null when it has no rules.
    [[nodiscard]] const CourierRule *courier(const QString &company) const;
    // Number of patterns of `company`; 0 when it is not checked.
    [[nodiscard]] int ruleCount(const QString &company) const;
    [[nodiscard]] WaybillCheck check(const QString &company, const QString &waybill) const;
    // The seller's names of the couriers whose patterns the normalised waybill fits.
    [[nodiscard]] QStringList couriersFitting(const QString &normalizedWaybill) const;

    // "运单号与快递公司不符", naming the couriers it looks like when there are any.
    [[nodiscard]] static QString mismatchText(const QStringList &lookAlikes);
    // What a seller testing `waybill` reads: how it stands against `company` when that has rules,
    // else which couriers it looks like.
    [[nodiscard]] QString describe(const QString &company, const QString &waybill) const;

private:
    // fromJson, naming `source` in problems().
    [[nodiscard]] static CourierRules parse(const QByteArray &json, const QString &source,
                                            const CourierRules *standIn);

    QList<CourierRule> m_couriers;
    QHash<QString, int> m_byName;
    CourierFinder m_finder;
    QStringList m_problems;
};
