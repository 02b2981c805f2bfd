#pragma once
// Creates, changes or deletes one custom mood.

#include "calendar/CatalogueEditors.h"

class AddCustomMoodViewController : public CustomEntryEditorViewController<MoodCatalogue> {
public:
    explicit AddCustomMoodViewController(std::string interfaceFile = "AddCustomMoodViewController")
        : CustomEntryEditorViewController(std::move(interfaceFile)) {}
};
