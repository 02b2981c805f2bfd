#pragma once
// Which symptoms the symptoms charts show, shared by the script-drawn and the native chart:
// the choice saved under `SymptomsChartSelectedSymptomIds`, else the most used ones and then the
// first listed, five in all.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/Symptom.h"
#include "platform/foundation/MainThread.h"
#include "platform/ui/Geometry.h"

class SwitchData;
namespace ui {
class TableView;
class TableViewCell;
class TableViewDataSource;
struct IndexPath;
}

// The user default holding the symptoms switched on in a symptoms chart ("%ld" texts).
inline constexpr const char* SymptomsChartSelectedSymptomIds = "SymptomsChartSelectedSymptomIds";

// Starts the count of every note's symptoms that a first choice ranks by (MNNote2::keepSymptomUse)
// unless a choice is saved: a chart asks as it loads, so that the count runs while the chart comes
// on screen and the choice it takes as it appears reads no note. Main thread only.
void PrepareSymptomsChartSelection() REQUIRES(foundation::mainThread);
// One flag per listed symptom, in list order.
std::vector<bool> SymptomsChartSelection(const std::vector<Symptom>& symptoms);
// The keys of the flagged symptoms, in list order, under the user default.
void SaveSymptomsChartSelection(const std::vector<Symptom>& symptoms, const std::vector<bool>& selected);
// A row of the symptom list: its name ("Flow" for the standard flow notes), its switch tinted
// like the line of list position `row`.
void ConfigureSymptomsChartCell(ui::TableViewCell& cell, SwitchData& toggle, const Symptom& symptom, int row, bool on);
// The grouped list of symptoms beneath a symptoms chart, filled by `source`.
std::shared_ptr<ui::TableView> MakeSymptomsChartTable(const ui::Rect& frame, ui::TableViewDataSource* source);
// The cell of list row `indexPath`, reused where the table has one; `wire` connects the switch
// of a new cell to its owner.
std::shared_ptr<ui::TableViewCell> SymptomsChartCell(ui::TableView& table, ui::IndexPath indexPath,
                                                     const std::vector<Symptom>& symptoms,
                                                     const std::vector<bool>& selected,
                                                     const std::function<void(SwitchData&)>& wire);
