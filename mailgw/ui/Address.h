#pragma once
// The "Email Address Book" window: named e-mail contacts with their callsigns, sorted by name; a
// double-click hands an address to the compose window's recipient box.
#include "data/Data.h"
#include "forms/Forms.h"

class QLineEdit;
class QPushButton;

namespace data {
class ReportView;
}

namespace mailgw {

class Address : public forms::Form {
    Q_OBJECT
public:
    static constexpr const char* FormName = "Address";
    Address();

    void Form_Load() override;

    data::ReportView* MSHFlexGrid1;
    data::Adodc Adodc1; // the book's record source
    QLineEdit* txtArtistName;  // name
    QLineEdit* txtAlbumTitle;  // e-mail address
    QLineEdit* txtTrackCount;  // callsign
    QPushButton* cmdAddEntry;
    QPushButton* cmdRemoveEntry;
    QPushButton* cmdClose;

    void cmdAddEntry_Click();
    void cmdRemoveEntry_Click();
    void MSHFlexGrid1_DblClick();
    void cmdClose_Click();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    // Where the focus starts at each showing.
    void focusFirst();
    // Lists the book again, with the columns and sizes of the grid.
    void gridSetup();
    void enableAdd();
};

} // namespace mailgw
