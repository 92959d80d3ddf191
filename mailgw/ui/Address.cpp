/*
 * Keeps an address book of names, addresses and callsigns in a grid over one record source,
 * Adodc1. Form_Load fills the grid through gridSetup; adding and removing go through the same
 * recordset, then requery it and fill the grid again. Grid row numbers stand for record positions,
 * so the query's sort order ties removal to what the user sees. A double click passes the address
 * to the compose window and hides this one.
 */
#include "Address.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "Ax.h"
#include "VbError.h"
#include "data/RecordList.h"
#include "forms/Accessible.h"
#include "forms/MsgBox.h"
#include "email.h"

namespace mailgw {

KESTRUNE_REGISTER_FORM(Address)

namespace {

// The sort sets the row order, and cmdRemoveEntry_Click counts records by row number, so the grid
// and Adodc1 must keep using this one query.
const QString kBook = QStringLiteral("select Name,Email,Callsign from Address order by Name");

} // namespace

Address::Address()
    : forms::Form(QString::fromLatin1(FormName))
{
    setWindowTitle(QStringLiteral("Email Address Book"));
    Adodc1.setObjectName(QStringLiteral("Adodc1"));
    MSHFlexGrid1 = new data::ReportView(this);
    MSHFlexGrid1->setObjectName(QStringLiteral("MSHFlexGrid1"));
    MSHFlexGrid1->setAccessibleName(QStringLiteral("Email Address Book"));
    MSHFlexGrid1->addColumn(QStringLiteral("Name"), QStringLiteral("Name"), QStringLiteral("Name"));
    MSHFlexGrid1->addColumn(QStringLiteral("Email Address"), QStringLiteral("Email"), QStringLiteral("Email"));
    MSHFlexGrid1->addColumn(QStringLiteral("Call Sign"), QStringLiteral("Callsign"), QStringLiteral("Call"));
    txtArtistName = new QLineEdit(this);
    txtArtistName->setObjectName(QStringLiteral("txtArtistName"));
    txtAlbumTitle = new QLineEdit(this);
    txtAlbumTitle->setObjectName(QStringLiteral("txtAlbumTitle"));
    txtTrackCount = new QLineEdit(this);
    txtTrackCount->setObjectName(QStringLiteral("txtTrackCount"));
    cmdAddEntry = new QPushButton(QStringLiteral("&Add Entry"), this);
    cmdAddEntry->setObjectName(QStringLiteral("cmdAddEntry"));
    cmdAddEntry->setDefault(true); // Return in a field presses it
    cmdAddEntry->setEnabled(false);
    cmdRemoveEntry = new QPushButton(QStringLiteral("&Remove Entry"), this);
    cmdRemoveEntry->setObjectName(QStringLiteral("cmdRemoveEntry"));
    cmdClose = new QPushButton(QStringLiteral("Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Double click to select email address"), this));
    layout->addWidget(MSHFlexGrid1);
    auto* boxes = new QGridLayout;
    // Position in this list is the grid row: Name 0, Email Address 1, Call Sign 2. The Add button
    // is placed in row 2, beside the last field, so a field appended here means moving it.
    const QList<QPair<QString, QLineEdit*>> fields{{QStringLiteral("Name"), txtArtistName},
                                                   {QStringLiteral("Email Address"), txtAlbumTitle},
                                                   {QStringLiteral("Call Sign"), txtTrackCount}};
    for (int i = 0; i < fields.size(); ++i) {
        boxes->addWidget(forms::caption(fields[i].first, fields[i].second, this), i, 0);
        boxes->addWidget(fields[i].second, i, 1);
    }
    boxes->addWidget(cmdAddEntry, 2, 2);
    boxes->setColumnStretch(1, 1);
    layout->addLayout(boxes);
    auto* remove = new QHBoxLayout;
    remove->addWidget(new QLabel(QStringLiteral("Select the record you want to remove and click \"Remove Entry\""), this), 1);
    remove->addWidget(cmdRemoveEntry);
    layout->addLayout(remove);
    layout->addStretch(1);
    layout->addWidget(cmdClose, 0, Qt::AlignRight);
    setTabOrder(MSHFlexGrid1, txtArtistName);
    setTabOrder(txtArtistName, txtAlbumTitle);
    setTabOrder(txtAlbumTitle, txtTrackCount);
    setTabOrder(txtTrackCount, cmdAddEntry);
    setTabOrder(cmdAddEntry, cmdRemoveEntry);
    setTabOrder(cmdRemoveEntry, cmdClose);
    resize(480, 420);

    for (QLineEdit* box : {txtArtistName, txtAlbumTitle, txtTrackCount})
        connect(box, &QLineEdit::textChanged, this, [this] { enableAdd(); });
    connect(cmdAddEntry, &QPushButton::clicked, this, [this] { cmdAddEntry_Click(); });
    connect(cmdRemoveEntry, &QPushButton::clicked, this, [this] { cmdRemoveEntry_Click(); });
    connect(cmdClose, &QPushButton::clicked, this, [this] { cmdClose_Click(); });
    connect(MSHFlexGrid1, &data::ReportView::DblClick, this, [this] { MSHFlexGrid1_DblClick(); });
    setEscapeCloses(true);
}

void Address::Form_Load()
{
    // A book that can't be read gives a message and the window still opens; the focus choice below
    // then goes by whatever rows the grid holds.
    try {
        gridSetup();
    } catch (const vb::VbError& e) {
        forms::MsgBox(e.description());
    }
    // A book with entries opens on its list, to pick an address from (arrow keys, then Enter); an
    // empty one on the Name box, to add the first.
    if (MSHFlexGrid1->rowCount() > 0)
        MSHFlexGrid1->setFocus();
    else
        txtArtistName->setFocus();
}

void Address::gridSetup()
{
    MSHFlexGrid1->fill(Adodc1, kBook);
    // The widths are in twips and the grid takes pixels. At 15 twips per pixel, 2000 / 15 gives
    // 133 and 2500 / 15 gives 166, the fraction dropped.
    const int twips = ax::TwipsPerPixelX();
    MSHFlexGrid1->setColumnWidth(0, 2000 / twips);
    MSHFlexGrid1->setColumnWidth(1, 2500 / twips);
    MSHFlexGrid1->setColumnWidth(2, 2000 / twips);
}

// setFixedHeight pins both minimum and maximum, so the layout can't stretch the grid. At a height
// of 420 it gets 210, and the stretch above Close takes up spare room.
void Address::resizeEvent(QResizeEvent* e)
{
    forms::Form::resizeEvent(e);
    // The grid takes half the window's height.
    MSHFlexGrid1->setFixedHeight(e->size().height() / 2);
}

void Address::enableAdd()
{
    cmdAddEntry->setEnabled(!txtArtistName->text().isEmpty() && !txtAlbumTitle->text().isEmpty()
                            && !txtTrackCount->text().isEmpty());
}

void Address::cmdAddEntry_Click()
{
    try {
        data::Recordset& rs = Adodc1.Recordset();
        rs.AddNew();
        rs.setField(QStringLiteral("Name"), txtArtistName->text());
        rs.setField(QStringLiteral("email"), txtAlbumTitle->text());
        rs.setField(QStringLiteral("callsign"), txtTrackCount->text());
        rs.Update();
        rs.Requery();
        gridSetup();
    } catch (const vb::VbError& e) {
        // A failed add may leave the new record pending, so it is cancelled before the message.
        // hasRecordset covers a failure to get the recordset at all. The return keeps the typed
        // texts for another try.
        if (Adodc1.hasRecordset())
            Adodc1.Recordset().CancelUpdate();
        forms::MsgBox(e.description() + QString::number(e.number()));
        return;
    }
    // Emptying the first box already disables Add through enableAdd, so a second click can't add
    // the same entry again.
    txtArtistName->clear();
    txtAlbumTitle->clear();
    txtTrackCount->clear();
    txtArtistName->setFocus();
}

void Address::cmdRemoveEntry_Click()
{
    const int row = MSHFlexGrid1->selectedRow();
    if (row < 0 || row >= MSHFlexGrid1->rowCount())
        return; // an empty book, or no entry chosen: nothing to remove
    try {
        // The record of the chosen row, counted from the first row of the list as it stands.
        Adodc1.Refresh();
        data::Recordset& rs = Adodc1.Recordset();
        // Refresh leaves the first record current, so the move counts from there: row 0 stays put,
        // row 2 lands on the third record. If the list has become too short meanwhile, eof is
        // reached and nothing is deleted.
        rs.Move(row);
        if (rs.eof())
            return;
        rs.Delete();
        rs.Requery();
        gridSetup();
    } catch (const vb::VbError& e) {
        forms::MsgBox(e.description() + QString::number(e.number()));
    }
    txtArtistName->setFocus();
}

void Address::MSHFlexGrid1_DblClick()
{
    const int row = MSHFlexGrid1->selectedRow();
    if (row < 0)
        return;
    // Column 1 is the Email column, by the order of the addColumn calls in the constructor.
    forms::get<email>().setRecipient(MSHFlexGrid1->text(row, 1));
    Hide();
}

void Address::cmdClose_Click()
{
    forms::Unload(this);
}

} // namespace mailgw
