#pragma once
// Creates, changes or deletes one custom symptom.

#include "calendar/CatalogueEditors.h"

class AddCustomSymptomViewController : public CustomEntryEditorViewController<SymptomCatalogue> {
public:
    explicit AddCustomSymptomViewController(std::string interfaceFile = "AddCustomSymptomViewController")
        : CustomEntryEditorViewController(std::move(interfaceFile)) {}
};
