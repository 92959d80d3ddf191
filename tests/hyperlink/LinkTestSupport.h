#pragma once
// Helpers of the hyperlink tests: catching the addresses opened with the desktop, and where a
// character of a rich-text box is on the screen.
#include <QDesktopServices>
#include <QObject>
#include <QTextCursor>
#include <QUrl>

#include "forms/RichTextBox.h"

// Receives the addresses opened for a scheme while it lives, instead of the desktop.
class UrlOpener : public QObject {
    Q_OBJECT
public:
    explicit UrlOpener(const QString& scheme = QStringLiteral("http")) : m_scheme(scheme)
    {
        QDesktopServices::setUrlHandler(m_scheme, this, "open");
    }
    ~UrlOpener() override { QDesktopServices::unsetUrlHandler(m_scheme); }
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }

private:
    QString m_scheme;
};

// The middle of the character at a document position, in the box's viewport pixels.
inline QPointF charCentre(RichTextBox& box, int position)
{
    QTextCursor c(box.document());
    c.setPosition(position);
    const QRect a = box.cursorRect(c);
    c.setPosition(position + 1);
    const QRect b = box.cursorRect(c);
    const int right = b.y() == a.y() && b.x() > a.x() ? b.x() : a.x() + 4;
    return QPointF((a.x() + right) / 2.0, a.y() + a.height() / 2.0);
}
