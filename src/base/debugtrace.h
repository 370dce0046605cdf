#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// The hidden debug memo's lines, kept in memory only. Page handlers trace while the memo is
// visible; error paths trace always.
class DebugTrace : public QObject
{
    Q_OBJECT

public:
    explicit DebugTrace(QObject *parent = nullptr);

    void addLine(const QString &line);
    [[nodiscard]] const QStringList &lines() const { return m_lines; }

    [[nodiscard]] bool isVisible() const { return m_visible; }
    void setVisible(bool visible);

    // The "调试时,显示源代码" box: whole page sources are traced too.
    [[nodiscard]] bool isDetailTicked() const { return m_detailTicked; }
    void setDetailTicked(bool ticked);

    // Convenience for the page handlers: a line only while the memo is visible.
    void addLineIfVisible(const QString &line);

signals:
    void lineAdded(const QString &line);
    void visibilityChanged(bool visible);
    void detailTickedChanged(bool ticked);

private:
    QStringList m_lines;
    bool m_visible = false;
    bool m_detailTicked = false;
};
