#include "Hyperlink.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

#include "AxWindow.h"
#include "Convert.h"
#include "UrlScan.h"

using namespace linkwell;

namespace {
const QString kURLBold = QStringLiteral("URLBold");
const QString kURLItalic = QStringLiteral("URLItalic");
const QString kURLUnderline = QStringLiteral("URLUnderline");
const QString kURLColour = QStringLiteral("URLColour");
constexpr int defaultColour = 0xFF0000;

// ShellExecute's results: above 32 is success.
constexpr int shellOpened = 42;
constexpr int shellNoAssociation = 31; // SE_ERR_NOASSOC
} // namespace

Hyperlink::Hyperlink(QWidget* parent)
    : AxControl(parent)
{
    m_label = new QLabel(QStringLiteral("Hyperlink"), this);
    m_label->setObjectName(QStringLiteral("Label1"));
    m_label->setFont(QFont(QStringLiteral("Courier New")));
    m_label->adjustSize();
    resize(m_label->size());
}

void Hyperlink::resizeEvent(QResizeEvent* e)
{
    AxControl::resizeEvent(e);
    // The control is as wide, then as high, as its face.
    if (width() != m_label->width())
        resize(m_label->width(), height());
    if (height() != m_label->height())
        resize(width(), m_label->height());
}

void Hyperlink::setURLBold(bool v)
{
    m_bold = v;
    PropertyChanged(kURLBold);
}

void Hyperlink::setURLItalic(bool v)
{
    m_italic = v;
    PropertyChanged(kURLItalic);
}

void Hyperlink::setURLUnderline(short v)
{
    m_underline = v;
    PropertyChanged(kURLUnderline);
}

void Hyperlink::setURLColour(int v)
{
    m_colour = v;
    PropertyChanged(kURLColour);
}

void Hyperlink::InitProperties()
{
    setURLBold(false);
    setURLItalic(false);
    setURLUnderline(vb::vbTrue);
    setURLColour(defaultColour);
}

void Hyperlink::ReadProperties(const ax::PropertyBag& bag)
{
    m_bold = vb::CBool(bag.ReadProperty(kURLBold, false));
    m_italic = vb::CBool(bag.ReadProperty(kURLItalic, false));
    m_underline = vb::CInt(bag.ReadProperty(kURLUnderline, vb::vbTrue));
    m_colour = vb::CLng(bag.ReadProperty(kURLColour, defaultColour));
}

void Hyperlink::WriteProperties(ax::PropertyBag& bag) const
{
    bag.WriteProperty(kURLBold, m_bold, false);
    bag.WriteProperty(kURLItalic, m_italic, false);
    bag.WriteProperty(kURLUnderline, m_underline, vb::vbTrue);
    bag.WriteProperty(kURLColour, m_colour, defaultColour);
}

void Hyperlink::applyURLStyle(QObject* box, int start, int length)
{
    ax::Put(box, QStringLiteral("SelStart"), start);
    ax::Put(box, QStringLiteral("SelLength"), length);
    ax::Put(box, QStringLiteral("selbold"), m_bold);
    ax::Put(box, QStringLiteral("selitalic"), m_italic);
    ax::Put(box, QStringLiteral("selunderline"), m_underline);
    ax::Put(box, QStringLiteral("SelColor"), m_colour);
}

void Hyperlink::URLFormat(QObject* rtb)
{
    // A box with a journal of its changes, formatted last by this control with the same style,
    // needs only its changed paragraphs restyled: an address never crosses a paragraph break, and
    // styling only adds formats, so the result is the one a full restyle gives.
    const bool journal = ax::HasMember(rtb, QStringLiteral("TextChanges"));
    QString text;
    int offset = 0;
    bool whole = true;
    if (journal && rtb == m_lastBox && style() == m_lastStyle) {
        const QVariantList changes = ax::Call(rtb, QStringLiteral("TextChanges")).toList();
        if (changes.size() == 3) {
            if (changes[2].toInt() == 0)
                return;
            offset = qMax(0, changes[0].toInt());
            text = changes[1].toString();
            whole = false;
        }
    }
    if (whole) {
        text = vb::CStr(ax::Get(rtb, QStringLiteral("Text")));
        if (text.isEmpty())
            return;
    } else if (URLSpans(text).isEmpty()) {
        // Changed text without an address (most chat lines) leaves the box as it is: hiding and
        // showing it for nothing would lay it out and paint it again.
        ax::Call(rtb, QStringLiteral("ClearTextChanges"));
        return;
    }

    ax::Put(rtb, QStringLiteral("Visible"), false);
    try {
        // A whole restyle searches with the box's own Find; a partial one searches the changed text.
        PrefixFinder find;
        if (whole)
            find = [rtb](const QString& prefix, int from) {
                return vb::CLng(ax::Call(rtb, QStringLiteral("Find"), {prefix, from, QVariant(), 8}));
            };
        ScanURLs(text, find, [&](const Span& s) { applyURLStyle(rtb, offset + s.start, s.length); });
        ax::Put(rtb, QStringLiteral("SelStart"), 0);
    } catch (...) {
        // The error goes to the caller, but the box is not left hidden.
        try {
            ax::Put(rtb, QStringLiteral("Visible"), true);
        } catch (...) {
        }
        throw;
    }
    ax::Put(rtb, QStringLiteral("Visible"), true);

    if (journal) {
        ax::Call(rtb, QStringLiteral("ClearTextChanges"));
        m_lastBox = rtb;
        m_lastStyle = style();
    }
}

void Hyperlink::pointingHand(QObject* frm)
{
    ax::Put(frm, QStringLiteral("MouseIcon"), QVariant::fromValue(handCursor()));
    ax::Put(frm, QStringLiteral("MousePointer"), 99);
}

void Hyperlink::RichWordOver(QObject* frm, QObject* rch, float x, float y)
{
    // Twips to pixels: integer division of the rounded values.
    const int w = ax::TwipsPerPixelX();
    const int h = ax::TwipsPerPixelY();
    ax::POINTL pt{vb::CLng(x) / w, vb::CLng(y) / h};
    const int hwnd = vb::CLng(ax::Get(rch, QStringLiteral("hwnd")));
    const int n = static_cast<int>(ax::SendMessageA(hwnd, ax::EM_CHARFROMPOS, 0, reinterpret_cast<qintptr>(&pt)));
    if (n <= 0)
        return;

    const WordOver over = WordUnderPointer(vb::CStr(ax::Get(rch, QStringLiteral("Text"))), n, m_url);
    switch (over.outcome) {
    case WordOver::Nothing:
        return;
    case WordOver::SameURL:
        pointingHand(frm);
        emit URLChanged();
        return;
    case WordOver::EmptyWord:
        m_url.clear();
        emit URLChanged();
        return;
    case WordOver::NoAddress:
        m_url.clear();
        emit URLChanged();
        ax::Put(frm, QStringLiteral("MousePointer"), 0);
        return;
    case WordOver::NewURL:
        m_url.clear();
        emit URLChanged();
        pointingHand(frm);
        m_url = over.url;
        emit URLChanged();
        return;
    }
}

QVariant Hyperlink::URLLaunch()
{
    if (m_url.isEmpty())
        return QVariant();
    // The address goes to the desktop as an address, never through a command line.
    const QUrl url = QUrl::fromUserInput(m_url);
    const bool opened = url.isValid() && QDesktopServices::openUrl(url);
    return QVariant(opened ? shellOpened : shellNoAssociation);
}

QCursor Hyperlink::handCursor()
{
    static const QCursor cursor = [] {
        QPixmap image(32, 32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, false);
        QPainterPath hand;
        hand.setFillRule(Qt::WindingFill); // the parts overlap: their union is the hand
        hand.addRoundedRect(QRectF(4.5, 1.5, 4, 13), 2, 2);      // the pointing finger, tip at (6, 2)
        hand.addRoundedRect(QRectF(8.5, 7.5, 4, 8), 2, 2);       // the other fingers
        hand.addRoundedRect(QRectF(12.5, 8.5, 4, 8), 2, 2);
        hand.addRoundedRect(QRectF(16.5, 9.5, 4, 8), 2, 2);
        hand.addRoundedRect(QRectF(4.5, 12.5, 16, 10), 4, 4);    // the palm
        hand.addRoundedRect(QRectF(0.5, 11.5, 6, 4), 2, 2);      // the thumb
        hand = hand.simplified();
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::white);
        p.drawPath(hand);
        p.end();
        return QCursor(image, 6, 2);
    }();
    return cursor;
}

static ax::AxLibraryInfo linkwellLibrary()
{
    ax::AxClassInfo hyperlink;
    hyperlink.progId = QStringLiteral("Linkwell.Hyperlink");
    hyperlink.clsid = QStringLiteral("{3F0B8C21-7D4E-4A55-9B1E-6A2C7E51D401}");
    hyperlink.iid = QStringLiteral("{3F0B8C21-7D4E-4A55-9B1E-6A2C7E51D402}");
    hyperlink.eventsIid = QStringLiteral("{3F0B8C21-7D4E-4A55-9B1E-6A2C7E51D403}");
    hyperlink.create = [](QWidget* parent) { return new Hyperlink(parent); };
    hyperlink.dispids = {
        {0x60030004, QStringLiteral("URLFormat")},   {0x60030007, QStringLiteral("RichWordOver")},
        {0, QStringLiteral("URL")},                  {0x68030003, QStringLiteral("URLBold")},
        {0x68030002, QStringLiteral("URLItalic")},   {0x68030001, QStringLiteral("URLUnderline")},
        {0x68030000, QStringLiteral("URLColour")},   {0x6003000C, QStringLiteral("URLLaunch")},
        {1, QStringLiteral("URLChanged")},
    };
    ax::AxLibraryInfo lib;
    lib.typeLibName = QStringLiteral("Linkwell");
    lib.libid = QStringLiteral("{3F0B8C21-7D4E-4A55-9B1E-6A2C7E51D400}");
    lib.version = QStringLiteral("1.0");
    lib.classes = {hyperlink};
    lib.helpText = QStringLiteral("Richtextbox Hyperlink Control");
    return lib;
}

AX_DECLARE_LIBRARY(linkwellLibrary)
