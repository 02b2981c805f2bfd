#include "fertility/MNPregnancyHelper.h"

#include "model/DBInfo.h"
#include "model/MNNote2.h"
#include "model/Period.h"
#include "model/SettingKeys.h"

bool MNPregnancyHelper::removePregnancyAndRelatedNote(Period& pregnancy) {
    MNNote2::removeExistingPregnancyInfoNoteOnYYYYMMDD(pregnancy.yyyymmdd());
    // Asked before the removal: afterwards the record is no pregnancy of the list any more.
    if (pregnancy.isCurrentPregnancy()) DBInfo::setBool(0, PregnancyModeEnabledKey);
    return pregnancy.remove();
}
