/*
 * Explains the chart's marks in two sections: a fixed table of pictures for the BBT chart, and one
 * row per tracking method for the rows below it, framed by a sex row and a pregnancy test row. The
 * method list is settled in viewDidLoad, and the row count, heights and cells of the second
 * section all derive from it. heightForRow and cellForRow must agree on which row shows which
 * text, or texts get the wrong room.
 */
#include "fertility/TTCChartKeyTableViewController.h"

#include "model/UIFunctions.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

using foundation::Localized;

namespace {

constexpr const char* kBBTCellID = "BBTChartKeyID";
constexpr const char* kBottomCellID = "BttomChartKeyID";

// Used twice, to fill the first row and to measure its height, so both follow a change of the
// wording.
const char* const kCrosshairsText =
    "The horizontal line divides your pre-ovulation lower temperatures from your post-ovulation higher "
    "temperatures. The vertical line indicates the day of ovulation. The crosshairs show as dotted lines if "
    "Menolia suspects an ovulation/coverline but does not have enough information to confirm it.";

struct BBTRow {
    const char* title;
    const char* image;
};
// In row order. cellForRow indexes this table unchecked and numberOfRows states its length as a
// plain 4, so adding or removing an entry means changing that number too.
const BBTRow kBBTRows[] = {
    {"Crosshairs", "ttc_chartkey_crosshairs"},
    {"Moved Crosshairs", "ttc_chartkey_movedcrosshairs"},
    {"Period Date/Spotting", "ttc_chartkey_periodspotting"},
    {"Fertile Day", "ttc_chartkey_fertile"},
};

} // namespace

// Matches the exact method id; an id not listed here gives nullopt, which the callers turn into a
// blank detail. The line breaks in the first legend make its row taller, as heightForRow measures
// the same text.
std::optional<std::string> TTCChartKeyTableViewController::detailedValueForTTCMethod(const TTCMethod& method) {
    if (method.id == "co")
        return std::string("Position L=Low, M=Medium, H=High\nTexture F=Firm, M=Medium, S=Soft\n"
                           "Opening C=Closed, M=Medium, O=Open");
    if (method.id == "opk") return std::string("+ Positive, - Negative");
    if (method.id == "cm") return std::string("D=Dry, S=Sticky, C=Creamy, W=Watery, E=Eggwhite");
    if (method.id == "fm") return std::string("L=Low, H=High, P=Peak");
    if (method.id == "fern") return std::string("P=Partial, F=Full");
    if (method.id == "ovw") return std::string("N=Not Fertile, FD=Fertile, O=Ovulation, L=Less Fertile");
    return std::nullopt;
}

gfx::ImageRef TTCChartKeyTableViewController::imageForTTCMethod(const TTCMethod& method) {
    // The three ids share one picture. The null result for other methods is passed on to the cell
    // and clears a picture left from its earlier use.
    if (method.id == "ai" || method.id == "iui" || method.id == "iv") return gfx::Image::named("ttc_chartkey_AI");
    return nullptr;
}

void TTCChartKeyTableViewController::viewDidLoad() {
    setTitle(Localized("Chart Key"));
    // The flag is tested rather than an empty list, so a caller can set an empty list on purpose
    // and keep it.
    if (!methodsSet_) ttcMethods_ = TTCMethods::defaultMethods().allMethodsExceptBBT();
    tableView()->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    tableView()->setAlwaysBounceVertical(true);
}

int TTCChartKeyTableViewController::numberOfRows(ui::TableView&, int section) {
    // The 2 extra rows are the sex row at the top and the pregnancy test at the bottom. With 10
    // methods there are 12 rows: 0 is sex, 1 to 10 are the methods, 11 is the test.
    return section == 0 ? 4 : static_cast<int>(ttcMethods_.size()) + 2;
}

std::optional<std::string> TTCChartKeyTableViewController::titleForHeader(ui::TableView&, int section) {
    return Localized(section == 0 ? "BBT Chart" : "Bottom TTC Chart");
}

std::optional<double> TTCChartKeyTableViewController::heightForRow(ui::TableView& table, ui::IndexPath ip) {
    const gfx::Font font = gfx::Font::systemFont(12);
    const double width = table.bounds().width;
    if (ip.section == 0 && ip.row == 0)
        return TextSizeForLinkLabel(Localized(kCrosshairsText), font, 50, width - 120).height + 30;
    const int n = static_cast<int>(ttcMethods_.size());
    if (ip.section == 1 && ip.row >= 1 && ip.row <= n) {
        // Row 0 is not a method, hence the shift by one: row 1 shows ttcMethods_[0]. The range
        // test above keeps the index valid.
        const auto legend = detailedValueForTTCMethod(ttcMethods_[static_cast<std::size_t>(ip.row - 1)]);
        // A method without codes is measured as a single space, so its row keeps the height of a
        // line of text.
        return TextSizeForLinkLabel(legend ? *legend : " ", font, 50, width - 30).height + 30;
    }
    return 44.0;
}

std::shared_ptr<ui::TableViewCell> TTCChartKeyTableViewController::cellForRow(ui::TableView& table, ui::IndexPath ip) {
    // Each section has its own reuse pool because the detail label's font and line limit are set
    // only when a cell is created; a shared pool would carry one section's setup into the other.
    const char* identifier = ip.section == 0 ? kBBTCellID : kBottomCellID;
    auto cell = table.dequeueReusableCell(identifier);
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, identifier);
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
        cell->textLabel()->setFont(gfx::Font::systemFont(17));
        if (ip.section == 0) {
            cell->detailTextLabel()->setNumberOfLines(50);
        } else {
            cell->detailTextLabel()->setFont(gfx::Font::systemFont(12));
            cell->detailTextLabel()->setNumberOfLines(10);
        }
    }
    std::string title, detail;
    gfx::ImageRef image;
    if (ip.section == 0) {
        const BBTRow& row = kBBTRows[ip.row];
        title = Localized(row.title);
        if (ip.row == 0) detail = Localized(kCrosshairsText);
        image = gfx::Image::named(row.image);
    } else {
        const int n = static_cast<int>(ttcMethods_.size());
        if (ip.row == 0) {
            title = Localized("Sex Day");
            image = gfx::Image::named("ttc_chartkey_sex");
        } else if (ip.row <= n) {
            const TTCMethod& method = ttcMethods_[static_cast<std::size_t>(ip.row - 1)];
            // The method with id "cm" gets a fixed prefix, where the others show their own
            // localized initials.
            title = method.id == "cm" ? "CM - " + Localized(method.title)
                                      : Localized(method.initials) + " - " + Localized(method.title);
            detail = detailedValueForTTCMethod(method).value_or("");
            image = imageForTTCMethod(method);
        } else {
            title = Localized("Preg - Pregnancy Test");
            detail = "+ Positive, - Negative";
        }
    }
    // All three are set on every call, even when empty or null, so nothing of a reused cell's
    // former row remains.
    cell->textLabel()->setText(title);
    cell->detailTextLabel()->setText(detail);
    cell->imageView()->setImage(image);
    return cell;
}
