// What the period-start handler asks of the display helpers.

#include "fertility/MNDataHelper.h"
#include "model/DBInfo.h"
#include "model/MNOvulation.h"
#include "model/Period.h"

bool MNDataHelper::isDefaultOvulationDaysDifferentFromTTCBasedOvulationDays() {
    if (Period::allPeriodStartDatesAfterLatestPregnancy().size() < 2) return false;
    const std::int32_t measured = MNOvulation::ovulationDays();
    return measured >= 1 && measured != DBInfo::defaultOvulationDays();
}
