#include "HeardList.h"

#include "VbError.h"
#include "core/Logs.h"
#include "core/Settings.h"
#include "station/frmHeardList.h"

QStringList& strHeardList()
{
    static QStringList parts;
    return parts;
}

void HeardList(const QString& line)
{
    try {
        // NMEA sentences, e-mail relay lines and control frames are no callsigns.
        if (line.startsWith(QLatin1Char('$')) || line.startsWith(QChar(27)) || line.startsWith(QChar(5)))
            return;
        // An empty text has no parts at all.
        strHeardList() = line.isEmpty() ? QStringList() : line.split(QLatin1Char('>'));
        if (strHeardList().isEmpty())
            throw vb::VbError(vb::errSubscript);
        const QString& first = strHeardList().front();
        if (first.size() > 7)
            return;
        if (first.contains(QLatin1Char('\n')) || first.contains(QLatin1Char('\r')))
            return;
        SaveHeardList(strHeardList());
    } catch (const vb::VbError& e) {
        if (SettingIs1(QStringLiteral("ErrorLog"))) {
            SaveLog(TimeText(), QStringLiteral("HeardList Error"), e.description());
            SaveLog(TimeText(), QStringLiteral("HeardList Response Buffer"), line);
            SaveLog(TimeText(), QStringLiteral("HeardList Response strHeardList"), QString());
        }
    }
}

void SaveHeardList(const QStringList& parts)
{
    try {
        if (parts.isEmpty())
            throw vb::VbError(vb::errSubscript);
        // The heard-list window's data control; touching it loads the window hidden, whose load opens
        // the record set.
        data::Recordset& rs = forms::get<frmHeardList>().Adodc1.Recordset();
        rs.AddNew();
        rs.setField(QStringLiteral("Callsign"), parts.front());
        rs.setField(QStringLiteral("Time"), QTime::currentTime());
        rs.setField(QStringLiteral("Date"), QDate::currentDate());
        rs.Update();
        rs.Requery();
    } catch (const vb::VbError& e) {
        SaveLogIfEnabled(QStringLiteral("Save Heard List: "), e.description());
    }
}
