#pragma once

#include <QDialog>
#include <QPoint>

class QLabel;

// The About box: a borderless picture window centred on its owner with the version and the
// maker's contact details. A click on the picture or a label closes it, so does Ctrl+W; pressing
// the mouse elsewhere drags it.
class AboutBox : public QDialog
{
    Q_OBJECT

public:
    AboutBox(const QString &title, const QString &versionText, const QString &homePage,
             const QString &supportEmail, QWidget *parent);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QString m_versionText;
    QLabel *m_version;
    QPoint m_dragOffset;
};
