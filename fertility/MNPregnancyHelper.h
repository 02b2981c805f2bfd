#pragma once
// Pregnancy operations that other screens share.

class Period;

class MNPregnancyHelper {
public:
    // Removes the pregnancy-information entry of the record's day, ends pregnancy mode when the
    // record is the current pregnancy, then removes the record. Answers whether the record went.
    static bool removePregnancyAndRelatedNote(Period& pregnancy);
};
